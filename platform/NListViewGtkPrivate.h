#pragma once
// The GTK part of one NListView, private to the platform layer: a
// GtkTreeView over a virtual list model in a GtkScrolledWindow, with one
// painting cell renderer per column (PaintedTreeViewGtk.h). Its work is spread over files named
// after their concerns:
//   NListViewGtk.cpp        the part's life, its table and scroller, its
//                           geometry and the maker
//   NListViewModel.cpp      the virtual list model (the row in the iterator)
//   NListViewCells.cpp      the cells (painted by the list), the row
//                           backgrounds and the cells' tool tips
//   NListViewColumns.cpp    the columns, their headers and widths
//   NListViewSelection.cpp  the selection, the cursor and scrolling to rows
//   NListViewInput.cpp      keys, presses, moves and the context menu
//   NListViewDrag.cpp       row drags, drops of rows and files, drag images
#include "platform/NListViewGtk.h"

#include "platform/DragDrop.h"
#include "platform/PaintedTreeViewGtk.h"
#include "ui/NListView.h"
#include "ui/Painter.h"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// ---- The virtual list model ----------------------------------------------------

extern "C" {
struct FwListModel
{
    GObject parent;
    int rows;
    int stamp;
    NListView* list;
};
struct FwListModelClass
{
    GObjectClass parent_class;
};
}

GType fw_list_model_get_type();

// The row of an iterator of the list model.
inline int rowOf(const GtkTreeIter* it) { return GPOINTER_TO_INT(it->user_data); }

// ---- ListGtk ---------------------------------------------------------------------------

inline constexpr const char* kColumnIndexKey = "ferrowin-column";
inline constexpr const char* kRowsTarget = "application/x-ferrowin-list-rows";
// The ListGtk of a tree view, for a drop made after the drag has failed.
inline constexpr const char* kListKey = "ferrowin-list";
inline constexpr const char* kUriTarget = "text/uri-list";

class ListGtk final : public NListViewPrivate, public PaintedCellOwner
{
public:
    explicit ListGtk(ui::NWidget* owner) : NListViewPrivate(owner) {}
    ~ListGtk() override;

    void build(ui::Window& window) override;
    void shutdown() override;
    void rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths) override;
    void reloadCells() override;
    void setRowHeight(int h) override;
    void setSelectionMode(int mode) override;
    int curSel() const override;
    void setCurSel(int row, const qv::vector<int>& extra) override;
    void selectRows(const qv::vector<int>& rows, bool extend) override;
    bool isRowSelected(int row) const override;
    void deselectRow(int row) override;
    void deselectAll() override;
    void selectAll() override;
    qv::vector<int> selectedRows() const override;
    void ensureVisible(int row) override;
    void hideHeader() override;
    void setColumnWidth(int column, int width) override;
    void setSortIndicator(int column, std::optional<qv::SortDir> dir) override;
    int headerHeight() const override;
    int wantedHeaderHeight() const override { return m_wantedHeader; }
    ui::Size viewSize() const override;
    int scrollerWidth() const override;
    float scrollTop() const override;
    void* viewportHandle() const override { return m_tree; }
    void setBackground(std::optional<Color> c) override;

    GtkTreeView* tree() const { return GTK_TREE_VIEW(m_tree); }
    int rowHeight() const override { return m_rowHeight; }
    void renderCell(FwPaintedCell* cell, cairo_t* cr, const GdkRectangle* background,
                    const GdkRectangle* area) override;
    // The row and column at a point of the bin window; -1 where none.
    std::pair<int, int> hit(double x, double y) const;
    ui::Painter& painter();
    // The drag of the selected rows from a press position.
    void beginRowDrag(GdkEvent* trigger, double x, double y);

