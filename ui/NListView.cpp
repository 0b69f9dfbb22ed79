/*
 * Runs a list whose subclasses supply rows, texts and column widths through virtual methods, while
 * a native part holds the selection, the scroll position and the actual column widths.
 * updateContents is the centre: for a new model it rebuilds the columns, lays them out and
 * restores stored widths; otherwise it reloads the cells in place. Keys, type-ahead and header
 * clicks end in setCurSel or a sort. Selection changes pass through a short timer before
 * selChanged, and an inline editor can stand over a cell until it is finished, scrolled or resized
 * away.
 */
#include "ui/NListView.h"

#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InlineEdit.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/UIX.h"
#include "ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace {

NListViewPrivate::Maker& maker()
{
    static NListViewPrivate::Maker m;
    return m;
}

// ASCII texts in lower case; texts with any other byte unchanged.
std::string folded(std::string_view s)
{
    std::string r(s);
    if (std::any_of(r.begin(), r.end(), [](unsigned char c) { return c >= 0x80; }))
        return r;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

ui::Font applicationFont()
{
    const Application* app = Application::instance();
    return app ? app->font() : ui::Font();
}

int scrollerWidthDefault() { return 15; }

} // namespace

// The platform's scroller width (a hook so that the toolkit needs no
// platform header).
std::function<int()>& NListViewScrollerWidth()
{
    static std::function<int()> f = scrollerWidthDefault;
    return f;
}

// ---- NListViewPrivate (headless stand-in) ------------------------------------

NListView& NListViewPrivate::list() const { return static_cast<NListView&>(*owner); }

void NListViewPrivate::rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths)
{
    m_rowHeight = rowHeight;
    m_columns = static_cast<int>(titles.size());
    m_widths = widths;
    // Row numbers of the old model mean nothing in the new one, so the selection and the current
    // row go with it.
    m_selected.clear();
    m_cur = -1;
}

int NListViewPrivate::curSel() const
{
    // The current row counts only while it is still selected; otherwise the highest selected row
    // stands in. With rows 2 and 5 selected and m_cur at 3, the result is 5.
    if (m_selected.count(m_cur))
        return m_cur;
    return m_selected.empty() ? -1 : *m_selected.rbegin();
}

void NListViewPrivate::setCurSel(int row, const qv::vector<int>& extra)
{
    m_selected.clear();
    if (row < 0) {
        m_cur = -1;
        return;
    }
    for (int r : extra)
        m_selected.insert(r);
    m_selected.insert(row);
    m_cur = row;
}

void NListViewPrivate::selectRows(const qv::vector<int>& rows, bool extend)
{
    if (!extend)
        m_selected.clear();
    for (int r : rows)
        m_selected.insert(r);
    // An empty list leaves m_cur as it was. Without extend the selection is then empty too, so
    // curSel still reports -1.
    if (!rows.empty())
        m_cur = rows.back();
}

void NListViewPrivate::selectAll()
{
    for (int r = 0; r < list().rows(); ++r)
        m_selected.insert(r);
}

qv::vector<int> NListViewPrivate::selectedRows() const
{
    qv::vector<int> r;
    for (int row : m_selected)
        r.push_back(row);
    return r;
}

int NListViewPrivate::scrollerWidth() const { return NListViewScrollerWidth()(); }

int NListViewPrivate::columnWidth(int column) const
{
    return column >= 0 && column < static_cast<int>(m_widths.size()) ? m_widths[column] : 0;
}

void NListViewPrivate::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < static_cast<int>(m_widths.size()))
        m_widths[column] = width;
}

ui::Size NListViewPrivate::viewSize() const { return owner->rect().size(); }

ui::Rect NListViewPrivate::itemRect(int row, int column) const
{
    float x = 0;
    for (int c = 0; c < column && c < static_cast<int>(m_widths.size()); ++c)
        x += static_cast<float>(m_widths[c]);
    // Content coordinates: neither the header nor the scroll position is included, and beginEdit
    // adds both. With rows 22 high and widths 60 and 80, row 3 of column 1 lies at x 60, y 66 and
    // is 80 wide.
    return ui::Rect{x, static_cast<float>(row * m_rowHeight), static_cast<float>(columnWidth(column)),
                    static_cast<float>(m_rowHeight)}
        .pixelized();
}

