/*
 * Shows the pages of a live set as rows and edits them in place. Texts and values are read from
 * the page data when the list asks for them, so the edits written here finish by refreshing the
 * rows and emitting `changed`. The pop-up menu and the keyboard lead to the same operations. Start
 * From... runs in two steps: startFrom gets a patch from the chooser, then fillFrom writes
 * consecutive patches into the page without refreshing or signalling.
 */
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
#include "ui/InputState.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/PointerBackend.h"

#include <algorithm>

namespace {

// Holds the installed chooser; while it is empty, ChooseLivePerf uses the bank menu.
LivePerfChooser& chooserSlot()
{
    static LivePerfChooser chooser;
    return chooser;
}

// The top bit of each of the three low bytes. A patch value with one of them set counts as
// incomplete.
constexpr uint32_t kIncomplete = 0x808080;

} // namespace

LivePerfChooser SetLivePerfChooser(LivePerfChooser chooser)
{
    // The old chooser is moved out before the slot is overwritten, so the caller can put it back
    // later.
    LivePerfChooser old = std::move(chooserSlot());
    chooserSlot() = std::move(chooser);
    return old;
}

Patch ChooseLivePerf(ui::Point at, MidiDevice* device, BankSet& set, Patch current, const std::string& categoryTable,
                     BankMenu::NameProvider namer)
{
    // An installed chooser is called even with a null device; the device is required only for the
    // bank menu below.
    if (const LivePerfChooser& chooser = chooserSlot())
        return chooser(at, device, set, current, categoryTable, std::move(namer));
    if (!device)
        return Patch();
    return BankMenu::getPatch(at, *device, set, current, false, categoryTable, std::move(namer));
}

void RunLiveMenu(const std::vector<LiveMenuEntry>& entries)
{
    ui::Menu menu;
    // Pairs each command with its entry. The pointers go into the caller's vector, which must stay
    // unchanged until the action has been picked.
    std::vector<std::pair<const ui::Command*, const LiveMenuEntry*>> actions;
    for (const LiveMenuEntry& entry : entries) {
        if (entry.title.empty()) {
            menu.addSeparator();
            continue;
        }
        ui::Command* c = menu.addCommand(entry.title, entry.shortcut, entry.icon);
        c->setEnabled(entry.enabled);
        actions.emplace_back(c, &entry);
    }
    // The menu closes before an action runs. Separators have no pair here, so they can't match the
    // result.
    const ui::Command* chosen = menu.exec();
    for (const auto& [command, entry] : actions)
        if (command == chosen && entry->enabled && entry->action)
            entry->action();
}

int UsedSlotCount(const XS_DLST::Page& page)
{
    return static_cast<int>(std::count_if(page.slots.begin(), page.slots.end(), [](const auto& s) { return s.used; }));
}

// Descending order swaps the operands instead of negating the result, so two pages with equal
// counts compare false both ways, as a sort requires. Columns without a rule treat the pages as
// equal.
bool PageSorter::operator()(const XS_DLST::Page& a, const XS_DLST::Page& b) const
{
    const bool up = direction == qv::SortDir::Ascending;
    switch (column) {
    case 2: {
        const int x = UsedSlotCount(a), y = UsedSlotCount(b);
        return up ? x < y : y < x;
    }
    case 1:
        return up ? NaturalSorter<qv::SortDir::Ascending>()(a.name, b.name)
                  : NaturalSorter<qv::SortDir::Descending>()(a.name, b.name);
    default:
        return false;
    }
}

// ---- PageListView -------------------------------------------------------------------------

PageListView::PageListView(ui::Window& window, XS_DLST* data, XView* view)
    : LiveItemListView(window, view), m_data(data)
{
    connect(dblClicked, [this](int, int) { renamePage(); });
    updateContents(true, false);
    setCurSel(0, {});
}

PageListView::~PageListView() = default;

int PageListView::rows() const { return m_data ? static_cast<int>(m_data->pages.size()) : 0; }

std::string PageListView::headerText(int column) const
{
    static const char* const titles[] = {"Page", "Page Name", "Slots"};
    return column >= 0 && column < 3 ? titles[column] : std::string();
}

std::string PageListView::itemText(int row, int column) const
{
    const XS_DLST::Page* page = pageAt(row);
    if (!page)
        return {};
    switch (column) {
    case 0:
        return qv::itos(row + 1);
    case 1:
        return page->name;
    case 2: {
        const int used = UsedSlotCount(*page);
        // A page with no used slots gets a blank cell instead of "0".
        return used ? qv::itos(used) : std::string();
    }
    default:
        return {};
    }
}

int PageListView::modelColumnWidth(int column) const
{
    const int units = column == 0 ? 45 : column == 2 ? 72 : 0;
    // The scaled width is truncated: 45 units at a scale of 1.25 give 56.25, so 56.
    return static_cast<int>(static_cast<float>(units) * scaleUIX());
}

// Gives raw values where itemText gives display text: the first page yields 0 rather than "1", and
// a page without used slots yields 0 rather than a blank.
Variant PageListView::itemValue(int row, int column) const
{
    const XS_DLST::Page* page = pageAt(row);
    if (!page)
        return {};
    switch (column) {
    case 0:
        return row;
    case 1:
        return page->name;
    case 2:
        return UsedSlotCount(*page);
    default:
        return {};
    }
}

