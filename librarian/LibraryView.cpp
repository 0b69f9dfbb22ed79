/*
 * Implements the window that shows a patch library as a tree of groups beside a list of rows, and
 * moves patches between it, files and a MIDI device. The two panes report through signals
 * connected in the constructor, and the handlers keep both on the same library. The library
 * belongs to the document, while the panes keep plain pointers into it. So resetView must run
 * before the document is replaced, and updateView afterwards to attach the panes again. Changes of
 * library or selection end in updateStatus, which also refreshes the enabled state of the
 * commands.
 */
#include "librarian/LibraryView.h"

#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "core/BufferT.h"
#include "core/EnumFiles.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/StringUtils.h"
#include "midi/BulkDump.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/FilePrompts.h"

#include "librarian/BanksTreeCtrl.h"
#include "librarian/ParamSearchDlg.h"
#include "librarian/VoicesListView.h"
#include "ui/ColorSettings.h"
#include "ui/CompositeWidget.h"
#include "ui/DrawableCtrl.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/Painter.h"
#include "ui/Sizer.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

// One row of the command table. The id ties the pieces together: addCommands registers it,
// onCommand switches on it, and updateCommands enables or disables it where the command depends on
// what is shown.
struct CommandEntry
{
    int id;
    const char* title;
    const char* shortcut;
    const char* icon;
};

// A new row also needs a case in onCommand, since an id without one falls to the default and does
// nothing. The & in a title marks its keyboard letter.
constexpr CommandEntry kCommands[] = {
    {LibraryView::UpCommand, "Up", "", ""},
    {LibraryView::SearchCommand, "&Search...", "Ctrl+F", "search-nv.png"},
    {LibraryView::ReceivePatchesCommand, "&Receive Patches", "", "midi.png"},
    {LibraryView::TransmitPatchesCommand, "&Transmit Patches", "", "midi2.png"},
    {LibraryView::PropertiesCommand, "&Properties...", "", "info.png"},
    {LibraryView::PatchInfoCommand, "Patch &Info...", "", ""},
    {LibraryView::NewPatchCommand, "&New Patch", "", "new.png"},
    {LibraryView::InitPatchesCommand, "&Initialize", "", ""},
    {LibraryView::DeletePatchesCommand, "&Delete", "", "delete.png"},
    {LibraryView::RemoveDuplicatesCommand, "Remove D&uplicates...", "", "clean.png"},
    {LibraryView::ExportTextCommand, "&Export Names...", "", ""},
    {LibraryView::SendSysexCommand, "Send Sys&Ex File...", "", ""},
};

} // namespace

LibraryView::LibraryView(MidiDevice* device, WindowId parent, DependencyOptions* options)
    : DocumentWindow(parent), MidiDeviceClient(device)
{
    templates.push_back(DocTemplate(LibraryDocType, "Library Files", {"fwlib"}, "Library", "library"));
    // Commands are registered before the toolbar is filled, because the toolbar is given bare ids
    // and the titles and icons come from this registration.
    addCommands();
    toolBar = new ToolBar(*this, ToolBar::Small);
    for (int id : std::initializer_list<int>{SearchCommand, 0, ReceivePatchesCommand, TransmitPatchesCommand, 0, PropertiesCommand,
                   DeletePatchesCommand, RemoveDuplicatesCommand})
        toolBar->addCommand(*this, id);
    statusBar = new StatusBar(*this);
    statusBar->addReady(1);
    banksTree = new BanksTreeCtrl(*this);
    voicesList = new VoicesListView(*this, options);
    connect(banksTree->selChanged, [this] { onTreeSelection(); });
    connect(voicesList->navigateDownRequested, [this](int row) { onNavigateDown(row); });
    connect(voicesList->navigateUpRequested, [this] { onNavigateUp(); });
    connect(voicesList->receiveRequested,
            [this](const std::set<Patch>& patches, const std::string& title) { receivePatches(patches, title); });
    connect(voicesList->transmitRequested,
            [this](const std::set<Patch>& patches, const std::string& title) { transmitPatches(patches, title); });
    connect(voicesList->contextMenuRequested, [this] { showContextMenu(); });
    connect(voicesList->selChanged, [this] { updateStatus(); });
    prepareLayout();
}

LibraryView::~LibraryView()
{
    // The panes let go of the library before the document goes.
    voicesList->setLibrary(nullptr);
    banksTree->setLibrary(nullptr);
}

void LibraryView::addCommands()
{
    for (const CommandEntry& c : kCommands)
        addCommand(c.id, c.title, c.shortcut, c.icon);
}

