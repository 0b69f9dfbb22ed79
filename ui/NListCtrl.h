#pragma once
// NListCtrl: a sortable multi-column list that keeps its own data, so that a
// dialog fills it without writing a model class. Header clicks cycle
// ascending, descending and the order of the last full reload.
#include "ui/NListView.h"
#include "ui/Table.h"

class NListCtrl : public NListView
{
public:
    using Row = Table<ListCtrlColumn, ListCtrlCell>::Row;

    explicit NListCtrl(ui::Window& window);

    int rows() const override { return static_cast<int>(m_table.rows.size()); }
    int columns() const override { return static_cast<int>(m_table.columns.size()); }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    void sortByColumn(int column, qv::SortDir dir) override;
    bool enableSort(int) const override { return true; }
    bool enableSortIndicator() const override { return true; }
    void defaultSort() override;
    void prepareDefaultSort() override { m_table.prepareDefaultSort(); }
    bool enableDefaultSort() const override { return true; }

    // Appends the column and reloads the list.
    void addColumn(const std::string& title, int width, bool option);
    // Append without refreshing; they return the new row's index.
    int appendRow(Row&& row);
    int appendItem(const std::string& text);
    void clearRows(bool update);
    // A new cell with the text and no value.
    void setItemText(int row, int column, const std::string& text);
    // The value only; the text stays.
    void setItemValue(int row, int column, const Variant& value);
    Variant itemValue(int row, int column) const override { return m_table[row][column].value; }
    void setRowData(int row, const Variant& data) { m_table[row].data = data; }
    Variant rowData(int row) const { return m_table[row].data; }
    Table<ListCtrlColumn, ListCtrlCell>& table() { return m_table; }

private:
    Table<ListCtrlColumn, ListCtrlCell> m_table;
};
