/*
 * Presents one library node as a table: the row, column, text, width and colour queries are
 * answered from the node given to setLibrary, with empty or neutral values while there is none.
 * Selection queries are layered: patchDumpAt finds a row's dump, selectedItems filters and sorts
 * the selected rows, and the other selection helpers build on that. Keys, mouse buttons and
 * double-clicks lead to openAction, which asks the window to descend into a folder or sends
 * patches to the instrument. Dependency data from the document adds row colours and the nested
 * lists shown in the tip.
 */
#include "librarian/VoicesListView.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "librarian/DependencyOptions.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "midi/PatchDump.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"

#include <algorithm>
#include <cmath>

VoicesListView::VoicesListView(LibraryView& window, DependencyOptions* options)
    : NListView(window), m_window(window), m_options(options)
{
    // Return and Enter open the current row instead of pressing the
    // window's default button.
    setFlags(flags() | KeepsReturn);
    connect(dblClicked, [this](int row, int column) { onDoubleClick(row, column); });
    connect(itemEdited, [this](int row, int column, const std::string& text) { onEditFinished(row, column, text); });
}

VoicesListView::~VoicesListView() = default;

void VoicesListView::setLibrary(Library* library)
{
    // Assigned first because isLeaf, further down, and the model queries such as rows and itemText
    // read this pointer.
    m_library = library;
    if (!library) {
        typeAheadColumn = -1;
        typeAhead = false;
        updateContents(true, true);
        return;
    }
    updateContents(true, library->type() != Library::TypeGroup);
    const bool leaf = isLeaf();
    setSelectionMode(leaf ? 2 : 1);
    setDragDropEnabled(leaf);
    typeAheadColumn = library->getNameColumn();
    typeAhead = true;
}

LibraryDoc* VoicesListView::libraryDocument() const
{
    return m_window.libraryDocument();
}

Library* VoicesListView::typePatchGroup() const
{
    return m_library && m_library->type() == Library::TypeGroup ? m_library : nullptr;
}

Library* VoicesListView::bankPatchGroup() const
{
    return m_library && m_library->type() == Library::BankGroup ? m_library : nullptr;
}

// The cast relies on the order of the library types: values up to and including TypeGroup are
// patch groups, while higher ones are folders without dumps. Null therefore means either a folder
// or a row that has no dump.
PatchDump* VoicesListView::patchDumpAt(int row) const
{
    if (!m_library || m_library->type() > Library::TypeGroup)
        return nullptr;
    return static_cast<PatchGroup*>(m_library)->patchDumpAt(row);
}

// The bank sits above the low eight bits and the row fills them: bank 2, row 5 gives 0x205. The
// mask keeps a large row from spilling into the bank bits.
Patch VoicesListView::patchAt(int row) const
{
    if (Library* lib = bankPatchGroup())
        return Patch(uint32_t(static_cast<BankPatchGroup*>(lib)->bank) << 8 | uint32_t(row & 0xFF));
    return Patch();
}

qv::vector<int> VoicesListView::selectedItems(bool includeEmpty) const
{
    qv::vector<int> items;
    if (!m_library)
        return items;
    for (int row : selectedRows()) {
        const PatchDump* dump = patchDumpAt(row);
        if (dump && (includeEmpty || !dump->empty()))
            items.push_back(row);
    }
    // Sorting gives callers ascending rows whatever order the selection delivers.
    std::sort(items.begin(), items.end());
    return items;
}

// The pointers are non-null, since selectedItems has already dropped rows without a dump, and they
// follow row order.
qv::vector<PatchDump*> VoicesListView::selectedPatchDumps(bool includeEmpty) const
{
    qv::vector<PatchDump*> dumps;
    for (int row : selectedItems(includeEmpty))
        dumps.push_back(patchDumpAt(row));
    return dumps;
}

bool VoicesListView::validPatchSelected() const
{
    return !selectedItems(false).empty();
}

bool VoicesListView::validPatchesSelected() const
{
    return selectedItems(false).size() >= 2;
}

void VoicesListView::contentsChanged(bool full)
{
    m_window.updateView(full);
    m_window.setDocumentModified(true);
    m_window.undoCheck();
}