std::pair<int, int> NListViewPrivate::itemAt(ui::Point p) const
{
    // The sign is tested before the division because truncation goes toward zero: y = -5 would
    // otherwise give row 0. Points below the last row give -1 as well.
    int row = m_rowHeight > 0 && p.y >= 0 ? static_cast<int>(p.y) / m_rowHeight : -1;
    if (row >= list().rows())
        row = -1;
    int column = -1;
    float x = 0;
    for (int c = 0; c < static_cast<int>(m_widths.size()); ++c) {
        // The right edge is excluded, so a point on the border of two columns belongs to the right
        // one, and a column of width 0 is not hit.
        if (p.x >= x && p.x < x + static_cast<float>(m_widths[c])) {
            column = c;
            break;
        }
        x += static_cast<float>(m_widths[c]);
    }
    return {row, column};
}

ui::Rect NListViewPrivate::viewportRect() const
{
    ui::Rect r = owner->rect();
    r.y += static_cast<float>(headerHeight());
    r.height = std::max(0.0f, r.height - static_cast<float>(headerHeight()));
    return r;
}

NListViewPrivate::Maker NListViewPrivate::setMaker(Maker m)
{
    Maker old = std::move(maker());
    maker() = std::move(m);
    return old;
}

NListViewPrivate& NListViewPrivate::make(ui::NWidget* owner)
{
    // A maker may decline by returning null; the headless part is then used, as when none is
    // installed.
    if (maker())
        if (NListViewPrivate* p = maker()(owner))
            return *p;
    return *new NListViewPrivate(owner);
}

// ---- NListView -----------------------------------------------------------------

NListView::NListView(ui::Window& window) : ui::NWidget(NListViewPrivate::make(this))
{
    // The native part is built before the calls below, some of which pass straight on to it.
    native()->build(window);
    setSelectionMode(2);
    // itemImage finds icons by their position in m_icons, so the order of these calls decides
    // which number from itemIconIndex shows which picture.
    addIcon(ui::Image::Folder);
    addIcon(ui::Image::Document);
    m_selTimer.callback = [this] { selChanged(); };
    m_alternate[1] = [] { return SeparatorColor(7); };
    setBackgroundColor([this] { return colorSettings().controlColor(); });
    m_typeAheadTimer.callback = [this] { onTextEntry(); };
}

NListView::~NListView()
{
    // Both timer callbacks hold this, so they are stopped before the list goes away.
    m_selTimer.cancel();
    m_typeAheadTimer.cancel();
    if (g_src_widget.nwidget() == this)
        g_src_widget.clear();
    if (m_inlineEdit) {
        // Cancelled: the editor outlives the list only until its deferred deletion.
        InlineEdit* e = m_inlineEdit;
        // Cleared before the dismissal, so that an endEdit reached from there finds no editor and
        // does not dismiss it a second time.
        m_inlineEdit = nullptr;
        e->dismiss(false);
    }
    native()->shutdown();
}

void NListView::onDestroy()
{
    m_selTimer.cancel();
    native()->shutdown();
    storeColumnSizes();
}

int NListView::modelRowHeight() const { return static_cast<int>(22 * scaleUIX()); }
int NListView::modelColumnWidth(int) const { return static_cast<int>(60 * scaleUIX()); }

Color NListView::itemColor(int, int) const { return textColor(); }

ui::Image* NListView::itemImage(int row, int column) const
{
    if (column != 0)
        return nullptr;
    // An index that is negative or past the icon list means no picture, so a subclass can return
    // -1 for a plain row.
    const int i = itemIconIndex(row);
    return i >= 0 && i < static_cast<int>(m_icons.size()) ? m_icons[static_cast<std::size_t>(i)] : nullptr;
}

// ---- Selection -------------------------------------------------------------------

void NListView::setSelectionMode(int mode)
{
    m_selectionMode = mode;
    native()->setSelectionMode(mode);
}

int NListView::curSel() const { return native()->curSel(); }

void NListView::setCurSel(int row, const qv::vector<int>& extra)
{
    // A negative row clears the selection, so the extra rows are dropped with it; the list then
    // scrolls back to its first row, if it has one.
    native()->setCurSel(row, row < 0 ? qv::vector<int>{} : extra);
    if (row < 0) {
        if (rows() > 0)
            native()->ensureVisible(0);
    } else {
        native()->ensureVisible(row);
    }
}

void NListView::selectRows(const qv::vector<int>& rows, bool extend) { native()->selectRows(rows, extend); }
bool NListView::isRowSelected(int row) const { return native()->isRowSelected(row); }
void NListView::deselectRow(int row) { native()->deselectRow(row); }
void NListView::deselectAll() { native()->deselectAll(); }
void NListView::selectAll() { native()->selectAll(); }
int NListView::selectedRowsCount() const { return static_cast<int>(selectedRows().size()); }
qv::vector<int> NListView::selectedRows() const { return native()->selectedRows(); }

