// The patch list's editing, sorting, clipboard and drag-and-drop operations.
// Each one that changes the library ends by finishing the edit
// (contentsChanged); a missing precondition makes it do nothing, silently.
#include "librarian/VoicesListView.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "editor/ParamInfo.h"
#include "editor/ParamMenu.h"
#include "librarian/DuplicatePatchesDlg.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "librarian/PatchClipboard.h"
#include "librarian/PatchDumpItem.h"
#include "librarian/PropertiesDlg.h"
#include "ui/Duplicates.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"
#include "midi/PatchSorter.h"
#include "ui/MessageBox.h"
#include "ui/Window.h"
#include "ui/WaitCursor.h"

#include <algorithm>

namespace {

// The node as a patch group (bank or type group); null for a folder.
PatchGroup* asGroup(Library* library)
{
    // The cast relies on the order of the type values: every type up to TypeGroup must be a
    // PatchGroup, and folder types must come after it.
    return library != nullptr && library->type() <= Library::TypeGroup ? static_cast<PatchGroup*>(library) : nullptr;
}

bool isTypeGroup(const PatchGroup* group)
{
    return group->type() == Library::TypeGroup;
}

// The rows start .. start + count - 1.
qv::vector<int> block(int start, int count)
{
    // block(4, 3) gives 4, 5, 6; a count of zero or less gives no rows, which selectBlock relies
    // on for a single row.
    qv::vector<int> rows;
    for (int k = 0; k < count; ++k)
        rows.push_back(start + k);
    return rows;
}

// Whether the group still belongs to the library (a window may have opened
// another file since the group was remembered).
bool holdsGroup(Library* root, const PatchGroup* group)
{
    if (root == nullptr || group == nullptr)
        return false;
    // Only the pointers are compared. The group is never dereferenced, so this also works for one
    // that has already been destroyed.
    for (const PatchGroup* candidate : PatchGroupList(root))
        if (candidate == group)
            return true;
    return false;
}

// Selects the rows of the block that exist, the first one current.
void selectBlock(VoicesListView& list, int start, int count)
{
    // With 10 rows, start 8 and count 5, end becomes 10: row 8 is made current and block(9, 1)
    // adds row 9. A block wholly outside the list leaves the selection alone.
    const int end = std::min(start + count, list.rows());
    if (start < 0 || start >= end)
        return;
    list.setCurSel(start, block(start + 1, end - start - 1));
}

} // namespace

// ---- Editing -----------------------------------------------------------------

void VoicesListView::newPatch()
{
    // Works in type groups only; in a bank the method returns here. The new patch is initialised,
    // added, shown, selected and then opened for naming, in that order.
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr || !isTypeGroup(group) || group->device() == nullptr)
        return;
    std::unique_ptr<PatchDump> dump = group->device()->createPatchDump(group->dumpType());
    if (!dump)
        return;
    dump->init();
    // release() gives the dump to the group. The selection below expects the new patch in the last
    // row.
    group->addPatchDump(dump.release(), -1);
    // The list has to show the new row before rows() - 1 can select it.
    updateContents(true, false);
    contentsChanged(false);
    setCurSel(rows() - 1, {});
    // Lets waiting events run before the in-place editor opens on the new row.
    CoreApp::repeatProcessEvents(2);
    editName();
}

void VoicesListView::editName()
{
    if (asGroup(m_library) == nullptr)
        return;
    const int row = curSel();
    const PatchDump* dump = patchDumpAt(row);
    // Unlike editComments(), an empty slot is let through here as long as its name parameter has
    // an address: onEditFinished() initialises the slot when a name is entered.
    if (dump == nullptr || !dump->paramName().hasAddress())
        return;
    beginEdit(row, m_library->getNameColumn(), 0);
}

void VoicesListView::editComments()
{
    if (asGroup(m_library) == nullptr)
        return;
    const int row = curSel();
    const PatchDump* dump = patchDumpAt(row);
    if (dump == nullptr || dump->empty())
        return;
    beginEdit(row, m_library->getCommentColumn(), 0);
}

