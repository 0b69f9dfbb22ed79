/*
 * Shows sets of identical patches as a check list and empties the checked ones on OK. setData
 * turns the collected patches into rows that carry a set number and a check; the list's callbacks
 * read and flip those rows, and done() acts on them. There it picks the bank patch each set keeps,
 * gathers the dumps that refer to the removed ones, empties the removed patches and lastly
 * rewrites the references. removeDuplicates runs the dialog for the library window and does the
 * clean-up that follows.
 */
#include "librarian/DuplicatePatchesDlg.h"

#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/WaitCursor.h"

#include <unordered_map>

namespace {

constexpr char DialogTitle[] = "Remove Duplicates";

// The patch of a bank group's row.
Patch bankPatch(const PatchDumpItem& item)
{
    // The cast is unchecked, so callers test inBankGroup first.
    const auto* bank = static_cast<const BankPatchGroup*>(item.group);
    return Patch(uint32_t(bank->bank) << 8 | (uint32_t(item.row) & 0xFF));
}

bool inBankGroup(const PatchDumpItem& item)
{
    return item.group && item.group->type() == Library::BankGroup;
}

} // namespace

// ---- DuplicatePatchesListView ------------------------------------------------------------

DuplicatePatchesListView::DuplicatePatchesListView(ui::Window& window) : NListView(window) {}

void DuplicatePatchesListView::setData(const Duplicates<PatchDumpItem>& duplicates)
{
    duplicates.calculate(items);
    updateContents(true, false);
}

std::string DuplicatePatchesListView::headerText(int column) const
{
    switch (column) {
    case 0:
        return "Patch";
    case 1:
        return "Name";
    default:
        return {};
    }
}

std::string DuplicatePatchesListView::itemText(int row, int column) const
{
    if (row < 0 || row >= rows() || column > 1)
        return {};
    const PatchDumpItem& item = items[std::size_t(row)].item;
    if (column == 1) {
        const PatchDump* dump = item.dump();
        return dump ? dump->fullName() : std::string();
    }
    if (!item.group)
        return {};
    // Bank rows show the device's program text. Other rows, and bank rows without a device, show
    // the row counted from 1, so row 0 of a group named "Voices" reads "Voices 1".
    std::string place;
    MidiDevice* device = item.group->device();
    if (inBankGroup(item) && device)
        place = device->printProgram(bankPatch(item));
    else
        place = std::to_string(item.row + 1);
    return qv::sprintf("%s %s", item.group->name, place);
}

int DuplicatePatchesListView::modelColumnWidth(int column) const
{
    // The first column scales with the display: at a factor of 1.5 it is 285 wide.
    return column == 0 ? static_cast<int>(190 * scaleUIX()) : 0;
}

std::optional<Color> DuplicatePatchesListView::rowBkColor(int row) const
{
    // Sets with an even number are shaded, so a change of background marks where the next set
    // begins. Rows out of range get no colour.
    if (row < 0 || row >= rows() || items[std::size_t(row)].group % 2 != 0)
        return std::nullopt;
    return SeparatorColor(12);
}

bool DuplicatePatchesListView::isItemChecked(int row, int) const
{
    return row >= 0 && row < rows() && items[std::size_t(row)].selected;
}

void DuplicatePatchesListView::setItemChecked(int row, int, bool)
{
    if (row < 0 || row >= rows())
        return;
    items[std::size_t(row)].selected = !items[std::size_t(row)].selected;
    updateContents(false, false);
}

// ---- DuplicatePatchesDlg -------------------------------------------------------------------

DuplicatePatchesDlg::DuplicatePatchesDlg(LibraryDoc* document, WindowId parent)
    : ui::Dialog(DialogTitle, parent), document(document)
{
    // No window icon: the desktop shows none on dialogs.
    listComposite = new ui::NComposite<DuplicatePatchesListView>(*this);
    list()->setSelectionMode(0);

    selectAllButton = new ui::Button("Select All Duplicates", *this);
    selectNoneButton = new ui::Button("Select None", *this);
    connect(selectAllButton->clicked, [this] { selectAll(); });
    connect(selectNoneButton->clicked, [this] { selectNone(); });
    status = new ui::Label(*this);

    auto* layout = new ui::VLayout(*this, 6);
    layout->setMargins(12, 12, 12, 12);
    auto* top = new ui::HLayout(*this, 5);
    top->addColumn(new ui::Label("Select duplicate patches to remove:", *this));
    top->addExpanded(new ui::SpacerItem(*this), 1);
    top->addItemFixed(selectAllButton, 132);
    top->addItemFixed(selectNoneButton, 132);
    layout->addRow(top);
    layout->addExpanded(listComposite, 1);
    layout->addRow(status);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);

    const float s = scaleUIX();
    persistWindowSize("DuplicatePatches", ui::Size{640 * s, 500 * s});
}