void NListView::visitSelected(const std::function<void(int)>& f) const
{
    // The row numbers are a copy, so f may change the selection during the walk. The test skips
    // selected rows that a model which has since shrunk no longer has.
    for (int r : selectedRows())
        if (r < rows())
            f(r);
}

void NListView::invertSelection()
{
    qv::vector<int> rowsToSelect;
    for (int r = 0; r < rows(); ++r)
        if (!isRowSelected(r))
            rowsToSelect.push_back(r);
    // Replaces the selection in one call after all rows have been tested: of four rows with row 1
    // selected, 0, 2 and 3 are selected afterwards.
    selectRows(rowsToSelect, false);
}

// ---- Rows and columns ---------------------------------------------------------------

void NListView::updateContents(bool newModel, bool scrollToTop)
{
    if (!newModel) {
        // This path leaves the sort column alone and does not deselect, so it suits changed or
        // reordered cells. Added or removed columns need the full reload below.
        native()->reloadCells();
        // Texts grown past their columns widen them (not under an open
        // editor, which stands over its cell).
        if (m_columnSizing == 1 && !m_inlineEdit && columnsCutText())
            layoutColumns(static_cast<int>(native()->viewSize().width));
        invalidate();
        return;
    }
    std::vector<std::string> titles;
    std::vector<int> widths;
    for (int i = 0; i < columns(); ++i) {
        std::string title = headerText(i);
        if (ChromePlatformVersion() >= 1100)
            title = " " + title;
        titles.push_back(title);
        widths.push_back(modelColumnWidth(i));
    }
    native()->rebuild(modelRowHeight(), titles, widths);
    // With no sort column, the next header click counts as a click on a new column and starts
    // ascending, whatever m_sortDir still holds.
    m_sortColumn = -1;
    deselectAll();
    if (scrollToTop && rows() > 0)
        native()->ensureVisible(0);
    resizeColumns(static_cast<int>(native()->viewSize().width));
    // Stored widths apply in sizing mode 0, where layoutColumns sets nothing, so the two steps do
    // not override one another.
    restoreColumnSizes();
    // Comes last so that a model can note its freshly loaded row order, to which defaultSort
    // returns.
    prepareDefaultSort();
}

void NListView::ensureVisible(int row) { native()->ensureVisible(row); }
void NListView::hideHeader() { native()->hideHeader(); }
int NListView::columnCount() const { return native()->columnCount(); }
int NListView::columnWidth(int column) const { return native()->columnWidth(column); }
int NListView::cellSpacing() const { return native()->cellSpacing(); }
void* NListView::viewportHandle() const { return native()->viewportHandle(); }

void NListView::setColumnWidth(int column, int width)
{
    if (columnCount() == 0 || column < 0 || column >= columnCount())
        return;
    // A column without a title is hidden. This test stands before the one for -1, so fitting to
    // the texts cannot bring such a column back.
    if (headerText(column).empty())
        width = 0;
    if (width == -1) {
        const ui::Font font = applicationFont();
        float widest = measuredText(font, headerText(column));
        // Measures the rows in view rather than the whole list. topRow gives the row after the one
        // at the top edge, hence the - 1, and the + 1 below takes in a row cut off at the bottom.
        // In an empty list both bounds are 0 and the header alone counts.
        const int top = std::max(0, topRow() - 1);
        const int last = std::min(rows(), top + visibleRows() + 1);
        for (int r = top; r < last; ++r)
            widest = std::max(widest, measuredText(font, itemText(r, column)));
        width = static_cast<int>(widest) + static_cast<int>(36 * scaleUIX());
    }
    native()->setColumnWidth(column, width);
}

void NListView::setSortIndicator(int column, std::optional<qv::SortDir> dir)
{
    // Column -1 stands for no sorted column; onColumnClicked passes it on the first click after a
    // full reload.
    if (column != -1)
        native()->setSortIndicator(column, dir);
}

int NListView::visibleRows() const
{
    const int h = static_cast<int>(native()->viewSize().height) - native()->headerHeight();
    const int rowHeight = std::max(1, modelRowHeight() + cellSpacing() * 0);
    // With a view 300 high, a header of 24 and rows of 22, 276 / 22 gives 12 rows. The minimum of
    // 1 keeps the page step in keyToRow from going negative in a very low list.
    return std::max(1, h / rowHeight);
}

