#pragma once
// The main window's command table, in one place: every number the window
// carries out, the part of the window that carries it out, whether it needs
// a document, and the caption, shortcut and icon it is registered with.
// Ferrowin::createCommands registers the commands from it, Ferrowin::onCommand
// hands each number to the group the table names (one lookup), and while a
// file loads every command that needs a document is disabled and refused.
//
// A new command is one entry here and one case in its group's handler.
//
// Every number the window reacts to stands here:
// - the fixed commands of kCommands, registered with their texts;
// - the numbers that only come posted (kCommands entries without a caption):
//   the information of the current item, the About box and the item lists'
//   context menus; no command is registered for them, so nothing enables,
//   disables, shows or hides them;
// - the bank commands of the five Move to families, by the rule beside
//   kMoveFamilies.
// The product menu (About, Quit) and the Window menu that the platform adds
// to the menu bar carry no number: they run their own actions
// (ui::MenuServices) and never reach the dispatch.
#include "app/CommandIds.h"

#include <array>
#include <cstddef>

namespace Cmd {

// The part of the main window that carries a command out.
enum class Group {
    None,      // no command: the number does nothing
    File,      // Ferrowin::onFileCommand: new, open, save, close, exports, exit, undo, redo
    WholeFile, // Ferrowin::onWholeFileCommand: search, waveform clean-ups, library rename
    Perf,      // Ferrowin::onPerfCommand
    Wave,      // Ferrowin::onWaveCommand
    Keybank,   // Ferrowin::onKeybankCommand
    Arp,       // Ferrowin::onArpCommand
    Curve,     // Ferrowin::onCurveCommand
    Live,      // Ferrowin::onLiveCommand
    Setup,     // Ferrowin::onSetupCommand: set-up, help, the lists' context menus
};

// What a command works on: the ones that need the window's document are
// disabled, and refused when posted, while a file loads.
enum class Needs : bool { Nothing, Document };

struct Entry
{
    Id id;
    Group group;
    Needs needs;
    // The registered texts: the caption ("&" marks the mnemonic), the
    // shortcut and the icon, empty when it has none. Without a caption the
    // number only comes posted and has no registered command.
    const char* caption;
    const char* shortcut = "";
    const char* icon = "";
};

namespace table {

using enum Group;
inline constexpr Needs Any = Needs::Nothing;
inline constexpr Needs Doc = Needs::Document;
inline constexpr const char* Posted = nullptr;

// The fixed commands and the posted numbers, by the menu they stand in.
inline constexpr Entry kCommands[] = {
    // File > New
    {NewZodoverUserFile, File, Any, "Zodover User File", "", "X7U.png"},
    {NewZodoverBackupFile, File, Any, "Zodover Backup File", "", "X7A.png"},
    {NewModxUserFile, File, Any, "MODX User File", "", "X7U.png"},
    {NewModxBackupFile, File, Any, "MODX Backup File", "", "X7A.png"},
    // In no menu
    {New, File, Any, "&New...", "Ctrl+N", "new.png"},
    // File
    {Open, File, Any, "&Open...", "Ctrl+O", "open.png"},
    {Save, File, Doc, "&Save", "Ctrl+S", "save.png"},
    {SaveAs, File, Doc, "Save &As..."},
    {Close, File, Any, "&Close"},
    {ExportUserFile, File, Doc, "Export User File..."},
    {ExportLibraryFile, File, Doc, "Export Library File..."},
    {ExportFileWaveforms, File, Doc, "&Export File Waveforms...", "", "folder_midi.png"},
    {ExportFileCatalog, File, Doc, "Export &File Catalog..."},
    {ExportForCubase, File, Doc, "Export for Cubase..."},
    {ExportForCakewalk, File, Doc, "Export for Cakewalk..."},
    {ExportForDigitalPerformer, File, Doc, "Export for Digital Performer..."},
    {Exit, File, Any, "E&xit"},
    // Edit
    {Undo, File, Doc, "&Undo", "Ctrl+Z", "undo2.png"},
    {Redo, File, Doc, "&Redo", "Ctrl+Y", "redo2.png"},
    {Search, WholeFile, Doc, "&Search...", "Ctrl+F", "search-nv.png"},
    {RemoveUnusedWaveforms, WholeFile, Doc, "Remove Unused Waveforms"},
    {RemoveDuplicateWaveforms, WholeFile, Doc, "Remove Duplicate Waveforms..."},
    {RenameLibrary, WholeFile, Doc, "&Rename", "Ctrl+R"},
    // Performance
    {PerfInfo, Perf, Doc, Posted},
    {PerfInitialize, Perf, Doc, "&Initialize"},
    {PerfFavorite, Perf, Doc, "&Favorite"},
    {PerfRename, Perf, Doc, "&Rename"},
    {PerfEditCategory, Perf, Doc, "Edit &Category"},
    {PerfCopy, Perf, Doc, "&Copy", "", "copy.png"},
    {PerfPaste, Perf, Doc, "&Paste", "", "paste.png"},
    {PerfDelete, Perf, Doc, "&Delete", "", "delete.png"},
    {PerfSendToLiveSets, Perf, Doc, "&Send to Live Sets"},
    // Waveform
    {WaveInfo, Wave, Doc, Posted},
    {WaveNew, Wave, Doc, "&New Waveform"},
    {WaveRename, Wave, Doc, "&Rename"},
    {WaveCreateAwm2Performances, Wave, Doc, "Create AWM2 Performances"},
    {WaveCreateDrumKitPerformance, Wave, Doc, "Create Drum Kit Performance"},
    {WaveCopy, Wave, Doc, "&Copy", "", "copy.png"},
    {WavePaste, Wave, Doc, "&Paste", "", "paste.png"},
    {WaveDelete, Wave, Doc, "&Delete", "", "delete.png"},
    {WaveMerge, Wave, Doc, "&Merge Waveforms"},
    {WaveImport, Wave, Doc, "Import &Waveforms...", "", "folder_midi.png"},
    {WaveImportSingleCycle, Wave, Doc, "Import Single &Cycle Waveforms..."},
    {WaveExport, Wave, Doc, "Export Waveforms...", "", "folder_midi.png"},
    // Keybank
    {KeybankInfo, Keybank, Doc, Posted},
    {KeybankSampleEdit, Keybank, Doc, "&Sample Edit...", "", "loopedit.png"},
    {KeybankParameters, Keybank, Doc, "Keybank Para&meters..."},
    {KeybankPlay, Keybank, Doc, "Play", "Space", "symbol:play"},
    {KeybankNormalize, Keybank, Doc, "&Normalize...", "", "wave_norm.png"},
    {KeybankTrim, Keybank, Doc, "&Trim", "", "wave_trim.png"},
    {KeybankCrossfade, Keybank, Doc, "&Crossfade...", "", "wave_xfade.png"},
    {KeybankTranspose, Keybank, Doc, "Trans&pose..."},
    {KeybankConvertToMono, Keybank, Doc, "Convert to &Mono..."},
    {KeybankStereoInvert, Keybank, Doc, "Stereo &Invert"},
    {KeybankCopy, Keybank, Doc, "&Copy", "", "copy.png"},
    {KeybankPaste, Keybank, Doc, "&Paste", "", "paste.png"},
    {KeybankDelete, Keybank, Doc, "&Delete", "", "delete.png"},
    {KeybankSplitEqually, Keybank, Doc, "Split &Equally"},
    {KeybankSplitFromRoots, Keybank, Doc, "Split &From Roots"},
    {KeybankSplitToRoots, Keybank, Doc, "Split &To Roots"},
    {KeybankSplitAroundRoots, Keybank, Doc, "Split &Around Roots"},
    {KeybankSplitOnRoots, Keybank, Doc, "Split On &Roots"},
    {KeybankChromaticSplit, Keybank, Doc, "C&hromatic Split"},
    {KeybankImport, Keybank, Doc, "Import &Keybanks...", "", "folder_sound.png"},
    {KeybankExport, Keybank, Doc, "E&xport Keybanks..."},
    // Arpeggio
    {ArpInfo, Arp, Doc, Posted},
    {ArpRename, Arp, Doc, "&Rename"},
    {ArpCopy, Arp, Doc, "&Copy", "", "copy.png"},
    {ArpPaste, Arp, Doc, "&Paste", "", "paste.png"},
    {ArpDelete, Arp, Doc, "&Delete", "", "delete.png"},
    // Curve
    {CurveInfo, Curve, Doc, Posted},
    {CurveRename, Curve, Doc, "&Rename"},
    {CurveCopy, Curve, Doc, "&Copy", "", "copy.png"},
    {CurvePaste, Curve, Doc, "&Paste", "", "paste.png"},
    {CurveDelete, Curve, Doc, "&Delete", "", "delete.png"},
    // Live Set
    {LiveInfo, Live, Doc, Posted},
    {LiveInitialize, Live, Doc, "&Initialize"},
    {LiveEdit, Live, Doc, "&Edit"},
    {LiveRename, Live, Doc, "&Rename"},
    {LiveCopy, Live, Doc, "&Copy", "", "copy.png"},
    {LivePaste, Live, Doc, "&Paste", "", "paste.png"},
    {LiveDelete, Live, Doc, "&Delete", "", "delete.png"},
    // Setup
    {Appearance, Setup, Any, "&Appearance...", "", "colors.png"},
    {Preferences, Setup, Any, "&Preferences...", "", "options.png"},
    {AudioMidiSetup, Setup, Any, "Audio and MIDI &Setup...", "Ctrl+M", "midi2.png"},
    // Help
    {About, Setup, Any, Posted},
    {Manual, Setup, Any, "&Manual", "F1"},
    {ProductPage, Setup, Any, "&Product Page"},
    // The item lists' context menus, posted by the lists (the keybank menu
    // also by the waveform display)
    {LiveContextMenu, Setup, Doc, Posted},
    {PerfContextMenu, Setup, Doc, Posted},
    {CurveContextMenu, Setup, Doc, Posted},
    {ArpContextMenu, Setup, Doc, Posted},
    {WaveContextMenu, Setup, Doc, Posted},
    {KeybankContextMenu, Setup, Doc, Posted},
};

} // namespace table

using table::kCommands;

// The five families of nine bank commands, each the content of a "Move to"
// submenu. The rule for every family: command moveTo(user, b) moves the
// list's selection to bank b (1 USER, 2 to 9 LIB1 to LIB8); it is
// registered with the bank's name as its caption (X7_Document::BankName),
// no shortcut and no icon, is carried out by the family's group and needs a
// document.
struct MoveFamily
{
    Id user; // the command for bank 1
    Group group;
};

inline constexpr int kBanksPerFamily = 9;

inline constexpr MoveFamily kMoveFamilies[] = {
    {PerfMoveToUser, Group::Perf}, {WaveMoveToUser, Group::Wave}, {ArpMoveToUser, Group::Arp},
    {CurveMoveToUser, Group::Curve}, {LiveMoveToUser, Group::Live},
};

// Numbers run from 0 to kLimit - 1.
inline constexpr int kLimit = 200;

// How the window treats one number.
struct Route
{
    Group group = Group::None;
    Needs needs = Needs::Nothing;

