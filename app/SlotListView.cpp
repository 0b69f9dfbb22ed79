/*
 * Shows and edits the slots of one live-set page, held as a raw pointer that is not freed here.
 * Without a page slotAt returns null, and the cell, colour and edit code tests for that. Double
 * clicks, keys and the context menu lead to the same few operations: selectPerf overwrites the
 * current slot with a performance picked from a popup, deleteSelected resets the selected slots,
 * and both then reload the rows and call changed(). Copy, paste and rename are passed on to the
 * base class, which reaches the slots through items().
 */
#include "app/SlotListView.h"

#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Algorithms.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "midi/DeviceBank.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/Window.h"

#include <algorithm>

// Descending order swaps the operands instead of negating the result: negation would make two
// equal slots each come before the other, which sort algorithms do not allow.
bool SlotSorter::operator()(const XS_DLST::Slot& a, const XS_DLST::Slot& b) const
{
    const bool up = direction == qv::SortDir::Ascending;
    switch (column) {
    case 1:
        return up ? a.perf < b.perf : b.perf < a.perf;
    case 2:
        return up ? NaturalSorter<qv::SortDir::Ascending>()(a.name, b.name)
                  : NaturalSorter<qv::SortDir::Descending>()(a.name, b.name);
    default:
        // Slots compare as equal for other columns, the Slot column included, so sorting by those
        // asks for no order.
        return false;
    }
}

SlotListView::SlotListView(ui::Window& window, XView* view) : LiveItemListView(window, view)
{
    connect(dblClicked, [this](int row, int column) {
        if (!slotAt(row))
            return;
        // selectPerf takes its row from curSel(), not from the row passed in here. A double click
        // on the Slot column does nothing.
        if (column == 1)
            selectPerf();
        else if (column == 2)
            renameSlot();
    });
    updateContents(true, false);
    setCurSel(0, {});
}

SlotListView::~SlotListView() = default;

void SlotListView::setPage(XS_DLST::Page* page)
{
    // The page must stay alive while it is shown; pass another page or null before destroying it.
    m_page = page;
    updateContents(false, false);
}

std::string SlotListView::headerText(int column) const
{
    static const char* const titles[] = {"Slot", "Performance", "Slot Name"};
    return column >= 0 && column < 3 ? titles[column] : std::string();
}

std::string SlotListView::itemText(int row, int column) const
{
    const XS_DLST::Slot* slot = slotAt(row);
    if (!slot)
        return {};
    switch (column) {
    case 0:
        return qv::itos(row + 1);
    case 1: {
        MidiDevice* device = m_view ? m_view->device() : nullptr;
        const X7_Document* document = doc();
        // A device is required because it formats the patch number. The document is optional:
        // without one only the name after the number is missing.
        if (!slot->used || !device)
            return {};
        const Patch patch(static_cast<uint32_t>(slot->perf));
        const MidiDeviceLookup lookup(*device);
        const std::string name = document ? document->printPerfName(patch, &lookup) : std::string();
        return device->printPatch(patch) + " " + name;
    }
    case 2:
        return slot->name;
    default:
        return {};
    }
}

int SlotListView::modelColumnWidth(int column) const
{
    const int units = column == 0 ? 45 : column == 1 ? 220 : 0;
    return static_cast<int>(static_cast<float>(units) * scaleUIX());
}

// Gives raw values where itemText gives display texts: the row counts from 0, and the performance
// number is returned even for a slot that is not in use.
Variant SlotListView::itemValue(int row, int column) const
{
    const XS_DLST::Slot* slot = slotAt(row);
    if (!slot)
        return {};
    switch (column) {
    case 0:
        return row;
    case 1:
        return slot->perf;
    case 2:
        return slot->name;
    default:
        return {};
    }
}

Color SlotListView::itemColor(int row, int) const
{
    const XS_DLST::Slot* slot = slotAt(row);
    // A row without a slot is faded just like an unused one.
    return slot && slot->used ? textColor() : textColor().blended(80);
}

// ---- Mouse and keys --------------------------------------------------------------------------

