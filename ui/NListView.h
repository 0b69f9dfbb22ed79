#pragma once
// The native table on which every item list is built. A subclass supplies
// the model (rows, columns, texts, colours, icons, check boxes, sorting,
// drag data); NListView keeps the native table in step with it and paints
// every row background and cell itself. The native table lives behind
// NListViewPrivate, which the platform layer makes; without it a headless
// stand-in keeps the selection.
#include "core/NaturalSorter.h"
#include "core/Timer.h"
#include "core/Variant.h"
#include "core/Vector.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/NWidget.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class InlineEdit;
class NListView;

namespace ui {
class Painter;
}

// The width of a vertical scroll bar, which the columns leave free; the
// platform installs its own.
std::function<int()>& NListViewScrollerWidth();

class NListViewPrivate : public ui::NWidgetPrivate
{
public:
    explicit NListViewPrivate(ui::NWidget* owner) : ui::NWidgetPrivate(owner) {}

    NListView& list() const;
    virtual void build(ui::Window& window) { this->window = &window; }
    // Drops the native table's callbacks before teardown.
    virtual void shutdown() {}
    // A new model: row height, the columns (titles and widths; no columns
    // for an empty list), rows(), full reload, nothing selected.
    virtual void rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths);
    // Repaints every cell in place.
    virtual void reloadCells() {}
    virtual void setRowHeight(int) {}
    virtual void setSelectionMode(int) {}
    // The row selected or added to the selection last; -1 without selection.
    virtual int curSel() const;
    virtual void setCurSel(int row, const qv::vector<int>& extra);
    virtual void selectRows(const qv::vector<int>& rows, bool extend);
    virtual bool isRowSelected(int row) const { return m_selected.count(row) != 0; }
    virtual void deselectRow(int row) { m_selected.erase(row); }
    virtual void deselectAll() { m_selected.clear(); }
    virtual void selectAll();
    virtual qv::vector<int> selectedRows() const;
    virtual void ensureVisible(int) {}
    virtual void hideHeader() {}
    virtual int columnCount() const { return m_columns; }
    virtual int columnWidth(int column) const;
    // Width 0 hides the column.
    virtual void setColumnWidth(int column, int width);
    virtual int cellSpacing() const { return 0; }
    // The width the vertical scroll bar takes from the rows.
    virtual int scrollerWidth() const;
    virtual void setSortIndicator(int, std::optional<qv::SortDir>) {}
    // The header's height (0 without one), the scroll view's height and
    // width, the scroll offset of the rows.
    virtual int headerHeight() const { return 0; }
    virtual int wantedHeaderHeight() const { return 0; }
    virtual ui::Size viewSize() const;
    virtual float scrollTop() const { return 0; }
    // Table coordinates: origin at the top left of the first row.
    virtual ui::Rect itemRect(int row, int column) const;
    virtual std::pair<int, int> itemAt(ui::Point p) const;
    // The table's frame in window content coordinates.
    virtual ui::Rect viewportRect() const;
    virtual void* viewportHandle() const { return nullptr; }
    // Background drawing of the scroll view (with a provider's colour).
    virtual void setBackground(std::optional<Color>) {}

    using Maker = std::function<NListViewPrivate*(ui::NWidget* owner)>;
    static Maker setMaker(Maker maker);
    static NListViewPrivate& make(ui::NWidget* owner);

protected:
    int m_cur = -1;
    std::set<int> m_selected;
    int m_columns = 0;
    int m_rowHeight = 0;
    std::vector<int> m_widths;
};

class NListView : public ui::NWidget
{
public:
    explicit NListView(ui::Window& window);
    ~NListView() override;

