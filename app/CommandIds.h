#pragma once
// The numbers of the main window's commands. Menus, the tool bar, the
// command states and the dispatch (Ferrowin::onCommand) refer to a command
// by its number; the item lists post theirs through Application::postCommand.
// The numbers are fixed: a number with no command here has none, and a menu
// that lists one shows a separator in its place (Cmd::None).

namespace Cmd {

enum Id : int {
    // A number no command has: a separator where a menu lists it.
    None = 0,

    // ---- File -------------------------------------------------------------------
    NewZodoverUserFile = 1,
    NewZodoverBackupFile = 2,
    NewModxUserFile = 3,
    NewModxBackupFile = 4,
    New = 6, // the New submenu at the mouse (Ctrl+N)
    Open = 7,
    Save = 8,
    SaveAs = 9,
    Close = 10,
    ExportUserFile = 12,
    ExportLibraryFile = 13,
    ExportFileWaveforms = 15,
    ExportFileCatalog = 16,
    ExportForCubase = 18,
    ExportForCakewalk = 19,
    ExportForDigitalPerformer = 20,
    Exit = 23,

    // ---- Edit: the whole file ---------------------------------------------------
    Undo = 25,
    Redo = 26,
    Search = 28,
    RemoveUnusedWaveforms = 29,
    RemoveDuplicateWaveforms = 30,
    RenameLibrary = 33,

    // ---- Edit > Performance -----------------------------------------------------
    PerfInfo = 36, // posted only
    PerfInitialize = 37,
    PerfFavorite = 39,
    PerfRename = 40,
    PerfEditCategory = 41,
    PerfCopy = 43,
    PerfPaste = 44,
    PerfDelete = 45,
    PerfMoveToUser = 47, // Move to bank 1; banks 2 to 9 follow
    PerfMoveToLib8 = 55,
    PerfSendToLiveSets = 57,

    // ---- Edit > Waveform --------------------------------------------------------
    WaveInfo = 60, // posted only
    WaveNew = 61,
    WaveRename = 62,
    WaveCreateAwm2Performances = 64,
    WaveCreateDrumKitPerformance = 65,
    WaveCopy = 67,
    WavePaste = 68,
    WaveDelete = 69,
    WaveMoveToUser = 71,
    WaveMoveToLib8 = 79,
    WaveMerge = 81,
    WaveImport = 83,
    WaveImportSingleCycle = 84,
    WaveExport = 85,

    // ---- Edit > Keybank ---------------------------------------------------------
    KeybankInfo = 88, // posted only
    KeybankSampleEdit = 89,
    KeybankParameters = 90,
    KeybankPlay = 91,
    KeybankNormalize = 93,
    KeybankTrim = 94,
    KeybankCrossfade = 95,
    KeybankTranspose = 96,
    KeybankConvertToMono = 97,
    KeybankStereoInvert = 98,
    KeybankCopy = 100,
    KeybankPaste = 101,
    KeybankDelete = 102,
    KeybankSplitEqually = 104,
    KeybankSplitFromRoots = 105,
    KeybankSplitToRoots = 106,
    KeybankSplitAroundRoots = 107,
    KeybankSplitOnRoots = 108,
    KeybankChromaticSplit = 109,
    KeybankImport = 111,
    KeybankExport = 112,

    // ---- Edit > Arpeggio --------------------------------------------------------
    ArpInfo = 115, // posted only
    ArpRename = 117,
    ArpCopy = 119,
    ArpPaste = 120,
    ArpDelete = 121,
    ArpMoveToUser = 123,
    ArpMoveToLib8 = 131,

    // ---- Edit > Curve -----------------------------------------------------------
    CurveInfo = 135, // posted only
    CurveRename = 137,
    CurveCopy = 139,
    CurvePaste = 140,
    CurveDelete = 141,
    CurveMoveToUser = 143,
    CurveMoveToLib8 = 151,

    // ---- Edit > Live Set --------------------------------------------------------
    LiveInfo = 155, // posted only
    LiveInitialize = 156,
    LiveEdit = 158,
    LiveRename = 159,
    LiveCopy = 161,
    LivePaste = 162,
    LiveDelete = 163,
    LiveMoveToUser = 165,
    LiveMoveToLib8 = 173,

    // ---- Setup and Help ---------------------------------------------------------
    Appearance = 177,
    Preferences = 178,
    AudioMidiSetup = 180,
    About = 183, // posted only
    Manual = 184,
    ProductPage = 190,

    // ---- The item lists' context menus (posted only) ----------------------------
    LiveContextMenu = 192,
    PerfContextMenu = 193,
    CurveContextMenu = 194,
    ArpContextMenu = 195,
    WaveContextMenu = 196,
    KeybankContextMenu = 197, // also the document view's waveform display
};

// A Move to family's command for bank 1 (USER) to 9 (LIB8).
constexpr int moveTo(Id user, int bank) { return user + bank - 1; }

// The bank a Move to command of the family moves to; 0 when it is not one.
constexpr int bankOfMove(int id, Id user)
{
    return id >= user && id < user + 9 ? id - user + 1 : 0;
}

} // namespace Cmd
