#include "ui/NListCtrl.h"

#include "ui/Application.h"
#include "ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using TableRow = Table<ListCtrlColumn, ListCtrlCell>::Row;

template <class T>
bool less_value(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, std::monostate>) {
        return false;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
               std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
    } else if constexpr (std::is_same_v<T, Date>) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    } else if constexpr (std::is_same_v<T, qv::strong_type<double, qv__strong_Currency>>) {
        return a.get() < b.get();
    } else if constexpr (std::is_same_v<T, Buffer> || std::is_same_v<T, qv::vector<int>> ||
                         std::is_same_v<T, qv::vector<std::string>>) {
        return a.size() < b.size();
    } else if constexpr (std::is_same_v<T, void*>) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    } else {
        return a < b;
    }
}

bool date_is_empty(const Date& d)
{
    return d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12 || d.year <= 0 || d == Date::null();
}

// What a comparison of a column reads of one row, gathered before the sort
// so that comparisons stay within a small array instead of walking the large
// rows: the cell's value, whether it is typed (neither text nor none), and
// its folded text.
struct CellKey
{
    const Variant* value = nullptr;
    bool typed = false;
    const char* text = nullptr;
    bool emptyText = true;
};

// Rows in the order of a column: typed values where the first row's cell
// has one, else the folded texts naturally; empty cells last either way.
struct TableSorter
{
    qv::SortDir dir;

    bool operator()(const CellKey& a, const CellKey& b) const
    {
        const bool asc = dir == qv::SortDir::Ascending;
        if (a.typed) {
            if (variant_is_empty(*a.value))
                return false;
            if (variant_is_empty(*b.value))
                return true;
            return asc ? variant_less_than(*a.value, *b.value) : variant_less_than(*b.value, *a.value);
        }
        if (a.emptyText || b.emptyText)
            return !a.emptyText;
        const int c = strcmp_ansi_natural(a.text, b.text);
        return asc ? c < 0 : c > 0;
    }
};

// The keys of a column; the folded texts are copied one after another into
// `texts`, which the keys point into.
std::vector<CellKey> column_keys(const qv::vector<TableRow>& rows, int column, std::string& texts)
{
    std::vector<CellKey> keys(rows.size());
    std::vector<std::size_t> offsets(rows.size());
    texts.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ListCtrlCell& cell = rows[i][column];
        CellKey& key = keys[i];
        key.value = &cell.value;
        key.typed = !std::holds_alternative<std::monostate>(cell.value) && !std::holds_alternative<std::string>(cell.value);
        const std::string& folded = TableCell_Private::iansi_text(cell);
        key.emptyText = folded.empty();
        offsets[i] = texts.size();
        texts.append(folded.c_str(), folded.size() + 1);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys[i].text = texts.data() + offsets[i];
    return keys;
}

// Sorts the rows stably by their keys. Rows are large (their cells are kept
// inline), so the sort orders row numbers and the rows are then put in place
// by following the cycles of that order: each row moves about once and no
// second table is allocated.
template <class Key, class Less>
void sort_rows(qv::vector<TableRow>& rows, const std::vector<Key>& keys, Less less)
{
    const std::size_t n = rows.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&keys, &less](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    // Position i takes the row at order[i].
    for (std::size_t start = 0; start < n; ++start) {
        if (order[start] == start)
            continue;
        TableRow held = std::move(rows[start]);
        std::size_t i = start;
        while (order[i] != start) {
            const std::size_t from = order[i];
            rows[i] = std::move(rows[from]);
            order[i] = i;
            i = from;
        }
        rows[i] = std::move(held);
        order[i] = i;
    }
}

} // namespace

bool variant_less_than(const Variant& a, const Variant& b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            return less_value<T>(x, std::get<T>(b));
        },
        a);
}

bool variant_is_empty(const Variant& v)
{
    return std::visit(
        [](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Buffer> ||
                               std::is_same_v<T, qv::vector<int>> || std::is_same_v<T, qv::vector<std::string>>)
                return x.empty();
            else if constexpr (std::is_same_v<T, DateTime> || std::is_same_v<T, Date>)
                return date_is_empty(x);
            else
                return false;
        },
        v);
}

NListCtrl::NListCtrl(ui::Window& window) : NListView(window) { setSelectionMode(1); }

std::string NListCtrl::headerText(int column) const { return m_table.columns[static_cast<std::size_t>(column)].title; }

std::string NListCtrl::itemText(int row, int column) const { return m_table[row][column].text; }

int NListCtrl::modelColumnWidth(int column) const
{
    const ListCtrlColumn& c = m_table.columns[static_cast<std::size_t>(column)];
    if (c.width == -1) {
        const Application* app = Application::instance();
        const ui::Font font = app ? app->font() : ui::Font();
        return static_cast<int>(std::ceil(GetTextWidthF(scaleDPI(), font, c.title + "     ")));
    }
    return static_cast<int>(static_cast<float>(c.width) * scaleUIX());
}

void NListCtrl::sortByColumn(int column, qv::SortDir dir)
{
    std::string texts;
    const std::vector<CellKey> keys = column_keys(m_table.rows, column, texts);
    sort_rows(m_table.rows, keys, TableSorter{dir});
    updateContents(false, false);
    selChanged();
}

void NListCtrl::defaultSort()
{
    // The order of the last full reload.
    std::vector<int> order;
    order.reserve(m_table.rows.size());
    for (const TableRow& row : m_table.rows)
        order.push_back(row.order);
    sort_rows(m_table.rows, order, std::less<int>());
    updateContents(false, false);
    selChanged();
}

void NListCtrl::addColumn(const std::string& title, int width, bool option)
{
    m_table.addColumn(ListCtrlColumn{title, width, option});
    updateContents(true, false);
}

int NListCtrl::appendRow(Row&& row)
{
    m_table.appendRow(std::move(row));
    return rows() - 1;
}

int NListCtrl::appendItem(const std::string& text)
{
    Row row(columns());
    row.resize(columns());
    if (columns() > 0)
        row[0].text = text;
    return appendRow(std::move(row));
}

void NListCtrl::clearRows(bool update)
{
    m_table.clearRows();
    if (update)
        updateContents(true, false);
}

void NListCtrl::setItemText(int row, int column, const std::string& text)
{
    m_table[row][column] = ListCtrlCell{Variant{}, std::nullopt, text};
}

void NListCtrl::setItemValue(int row, int column, const Variant& value) { m_table[row][column].value = value; }
