#pragma once
// LibraryView: the librarian window. It owns one library document whose tree
// the window's instrument makes, and shows the library's folders and patch
// groups in a tree on the left and the patches of the chosen node in a list
// on the right, under a tool bar and over a status bar. Beside the
// transfers to and from the instrument it selects and searches patches,
// exports the patch names, sends a text file of system-exclusive bytes and
// removes duplicate patches.
#include "midi/MidiClient.h"
#include "midi/MidiMessage.h"
#include "ui/DocumentWindow.h"

#include <memory>
#include <set>
#include <string>

class BankSet;
class BanksTreeCtrl;
class Library;
class LibraryDoc;
class PatchGroupList;
class StatusBar;
class ToolBar;
class VoicesListView;
struct DependencyOptions;

namespace ui {
class Menu;
}

class LibraryView : public DocumentWindow, public MidiDeviceClient
{
public:
    // The window's own commands (tool bar and context menu).
    enum CommandId {
        ReceiveAllCommand = 1,
        TransmitAllCommand,
        ReceivePatchesCommand,
        TransmitPatchesCommand,
        SelectPatchCommand,
        SearchCommand,
        ExportTextCommand,
        SendSysexCommand,
        RemoveDuplicatesCommand,
        PropertiesCommand,
        NewPatchCommand,
        InitPatchesCommand,
        DeletePatchesCommand,
        PatchInfoCommand,
        UpCommand,
    };
    // The id of the library document template.
    static constexpr int LibraryDocType = 0;

    // Builds the tool bar, status bar, tree and list and lays them out; the
    // document template for library files is registered. `options` (the
    // application's dependency colours, may be null) is not owned.
    explicit LibraryView(MidiDevice* device, WindowId parent = nullptr, DependencyOptions* options = nullptr);
    ~LibraryView() override;

    // A library document over a fresh tree of the instrument for the
    // document type (an empty document when the instrument has none).
    Document* createDocument(int id) override;
    // Refreshes the tree and the list; `full`: rows may have been added to
    // or removed from a type group.
    void updateView(bool full) override;
    void resetView() override;
    void onCommand(int id) override;

    // The library node whose patches the list shows.
    virtual Library* currentLibrary();
    // Shows the group in the tree and the list and selects the patch at the
    // index; a null group changes nothing.
    virtual void showPatch(Library* group, int index);

    // The window's document, null when it has none or it is of another kind.
    LibraryDoc* libraryDocument();
    // The root of the window's library, null without a library document.
    Library* library();

    // Shows the patch of that number (bank in bits 8-23, program in 0-7).
    void selectPatch(Patch patch);
    // Shows the patch at the index of the node of that name.
    void selectPatch(const std::string& name, int index);
    // The parameter search dialog over every patch group, then the patch.
    void search();
    // Shows the patch the search dialog chose: over type groups the index
    // `value` of the node named `valueText`, over bank groups the patch
    // number `value`.
    void showSearchResult(const PatchGroupList& groups, int value, const std::string& valueText);
    // Asks for a text file and writes the names of every patch group.
    void exportText();
    // Writes the export to `path`; on failure an error box names the path.
    bool exportTextTo(const std::string& path);
    // Asks for a text file of hexadecimal system-exclusive bytes and sends it.
    void sendSysex();
    // Sends the valid bulk messages of the file through the main MIDI output,
    // in order; a refused send stops the run with an error box. Returns the
    // number of messages sent.
    int sendSysexFile(const std::string& path);
    // The duplicate patches dialog over the whole library.
    void removeDuplicates();
    // Lays out the tool bar, a separator, the tree, the splitter, the list
    // and the status bar.
    void prepareLayout();

    // ---- Transfers with the instrument -----------------------------------
    void receiveAll(const BankSet& banks);
    void receivePatches(const std::set<Patch>& patches, const std::string& title);
    void transmitAll(const BankSet& banks);
    void transmitPatches(const std::set<Patch>& patches, const std::string& title);

    // ---- Panes -------------------------------------------------------------
    StatusBar* statusBar = nullptr;
    ToolBar* toolBar = nullptr;
    BanksTreeCtrl* banksTree = nullptr;
    VoicesListView* voicesList = nullptr;

private:
    void addCommands();
    // Shows the node in the list and selects it in the tree.
    void showLibrary(Library* lib);
    // The tree's selection became the node the list shows.
    void onTreeSelection();
    void onNavigateDown(int row);
    void onNavigateUp();
    void showContextMenu();
    // The status bar's text for the node shown.
    void updateStatus();
    // Enables the commands that apply to the node and rows shown.
    void updateCommands();

    std::unique_ptr<ui::Menu> m_contextMenu;
    // The name of the node shown before the document was replaced.
    std::string m_shownName;
};

// The export text of a library: each patch group's names, depth first.
std::string LibraryExportText(Library* root);