// Takes the text of the cell that editName() or editComments() opened, and tells the two apart by
// the column. Unchanged text returns before contentsChanged(), so confirming a cell as it was does
// not count as an edit.
void VoicesListView::onEditFinished(int row, int column, const std::string& text)
{
    if (asGroup(m_library) == nullptr)
        return;
    PatchDump* dump = patchDumpAt(row);
    if (dump == nullptr)
        return;
    if (column == m_library->getNameColumn()) {
        // An empty slot reads "(empty)": confirming that leaves it empty.
        if (dump->name() == text)
            return;
        // A name needs patch data to be stored in, so an empty slot is initialised first. If the
        // dump is still empty after that, the name is not written.
        if (dump->empty())
            dump->init();
        if (!dump->empty())
            dump->setParameterString(dump->paramName(), text);
        contentsChanged(false);
    } else if (column == m_library->getCommentColumn()) {
        if (dump->comment == text)
            return;
        dump->comment = text;
        contentsChanged(false);
    }
}

void VoicesListView::editCategory()
{
    if (asGroup(m_library) == nullptr || m_library->device() == nullptr)
        return;
    const int row = curSel();
    PatchDump* dump = patchDumpAt(row);
    // The category must have an address of its own, since the chosen text is written back into the
    // patch.
    if (dump == nullptr || dump->empty() || !dump->paramCategory(false).hasAddress())
        return;
    MidiDevice& device = *m_library->device();
    const std::string section = dump->categorySection(true);
    ParamInfo info;
    info.loadItems(device, section, 0, -1);
    const DeviceTable* table = device.getTable(section);
    const std::string current = dump->printCategory(true);
    const int index = table != nullptr ? table->indexOf(current) : -1;

    // The top-left corner of the row's category cell on the screen (the
    // viewport is in the window's coordinates already).
    const ui::Rect cell = itemRect(row, m_library->getCategoryColumn());
    const ui::Rect view = viewportRect();
    // The cell's position is in list contents, so the scroll offset comes off: a viewport at y 40,
    // a cell at y 500 and a scroll of 480 put the menu at y 60.
    const ui::Point at{view.x + cell.x, view.y + cell.y - native()->scrollTop()};
    const int chosen = ParamMenu::getValue(parent() != nullptr ? parent()->toScreen(at) : at, info, index);
    // The menu's result is used as an index into the table. A negative result, a missing table or
    // an index past its end changes nothing.
    if (chosen < 0 || table == nullptr || chosen >= static_cast<int>(table->size()))
        return;
    const std::string& text = (*table)[static_cast<std::size_t>(chosen)].name;
    if (text.empty() || text == current)
        return;
    dump->setCategoryText(text, true);
    contentsChanged(false);
}

void VoicesListView::selectedPatchesProperties()
{
    if (asGroup(m_library) == nullptr)
        return;
    qv::vector<PatchDump*> dumps = selectedPatchDumps(false);
    if (dumps.empty())
        return;
    PropertiesDlg dialog(&m_window, &dumps);
    if (dialog.doModal() != ui::ResultOK)
        return;
    const bool keepName = dialog.nameEdit != nullptr && dialog.name() == KeepText;
    const bool keepCategory = dialog.categoryEdit != nullptr && dialog.category() == KeepText;
    const bool keepComment = dialog.comment() == KeepText;
    for (PatchDump* dump : dumps) {
        if (!keepName)
            dump->setParameterString(dump->paramName(), dialog.name());
        if (!keepCategory)
            dump->setCategoryText(dialog.category(), true);
        if (!keepComment)
            dump->comment = dialog.comment();
    }
    contentsChanged(false);
}

void VoicesListView::initSelectedPatches()
{
    if (asGroup(m_library) == nullptr)
        return;
    const qv::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    {
        WaitCursor wait(true);
        for (const int row : selected) {
            if (PatchDump* dump = patchDumpAt(row)) {
                // The old data is dropped first, so that init() starts from an empty dump, as it
                // does in onEditFinished().
                dump->reset();
                dump->init();
            }
        }
    }
    contentsChanged(false);
}

void VoicesListView::deleteSelectedPatches()
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr)
        return;
    const qv::vector<PatchDump*> dumps = selectedPatchDumps(false);
    if (dumps.empty())
        return;
    const std::string question = qv::sprintf("Are you sure you want to delete the selected %s?",
                                             PrintNoun("patch|patches", static_cast<int>(dumps.size())));
    if (!yesNo(question, "Delete", m_window.windowId()))
        return;
    const bool typeGroup = isTypeGroup(group);
    qv::vector<int> remembered;
    {
        WaitCursor wait(true);
        // The rows are noted before the deletion, because afterwards the selected patches are gone
        // from the list and the selection can't be asked for them.
        if (typeGroup)
            remembered = selectedItems(false);
        // Deleting takes two steps: reset() empties each selected dump, then the group drops the
        // empty ones. The dump pointers must not be used after removeEmptyPatches().
        for (PatchDump* dump : dumps)
            dump->reset();
        group->removeEmptyPatches();
    }
    contentsChanged(typeGroup);
    if (typeGroup && !remembered.empty()) {
        // Selects the row where the first deleted patch was, or the last one left. Deleting rows 7
        // and 8 of 9 leaves 7 rows, so min(7, 6) selects row 6; an emptied list gives -1 and no
        // selection.
        const int row = std::min(remembered.front(), rows() - 1);
        if (row >= 0)
            setCurSel(row, {});
    }
}