DuplicatePatchesDlg::~DuplicatePatchesDlg() = default;

DuplicatePatchesListView* DuplicatePatchesDlg::list() const
{
    return listComposite->native();
}

bool DuplicatePatchesDlg::setData(const Duplicates<PatchDumpItem>& duplicates)
{
    list()->setData(duplicates);
    if (list()->rows() == 0) {
        info("No duplicates found", DialogTitle);
        return false;
    }
    // Counts all rows, the first of each set included: two sets of three identical patches give 6.
    status->setText(PrintNounCount("Duplicate", list()->rows()));
    return true;
}

void DuplicatePatchesDlg::selectAll()
{
    // Relies on the rows of a set standing next to each other: a row is checked when the row above
    // has the same set number. Sets 0, 0, 0, 1, 1 become unchecked, checked, checked, unchecked,
    // checked. The -1 leaves the very first row unchecked.
    int previous = -1;
    for (DuplicateItem<PatchDumpItem>& row : list()->items) {
        row.selected = row.group == previous;
        previous = row.group;
    }
    list()->updateContents(false, false);
}

void DuplicatePatchesDlg::selectNone()
{
    for (DuplicateItem<PatchDumpItem>& row : list()->items)
        row.selected = false;
    list()->updateContents(false, false);
}

bool DuplicatePatchesDlg::done(int result)
{
    // True lets the dialog close; only a refused confirmation below answers false.
    if (result != ui::ResultOK)
        return true;
    const DuplicateItems<PatchDumpItem>& rows = list()->items;
    const qv::vector<int> selected = rows.selectedItems();
    if (selected.empty())
        return true;
    const std::string question = qv::sprintf("Are you sure you want to delete %s?",
                                             PrintNounCount("patch|patches", static_cast<int>(selected.size())));
    if (!yesNo(question, {}, nullptr))
        return false;

    // The patch each set keeps: its last unchecked bank row.
    std::unordered_map<int, Patch> kept;
    // Later rows overwrite earlier ones, so if the second and fourth copies of a set are
    // unchecked, references go to the fourth. Rows of type groups can't be kept targets, since
    // they have no bank and program to refer to.
    for (const DuplicateItem<PatchDumpItem>& row : rows)
        if (!row.selected && inBankGroup(row.item))
            kept[row.group] = bankPatch(row.item);

    // The references are read now: a table from before the last edits would
    // miss parents, and their references would point at emptied slots.
    Dependencies* dependencies = document ? &document->dependencies : nullptr;
    if (dependencies)
        dependencies->calculate();

    std::unordered_map<Patch, Patch> remap;
    qv::vector<PatchDump*> parents;
    for (int index : selected) {
        const DuplicateItem<PatchDumpItem>& row = rows[std::size_t(index)];
        if (inBankGroup(row.item)) {
            // A set without a kept bank patch has nothing to point at: the
            // references to its removed patches stay as they are.
            const auto keeper = kept.find(row.group);
            if (keeper != kept.end()) {
                // If programs 5 and 9 of a bank are identical and only 9 is checked, the map sends
                // 9 to 5 and the dumps that use 9 are gathered.
                const Patch removed = bankPatch(row.item);
                remap[removed] = keeper->second;
                if (dependencies)
                    dependencies->getParentDumps(removed, parents);
            }
        }
        // Only the content goes, the row stays. Deleting the dump here would shift the rows that
        // later list items still refer to.
        if (PatchDump* dump = row.item.dump())
            dump->clear();
    }
    // Waits until the loop is done because one parent may use patches removed from several sets,
    // and it needs the complete map.
    Dependencies::reindexDumps(parents, remap);
    return true;
}

// ---- LibraryView::removeDuplicates ----------------------------------------------------------

void LibraryView::removeDuplicates()
{
    LibraryDoc* doc = libraryDocument();
    Library* root = library();
    if (!doc || !root)
        return;
    Duplicates<PatchDumpItem> duplicates;
    {
        // The inner scope ends the busy cursor before the dialog opens, so it covers only the
        // search.
        WaitCursor busy(true);
        root->calcDuplicates(duplicates);
    }
    DuplicatePatchesDlg dialog(doc);
    // A false from setData means there is nothing to show, and the dialog isn't run. A cancelled
    // dialog has changed no patch, so the clean-up is skipped as well.
    if (!dialog.setData(duplicates) || dialog.doModal() != ui::ResultOK)
        return;
    // Emptied patches leave the type groups; bank slots stay.
    root->removeEmptyPatches();
    Library* shown = currentLibrary();
    // The flag is set when a type group is on screen, as that is the kind whose row count may just
    // have changed.
    updateView(shown && shown->type() == Library::TypeGroup);
    setDocumentModified(true);
    undoCheck();
}