    // ---- Overrides of the native widget --------------------------------
    void onDragBegin(const MouseEvent&) override {}
    void onDragEnter(const DragEvent&) override {}
    void onDragMove(const DragEvent&) override {}
    void onDragLeave() override {}
    void onDragEnd() override {}
    void onDrop(const DropEvent&) override {}
    void onKeyDown(const KeyEvent& e) override;
    void onDestroy() override;
    void onResize(ui::Size size) override;
    void onRescale() override;
    void onScroll() override;
    void updateBackground() override;
    void onSetRect(ui::Rect& r) override;

    // ---- The model ------------------------------------------------------
    virtual int rows() const { return 0; }
    virtual int columns() const = 0;
    // An empty title hides the column.
    virtual std::string headerText(int column) const = 0;
    virtual std::string itemText(int row, int column) const = 0;
    virtual int modelRowHeight() const;
    // 0 marks the column that takes the remaining width (fixed sizing).
    virtual int modelColumnWidth(int column) const;
    // The typed value of a cell beside its text (sorting, export).
    virtual Variant itemValue(int, int) const { return {}; }
    virtual std::string rowMimeData(int) const { return {}; }
    virtual int dragColumn() const { return 0; }
    // Rows of another list dropped before row, or, in a list whose drops
    // replace rows, onto it.
    virtual void onDropCopy(int, NListView*) {}
    // Whether rows of another list dropped here overwrite the rows from the
    // one under the pointer on (a list of fixed slots) instead of going
    // between rows: the drop then marks that row, not a line between rows.
    virtual bool dropCopyReplacesRows() const { return false; }
    // The selected rows of this list move before row.
    virtual void onDropMove(int) {}
    virtual void onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column);
    virtual Color itemColor(int row, int column) const;
    virtual std::optional<Color> rowBkColor(int) const { return std::nullopt; }
    virtual bool isItemChecked(int, int) const { return false; }
    virtual void setItemChecked(int, int, bool) {}
    virtual bool isColumnCheckable(int) const { return false; }
    virtual int itemIconIndex(int) const { return -1; }
    virtual ui::Image* itemImage(int row, int column) const;
    virtual std::string itemTip(int, int) const { return {}; }
    virtual void sortByColumn(int, qv::SortDir) {}
    virtual bool enableSort(int) const { return false; }
    virtual bool enableSortIndicator() const { return false; }
    virtual void defaultSort() {}
    virtual void prepareDefaultSort() {}
    virtual bool enableDefaultSort() const { return false; }
    virtual void onColumnClicked(int column);
    virtual void onHeaderMenu() {}
    virtual void onItemClicked(int, int) {}
    virtual void onNewModel() {}

    // ---- Selection --------------------------------------------------------
    // 0 no selection shown, 1 single, 2 multiple.
    void setSelectionMode(int mode);
    int selectionMode() const { return m_selectionMode; }
    int curSel() const;
    // Row -1 clears (and scrolls row 0 into view); otherwise the selection
    // becomes extra plus row (added last), scrolled into view.
    void setCurSel(int row, const qv::vector<int>& extra);
    void selectRows(const qv::vector<int>& rows, bool extend);
    bool isRowSelected(int row) const;
    void deselectRow(int row);
    void deselectAll();
    void selectAll();
    int selectedRowsCount() const;
    qv::vector<int> selectedRows() const;
    void visitSelected(const std::function<void(int)>& f) const;
    void invertSelection();

    // ---- Rows, columns, geometry -----------------------------------------
    // newModel: rebuild columns and rows, clear the selection, lay out and
    // restore widths; otherwise repaint the cells in place.
    void updateContents(bool newModel, bool scrollToTop);
    void ensureVisible(int row);
    void hideHeader();
    int columnCount() const;
    int columnWidth(int column) const;
    // Width -1 fits the widest visible text; an empty title gives 0 (hidden).
    void setColumnWidth(int column, int width);
    int cellSpacing() const;
    void setSortIndicator(int column, std::optional<qv::SortDir> dir);
    int visibleRows() const;
    int topRow() const;
    ui::Rect itemRect(int row, int column) const;
    std::pair<int, int> itemAt(ui::Point p) const;
    ui::Rect viewportRect() const;
    void* viewportHandle() const;

    // ---- Model services ----------------------------------------------------
    int keyToRow(int key) const;
    int findItem(int column, std::string_view text) const;
    void onTextEntry(int key);
    void onTextEntry();
    void setColumnSizingFixed() { m_columnSizing = 1; }
    void setColumnSizingUser(const std::string& key)
    {
        m_columnSizing = 0;
        m_columnSizesKey = key;
    }
    void setColumnSizingAuto() { m_columnSizing = 2; }
    void resizeColumns(int width);
    void storeColumnSizes();
    void restoreColumnSizes();
    void addIcon(ui::Image::Stock stock);
    void addIcon(const std::string& name);
    void setAlternatingColors(std::function<Color()> even, std::function<Color()> odd);
    void setSelectionColor(std::function<Color()> f) { m_selectionColor = std::move(f); }
    void setHilight(const std::string& text, int column);
    void beginEdit(int row, int column, int maxLength);
    void endEdit();
    InlineEdit* inlineEdit() const { return m_inlineEdit; }
    void itemClicked(int row, int column);
    void itemDoubleClicked(int row, int column);
    void selectionChanged();
    // Runs a pending selection notification now.
    void flushSelectionChanged();
    void drawRowBackground(ui::Painter& painter, ui::Rect rect, int row);
    NListViewPrivate* native() const { return static_cast<NListViewPrivate*>(d_func()); }

    qv::signal<> selChanged;
    qv::signal<int, int> dblClicked;
    qv::signal<int, int, std::string> itemEdited;

    int typeAheadColumn = 0;
    bool typeAhead = false;