int NListView::topRow() const
{
    const int rowHeight = std::max(1, modelRowHeight());
    // Adding one row height moves past the row at the top edge: with rows of 22 scrolled by 50, 72
    // / 22 gives row 3, while row 2 (44 to 66) is still partly in view.
    const int y = rowHeight + static_cast<int>(native()->scrollTop());
    const int row = y / rowHeight;
    return rows() == 0 ? -1 : std::min(row, rows() - 1);
}

ui::Rect NListView::itemRect(int row, int column) const { return native()->itemRect(row, column); }
std::pair<int, int> NListView::itemAt(ui::Point p) const { return native()->itemAt(p); }
ui::Rect NListView::viewportRect() const { return native()->viewportRect(); }

// ---- Native widget overrides ------------------------------------------------------

void NListView::onKeyDown(const KeyEvent& e)
{
    onTextEntry(e.key);
    const KeyboardState keys;
    if (e.key == Key::Up || e.key == Key::Down) {
        if (keys.shift() && keys.alt() && isDragDropEnabled()) {
            const qv::vector<int> sel = selectedRows();
            if (!sel.empty()) {
                // The target is a gap between rows, from 0 to rows(), not a row. With rows 2 and 3
                // selected, Down gives 5, the gap behind row 4, and Up gives 1, the gap before row
                // 1. The clamp holds the block at the ends of the list.
                int target = e.key == Key::Up ? sel.front() - 1 : sel.back() + 2;
                target = std::clamp(target, 0, rows());
                onDropMove(target);
                updateContents(false, false);
            }
            e.handled = true;
            return;
        }
        // Plain arrow keys are left to the native control, which moves the selection itself;
        // handled therefore stays untouched.
        e.nativeKeeps = true;
        return;
    }
    if (e.key == Key::Home || e.key == Key::End || e.key == Key::PageUp || e.key == Key::PageDown) {
        if (keys.shift() && keys.alt() && isDragDropEnabled())
            return;
        const int target = keyToRow(e.key);
        if (target >= 0) {
            if (keys.shift() && m_selectionMode == 2) {
                const qv::vector<int> sel = selectedRows();
                int anchor = 0;
                // The range grows from the end of the selection opposite the current row. With
                // rows 3 to 6 selected and 6 current, the anchor is 3, so End in a list of ten
                // selects 3 to 9. With nothing selected the range starts at row 0.
                if (!sel.empty())
                    anchor = curSel() == sel.back() ? sel.front() : sel.back();
                qv::vector<int> range;
                // The target is left out of the range because setCurSel adds it as the current
                // row.
                for (int r = std::min(anchor, target); r <= std::max(anchor, target); ++r)
                    if (r != target)
                        range.push_back(r);
                setCurSel(target, range);
            } else {
                setCurSel(target, {});
            }
        }
        e.handled = true;
        return;
    }
    if (e.key == 'A' && keys.ctrl())
        selectAll();
}

void NListView::onResize(ui::Size size) { resizeColumns(static_cast<int>(size.width)); }
void NListView::onRescale() { native()->setRowHeight(modelRowHeight()); }
void NListView::onScroll() { endEdit(); }

void NListView::updateBackground()
{
    if (backgroundColorProvider())
        native()->setBackground(backgroundColorProvider()());
    else
        native()->setBackground(std::nullopt);
    invalidate();
}

void NListView::onSetRect(ui::Rect& r)
{
    const int wanted = native()->wantedHeaderHeight();
    // A rectangle too low for the header gets the header's height and no width: 10 high with a
    // header of 24 becomes 24 high and 0 wide.
    if (static_cast<float>(wanted) > r.height) {
        r.height = static_cast<float>(wanted);
        r.width = 0;
    }
}

// ---- Model services -----------------------------------------------------------------

int NListView::keyToRow(int key) const
{
    const int n = rows();
    // Returns early also because the clamp at the end needs an upper bound of at least 0.
    if (n == 0)
        return -1;
    const int cur = curSel();
    const int top = topRow();
    const int page = visibleRows() - 1;
    int row = cur;
    switch (key) {
    case Key::Home:
        row = 0;
        break;
    case Key::End:
        row = n - 1;
        break;
    case Key::Up:
        row = cur - 1;
        break;
    case Key::Down:
        row = cur + 1;
        break;
    case Key::PageUp:
        // The first press goes to the top of the view, the next one a page further. With top 20
        // and page 11, row 25 goes to 20, and from 20 to 9. PageDown mirrors this: row 25 goes to
        // 31, and from 31 to 42.
        row = cur > top ? top : cur - page;
        break;
    case Key::PageDown:
        row = cur < top + page ? top + page : cur + page;
        break;
    default:
        break;
    }
    // Also covers a list without a selection: Up from -1 gives -2, which becomes row 0.
    return std::clamp(row, 0, n - 1);
}

