#pragma once
// The application's main window: the document view of one Zodover or MODX
// file together with the six document templates and the open-dialog
// filters, the numbered command table, the menu bar, the tool bar and the
// status bar, and the choice of the first document at start-up.
//
// The six item clipboards are static members shared by every main window:
// items copied in one window paste into the file of another. They are
// inline variables, so every unit that includes this header builds them,
// once, before any static object that this unit defines after them and
// before the program entry runs; they go at process exit in the reverse
// order (curves first, live sets last).
#include "app/XView.h"
#include "instrument/XS_Clipboard.h"
#include "ui/Geometry.h"

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace ui {
class Command;
class Menu;
} // namespace ui

class Ferrowin : public XView
{
public:
    Ferrowin();
    ~Ferrowin() override;

    // ---- ui::Window / DocumentWindow -----------------------------------------
    // The base initialisation, then the idle timer every 250 ms.
    void onInitWindow() override;
    // The first layout under the menu bar restores the default content size.
    void onResize(ui::Size size) override;
    // The first document by the start-up option ("OnStart").
    void onStartup() override;
    // The kind of new document the start-up option names (a new Zodover
    // backup file for the last file); a launch that names files and opens
    // none of them starts on it, the last file not being opened.
    int startupType() const override;
    // While a file loads every command that needs a document is disabled
    // (and refused when posted); their states come back when it ends.
    void onLoadingChanged(bool loading) override;
    // Every numbered command (app/CommandTable.h), menu entry, tool-bar
    // button, shortcut or posted number: handed to the group the command
    // table names for it.
    void onCommand(int id) override;

    // ---- Construction steps ---------------------------------------------------
    // The 126 numbered commands of the command table.
    void createCommands();
    // File, Edit, Setup and Help, with the New, Library, item and Move to
    // submenus.
    void createMenu();
    void createToolbar();
    // The ready pane and the audio output pane; the ready pane follows the
    // control under the mouse.
    void createStatusbar();
    // "[<host API> ]Output: <device>" in pane 1.
    void updateStatusBar();

    // ---- The dispatch by group: each carries out the numbers of its group -------
    // New, Open, Save, Close, the exports, Exit, Undo and Redo.
    void onFileCommand(int id);
    // Search, the two waveform clean-ups and the library rename.
    void onWholeFileCommand(int id);
    // The commands of one item list each, Copy and Paste through the shared
    // clipboards.
    void onPerfCommand(int id);
    void onWaveCommand(int id);
    void onKeybankCommand(int id);
    void onArpCommand(int id);
    void onCurveCommand(int id);
    void onLiveCommand(int id);

    // ---- File commands ---------------------------------------------------------
    // A further main window on a new document of the kind (1, 3, 5 or 7);
    // this window keeps its own.
    void newFileWindow(int kind);
    // Writes the document as a user (Cmd::ExportUserFile) or library
    // (Cmd::ExportLibraryFile) file of its family into a file the user
    // picks; the window keeps its file.
    void exportFileOfFamily(int id);
    // A user file saved as a library file of its family and the reverse, as
    // the two export commands write them; other types are refused.
    bool saveAsType(const DocTemplate& type, const std::string& path) override;
    bool writesAsType(const DocTemplate& type) override;
    // The file kinds without a type of their own: the Zodover M files, read
    // for import only, and the Zodover Connect files.
    std::string unwrittenTypeOf(const std::string& path) const override;
    // The patch names of the device's banks for a sequencer: Cmd::ExportForCubase,
    // Cmd::ExportForCakewalk or Cmd::ExportForDigitalPerformer.
    void exportPatchNames(int id);

    // ---- Test seam of the dispatch ---------------------------------------------
    // One operation the dispatch handed to its owner: the owner (as the
    // class that declares the operation), the member function pointer and
    // the arguments (numbers and vectors by value, other objects by address).
    struct DispatchCall
    {
        const void* target = nullptr;
        std::any operation;
        std::vector<std::any> arguments;
    };
    // While installed, the dispatch hands each operation to the probe in
    // place of running it. Returns the previous probe.
    using DispatchProbe = std::function<void(const DispatchCall&)>;
    static DispatchProbe setDispatchProbe(DispatchProbe probe);

    // ---- Set-up, help and list context-menu commands --------------------------
    // Appearance, Preferences, Audio and MIDI Setup, About, Manual, Product
    // Page and the six item lists' context menus.
    void onSetupCommand(int id);

    // ---- Command availability (connected in the constructor) ------------------
    void onLibraryContextMenu();
    void onLibraryDoubleClick(int buttons);
    void onUndoChanged(bool canUndo, bool canRedo);
    void onDocumentLoaded();
    void onPerfSelection();
    void onWaveSelection();
    void onKeybankSelection();
    void onArpSelection();
    void onCurveSelection();
    void onLiveSelection();

    // Submenus and Move to entries, set by createMenu; the menu bar owns them.
    ui::Menu* m_new_menu = nullptr;
    ui::Menu* m_perf_menu = nullptr;
    ui::Menu* m_wave_menu = nullptr;
    ui::Menu* m_keybank_menu = nullptr;
    ui::Menu* m_arp_menu = nullptr;
    ui::Menu* m_curve_menu = nullptr;
    ui::Menu* m_live_menu = nullptr;
    ui::Menu* m_library_menu = nullptr;
    ui::Command* m_wave_move_to = nullptr;
    ui::Command* m_arp_move_to = nullptr;
    ui::Command* m_curve_move_to = nullptr;
    ui::Command* m_perf_move_to = nullptr;
    ui::Command* m_live_move_to = nullptr;

    // Enables each Paste command of the window iff its clipboard holds items.
    static void updatePasteCommands(ui::Window& window);
    // The same in every main window that is not loading a file.
    static void updatePasteInEveryWindow();

    // The item clipboards, in the order they are built.
    inline static X7_LiveClipboard m_live_clipboard;
    inline static X7_PerfClipboard m_perf_clipboard;
    inline static XS_ItemClipboard<XS_Wave> m_wave_clipboard;
    inline static XS_ItemClipboard<XS_Keybank> m_keybank_clipboard;
    inline static XS_ItemClipboard<XS_Arp> m_arp_clipboard;
    inline static XS_ItemClipboard<XS_Curve> m_curve_clipboard;

private:
    // The default size while the window is not initialised, when no stored
    // geometry replaced it.
    std::optional<ui::Size> m_defaultClientSize;
};