Document* LibraryView::createDocument(int id)
{
    // Without a device the document is built around a null library, which is why the methods below
    // test library() before using it.
    return new LibraryDoc(device() ? device()->createLibrary(id) : nullptr);
}

void LibraryView::resetView()
{
    // Everything that points into the document goes before it is replaced.
    Library* shown = voicesList->library();
    // The name is stored instead of the pointer because the pointer dies with the old document. It
    // stays empty when the root or nothing was shown, and updateView then falls back to the root.
    m_shownName = shown && shown != banksTree->library() ? shown->name : std::string();
    voicesList->setLibrary(nullptr);
    banksTree->setLibrary(nullptr);
}

// Runs in two modes. After resetView, or when the document's library differs from the tree's, both
// panes are attached anew; otherwise the existing panes are refreshed in place and the current row
// is kept.
void LibraryView::updateView(bool full)
{
    Library* root = library();
    // The second test matters when the root is unchanged but the list is detached, as when both
    // roots are null after resetView.
    if (banksTree->library() != root || voicesList->library() == nullptr) {
        // A new document: a new tree, and the node shown before when it
        // has one of that name.
        voicesList->setLibrary(nullptr);
        // The tree gets its root before showLibrary runs, because showLibrary asks the tree to
        // select a node in it.
        banksTree->setLibrary(root);
        Library* shown = root && !m_shownName.empty() ? root->getLibrary(m_shownName) : nullptr;
        showLibrary(shown ? shown : root);
    } else {
        // The row is read before the refresh, which may shorten the list, and is then clamped.
        // With row 9 current and 5 rows left, min(9, 4) selects row 4. An empty list is skipped,
        // since the clamp would give -1.
        const int current = voicesList->curSel();
        voicesList->updateContents(full, false);
        if (full && current >= 0 && voicesList->rows() > 0)
            voicesList->setCurSel(std::min(current, voicesList->rows() - 1), {});
        banksTree->updateModel();
    }
    updateStatus();
}

// Commands on the selection go to the list, which knows its own selected rows; the others are
// handled by this window.
void LibraryView::onCommand(int id)
{
    VoicesListView& list = *voicesList;
    switch (id) {
    case UpCommand: list.navigateUp(); break;
    case SearchCommand: search(); break;
    case ReceivePatchesCommand: list.receiveSelectedPatches(); break;
    case TransmitPatchesCommand: list.transmitSelectedPatches(); break;
    case PropertiesCommand: list.selectedPatchesProperties(); break;
    case PatchInfoCommand: list.patchInfo(); break;
    case NewPatchCommand: list.newPatch(); break;
    case InitPatchesCommand: list.initSelectedPatches(); break;
    case DeletePatchesCommand: list.deleteSelectedPatches(); break;
    case RemoveDuplicatesCommand: removeDuplicates(); break;
    case ExportTextCommand: exportText(); break;
    case SendSysexCommand: sendSysex(); break;
    default: break;
    }
}

Library* LibraryView::currentLibrary()
{
    return voicesList->library();
}

void LibraryView::showLibrary(Library* lib)
{
    // The list changes before the tree. If selecting the node raises selChanged, onTreeSelection
    // finds the list already on this library and does nothing, so the two panes cannot chase each
    // other.
    if (voicesList->library() != lib)
        voicesList->setLibrary(lib);
    if (lib)
        banksTree->selectLibrary(lib);
    updateStatus();
}

// The index is a row in the group. When it is out of range the group is still shown and the
// selection is left alone; a null group changes nothing.
void LibraryView::showPatch(Library* group, int index)
{
    if (!group)
        return;
    showLibrary(group);
    if (index >= 0 && index < voicesList->rows())
        voicesList->setCurSel(index, {});
}

void LibraryView::selectPatch(Patch patch)
{
    Library* root = library();
    // The bank number finds the group and the program number serves directly as the row in it.
    showPatch(root ? root->getBankPatchGroup(uint16_t(patch.bank())) : nullptr, patch.program());
}

void LibraryView::selectPatch(const std::string& name, int index)
{
    Library* root = library();
    showPatch(root ? root->getLibrary(name) : nullptr, index);
}

void LibraryView::search()
{
    PatchGroupList groups(library());
    if (groups.empty())
        return;
    // The dialog holds a pointer to the local list of groups, which is valid because doModal
    // returns before the list goes out of scope.
    ParamSearchDlg dlg(device(), &groups, "search", windowId());
    if (dlg.doModal() == 1)
        showSearchResult(groups, dlg.value, dlg.valueText);
}