int NListView::findItem(int column, std::string_view text) const
{
    if (column == -1)
        return -1;
    // Both sides are folded the same way and compared by prefix, from the first row down. An empty
    // key matches the first row there is.
    const std::string key = folded(text);
    for (int r = 0; r < rows(); ++r)
        if (folded(itemText(r, column)).starts_with(key))
            return r;
    return -1;
}

void NListView::onTextEntry(int key)
{
    // The range is tested before isprint, whose behaviour is undefined for values that do not fit
    // an unsigned char.
    if (!typeAhead || key < 0 || key > 127 || !std::isprint(key))
        return;
    m_typeAheadText.push_back(static_cast<char>(std::tolower(key)));
    // Each further key restarts the wait, so the search runs once typing has paused for half a
    // second: "r" and "e" in quick succession look for "re", not for "r" and then "e".
    m_typeAheadTimer.restart(std::chrono::milliseconds(500));
}

void NListView::onTextEntry()
{
    if (!typeAhead)
        return;
    const int row = findItem(typeAheadColumn, m_typeAheadText);
    if (row >= 0)
        setCurSel(row, {});
    // Emptied whether or not a row was found, so the next keys start a new word.
    m_typeAheadText.clear();
}

void NListView::onColumnClicked(int column)
{
    if (!enableSort(column))
        return;
    // A new column starts ascending and takes the mark from the old one. Further clicks on it go
    // to descending, then to no direction, then back to ascending; a list without a default order
    // just alternates between the two directions.
    if (column != m_sortColumn) {
        setSortIndicator(m_sortColumn, std::nullopt);
        m_sortColumn = column;
        m_sortDir = qv::SortDir::Ascending;
    } else if (!enableDefaultSort()) {
        m_sortDir = m_sortDir == qv::SortDir::Ascending ? qv::SortDir::Descending : qv::SortDir::Ascending;
    } else if (!m_sortDir) {
        m_sortDir = qv::SortDir::Ascending;
    } else if (*m_sortDir == qv::SortDir::Ascending) {
        m_sortDir = qv::SortDir::Descending;
    } else {
        m_sortDir.reset();
    }
    if (enableSortIndicator())
        setSortIndicator(m_sortColumn, m_sortDir);
    if (m_sortDir)
        sortByColumn(m_sortColumn, *m_sortDir);
    else
        defaultSort();
    // Refreshed here so that an override of sortByColumn or defaultSort need do no more than
    // reorder its data.
    updateContents(false, false);
    // The selected row numbers may be the same, but other items can now stand in those rows, so
    // listeners are told.
    selChanged();
}

void NListView::resizeColumns(int width)
{
    // The editor stands at a fixed place over its cell, so it is closed before the columns move.
    // updateContents calls layoutColumns directly instead, after checking that no editor is open.
    endEdit();
    layoutColumns(width);
}

void NListView::layoutColumns(int width)
{
    const int available = width - native()->scrollerWidth();
    if (available <= 0)
        return;
    if (m_columnSizing == 1) {
        // A column with model width 0 takes what the others leave; of several such columns the
        // last one does. With 400 available, spacing 2 and fixed columns of 100 and 60, it gets
        // 400 - 102 - 62 = 236.
        int remaining = available;
        int stretch = -1;
        int titled = 0, lastTitled = -1;
        for (int j = 0; j < columns(); ++j) {
            if (headerText(j).empty()) {
                setColumnWidth(j, 0);
                continue;
            }
            ++titled;
            lastTitled = j;
            const int w = modelColumnWidth(j);
            if (w == 0) {
                stretch = j;
            } else {
                // Wider than the model's width where the texts of the
                // cells need it (the list may also widen a column to show
                // its header whole).
                setColumnWidth(j, std::max(w, cellsWidth(j)));
                // The width is read back instead of reusing the value just set, because the list
                // may have made the column wider.
                remaining -= columnWidth(j) + cellSpacing();
            }
        }
        // The column that takes the rest keeps what its texts need (and
        // its header, which the list adds): where the rest is less, the
        // list scrolls sideways.
        if (titled == 1)
            setColumnWidth(lastTitled, std::max(available, cellsWidth(lastTitled)));
        else if (stretch >= 0)
            setColumnWidth(stretch, std::max({remaining, cellsWidth(stretch), 1}));
    } else if (m_columnSizing == 2) {
        // The value -1 makes setColumnWidth fit the column to its header and the rows in view.
        for (int j = 0; j < columns(); ++j)
            setColumnWidth(j, -1);
    }
}