void SlotListView::onContextMenu(const MouseEvent&)
{
    const bool any = selectedRowsCount() > 0;
    // Paste needs selected rows as well as something on the clipboard.
    const bool canPaste = any && clipboard() && !clipboard()->empty();
    // Copy and Delete act on what the slots hold: empty slots alone (the
    // faded rows) give them nothing.
    bool held = false;
    for (const int row : selectedRows())
        if (const XS_DLST::Slot* slot = slotAt(row); slot && slot->used)
            held = true;
    RunLiveMenu({
        {"Select Performance", {}, {}, any, [this] { selectPerf(); }},
        {"Rename", {}, {}, any, [this] { renameSlot(); }},
        {},
        {"Copy", "Ctrl+C", "copy.png", held, [this] { copySlots(); }},
        {"Paste", "Ctrl+V", "paste.png", canPaste,
         [this] {
             // The slots are pasted from a copy, which keeps the source apart from the shared
             // clipboard while the page is being written.
             if (qv::vector<XS_DLST::Slot>* c = clipboard())
                 pasteSlots(qv::vector<XS_DLST::Slot>(*c), -1);
         }},
        {"Delete", "Del", "delete.png", held, [this] { deleteSelected(); }},
    });
}

void SlotListView::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    if (keys.none() && (e.key == Key::Return || e.key == Key::Enter)) {
        selectPerf();
    } else if (keys.none() && e.key == Key::Delete) {
        deleteSelected();
    } else if (keys.none() && e.key == Key::F1 + 1) {
        renameSlot();
    } else if (keys.ctrl() && e.key == 'C') {
        copySlots();
    } else if (keys.ctrl() && e.key == 'V') {
        // Ctrl+V counts as handled even when there is no clipboard to paste from.
        if (qv::vector<XS_DLST::Slot>* c = clipboard())
            pasteSlots(qv::vector<XS_DLST::Slot>(*c), -1);
    } else {
        // Other keys go to the base list, and the return leaves e.handled as the base set it.
        NListView::onKeyDown(e);
        return;
    }
    e.handled = true;
}

// ---- Operations ----------------------------------------------------------------------------

void SlotListView::selectPerf()
{
    const int row = curSel();
    XS_DLST::Slot* slot = slotAt(row);
    if (!slot)
        return;
    MidiApp* midi = theMidiApp();
    // The choice is made on the MIDI application's device, while the names in the popup are
    // printed with the view's device; the two are fetched separately and either may be null.
    MidiDevice* device = midi ? midi->device() : nullptr;
    BankSet set(device, "PERFORMANCES");
    // The top-left corner of the row's Performance cell on the screen.
    const ui::Rect view = viewportRect();
    const ui::Rect cell = itemRect(row, 1);
    // Scrolling moves the cell up: with a viewport top of 30, a cell top of 400 and a scroll
    // offset of 300 the popup opens at 130, before the conversion to screen coordinates.
    ui::Point at{view.x + cell.x, view.y + cell.y - native()->scrollTop()};
    if (parent())
        at = parent()->toScreen(at);
    const X7_Document* document = doc();
    MidiDevice* viewDevice = m_view ? m_view->device() : nullptr;
    const Patch p = ChooseLivePerf(at, device, set, Patch(static_cast<uint32_t>(slot->perf)), "CATEGORIES",
                                   [document, viewDevice](Patch patch) {
                                       if (!document || !viewDevice)
                                           return std::string();
                                       const MidiDeviceLookup lookup(*viewDevice);
                                       return document->printPerfName(patch, &lookup);
                                   });
    // Without a complete choice the slot keeps its contents and changed() is not called.
    if (!p.isComplete())
        return;
    *slot = XS_DLST::Slot();
    // The slot was reset first, so its former name does not stay behind with the new performance.
    slot->used = true;
    slot->perf = static_cast<int>(p.value);
    updateContents(false, false);
    changed();
}

void SlotListView::deleteSelected()
{
    if (!confirmDelete())
        return;
    // Slots are reset in place, not removed, so the slots after them keep their numbers.
    for (const int row : selectedRows())
        if (XS_DLST::Slot* slot = slotAt(row))
            *slot = XS_DLST::Slot();
    updateContents(false, false);
    changed();
}