void VoicesListView::patchInfo()
{
    if (!isLeaf())
        return;
    if (const PatchDump* dump = patchDumpAt(curSel()))
        ::info(dump->dumpInfo(), "", nullptr);
}

void VoicesListView::navigateDown()
{
    openAction();
}

void VoicesListView::navigateUp()
{
    navigateUpRequested();
}

// In a folder the current row goes to the window, with -1 meaning no row. In a patch group the
// instrument is the target: the edit buffer if the node has one, otherwise a transmit of the
// selected patches.
void VoicesListView::openAction()
{
    if (!m_library)
        return;
    if (!isPatchGroup())
        navigateDownRequested(curSel());
    else if (m_library->hasEditBuffer())
        sendToEditBuffer();
    else
        transmitSelectedPatches();
}

bool VoicesListView::isPatchGroup() const
{
    return m_library && m_library->type() <= Library::TypeGroup;
}

void VoicesListView::onMouseDown(const MouseEvent& e)
{
    // If both side buttons are down, the fifth wins and the list opens instead of going up.
    if (e.buttons & MouseButton::Fifth) {
        e.handled = true;
        openAction();
    } else if (e.buttons & MouseButton::Fourth) {
        e.handled = true;
        navigateUp();
    }
}

void VoicesListView::onContextMenu(const MouseEvent&)
{
    if (isLeaf())
        contextMenuRequested.post();
}

void VoicesListView::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    // When this test fails, Return, Enter and Backspace go to the base class like other keys.
    if (keys.none()) {
        switch (e.key) {
        case Key::Return:
        case Key::Enter:
            e.handled = true;
            openAction();
            return;
        case Key::Backspace:
            e.handled = true;
            navigateUp();
            return;
        default:
            break;
        }
    }
    NListView::onKeyDown(e);
}

int VoicesListView::rows() const
{
    return m_library ? m_library->itemCount() : 0;
}

int VoicesListView::columns() const
{
    return m_library ? m_library->columns() : 0;
}

std::string VoicesListView::headerText(int column) const
{
    return m_library ? m_library->headerText(column) : std::string();
}

std::string VoicesListView::itemText(int row, int column) const
{
    return m_library ? m_library->itemText(row, column) : std::string();
}

// The scaled width is cut, not rounded: a header width of 119 at a scale of 1.25 is 148.75 and
// yields 148.
int VoicesListView::modelColumnWidth(int column) const
{
    if (!m_library)
        return 0;
    return static_cast<int>(std::trunc(static_cast<float>(m_library->headerWidth(column)) * scaleUIX()));
}

std::string VoicesListView::rowMimeData(int row) const
{
    return m_library ? m_library->rowMimeData(row) : std::string();
}

// A node that returns true has taken over the cell, so the standard drawing is skipped.
void VoicesListView::onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column)
{
    if (!m_library || !m_library->onDrawItem(painter, rect, row, column))
        NListView::onDrawItem(painter, rect, row, column);
}

Color VoicesListView::themeTextColor() const
{
    return colorSettings().textColorFor(backgroundColor());
}

// The first match wins: dimming for an empty slot, then dependency colours, then the node's own
// colour, then the theme's. An opaque alpha of 255 is dimmed to 80.
Color VoicesListView::itemColor(int row, int column) const
{
    if (!m_library)
        return themeTextColor();
    if (isPatchGroup()) {
        const PatchDump* dump = patchDumpAt(row);
        if (dump && dump->empty()) {
            Color dimmed = themeTextColor();
            dimmed.setAlpha(static_cast<int>(dimmed.alpha() * 0.3137255f));
            return dimmed;
        }
    }
    // Limited to bank groups because patchAt gives a real patch number only there. A patch with
    // neither parents nor children falls through to the node's colour.
    if (bankPatchGroup() && m_options && m_options->colorize == 1) {
        if (const LibraryDoc* doc = libraryDocument()) {
            const Patch p = patchAt(row);
            const bool used = !doc->dependencies.parentsOf(p).empty();
            const bool uses = !doc->dependencies.childrenOf(p).empty();
            if (uses)
                return used ? m_options->color3 : m_options->color2;
            if (used)
                return m_options->color1;
        }
    }
    const Color own = m_library->itemColor(row, column);
    // An alpha of 0 means that the node has no colour of its own for this cell.
    if (own.alpha() != 0)
        return own;
    return themeTextColor();
}

