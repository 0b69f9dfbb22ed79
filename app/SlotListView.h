#pragma once
// SlotListView: the right list of the live-set dialog, the 16 slots of the
// page chosen in the page list, each with the performance it calls up and
// its own name. It works on the dialog's copy of the live-set data: it never
// marks the document modified; Select Performance, Delete, Paste and
// reordering by drag emit `changed`.
#include "app/LiveItemListView.h"
#include "core/NaturalSorter.h"
#include "instrument/XS_DLST.h"

#include <string>

class SlotSorter
{
public:
    SlotSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const XS_DLST::Slot& a, const XS_DLST::Slot& b) const;

    int column;
    qv::SortDir direction;
};

class SlotListView : public LiveItemListView<XS_DLST::Slot>
{
public:
    SlotListView(ui::Window& window, XView* view);
    ~SlotListView() override;

    // Shows the page (null: none) and reloads the rows.
    void setPage(XS_DLST::Page* page);
    XS_DLST::Page* page() const { return m_page; }

    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override { return XS_DLST::SLOT_COUNT; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    Color itemColor(int row, int column) const override;

    // The slot at a row of the shown page, null without one.
    XS_DLST::Slot* slotAt(int row) const { return itemAt(row); }
    XS_DLST::Slot* selectedSlot() const { return itemAt(curSel()); }
    // Copies of the selected slots in ascending row order.
    qv::vector<XS_DLST::Slot> selectedSlots() const { return selectedItems(); }
    void deleteSelected();
    void copySlots() { copyItems(); }
    void pasteSlots(const qv::vector<XS_DLST::Slot>& slots, int position) { pasteItems(slots, position); }
    void renameSlot() { renameItem(); }
    void selectPerf();

private:
    qv::vector<XS_DLST::Slot>* items() const override { return m_page ? &m_page->slots : nullptr; }

    XS_DLST::Page* m_page = nullptr;
};