    constexpr bool needsDocument() const { return needs == Needs::Document; }
};

namespace table {

using Routes = std::array<Route, kLimit>;

// Every number of the two tables above at its place; false when a number
// lies out of range, stands twice or has no group.
constexpr bool fillRoutes(Routes& routes)
{
    auto place = [&routes](int id, Group group, Needs needs) {
        if (id <= Cmd::None || id >= kLimit || group == Group::None)
            return false;
        Route& r = routes[static_cast<std::size_t>(id)];
        if (r.group != Group::None)
            return false;
        r = {group, needs};
        return true;
    };
    for (const Entry& c : kCommands)
        if (!place(c.id, c.group, c.needs))
            return false;
    for (const MoveFamily& f : kMoveFamilies)
        for (int bank = 1; bank <= kBanksPerFamily; ++bank)
            if (!place(moveTo(f.user, bank), f.group, Needs::Document))
                return false;
    return true;
}

constexpr Routes routes()
{
    Routes r{};
    fillRoutes(r);
    return r;
}

constexpr bool wellFormed()
{
    Routes r{};
    return fillRoutes(r);
}

static_assert(wellFormed(), "a command number stands twice, lies outside 1 to 199 or has no group");

inline constexpr Routes kRoutes = routes();

} // namespace table

// The group and needs of a number; Group::None for a number of no command.
constexpr Route route(int id)
{
    return id >= 0 && id < kLimit ? table::kRoutes[static_cast<std::size_t>(id)] : Route{};
}

} // namespace Cmd