void LibraryView::showSearchResult(const PatchGroupList& groups, int value, const std::string& valueText)
{
    Library* root = library();
    if (groups.empty() || !root)
        return;
    // The type of the first group decides how the result is read. Outside bank groups, valueText
    // names the library and value is the row. For bank groups, value is a packed patch number and
    // valueText is ignored.
    if (groups.front()->type() != Library::BankGroup) {
        showPatch(root->getLibrary(valueText), value);
    } else {
        // Only the low 24 bits form the patch number, so 0x01000203 becomes 0x000203.
        const Patch patch(uint32_t(value) & 0xFFFFFF);
        showPatch(root->getBankPatchGroup(uint16_t(patch.bank())), patch.program());
    }
}

// Stacks toolbar, separator, panes and status bar. The panes sit in a composite widget with its
// own layout, where the sizer divides the tree from the list.
void LibraryView::prepareLayout()
{
    auto* layout = new ui::VLayout(*this);
    layout->setMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addRow(toolBar);
    layout->addSeparator(*this, [] { return LightSeparatorColor(); });

    auto* panes = new ui::DrawableCtrl<ui::CompositeWidget>(*this);
    auto* inner = new ui::VLayout(*this);
    inner->setMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* row = new ui::HLayout(*this);
    row->setMargins(0, 0, 0, 0);
    row->setSpacing(0);
    inner->addExpanded(row, 1);
    row->addItemExpanded(banksTree, 1);
    ui::Sizer* sizer = row->addSizer(*this, "LibraryView-TreeSizer", 200, 5);
    // The sizer pointer is captured by value because the lambda outlives this function's locals.
    sizer->setDrawFunction([sizer](ui::Painter& painter, ui::Rect r) {
        // Narrows the drawn line to whole pixels, never below one: a scale of 0.75 truncates to 0
        // and is raised to 1, while 2.5 gives 2.
        r.width = std::max(1.0f, std::trunc(sizer->scaleUIX()));
        painter.fillRect(r, LightSeparatorColor());
    });
    row->addItemExpanded(voicesList, 1);
    panes->setWidgetLayout(inner);
    layout->addExpanded(panes, 1);

    layout->addRow(statusBar);
    statusBar->setDrawFunction(
        [this](ui::Painter& painter, ui::Rect r) { painter.fillRect(r, colorSettings().controlColor()); });
    setWindowLayout(layout);
}

void LibraryView::onTreeSelection()
{
    Library* lib = banksTree->selectedLibrary();
    // An unchanged library is ignored, which ends the round trip started by showLibrary. No
    // selection leaves the list as it was.
    if (lib && lib != voicesList->library()) {
        voicesList->setLibrary(lib);
        updateStatus();
    }
}

void LibraryView::onNavigateDown(int row)
{
    Library* shown = voicesList->library();
    // Rows map to children by index. A library without children fails the size test for every row,
    // so going down from it does nothing.
    if (!shown || row < 0 || row >= int(shown->children.size()))
        return;
    showLibrary(shown->children[std::size_t(row)]);
    voicesList->setFocused();
}

void LibraryView::onNavigateUp()
{
    Library* shown = voicesList->library();
    TreeNode<NodeData>* node = banksTree->findNode(shown);
    // The parent comes from the tree node. A node without a parent library is the top, and going
    // up stops there.
    Library* parent = node ? BanksTreeCtrl::nodeLibrary(node->parent) : nullptr;
    if (!parent)
        return;
    showLibrary(parent);
    // The node we came from becomes the current row.
    voicesList->setCurSel(node->index(), {});
    voicesList->setFocused();
}

void LibraryView::showContextMenu()
{
    Library* shown = voicesList->library();
    if (!shown)
        return;
    // The menu lives in a member, so it stays alive after this function returns and is destroyed
    // when the next one replaces it.
    m_contextMenu = std::make_unique<ui::Menu>();
    ui::Menu& menu = *m_contextMenu;
    // Relies on the order of the type enumerators: those up to TypeGroup are treated as holding
    // patches, here and in the status and command updates. Other types add no entries, so no menu
    // opens for them.
    const bool patches = shown->type() <= Library::TypeGroup;
    if (patches) {
        for (int id : std::initializer_list<int>{PropertiesCommand, PatchInfoCommand, 0, ReceivePatchesCommand, TransmitPatchesCommand, 0})
            menu.addCommand(*this, id);
        if (shown->type() == Library::TypeGroup)
            menu.addCommand(*this, NewPatchCommand);
        for (int id : {InitPatchesCommand, DeletePatchesCommand, RemoveDuplicatesCommand})
            menu.addCommand(*this, id);
    }
    if (menu.items().empty())
        return;
    menu.execCommand();

}

