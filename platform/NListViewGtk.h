#pragma once
// The GTK half of NListView: a GtkTreeView over a virtual list model (the
// row index in the iterator, no copied data) in a GtkScrolledWindow, with
// fixed-height rows, one painting cell renderer per column and the row
// backgrounds painted under GTK's rows.
#include <gtk/gtk.h>
#include <string>
#include <vector>

class NListView;

// The tree view of a list (null for a headless list).
GtkTreeView* ListTreeViewOf(const NListView& list);

// The drag image of rows: each row's image (its background and its cell
// in dragColumn()) stacked downward. The caller destroys the surface.
cairo_surface_t* ListDragImage(NListView& list, const std::vector<int>& rows);

// Row drag decisions of a list as drop destination, for a drag that
// offers files (empty: rows). Rows drop between rows (a point over a row
// stands for the edge of the half it lies in), except copies onto a list
// whose copies replace rows, which land on the row under the point.
// Returns the operation (0 none, 1 copy, 16 move).
int ListDropOperation(NListView& list, const std::vector<std::string>& files);
// Performs a validated drop before row, or onto it where the copy replaces
// rows (files empty: rows of the drag source); clears the drag source
// record.
void ListAcceptDrop(NListView& list, std::vector<std::string>&& files, int row);