std::optional<Color> VoicesListView::rowBkColor(int row) const
{
    if (!m_library)
        return std::nullopt;
    const Color c = m_library->rowBkColor(row);
    if (c.alpha() == 0)
        return std::nullopt;
    return c;
}

int VoicesListView::itemIconIndex(int row) const
{
    if (!m_library)
        return -1;
    if (!isPatchGroup())
        return 0;
    const PatchDump* dump = patchDumpAt(row);
    return dump ? dump->iconIndex() : 1;
}

std::string VoicesListView::itemTip(int row, int column) const
{
    if (column != 0 || !bankPatchGroup())
        return {};
    LibraryDoc* doc = libraryDocument();
    if (!doc || !doc->library() || !doc->library()->hasDepends())
        return {};
    const std::set<Patch> patch = {patchAt(row)};
    std::string text;
    // The printing functions lengthen the indent they are given, so the parents list needs a fresh
    // string of its own to start at the left again.
    std::string indent;
    const std::string children = PrintChildren(doc, patch, indent);
    if (!children.empty())
        text += qv::sprintf("\nUses:\n%s", children);
    // Removes the leading line break and the trailing ones left by the nested print, so that "Used
    // by" follows directly. The second trim does the same when there were no children.
    qx<char>::trim(text, " \n");
    std::string parentIndent;
    const std::string parents = PrintParents(doc, patch, parentIndent);
    if (!parents.empty())
        text += qv::sprintf("\nUsed by:\n%s", parents);
    qx<char>::trim(text, " \n");
    if (text.empty())
        text = "No dependencies";
    return text;
}

bool VoicesListView::enableSort(int column) const
{
    return m_library && m_library->canSort(column);
}

// The row is not needed, as the actions work on the current row or the selection. A node without a
// category or comment column reports -1, which matches no real column.
void VoicesListView::onDoubleClick(int row, int column)
{
    if (!m_library)
        return;
    (void)row;
    if (column == m_library->getCategoryColumn())
        editCategory();
    else if (column == m_library->getCommentColumn())
        editComments();
    else
        openAction();
}

// Goes by the absence of children, not by type as isPatchGroup does, so a folder with no children
// also counts as a leaf.
bool VoicesListView::isLeaf() const
{
    return m_library && m_library->children.empty();
}

namespace {

// One level of patches related to the set, then the next level below it;
// `printed` holds every patch listed so far, so a cycle ends the nesting.
std::string PrintRelated(LibraryDoc* doc, const std::set<Patch>& patches, std::string& indent,
                         std::set<Patch>& printed, bool children)
{
    indent += "  ";
    if (!doc)
        return {};
    const std::set<Patch> related =
        children ? doc->dependencies.getChildren(patches) : doc->dependencies.getParents(patches);
    // Keeps just the patches that are new to the whole print. If A uses B and B uses A, a print
    // for A starts with A marked, lists B, then finds only A again; the level is empty and the
    // recursion stops.
    std::set<Patch> level;
    for (Patch p : related)
        if (printed.insert(p).second)
            level.insert(p);
    Library* root = doc->library();
    std::string text = PrintPatchList(level, root ? root->device() : nullptr, root, indent, "\n");
    if (!level.empty())
        text.append("\n").append(PrintRelated(doc, level, indent, printed, children));
    return text;
}

} // namespace

std::string PrintChildren(LibraryDoc* doc, const std::set<Patch>& patches, std::string& indent)
{
    // The record of printed patches is local to one call, so a patch can appear under both "Uses"
    // and "Used by".
    std::set<Patch> printed = patches;
    return PrintRelated(doc, patches, indent, printed, true);
}

std::string PrintParents(LibraryDoc* doc, const std::set<Patch>& patches, std::string& indent)
{
    std::set<Patch> printed = patches;
    return PrintRelated(doc, patches, indent, printed, false);
}