void LibraryView::updateStatus()
{
    Library* shown = voicesList->library();
    std::string text;
    if (shown && shown->type() <= Library::TypeGroup)
        text = qv::sprintf("%s: %d of %d patches", shown->name, shown->nonEmptyPatchesCount(), shown->itemCount());
    else if (shown)
        text = shown->name;
    statusBar->setReadyText(text);
    // Called here so that each change of selection or library refreshes the text and the commands
    // together.
    updateCommands();
}

void LibraryView::updateCommands()
{
    const VoicesListView& list = *voicesList;
    Library* shown = list.library();
    const bool patches = shown && shown->type() <= Library::TypeGroup;
    // A leaf has no child libraries. The commands that work on single rows test it, because in a
    // library with children the rows stand for those children.
    const bool leaf = shown && shown->children.empty();
    const bool data = patches && list.validPatchSelected();
    enableCommand(UpCommand, shown && shown != library());
    enableCommand(SearchCommand, library() != nullptr);
    enableCommand(ReceivePatchesCommand, patches && !list.selectedItems(true).empty());
    for (int id : {TransmitPatchesCommand, PropertiesCommand, DeletePatchesCommand})
        enableCommand(id, data);
    enableCommand(PatchInfoCommand, leaf && list.patchDumpAt(list.curSel()) != nullptr);
    enableCommand(NewPatchCommand, shown && shown->type() == Library::TypeGroup);
    enableCommand(InitPatchesCommand, leaf && list.selectedRowsCount() > 0);
    enableCommand(RemoveDuplicatesCommand, library() != nullptr);
}

// Gives null both when no document is open and when the document is of another type.
LibraryDoc* LibraryView::libraryDocument()
{
    return dynamic_cast<LibraryDoc*>(document());
}

Library* LibraryView::library()
{
    LibraryDoc* doc = libraryDocument();
    return doc ? doc->library() : nullptr;
}

// Joins the names of each group in list order and adds no separator of its own. A null root gives
// an empty text.
std::string LibraryExportText(Library* root)
{
    std::string text;
    if (!root)
        return text;
    for (PatchGroup* group : PatchGroupList(root))
        text += group->printNames();
    return text;
}

void LibraryView::exportText()
{
    const std::string proposed = qx<char>::change_ext(filePath, "txt");
    const std::string path = PromptFileSave("Text Files (*.txt)", "Export", proposed);
    if (!path.empty())
        exportTextTo(path);
}

bool LibraryView::exportTextTo(const std::string& path)
{
    const std::string text = LibraryExportText(library());
    bool written = false;
    int failure = 0;
    {
        qv::file out(path, "w");
        // Flushing forces buffered bytes out, so a full disk shows up here and not after success
        // was reported. An empty text counts as written, since 0 bytes asked equals 0 bytes
        // written.
        written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
        // errno is saved before the file goes out of scope, because closing it could overwrite the
        // cause shown in the message.
        failure = written ? 0 : errno;
    }
    // A lost export is reported, never silent.
    if (!written)
        qv::error(qv::cannot_save_text(path, failure), "Export", windowId());
    return written;
}

void LibraryView::sendSysex()
{
    const std::string path = PromptFileOpen(BuildFilter("Text Files", {"txt"}), "Open File", "sysex");
    if (!path.empty())
        sendSysexFile(path);
}

// Returns the number of messages sent, which is 0 without a device. Invalid messages are skipped
// uncounted, and the first failed send ends the run. With five messages, the second invalid and
// the fourth failing, the result is 2 and the fifth is never tried.
int LibraryView::sendSysexFile(const std::string& path)
{
    MidiDevice* dev = device();
    if (!dev)
        return 0;
    // The buffer stays in scope until the loop ends, so the span handed to the dump remains valid
    // throughout.
    const Buffer bytes = Buffer::fromString(qv::file_to_string(path));
    BulkDump dump(dev);
    dump.fromBuffer(std::span<const uint8_t>(bytes.data(), bytes.size()));
    int sent = 0;
    for (Sysex& message : dump) {
        if (!message.isValidBulk())
            continue;
        if (!dev->mainOutPort().sendSysex(message, SendMethod(0))) {
            // The user must not believe the bytes arrived.
            qv::error(qv::sprintf("Error sending to %s!", dev->modelName()), "Send", windowId());
            break;
        }
        ++sent;
    }
    return sent;
}
