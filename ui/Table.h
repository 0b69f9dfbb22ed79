#pragma once
// Table: the columns and rows of a ready-made list. A row keeps up to 16
// cells inline; rows are moved, never copied, by sorts and deletions.
#include "core/Algorithms.h"
#include "core/NaturalSorter.h"
#include "core/Variant.h"
#include "core/Vector.h"

#include <absl/container/inlined_vector.h>

#include <optional>
#include <string>
#include <utility>

struct ListCtrlColumn
{
    std::string title;
    int width = -1; // UI units; -1 is as wide as the title
    bool option = false;
};

struct ListCtrlCell
{
    Variant value;
    mutable std::optional<std::string> folded; // filled by the first sort
    std::string text;
};

// Values of different alternatives are never less than each other.
bool variant_less_than(const Variant& a, const Variant& b);
// Empty strings, buffers and vectors, invalid or null dates, and no value.
bool variant_is_empty(const Variant& v);

namespace TableCell_Private {
// The cell's text folded for comparisons, cached in the cell.
template <class Cell>
const std::string& iansi_text(const Cell& cell)
{
    if (!cell.folded)
        cell.folded = to_iansi(cell.text);
    return *cell.folded;
}
} // namespace TableCell_Private

template <class Column, class Cell>
class Table
{
public:
    struct Row
    {
        Row() = default;
        explicit Row(int n) { cells.reserve(static_cast<std::size_t>(n)); }
        Row(Row&&) = default;
        Row& operator=(Row&&) = default;
        Row(const Row&) = delete;
        Row& operator=(const Row&) = delete;

        void resize(int n) { cells.resize(static_cast<std::size_t>(n)); }
        void reserve(int n) { cells.reserve(static_cast<std::size_t>(n)); }
        Cell& operator[](int i) { return cells[static_cast<std::size_t>(i)]; }
        const Cell& operator[](int i) const { return cells[static_cast<std::size_t>(i)]; }

        qv::vector<Cell, absl::InlinedVector<Cell, 16>> cells;
        int order = 0;
        Variant data;
    };

    bool empty() const { return rows.empty(); }
    void addColumn(Column column) { columns.push_back(std::move(column)); }
    void clearAll()
    {
        columns.clear();
        rows.clear();
    }
    void clearRows() { rows.clear(); }
    void insertRow(int i, Row&& row) { rows.insert(rows.begin() + i, std::move(row)); }
    void appendRow(Row&& row) { rows.push_back(std::move(row)); }
    void deleteRows(const qv::vector<int>& indices) { qv::remove_items(rows, indices); }
    const Row& operator[](int i) const { return rows[static_cast<std::size_t>(i)]; }
    Row& operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
    void prepareDefaultSort()
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].order = static_cast<int>(i);
    }

    qv::vector<Column> columns;
    qv::vector<Row> rows;
};