float NListView::measuredText(const ui::Font& font, const std::string& text) const
{
    if (text.empty())
        return 0;
    // The cached widths hold for one font, so a different font empties the cache before any
    // lookup.
    if (!(font == m_measuredFont)) {
        m_textWidths.clear();
        m_measuredFont = font;
    }
    if (const auto it = m_textWidths.find(text); it != m_textWidths.end())
        return it->second;
    // Lists of many distinct texts measure each once; a list that keeps
    // changing its texts starts afresh now and then.
    if (m_textWidths.size() >= 65536)
        m_textWidths.clear();
    const float width = GetTextWidthF(1.0f, font, text);
    m_textWidths.emplace(text, width);
    return width;
}

int NListView::cellsWidth(int column) const
{
    // As onDrawItem places them: a margin, the image or check box with a
    // margin after it, the text, and a margin to the next column.
    const ui::Font font = applicationFont();
    const float s = scaleUIX();
    const float margin = static_cast<float>(static_cast<int>(4 * s));
    float widest = 0;
    // Not reset from row to row: a single image makes the whole column reserve room for one, and
    // once it is found the remaining rows are asked for their texts alone.
    bool square = isColumnCheckable(column);
    for (int r = 0; r < rows(); ++r) {
        widest = std::max(widest, measuredText(font, itemText(r, column)));
        if (!square)
            if (const ui::Image* image = itemImage(r, column))
                square = image->imageSize().width > 0 && image->imageSize().height > 0;
    }
    if (widest <= 0 && !square)
        return 0;
    const float box = square ? static_cast<float>(static_cast<int>(16 * s)) + margin : 0.0f;
    // At a scale of 1.5 the margin is 6 and the box 24 + 6 = 30, so a widest text of 80.2 gives
    // 122.2, rounded up to 123. Rounding down would cut the text by a fraction.
    return static_cast<int>(std::ceil(margin + box + widest + margin));
}

bool NListView::columnsCutText() const
{
    // The model and the native part can differ in their column count until the next full reload,
    // so the smaller one bounds the loop. Untitled columns are skipped since their width of 0 is
    // intended and would otherwise ask for a new layout at each refresh.
    for (int j = 0; j < std::min(columns(), columnCount()); ++j)
        if (!headerText(j).empty() && columnWidth(j) < cellsWidth(j))
            return true;
    return false;
}

void NListView::storeColumnSizes()
{
    if (m_columnSizing != 0 || m_columnSizesKey.empty())
        return;
    CoreApp* app = CoreApp::instance();
    if (!app)
        return;
    std::string text;
    for (int i = 0; i < columnCount(); ++i) {
        if (i)
            text += ",";
        // Divided by the scale so that the stored number fits other displays: 150 at a scale of
        // 1.5 is stored as 100 and comes back as 125 at 1.25.
        text += std::to_string(static_cast<int>(static_cast<float>(columnWidth(i)) / scaleUIX()));
    }
    app->writeProfileString("NListView", m_columnSizesKey, text);
}

void NListView::restoreColumnSizes()
{
    if (m_columnSizing != 0 || m_columnSizesKey.empty() || columns() == 0)
        return;
    CoreApp* app = CoreApp::instance();
    if (!app)
        return;
    const std::string text = app->readProfileString("NListView", m_columnSizesKey, "");
    if (text.empty())
        return;
    std::stringstream in(text);
    std::string token;
    for (int i = 0; std::getline(in, token, ','); ++i) {
        char* end = nullptr;
        const long v = std::strtol(token.c_str(), &end, 10);
        // A bad entry is skipped but still uses up its column, so "100,x,80" sets columns 0 and 2.
        // Trailing characters, negative values and values above the limit are rejected, including
        // the capped result strtol gives for a number too large for it.
        if (token.empty() || *end != '\0' || v < 0 || v > kMaxStoredLengthUIX)
            continue;
        if (i < columnCount())
            native()->setColumnWidth(i, static_cast<int>(scaleUIX() * static_cast<float>(v)));
    }
}

void NListView::addIcon(ui::Image::Stock stock)
{
    auto* image = new ui::Image;
    image->loadStockIcon(*this, stock, 16);
    m_icons.push_back(image);
}