Color PageListView::itemColor(int, int) const { return textColor(); }

// ---- Mouse and keys --------------------------------------------------------------------------

void PageListView::onContextMenu(const MouseEvent&)
{
    const bool any = selectedRowsCount() > 0;
    // Paste needs a selected row as well as a filled clipboard.
    const bool canPaste = any && clipboard() && !clipboard()->empty();
    RunLiveMenu({
        {"Initialize", {}, {}, any, [this] { initSelected(); }},
        {},
        {"Rename", {}, {}, any, [this] { renamePage(); }},
        {"Start From...", {}, {}, any, [this] { startFrom(); }},
        {},
        {"Copy", "Ctrl+C", "copy.png", any, [this] { copyPages(); }},
        {"Paste", "Ctrl+V", "paste.png", canPaste,
         [this] {
             // Pastes from a copy, so the pages being read don't depend on the clipboard's own
             // storage during the paste.
             if (qv::vector<XS_DLST::Page>* c = clipboard())
                 pastePages(qv::vector<XS_DLST::Page>(*c), -1);
         }},
        {"Delete", "Del", "delete.png", any, [this] { deleteSelected(); }},
    });
}

void PageListView::onKeyDown(const KeyEvent& e)
{
    // Delete and rename require that no modifier is held; copy and paste only require Ctrl to be
    // among those held.
    const KeyboardState keys;
    if (keys.none() && e.key == Key::Delete) {
        deleteSelected();
    } else if (keys.none() && e.key == Key::F1 + 1) {
        renamePage();
    } else if (keys.ctrl() && e.key == 'C') {
        copyPages();
    } else if (keys.ctrl() && e.key == 'V') {
        if (qv::vector<XS_DLST::Page>* c = clipboard())
            pastePages(qv::vector<XS_DLST::Page>(*c), -1);
    } else {
        // Other keys go to the base list, and the early return leaves `handled` as the base set
        // it.
        NListView::onKeyDown(e);
        return;
    }
    e.handled = true;
}

// ---- Operations ----------------------------------------------------------------------------

void PageListView::initSelected()
{
    for (const int row : selectedRows())
        if (XS_DLST::Page* page = pageAt(row)) {
            qv::init(*page);
            // The default name is numbered from 1: row 0 becomes "Live Set Page 1".
            page->name = qv::sprintf("Live Set Page %d", row + 1);
        }
    updateContents(false, false);
    changed();
}

void PageListView::deleteSelected()
{
    if (!confirmDelete())
        return;
    // Pages are reset where they stand and not removed, so the rows below keep their numbers.
    // Unlike initSelected, no numbered name is assigned.
    for (const int row : selectedRows())
        if (XS_DLST::Page* page = pageAt(row))
            qv::init(*page);
    updateContents(false, false);
    changed();
}

// Gives the slots consecutive patches, p for the first, p + 1 for the next. When the low byte
// passes 0x7F the value becomes incomplete: starting at 0x7E, two slots are tried and the third,
// at 0x80, is marked unused. A slot marked unused keeps its old `perf` number.
void PageListView::fillFrom(XS_DLST::Page& page, Patch p) const
{
    const X7_Document* document = doc();
    const std::string model = document ? document->model : std::string();
    for (XS_DLST::Slot& slot : page.slots) {
        if (p.value & kIncomplete) {
            slot.used = false;
        } else if (perf_bank_to_file_bank(p.bank(), model).second == 0) {
            // A preset or other bank of the instrument.
            slot.used = true;
            slot.perf = static_cast<int>(p.value);
        } else {
            // For a bank that maps to the file, the performance must exist in the document and
            // hold data; otherwise, or without a document, the slot is unused. The patch still
            // advances, so gaps in the bank stay gaps on the page.
            const XS_Bank<XS_Perf>* bank = document ? document->perfs.findBank(XS_Perf::BankOfPatch(p, model)) : nullptr;
            const XS_Perf* perf = bank ? bank->at(XS_Perf::IndexOfPatch(p, model)) : nullptr;
            slot.used = perf && perf->hasData();
            if (slot.used)
                slot.perf = static_cast<int>(p.value);
        }
        p = Patch(p.value + 1);
    }
}

void PageListView::startFrom()
{
    // Works on the current row's page only, even when several rows are selected.
    XS_DLST::Page* page = selectedPage();
    if (!page)
        return;
    MidiApp* midi = theMidiApp();
    MidiDevice* appDevice = midi ? midi->device() : nullptr;
    BankSet set(appDevice, "PERFORMANCES");
    const X7_Document* document = doc();
    const ui::PointerBackend& pointer = ui::GetPointerBackend();
    const ui::Point at = pointer.mousePos ? pointer.mousePos() : ui::Point{0, 0};
    const Patch p = ChooseLivePerf(at, m_view ? m_view->device() : nullptr, set, Patch(), {},
                                   [document, appDevice](Patch patch) {
                                       if (!document || !appDevice)
                                           return std::string();
                                       const MidiDeviceLookup lookup(*appDevice);
                                       return document->printPerfName(patch, &lookup);
                                   });
    // An incomplete choice leaves the page untouched and emits nothing.
    if (p.value & kIncomplete)
        return;
    fillFrom(*page, p);
    updateContents(false, false);
    changed();
}