protected:
    std::string m_typeAheadText;
    SingleShotTimer m_typeAheadTimer;
    int m_columnSizing = 1;
    std::string m_columnSizesKey;
    int m_sortColumn = -1;
    std::optional<qv::SortDir> m_sortDir;
    SingleShotTimer m_selTimer;
    std::string m_hilightText;
    int m_hilightColumn = 0;
    int m_selectionMode = 2;
    qv::ptr_vector<ui::Image> m_icons;
    InlineEdit* m_inlineEdit = nullptr;
    std::function<Color()> m_alternate[2];
    std::function<Color()> m_selectionColor;

private:
    std::optional<Color> rowColor(int row) const;
    // The column widths of the sizing mode for a scroll area `width` wide.
    void layoutColumns(int width);
    // The width a column needs to show the texts of all its cells whole in
    // the list's font, with the cells' margins and their images or check
    // boxes; 0 for a column without text.
    int cellsWidth(int column) const;
    // A fixed-mode column narrower than its cells' texts.
    bool columnsCutText() const;
    // The text's width in the font, each text measured once per font.
    float measuredText(const ui::Font& font, const std::string& text) const;

    // The widths of the texts measured in m_measuredFont.
    mutable std::unordered_map<std::string, float> m_textWidths;
    mutable ui::Font m_measuredFont;
};

// A one-column list of texts with a check box in every row.
class NCheckListCtrl : public NListView
{
public:
    explicit NCheckListCtrl(ui::Window& window);

    void add(const std::string& text, bool checked);
    bool checked(int row) const { return isItemChecked(row, 0); }
    void setChecked(int row, bool value) { setItemChecked(row, 0, value); }

    int rows() const override { return static_cast<int>(m_items.size()); }
    int columns() const override { return 1; }
    std::string headerText(int) const override { return "CheckListCtrl"; }
    std::string itemText(int row, int) const override { return m_items[row].text; }
    bool isItemChecked(int row, int) const override { return m_items[row].checked; }
    void setItemChecked(int row, int, bool value) override;
    bool isColumnCheckable(int) const override { return true; }

private:
    struct Item
    {
        std::string text;
        bool checked = false;
    };
    std::vector<Item> m_items;
};
