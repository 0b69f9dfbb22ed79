#pragma once
// SlotListView: the right list of the live-set dialog, the 16 slots of the
// page chosen in the page list, each with the performance it calls up and
// its own name. It works on the dialog's copy of the live-set data: it never
// marks the document modified; Select Performance, Delete, Paste and
// reordering by drag emit `changed`.
#include "core/NaturalSorter.h"
#include "core/Signal.h"
#include "core/Vector.h"
#include "instrument/XS_DLST.h"
#include "ui/NListView.h"

#include <string>

class X7_Document;
class XView;

class SlotSorter
{
public:
    SlotSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const XS_DLST::Slot& a, const XS_DLST::Slot& b) const;

    int column;
    qv::SortDir direction;
};

class SlotListView : public NListView
{
public:
    SlotListView(ui::Window& window, XView* view);
    ~SlotListView() override;

    qv::signal<> changed;

    // Shows the page (null: none) and reloads the rows.
    void setPage(XS_DLST::Page* page);
    XS_DLST::Page* page() const { return m_page; }

    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override { return XS_DLST::SLOT_COUNT; }
    int columns() const override { return 3; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    int dragColumn() const override { return 1; }
    void onDropCopy(int row, NListView* source) override;
    void onDropMove(int row) override;
    Color itemColor(int row, int column) const override;
    int itemIconIndex(int) const override { return -1; }
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override { return column == 1 || column == 2; }

    // The slot at a row of the shown page, null without one.
    XS_DLST::Slot* slotAt(int row) const;
    XS_DLST::Slot* selectedSlot() const;
    // Copies of the selected slots in ascending row order.
    qv::vector<XS_DLST::Slot> selectedSlots() const;
    void deleteSelected();
    void copySlots();
    void pasteSlots(const qv::vector<XS_DLST::Slot>& slots, int position);
    void renameSlot();
    void selectPerf();

private:
    X7_Document* doc() const;
    qv::vector<XS_DLST::Slot>* clipboard() const;

    XView* m_view;
    XS_DLST::Page* m_page = nullptr;
};
