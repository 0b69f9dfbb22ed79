#include "ui/NListCtrl.h"

#include "ui/Application.h"
#include "ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Rows in the order of a column: typed values where the first row's cell
// has one, else the folded texts naturally; empty cells last either way.
struct TableSorter
{
    int column;
    qv::SortDir dir;

    bool operator()(const TableRow& a, const TableRow& b) const
    {
        const ListCtrlCell& ca = a[column];
        const ListCtrlCell& cb = b[column];
        const bool asc = dir == qv::SortDir::Ascending;
        if (!std::holds_alternative<std::monostate>(ca.value) && !std::holds_alternative<std::string>(ca.value)) {
            if (variant_is_empty(ca.value))
                return false;
            if (variant_is_empty(cb.value))
                return true;
            return asc ? variant_less_than(ca.value, cb.value) : variant_less_than(cb.value, ca.value);
        }
        const std::string& ta = TableCell_Private::iansi_text(ca);
        const std::string& tb = TableCell_Private::iansi_text(cb);
        if (ta.empty() || tb.empty())
            return !ta.empty();
        const int c = strcmp_ansi_natural(ta.c_str(), tb.c_str());
        return asc ? c < 0 : c > 0;
    }
};

// The order of the last full reload.
struct SpotifySorter
{
    bool operator()(const TableRow& a, const TableRow& b) const { return a.order < b.order; }
};

// Sorts the rows stably by `less`. Rows are large (their cells are kept
// inline), so the sort orders row numbers and the rows are then put in place
// by following the cycles of that order: each row moves about once and no
// second table is allocated.
template <class Less>
void sort_rows(qv::vector<TableRow>& rows, Less less)
{
    const std::size_t n = rows.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&rows, &less](std::size_t a, std::size_t b) { return less(rows[a], rows[b]); });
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
    sort_rows(m_table.rows, TableSorter{column, dir});
    updateContents(false, false);
    selChanged();
}

void NListCtrl::defaultSort()
{
    sort_rows(m_table.rows, SpotifySorter{});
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