void NListView::addIcon(const std::string& name)
{
    auto* image = new ui::Image;
    image->loadResource(name);
    m_icons.push_back(image);
}

void NListView::setAlternatingColors(std::function<Color()> even, std::function<Color()> odd)
{
    m_alternate[0] = std::move(even);
    m_alternate[1] = std::move(odd);
}

void NListView::setHilight(const std::string& text, int column)
{
    m_hilightText = text;
    m_hilightColumn = column;
}

void NListView::beginEdit(int row, int column, int maxLength)
{
    if (row == -1 || !parent())
        return;
    // Scrolling comes first: it closes an open editor through onScroll and changes scrollTop,
    // which the position below depends on.
    ensureVisible(row);
    endEdit();
    ui::Rect r = itemRect(row, column);
    const ui::Rect view = viewportRect();
    // Moves the cell from content coordinates to those of the view: with the view at y 74 and the
    // list scrolled by 100, a cell at 220 lands at 194.
    r.x += view.x;
    r.y += view.y - native()->scrollTop();
    const float s = scaleUIX();
    const ui::Image* image = itemImage(row, column);
    if ((image && image->imageSize().width > 0 && image->imageSize().height > 0) || isColumnCheckable(column)) {
        // Skips the margin, the picture or check box and the second margin, 4 + 16 + 4 = 24 at
        // scale 1, so the editor covers the text and leaves the box visible.
        const float dx = static_cast<float>(static_cast<int>(4 * s) + static_cast<int>(16 * s) + static_cast<int>(4 * s));
        r.x += dx;
        r.width -= dx;
    }
    std::string text = itemText(row, column);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // While this flag is set, drawRowBackground paints the selection as active even though the
    // list itself may not have the focus.
    setFlags(flags() | EditRunning);
    auto* editor = new InlineEdit(*parent(), r, text, true, maxLength);
    m_inlineEdit = editor;
    editor->editFinished.connect([this, row, column](const std::optional<std::string>& result) {
        // Cleared before the result is handled, so that updateContents may widen the columns for
        // the new text. An empty result leaves the item unchanged.
        m_inlineEdit = nullptr;
        setFlags(flags() & ~EditRunning);
        if (result) {
            itemEdited(row, column, *result);
            updateContents(false, false);
        }
    });
}

void NListView::endEdit()
{
    // Passing true keeps the typed text, whereas the destructor passes false to drop it.
    if (InlineEdit* e = m_inlineEdit)
        e->dismiss(true);
}

void NListView::itemClicked(int row, int column)
{
    if (isColumnCheckable(column)) {
        // Row -1 means the click met no row: nothing is toggled, yet the click is still reported
        // below. For a real row, onItemClicked runs after the new state is set.
        if (row != -1)
            setItemChecked(row, column, !isItemChecked(row, column));
        updateContents(false, false);
    }
    onItemClicked(row, column);
}

void NListView::itemDoubleClicked(int row, int column)
{
    // The double click drops a selChanged still waiting from its first click, so it does not
    // arrive after dblClicked.
    m_selTimer.cancel();
    dblClicked(row, column);
}

void NListView::selectionChanged()
{
    invalidate();
    // Changes less than 50 ms apart keep restarting the timer and end in a single selChanged.
    m_selTimer.restart(std::chrono::milliseconds(50));
}

void NListView::flushSelectionChanged()
{
    // Cancelled first, so that the same change is not reported again when the timer would have run
    // out.
    m_selTimer.cancel();
    selChanged();
}

// ---- Drawing -----------------------------------------------------------------------------

std::optional<Color> NListView::rowColor(int row) const
{
    if (std::optional<Color> c = rowBkColor(row))
        return c;
    // Selected rows use entry 0 whatever their number, so a selected block lies on one even
    // colour: row 3 takes entry 0 when selected and entry 1 when not.
    const int k = m_selectionMode != 0 && isRowSelected(row) ? 0 : row % 2;
    if (m_alternate[k])
        return m_alternate[k]();
    return std::nullopt;
}

