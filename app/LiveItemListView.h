#pragma once
// LiveItemListView: what the two lists of the live-set dialog share, the
// page list and the slot list of one page. Three columns, the name column
// (1) in the drag image, the last two sortable; it works on the dialog's copy
// of the live-set data (never on the document) and emits `changed` where
// the dialog must refresh the other list. It renames an item in place, reads
// the selected items out, pastes items over the rows from a position on,
// asks before items are reset, and moves, copies in and sorts on drag and
// drop and on a header click. The clipboard of each kind of item belongs to
// the document view.
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/NListView.h"

class X7_Document;
class XView;

// Makes `first` the current row and selects `count` rows from it on.
void SelectRowBlock(NListView& list, int first, int count);

template <class Item>
class LiveItemListView : public NListView
{
public:
    qv::signal<> changed;

    int columns() const override { return 3; }
    int dragColumn() const override { return 1; }
    int itemIconIndex(int) const override { return -1; }
    bool enableSort(int column) const override { return column == 1 || column == 2; }
    // Drops from another list of the same kind paste the source's selected
    // items at the row; moves inside the list keep the moved items together.
    void onDropCopy(int row, NListView* source) override;
    void onDropMove(int row) override;
    void sortByColumn(int column, qv::SortDir direction) override;

protected:
    LiveItemListView(ui::Window& window, XView* view);
    ~LiveItemListView() override;

    // The items shown, null when there are none (no page chosen).
    virtual qv::vector<Item>* items() const = 0;
    // The item at a row, null when the row holds none.
    Item* itemAt(int row) const;
    // Copies of the items at the selected rows in ascending row order.
    qv::vector<Item> selectedItems() const;
    // The clipboard gets the selected items.
    void copyItems();
    // Writes the items over the rows from the position on (-1: the current
    // row, else 0), as many as there are rows for, selects them, emits
    // `changed` and warns when some did not fit.
    void pasteItems(const qv::vector<Item>& given, int position);
    // With selected rows, asks whether to delete them; true on Yes.
    bool confirmDelete() const;
    // In-place editing of the current item's name, at most 20 characters.
    void renameItem();

    X7_Document* doc() const;
    qv::vector<Item>* clipboard() const;

    XView* m_view;
};
