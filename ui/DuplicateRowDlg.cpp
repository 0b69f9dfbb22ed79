/*
 * Finds the rows of a list that agree in chosen key columns and collects the ones the user ticks
 * for deletion. The dialog's constructor keys the rows through FindDuplicates; onInitWindow then
 * posts setData, which groups them under a progress dialog, moves the result into items and emits
 * dataReady to refresh the status. Items hold source row numbers, not texts, so the source must
 * stay alive with its rows in place while the list is in use. On OK, done turns the ticks into
 * rowsToDelete and deletes nothing itself.
 */
#include "ui/DuplicateRowDlg.h"

#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/NaturalSorter.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/FilePrompts.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

// ---- RowItem -------------------------------------------------------------------------

namespace {

constexpr uint64_t kMix = 0xc6a4a7935bd1e995ULL;

// Folds k into the running hash h. The arithmetic is unsigned, so overflow wraps, and the result
// depends on the order in which values are folded in.
uint64_t mix(uint64_t h, uint64_t k)
{
    k *= kMix;
    k ^= k >> 47;
    k *= kMix;
    return (h ^ k) * kMix + 0xe6546b64ULL;
}

} // namespace

// Folds each text with to_iansi exactly as sameAs does, so rows that compare equal also hash
// equal. Change the folding in both or in neither.
uint64_t RowItem::hash1() const
{
    uint64_t h = 0;
    if (!columns || !source)
        return h;
    for (int c : *columns) {
        const std::string folded = to_iansi(source->itemText(row, c));
        h = mix(h, std::hash<std::string>{}(folded));
        h = (h ^ 0xf345f5312ecc6a46ULL) * kMix + 0xe6546b64ULL;
    }
    return h;
}

// Compares by this row's key columns and does not look at those of the other. A missing column
// vector or source makes the rows differ, while an empty column vector makes any two rows agree.
bool RowItem::sameAs(const RowItem& other) const
{
    if (!columns || !source || !other.source)
        return false;
    for (int c : *columns)
        if (to_iansi(source->itemText(row, c)) != to_iansi(other.source->itemText(other.row, c)))
            return false;
    return true;
}

Duplicates<RowItem> FindDuplicates(NListView* source, const qv::vector<int>& columns)
{
    Duplicates<RowItem> groups;
    if (!source)
        return groups;
    WaitCursor busy(true);
    const int rows = source->rows();
    // Each key keeps the address of the caller's column vector, not a copy, so a temporary vector
    // must not be passed.
    for (int i = 0; i < rows; ++i)
        groups.add(RowItem{i, &columns, source});
    return groups;
}

void AppendCsvLine(std::string& out, const qv::vector<std::string>& fields)
{
    for (const std::string& text : fields) {
        std::string field = text;
        // Done before the quoting below, so the only double quotes in the output are the enclosing
        // ones: a"b;c is written as "a'b;c" and then the separator.
        for (char& ch : field)
            if (ch == '"')
                ch = '\'';
        if (field.find_first_of(";\r\n") != std::string::npos)
            out += '"' + field + '"';
        else
            out += field;
        out += ';';
    }
    out += '\n';
}

// ---- DuplicateRowListView -----------------------------------------------------------------

DuplicateRowListView::DuplicateRowListView(ui::Window& window, NListView* source) : NListView(window), source(source)
{
    setColumnSizingFixed();
}

int DuplicateRowListView::columns() const { return source ? source->columns() : 0; }

std::string DuplicateRowListView::headerText(int column) const
{
    return source ? source->headerText(column) : std::string();
}

// Maps the list row to its source row and reads the text from there on every call. A row out of
// range gives an empty text.
std::string DuplicateRowListView::itemText(int row, int column) const
{
    if (!source || row < 0 || row >= rows())
        return {};
    return source->itemText(items[static_cast<std::size_t>(row)].item.row, column);
}

int DuplicateRowListView::modelColumnWidth(int column) const
{
    const int width = source ? source->modelColumnWidth(column) : NListView::modelColumnWidth(column);
    // Column 0 is the checkable one and gets 20 extra units, scaled: at a scale of 1.5 it is 30
    // wider than in the source.
    return column == 0 ? width + static_cast<int>(20 * scaleUIX()) : width;
}

// Tints by the parity of the group rather than of the row, so neighbouring groups stand apart:
// with groups 1, 1, 2, 2, 3 the third and fourth rows are tinted.
std::optional<Color> DuplicateRowListView::rowBkColor(int row) const
{
    if (row < 0 || row >= rows() || items[static_cast<std::size_t>(row)].group % 2 != 0)
        return std::nullopt;
    return Color(0.0f, 0.0f, 0.0f, 12.0f / 255.0f);
}

bool DuplicateRowListView::isItemChecked(int row, int) const
{
    return row >= 0 && row < rows() && items[static_cast<std::size_t>(row)].selected;
}

void DuplicateRowListView::setItemChecked(int row, int, bool value)
{
    if (row < 0 || row >= rows())
        return;
    items[static_cast<std::size_t>(row)].selected = value;
    updateContents(false, false);
}

void DuplicateRowListView::setData(Duplicates<RowItem>& groups)
{
    // The worker fills its own list; the shown one changes only on the GUI
    // thread, when the run is over.
    auto snapshot = std::make_shared<const Duplicates<RowItem>>(groups);
    // The completion handler captures this, so it tests the token before it touches a member; the
    // token expires together with the list.
    std::weak_ptr<int> alive = m_alive;
    RunProgress(
        TR("Find Duplicates|Αναζήτηση Διπλοεγγραφών"), static_cast<int>(groups.size()),
        [snapshot](ProgressDlg& progress) {
            DuplicateItems<RowItem> found;
            snapshot->calculate(found, &progress);
            progress.data = std::move(found);
        },
        [this, alive](ProgressDlg& progress) {
            if (alive.expired())
                return;
            // The pointer form of any_cast gives null instead of throwing when no result was
            // stored; the old items then stay, and dataReady is still emitted.
            if (auto* found = std::any_cast<DuplicateItems<RowItem>>(&progress.data))
                items = std::move(*found);
            updateContents(true, false);
            // Comes after items are replaced, because the dialog's handler reads the row count
            // from them.
            dataReady();
        });
}

