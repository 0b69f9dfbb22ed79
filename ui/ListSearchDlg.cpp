/*
 * Runs a modal-style search over the rows of an existing list: an edit box above a filtered copy
 * of the list, with OK and Cancel. Typing restarts a timer, and when it fires the copy is rebuilt
 * from the source list. Each copied row carries its source row number, which selectedIndex() hands
 * back to the caller. The filter text is kept in the profile under the dialog's title, read on
 * opening and written on destruction.
 */
#include "ui/ListSearchDlg.h"

#include "core/CoreApp.h"
#include "core/NaturalSorter.h"
#include "core/StringUtils.h"
#include "ui/Events.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const char* const kFilterKey = "filter";

// Dialogs with the same title share one stored filter; the title "Search" gives the section
// "ListSearch_Search".
std::string sectionOf(const std::string& title) { return "ListSearch_" + title; }

// The source's typed value of a cell, where lists have one.
template <class List>
Variant valueOf(const List& list, int row, int column)
{
    // Decided at compile time, so a list type without itemValue() still compiles and yields an
    // empty Variant.
    if constexpr (requires { Variant(list.itemValue(row, column)); })
        return Variant(list.itemValue(row, column));
    else
        return Variant{};
}

} // namespace

// ---- ListSearchDlg::ListCtrl -----------------------------------------------------------------

ListSearchDlg::ListCtrl::ListCtrl(ui::Window& window, NListView* source, const qv::vector<int>* columns,
                                  int requiredColumn)
    : NListCtrl(window), source(source), requiredColumn(requiredColumn)
{
    // The source pointer is kept and read again at each reload, so the source list must outlive
    // this control. The column list is copied.
    if (!source)
        return;
    if (columns) {
        shownColumns = *columns;
    } else {
        for (int c = 0; c < source->columns(); ++c)
            shownColumns.push_back(c);
    }
    const float scale = scaleUIX();
    for (std::size_t i = 0; i < shownColumns.size(); ++i) {
        const int c = shownColumns[i];
        // The source width is divided by the scale and truncated: 150 at scale 1.5 becomes 100.
        // The last column is given 0 instead.
        const int width = i + 1 == shownColumns.size()
                              ? 0
                              : static_cast<int>(static_cast<float>(source->modelColumnWidth(c)) / scale);
        addColumn(source->headerText(c), width, false);
    }
}

ListSearchDlg::ListCtrl::~ListCtrl() = default;

void ListSearchDlg::ListCtrl::loadFiltered(const std::string& filter)
{
    clearRows(false);
    setHilight(filter, 0);
    if (source) {
        const int n = static_cast<int>(shownColumns.size());
        const int sourceRows = source->rows();
        for (int i = 0; i < sourceRows; ++i) {
            // A negative requiredColumn turns this test off; otherwise rows with an empty cell
            // there are left out.
            if (requiredColumn >= 0 && source->itemText(i, requiredColumn).empty())
                continue;
            // searchColumn counts the source's columns, not the shown ones, so the searched column
            // need not be visible.
            if (!filter.empty() && qv::l_ifind(source->itemText(i, searchColumn), filter) < 0)
                continue;
            Row row(n);
            row.resize(n);
            for (int k = 0; k < n; ++k) {
                const int c = shownColumns[static_cast<std::size_t>(k)];
                row[k].text = source->itemText(i, c);
                row[k].value = valueOf(*source, i, c);
            }
            // Filtering shifts row positions, so the source row number travels with the row for
            // selectedIndex().
            row.data = i;
            appendRow(std::move(row));
        }
    }
    updateContents(true, true);
    deselectAll();
}

// ---- ListSearchDlg ------------------------------------------------------------------------------

ListSearchDlg::ListSearchDlg(WindowId parent, std::string title, NListView* source, const qv::vector<int>* columns,
                             int requiredColumn)
    : ui::Dialog({}, parent)
{
    if (!source) {
        closeWindow();
        return;
    }
    // The title must not stay empty here: the destructor takes an empty one to mean that
    // construction stopped early.
    m_title = title.empty() ? std::string("Search") : std::move(title);
    setWindowTitle(m_title);

    m_edit = new ui::EditBox(*this);
    m_edit->showClearButton(true);
    m_list = new ui::NComposite<ListCtrl>(*this, source, columns, requiredColumn);

    auto* layout = new ui::VLayout(*this, 8);
    layout->setMargins(10, 10, 10, 10);
    setWindowLayout(layout);
    layout->addVerticalLabel("Enter Name:", *this);
    layout->addRow(m_edit);
    layout->addSpacer(*this, 6);
    layout->addExpanded(m_list, 1);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);

    CoreApp* app = CoreApp::instance();
    const std::string text = app ? app->readProfileString(sectionOf(m_title), kFilterKey, "") : std::string();
    // Set before textChanged is connected, so the restored text starts no timer; the list is
    // loaded directly below.
    m_edit->native()->setText(text);
    loadFiltered(text);

    m_timer.callback = [this] { loadFiltered(m_edit->native()->text()); };
    // Each change restarts the 450 ms wait, so a burst of typing causes one reload after the last
    // change.
    connect(m_edit->textChanged,
            [this](const std::string&) { m_timer.restart(std::chrono::milliseconds(450)); });
    connect(m_list->native()->dblClicked, [this](int, int) { endDialog(ui::ResultOK); });

    const float s = scaleUIX();
    persistWindowSize(m_title, ui::Size{600 * s, 540 * s});
}

ListSearchDlg::~ListSearchDlg()
{
    // The callback uses this dialog and its edit box, so it is cancelled before anything else. The
    // filter is then saved whichever way the dialog was closed.
    m_timer.cancel();
    if (m_title.empty() || !m_edit)
        return;
    if (CoreApp* app = CoreApp::instance())
        app->writeProfileString(sectionOf(m_title), kFilterKey, m_edit->native()->text());
}

// Returns the row number in the source list, not the position in the filtered one, or -1 without a
// valid selection.
int ListSearchDlg::selectedIndex() const
{
    ListCtrl* l = list();
    if (!l)
        return -1;
    const int row = l->curSel();
    if (row < 0 || row >= l->rows())
        return -1;
    const Variant data = l->rowData(row);
    const int* index = std::get_if<int>(&data);
    return index ? *index : 0;
}

void ListSearchDlg::loadFiltered(std::string text)
{
    ListCtrl* l = list();
    if (!l)
        return;
    WaitCursor busy(true);
    l->loadFiltered(to_iansi(text));
}

void ListSearchDlg::onKeyDown(const KeyEvent& e)
{
    ListCtrl* l = list();
    if (l && (e.key == Key::Up || e.key == Key::Down || e.key == Key::PageUp || e.key == Key::PageDown)) {
        const int rows = l->rows();
        if (rows == 0) {
            l->deselectAll();
        } else {
            const int cur = l->curSel();
            const int top = l->topRow();
            const int page = l->visibleRows() - 1;
            int row = cur;
            switch (e.key) {
            case Key::Up: row = cur - 1; break;
            case Key::Down: row = cur + 1; break;
            // Paging goes to the edge of the visible rows first, then by a page less one row. With
            // 10 visible rows and top row 20, PageUp goes from 22 to 20, then to 11; PageDown goes
            // from 22 to 29, then to 38.
            case Key::PageUp: row = cur > top ? top : cur - page; break;
            default: row = cur < top + page ? top + page : cur + page; break;
            }
            // The clamp stops movement at both ends, so Up on row 0 stays there.
            l->setCurSel(std::clamp(row, 0, rows - 1), {});
        }
        e.handled = true;
    }
    ui::Dialog::onKeyDown(e);
}