void VoicesListView::removeDuplicatePatches()
{
    PatchGroup* group = asGroup(m_library);
    LibraryDoc* doc = libraryDocument();
    if (group == nullptr || doc == nullptr)
        return;
    const qv::vector<int> selected = selectedItems(false);
    if (selected.empty())
        return;
    Duplicates<PatchDumpItem> duplicates;
    {
        WaitCursor wait(true);
        // Only the selected patches are compared with each other; a match elsewhere in the group
        // goes unnoticed.
        for (const int row : selected)
            duplicates.add(PatchDumpItem{row, group});
    }
    DuplicatePatchesDlg dialog(doc);
    // The dialog opens only if setData() accepts the duplicates. Without OK the method ends here
    // and no change is announced.
    if (!dialog.setData(duplicates) || dialog.doModal() != ui::ResultOK)
        return;
    const bool typeGroup = isTypeGroup(group);
    // Only a type group closes up its gaps here; in a bank the row is part of a patch's address,
    // so the other patches have to keep theirs.
    if (typeGroup)
        group->removeEmptyPatches();
    contentsChanged(typeGroup);
    invalidate();
}

// ---- Sorting -----------------------------------------------------------------

void VoicesListView::sortByColumn(int column, qv::SortDir direction)
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr)
        return;
    LibraryDoc* doc = libraryDocument();
    // The dependencies go along so that references to bank patches can follow the move. A false
    // result means that nothing moved, and the library is not reported as changed.
    if (!PatchSorter::sortGroup(group, column, direction, doc != nullptr ? &doc->dependencies : nullptr))
        return;
    contentsChanged(false);
}

void VoicesListView::sortSelected(int column)
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr)
        return;
    const qv::vector<int> selected = selectedItems(true);
    if (selected.empty())
        return;
    LibraryDoc* doc = libraryDocument();
    // The selected rows share out their own contents, always ascending, and the rows between them
    // stay untouched. sortRows() reports no result, so the change is announced even if the order
    // was already right.
    PatchSorter::sortRows(group, selected, column, doc != nullptr ? &doc->dependencies : nullptr);
    contentsChanged(false);
}

// ---- Clipboard ---------------------------------------------------------------

void VoicesListView::copyPatches(PatchClipboard& clipboard)
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr)
        return;
    WaitCursor wait(true);
    // With no rows selected the clipboard returns early and keeps what it held before.
    clipboard.copyPatches(&m_window, group, selectedItems(false));
}

void VoicesListView::pastePatches(PatchClipboard& clipboard)
{
    PatchGroup* group = asGroup(m_library);
    LibraryDoc* doc = libraryDocument();
    const int count = clipboard.rootItemCount();
    if (group == nullptr || doc == nullptr || count <= 0)
        return;
    int start = curSel();
    // Without a current row a type group gets the patches after its last row, while a bank is
    // filled from its first slot.
    if (start < 0)
        start = isTypeGroup(group) ? rows() : 0;
    PatchGroup* pasted = nullptr;
    {
        WaitCursor wait(true);
        // The copies are read from the first count rows of the clipboard's root group. Its own
        // document is the source, so pasting can be repeated and works in a different library.
        pasted = doc->copyPatches(clipboard.libraryDocument(), clipboard.rootGroup, block(0, count), group,
                                  block(start, count));
    }
    if (pasted == nullptr)
        return;
    // Must come before selectBlock(), which clips to rows(): patches appended to a type group
    // would otherwise be left out of the selection.
    contentsChanged(isTypeGroup(group));
    selectBlock(*this, start, count);
}

bool VoicesListView::allowSwap(PatchClipboard& clipboard)
{
    // The patches must come from a bank and from this same window. Whether the source group still
    // exists is not checked here; swapPatches() does that with holdsGroup().
    return clipboard.rootItemCount() > 0 && clipboard.sourceKind == Library::BankGroup &&
           clipboard.sourceView == &m_window;
}