std::string DuplicateRowListView::csvText() const
{
    std::string out;
    const int n = columns();
    qv::vector<std::string> fields;
    // Row -1 stands for the header, so a list without rows still exports its column titles, such
    // as "Name;City;" and a line feed.
    for (int i = -1; i < rows(); ++i) {
        fields.clear();
        for (int c = 0; c < n; ++c)
            fields.push_back(i < 0 ? headerText(c) : itemText(i, c));
        AppendCsvLine(out, fields);
    }
    return out;
}

void DuplicateRowListView::onExportCSV()
{
    const WindowId parentId = parent() ? parent()->windowId() : nullptr;
    const std::string path = PromptFileSave("CSV File (*.csv)", "Export", "list", "list", parentId);
    if (path.empty())
        return;
    if (!qv::string_to_file(csvText(), path))
        error(qv::cannot_save_text(std::filesystem::path(path).filename().string(), errno), "Error", parentId);
}

void DuplicateRowListView::onHeaderMenu()
{
    ui::Menu menu;
    ui::Command* exportCsv = menu.addCommand(TR("Export CSV|Εξαγωγή σε CSV"));
    std::weak_ptr<int> alive = m_alive;
    exportCsv->triggered.connect([this, alive] {
        if (!alive.expired())
            onExportCSV();
    });
    menu.execCommand();
}

// ---- DuplicateRowDlg ----------------------------------------------------------------------

DuplicateRowDlg::DuplicateRowDlg(NListView* source, const qv::vector<int>& columns, WindowId parent)
    : ui::Dialog(TR("Remove Duplicates|Αναζήτηση Διπλοεγγραφών"), parent)
{
    auto* layout = new ui::VLayout(*this, 6);
    layout->setMargins(12, 12, 12, 12);
    setWindowLayout(layout);

    auto* top = new ui::HLayout(*this, 5);
    top->addColumn(new ui::Label(TR("Select duplicates to remove:|Επιλέξτε διπλοεγγραφές για διαγραφή:"), *this));
    top->addExpanded(new ui::SpacerItem(*this), 1);
    m_selectAll = top->addItemFixed(new ui::Button(TR("Select All Duplicates|Επιλογή όλων"), *this), 132);
    m_selectNone = top->addItemFixed(new ui::Button(TR("Select None|Καμμία επιλογή"), *this), 132);
    layout->addRow(top);

    m_list = layout->addExpanded(new ui::NComposite<DuplicateRowListView>(*this, source), 1);
    m_status = layout->addRow(new ui::Label(*this));
    addButtons(layout, ui::ResultOK | ui::ResultCancel);

    connect(m_selectAll->clicked, [this] { selectAll(); });
    connect(m_selectNone->clicked, [this] { selectNone(); });

    const float s = scaleUIX();
    // The default size grows with the UI scale: 1440 by 1050 at a scale of 1.5.
    persistWindowSize("FindDuplicates", ui::Size{960 * s, 700 * s});

    m_groups = FindDuplicates(source, columns);
}

DuplicateRowDlg::~DuplicateRowDlg() = default;

void DuplicateRowDlg::onInitWindow()
{
    ui::Dialog::onInitWindow();
    // Connected before the run is posted, so the first dataReady already reaches updateStatus.
    connect(list()->dataReady, [this] { updateStatus(); });
    std::weak_ptr<int> alive = m_alive;
    CoreApp::post([this, alive] {
        if (!alive.expired())
            list()->setData(m_groups);
    });
}

void DuplicateRowDlg::updateStatus() { m_status->setText(PrintNounCount("Duplicate", list()->rows())); }

void DuplicateRowDlg::selectAll()
{
    DuplicateItems<RowItem>& items = list()->items;
    // Holds the group of the preceding item, which relies on the members of a group being
    // adjacent: groups 1, 1, 1, 2, 2 give unticked, ticked, ticked, unticked, ticked.
    int previous = 0;
    for (DuplicateItem<RowItem>& item : items) {
        item.selected = item.group == previous;
        previous = item.group;
    }
    list()->updateContents(false, false);
}

void DuplicateRowDlg::selectNone()
{
    for (DuplicateItem<RowItem>& item : list()->items)
        item.selected = false;
    list()->updateContents(false, false);
}

// Any result but OK, or OK with nothing ticked, returns true and leaves rowsToDelete alone.
// Declining the question returns false, also without changing it.
bool DuplicateRowDlg::done(int result)
{
    if (result != ui::ResultOK)
        return true;
    const DuplicateItems<RowItem>& items = list()->items;
    const qv::vector<int> selected = items.selectedItems();
    if (selected.empty())
        return true;
    const std::string question =
        qv::sprintf("Are you sure you want to delete %s?", PrintNounCount("record", static_cast<int>(selected.size())));
    if (!yesNo(question, {}, windowId()))
        return false;
    rowsToDelete.clear();
    // Translates list positions into source rows: a ticked position 3 whose item has row 17 adds
    // 17. Nothing here sorts the numbers, so an owner whose rows shift on deletion must not assume
    // ascending order.
    for (int i : selected)
        rowsToDelete.push_back(items[static_cast<std::size_t>(i)].item.row);
    return true;
}