void NListView::drawRowBackground(ui::Painter& painter, ui::Rect rect, int row)
{
    const int n = rows();
    if (row < 0 || row >= n)
        return;
    const std::optional<Color> bg = rowColor(row);
    if (bg) {
        // The two flags mark where a run of equally coloured rows begins and ends. The tests for
        // the first and last row come first, so rowColor is not asked for a row outside the list.
        const bool top = row == 0 || rowColor(row - 1) != bg;
        const bool bottom = row == n - 1 || rowColor(row + 1) != bg;
        ui::DrawSelectionBackground(painter, rect, *bg, top, bottom);
    }
    if (m_selectionMode != 0 && isRowSelected(row)) {
        const bool active = isFocused() || (flags() & EditRunning);
        Color c;
        if (m_selectionColor) {
            c = m_selectionColor();
            // A custom colour knows nothing of the focus, so it is faded here: an alpha of 0.5
            // becomes 0.35. The standard colour is told the state instead.
            if (!active)
                c.setAlphaf(c.alphaf() * 0.7f);
        } else {
            c = colorSettings().selectedItemColor(active);
        }
        // With rows 3 to 5 selected, row 3 gets top, row 5 bottom and row 4 neither, so the block
        // is drawn as one piece.
        const bool top = row == 0 || !isRowSelected(row - 1);
        const bool bottom = row == n - 1 || !isRowSelected(row + 1);
        ui::DrawSelectionBackground(painter, rect, c, top, bottom);
    }
}

void NListView::onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column)
{
    const float s = scaleUIX();
    if (enableSortIndicator() && column == m_sortColumn && m_sortDir)
        painter.fillRect(rect, Color(0, 0, 0, 6.0f / 255.0f));
    // A cell partly scrolled out of view keeps its place: what lies outside
    // is clipped by the view, while text centred in the part left in view
    // would be drawn over the next row or column.
    painter.setFont(applicationFont());
    // The offsets are capped by the cell's width. At scale 1 a cell 100 wide with a box starts its
    // text at 4 + 16 + 4 = 24 and leaves 76; a cell 10 wide shrinks the box to 6 and leaves the
    // text 0, not a negative width.
    float offset = std::min(rect.width, static_cast<float>(static_cast<int>(4 * s)));
    const float box = static_cast<float>(static_cast<int>(16 * s));
    const ui::Rect square{rect.x + offset, rect.y + static_cast<float>(static_cast<int>((rect.height - box) * 0.5f)),
                          std::min(rect.width - offset, box), box};
    bool hasSquare = false;
    if (isColumnCheckable(column)) {
        const float in = static_cast<float>(static_cast<int>(s));
        const ui::Rect inner{square.x + in, square.y + in, square.width - 2 * in, square.height - 2 * in};
        const Color bg = backgroundColor();
        Color frame = colorSettings().textColorFor(bg);
        frame.setAlphaf(frame.alphaf() * 0.33f);
        colorSettings().drawBox(painter, inner, bg, frame, std::nullopt, false, false, true);
        if (isItemChecked(row, column))
            ui::DrawCheck(painter, inner, 1.5f * painter.scaleUIX(), colorSettings().textColorFor(bg));
        // A check box takes the place of an image, and its room is kept whether or not it is
        // ticked, so the texts of the column line up.
        hasSquare = true;
    } else if (ui::Image* image = itemImage(row, column)) {
        if (image->imageSize().width > 0 && image->imageSize().height > 0) {
            painter.drawImage(square, *image, 1.0f);
            hasSquare = true;
        }
    }
    if (hasSquare) {
        offset += square.width;
        offset += std::min(rect.width - offset, static_cast<float>(static_cast<int>(4 * s)));
    }
    const ui::Rect textRect{rect.x + offset, rect.y, std::max(rect.width - offset, 0.0f), rect.height};
    const std::string text = itemText(row, column);
    if (column == m_hilightColumn && !m_hilightText.empty()) {
        ui::DrawItemWithFilter(painter, textRect, text, m_hilightText, true, itemColor(row, column));
    } else {
        painter.setColor(itemColor(row, column));
        painter.drawText(textRect, text, ui::Left);
    }
}

// ---- NCheckListCtrl -------------------------------------------------------------------------

NCheckListCtrl::NCheckListCtrl(ui::Window& window) : NListView(window)
{
    hideHeader();
    // Replaces the mode 2 set by the base constructor. In mode 0 no row is painted as selected;
    // clicks on a checkable column still toggle through itemClicked.
    setSelectionMode(0);
}

void NCheckListCtrl::add(const std::string& text, bool checked)
{
    m_items.push_back({text, checked});
    // The row count has changed, so this is a full reload, which also clears the selection and
    // lays out the columns again for each added item.
    updateContents(true, false);
}

void NCheckListCtrl::setItemChecked(int row, int, bool value)
{
    // The row must be an existing index, as it is not checked here; itemClicked filters out -1
    // before calling.
    m_items[static_cast<std::size_t>(row)].checked = value;
    updateContents(false, false);
}