void VoicesListView::swapPatches(PatchClipboard& clipboard)
{
    PatchGroup* group = asGroup(m_library);
    LibraryDoc* doc = libraryDocument();
    if (!allowSwap(clipboard) || group == nullptr || doc == nullptr)
        return;
    const int start = std::max(curSel(), 0);
    const int count = clipboard.rootItemCount();
    const qv::vector<int> target = block(start, count);
    PatchClipboard replaced;
    PatchGroup* pasted = nullptr;
    {
        WaitCursor wait(true);
        // The target's patches have to be saved before the next call overwrites them. With filled
        // rows 0 and 1 on the clipboard and row 4 current, rows 4 and 5 go into replaced, the
        // clipboard is written to 4 and 5, and replaced then goes to 0 and 1.
        replaced.copyPatches(&m_window, group, target);
        pasted = doc->copyPatches(clipboard.libraryDocument(), clipboard.rootGroup, block(0, count), group, target);
        // The source group is written only while it is still a group of
        // this window's library.
        PatchGroup* source = clipboard.sourceGroup;
        if (pasted != nullptr && holdsGroup(doc->library(), source)) {
            doc->copyPatches(replaced.libraryDocument(), replaced.rootGroup, block(0, count), source, clipboard.rows);
            // Between two banks both sets of patches change address, so references to them are
            // exchanged as well.
            if (source->type() == Library::BankGroup && group->type() == Library::BankGroup)
                doc->dependencies.reindexSwap(static_cast<BankPatchGroup*>(source), clipboard.rows,
                                              static_cast<BankPatchGroup*>(group), target);
        }
    }
    if (pasted != nullptr) {
        contentsChanged(isTypeGroup(group));
        selectBlock(*this, start, count);
    }
    // A swap uses the clipboard up, even when the paste failed: with no root group the count is 0,
    // and allowSwap() and pastePatches() both refuse. rootGroup lies inside the document and has
    // to be cleared along with it.
    clipboard.sourceView = nullptr;
    clipboard.sourceGroup = nullptr;
    clipboard.sourceKind = -1;
    clipboard.rows.clear();
    clipboard.rootGroup = nullptr;
    clipboard.document.reset();
}

// ---- Drag and drop -------------------------------------------------------------

bool VoicesListView::acceptsDrop(const ui::AnyWidget& source) const
{
    const auto* other = dynamic_cast<const VoicesListView*>(source.nwidget());
    if (other == nullptr)
        return false;
    const PatchGroup* mine = asGroup(m_library);
    const PatchGroup* theirs = asGroup(other->library());
    // Both lists must show groups of the same dump type; a folder on either side, or a source that
    // is no patch list, is refused.
    return mine != nullptr && theirs != nullptr && mine->dumpType() == theirs->dumpType();
}

void VoicesListView::onDropMove(int row)
{
    PatchGroup* group = asGroup(m_library);
    if (group == nullptr)
        return;
    const qv::vector<int> moving = selectedItems(true);
    if (moving.empty())
        return;
    int position = row;
    if (group->reorganize(position, moving)) {
        LibraryDoc* doc = libraryDocument();
        // Moving rows in a bank changes the patches' addresses, so references to them are updated
        // before the change is announced.
        if (doc != nullptr && group->type() == Library::BankGroup)
            doc->dependencies.reindexMove(static_cast<BankPatchGroup*>(group));
        contentsChanged(false);
    }
    // Runs even when nothing was moved, so the dropped patches end up selected either way.
    selectBlock(*this, position, static_cast<int>(moving.size()));
}

void VoicesListView::onDropCopy(int row, NListView* source)
{
    auto* other = dynamic_cast<VoicesListView*>(source);
    PatchGroup* group = asGroup(m_library);
    LibraryDoc* doc = libraryDocument();
    if (other == nullptr || group == nullptr || doc == nullptr)
        return;
    PatchGroup* from = asGroup(other->library());
    if (from == nullptr)
        return;
    // The rows come from the selection of the list the drag started in, not from this one.
    const qv::vector<int> rowsFrom = other->selectedItems(false);
    if (rowsFrom.empty())
        return;
    // A row of -1 means the drop hit no particular row; the copies then start at row 0.
    const int start = row == -1 ? 0 : row;
    const int count = static_cast<int>(rowsFrom.size());
    if (doc->copyPatches(other->libraryDocument(), from, rowsFrom, group, block(start, count)) == nullptr)
        return;
    contentsChanged(isTypeGroup(group));
    selectBlock(*this, start, count);
}