private:
    static gboolean onDraw(GtkWidget* w, cairo_t* cr, ListGtk* self);
    static gboolean onKey(GtkWidget*, GdkEventKey* e, ListGtk* self);
    static gboolean onPress(GtkWidget*, GdkEventButton* e, ListGtk* self);
    static gboolean onRelease(GtkWidget*, GdkEventButton* e, ListGtk* self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* e, ListGtk* self);
    static void onSelectionChanged(GtkTreeSelection*, ListGtk* self);
    static void onCursorChanged(GtkTreeView*, ListGtk* self);
    static void onColumnClicked(GtkTreeViewColumn* c, ListGtk* self);
    static void onColumnWidth(GtkTreeViewColumn* c, GParamSpec*, ListGtk* self);
    static void onScrolled(GtkAdjustment*, ListGtk* self);
    static void onTreeDestroyed(GtkWidget*, ListGtk* self);
    static gboolean onQueryTooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tip, ListGtk* self);
    static void onAllocated(GtkWidget*, GdkRectangle* a, ListGtk* self);
    // Drag and drop.
    static void onDragBegin(GtkWidget*, GdkDragContext* c, ListGtk* self);
    static void onDragEnd(GtkWidget*, GdkDragContext*, ListGtk* self);
    static gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, ListGtk* self);
    static void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, ListGtk* self);
    static gboolean onDragMotion(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self);
    static void onDragLeave(GtkWidget*, GdkDragContext*, guint, ListGtk* self);
    static gboolean onDragDrop(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time, ListGtk* self);
    static void onDragDataReceived(GtkWidget*, GdkDragContext* c, gint, gint, GtkSelectionData* data, guint,
                                   guint time, ListGtk* self);
    // The drop position of a widget point: the row (0 .. rows) before which
    // dropped rows go. Rows go between rows: over a row, the half the point
    // lies in chooses its upper or lower edge. A drop `onto` rows lands on
    // the row under the point (0 .. rows - 1).
    int dropPosition(int x, int y, bool onto) const;
    // Whether the drag now over the list drops onto its rows: rows of
    // another list where that list's copies replace rows.
    bool dropsOnto() const;
    // The menu gesture: focus, selection rule, pending notification, then
    // onContextMenu at the pointer's screen position.
    void contextMenu(int row);
    void disconnect();
    // Until the table is shown and allocated with its present rows, GTK
    // cannot scroll minimally.
    bool layoutPending() const;
    // The cursor and scroll kept while the layout was pending.
    void applyPending();
    void scrollMinimally(int row);
    static void onMapped(GtkWidget*, ListGtk* self);
    // Gives every column the width of its header at least.
    void fitHeaders();
    // A header title drawn in the header font; gives a column's header its
    // font again after the application font changed.
    static GtkWidget* headerLabel(const char* title);
    static void setHeaderFont(GtkWidget* label);
    // The width its header asks for; 0 with the headers hidden.
    int headerWidth(GtkTreeViewColumn* c) const;

    GtkWidget* m_scroll = nullptr; // owned reference
    GtkWidget* m_tree = nullptr;   // owned reference
    // The table was destroyed with its window: the stand-in answers.
    bool m_gone = false;
    FwListModel* m_model = nullptr;
    std::vector<GtkTreeViewColumn*> m_cols;
    std::unique_ptr<ui::Painter> m_painter;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_wantedHeader = 0;
    bool m_building = false;
    bool m_headerPressed = false;
    bool m_shut = false;
    // A left press kept for a drag (or a release that selects the row alone).
    bool m_pending = false;
    bool m_pendingWasSelected = false;
    int m_pendingRow = -1;
    double m_pendingX = 0;
    double m_pendingY = 0;
    bool m_dragging = false;
    // Rows of another running copy of the program are over the list, which
    // takes rows: their release here tells the user how to bring them over.
    bool m_rowsOfAnotherRun = false;
    // The cursor row and a row to scroll into view once the table is
    // allocated.
    int m_cursorPending = -1;
    int m_scrollPending = -1;
    // A new model or row height not yet allocated.
    bool m_stale = false;
    // The size of the last allocation, reported to the list as its size.
    std::pair<int, int> m_allocated{-1, -1};
    // What the list does with dragged files (fetched once per drag, kept on
    // the drag's context); nothing once the list is gone.
    DraggedFiles::Decide filesDecision();
    DraggedFiles::Deliver filesDelivery();
};

inline ListGtk* listOf(const NListView& l) { return dynamic_cast<ListGtk*>(l.native()); }

inline int columnIndex(GtkTreeViewColumn* c)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), kColumnIndexKey));
}

inline GtkTreePath* pathOf(int row) { return gtk_tree_path_new_from_indices(row, -1); }
