#pragma once
// The duplicate finder of item lists: the rows of a list whose texts agree
// (ignoring ASCII case) in a set of key columns are grouped in the
// background, shown as a check list in which every member but the first of
// each group is ticked, and the ticked source rows become the dialog's
// result for the list's owner to delete. The check list exports itself as
// a CSV file from the menu of its header.
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/Dialog.h"
#include "ui/Duplicates.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
} // namespace ui

// One row of a source list, keyed by its texts in the key columns. The
// column vector and the list belong to the caller.
struct RowItem
{
    int row = 0;
    const qv::vector<int>* columns = nullptr;
    NListView* source = nullptr;

    // A hash of the folded texts of the key columns (0 without columns).
    uint64_t hash1() const;
    // The folded texts agree in every key column.
    bool sameAs(const RowItem& other) const;
};

// Every row of the source under its key (busy cursor meanwhile).
Duplicates<RowItem> FindDuplicates(NListView* source, const qv::vector<int>& columns);

// Lines a CSV file: each field with double quotes turned into apostrophes,
// quoted when it holds ";", a carriage return or a line feed, and followed
// by ";"; "\n" ends the line.
void AppendCsvLine(std::string& out, const qv::vector<std::string>& fields);

class DuplicateRowListView : public NListView
{
public:
    DuplicateRowListView(ui::Window& window, NListView* source);

    // Groups the rows under a progress dialog, then loads them and emits
    // dataReady; nothing runs for an empty map.
    void setData(Duplicates<RowItem>& groups);
    // Asks for a file and writes the list (header and rows) to it; a file
    // that cannot be written is reported.
    void onExportCSV();

    int rows() const override { return static_cast<int>(items.size()); }
    int columns() const override;
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    std::optional<Color> rowBkColor(int row) const override;
    bool isItemChecked(int row, int column) const override;
    void setItemChecked(int row, int column, bool value) override;
    bool isColumnCheckable(int column) const override { return column == 0; }
    void onHeaderMenu() override;

    // The list as CSV text.
    std::string csvText() const;

    qv::signal<> dataReady;
    DuplicateItems<RowItem> items;
    NListView* source = nullptr;

private:
    // Tasks and runs that outlive the list check it first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class DuplicateRowDlg : public ui::Dialog
{
public:
    // Keys every row of the source at once; the groups are calculated once
    // the dialog shows. The source and the columns outlive the dialog.
    DuplicateRowDlg(NListView* source, const qv::vector<int>& columns, WindowId parent = nullptr);
    ~DuplicateRowDlg() override;

    void onInitWindow() override;
    // OK with ticked rows asks before it fills rowsToDelete.
    bool done(int result) override;

    // Ticks every member of a group but the first.
    void selectAll();
    void selectNone();

    DuplicateRowListView* list() const { return m_list->native(); }
    ui::Label* statusLabel() const { return m_status; }
    ui::Button* selectAllButton() const { return m_selectAll; }
    ui::Button* selectNoneButton() const { return m_selectNone; }
    const Duplicates<RowItem>& groups() const { return m_groups; }

    // The source rows to delete, filled when the user confirms.
    qv::vector<int> rowsToDelete;

private:
    void updateStatus();

    Duplicates<RowItem> m_groups;
    ui::NComposite<DuplicateRowListView>* m_list = nullptr;
    ui::Label* m_status = nullptr;
    ui::Button* m_selectAll = nullptr;
    ui::Button* m_selectNone = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
