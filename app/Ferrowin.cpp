/*
 * Runs the main window of the instrument file editor: it registers the file types, builds the
 * commands, menus, bars and list connections, decides which commands are available, and carries
 * out the chosen ones. Selection, undo, load and document signals end in handlers that enable or
 * show commands by id. A chosen command passes from onCommand through its group's handler to
 * perform, which calls a method of the window, a list or a clipboard, or hands the call to a
 * probe. The main windows share the clipboards, so copying or pasting refreshes Paste in the
 * others too.
 */
#include "app/Ferrowin.h"

#include "app/AppDelegate.h"
#include "app/ArpListView.h"
#include "app/CommandTable.h"
#include "app/CurveListView.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "audio/Audio.h"
#include "audio/AudioOut.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/StringUtils.h"
#include "instrument/X7_Document.h"
#include "midi/zodover/DawExport.h"
#include "ui/Application.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/StatusBar.h"
#include "ui/TabCtrl.h"
#include "ui/ToolBar.h"
#include "ui/WaitCursor.h"
#include "ui/Widget.h"

#include <chrono>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace {

// One entry per command, in order.
void addEach(ui::Window& window, ui::Menu* menu, std::initializer_list<int> ids)
{
    for (int id : ids)
        menu->addCommand(window, id);
}

} // namespace

Ferrowin::Ferrowin()
{
    if (Application* app = Application::instance())
        setWindowTitle(app->title());
    const float scale = scaleUIX();
    const ui::Size defaultSize{1165 * scale, 880 * scale};
    persistWindowSize("Ferrowin", defaultSize);
    // Without a stored geometry the size is the content's; the window's own
    // menu bar comes on top of it once it is attached.
    const ui::Rect r = windowRect();
    // A window with exactly the default size is taken as one without stored geometry, for example
    // 2330 by 1760 at a scale of 2. The size kept here tells onResize to make up for the menu bar;
    // with a different size the member stays empty and onResize leaves the window alone.
    if (r.width == defaultSize.width && r.height == defaultSize.height)
        m_defaultClientSize = defaultSize;
    // The status bar names the audio output, so its text is built again when the delegate signals
    // a change of the audio settings.
    if (AppDelegate* delegate = TheAppDelegate())
        connect(delegate->m_audio_changed, [this] { updateStatusBar(); });

    // The first argument is the id by which the rest of the window names a type: the filters
    // below, startupType, newFileWindow, writesAsType and exportFileOfFamily all use these
    // numbers. In both families the order is user, library, backup, as 1, 2, 3 and 5, 6, 7. A
    // changed id has to be changed in those places as well.
    templates.push_back(DocTemplate(1, "Zodover User Files", qv::s_to_strings("X7U", ';'), "ZodoverUser", "X7U.png"));
    templates.push_back(DocTemplate(2, "Zodover Library Files", qv::s_to_strings("X7L", ';'), "ZodoverLib", "X7L.png"));
    templates.push_back(
        DocTemplate(3, "Zodover Backup Files", qv::s_to_strings("X7A", ';'), "ZodoverBackup", "X7A.png"));
    templates.push_back(DocTemplate(5, "MODX User Files", qv::s_to_strings("X8U", ';'), "MODX User", "X7U.png"));
    templates.push_back(DocTemplate(6, "MODX Library Files", qv::s_to_strings("X8L", ';'), "MODX Lib", "X7L.png"));
    templates.push_back(DocTemplate(7, "MODX Backup Files", qv::s_to_strings("X8A", ';'), "MODX Backup", "X7A.png"));

    filters.clear();
    filters.push_back(buildMultiFilter("All Files"));
    // The numbers in braces are template ids, so {3, 7} further down gathers the backup types of
    // both families.
    filters.push_back(buildMultiFilter("Zodover Files", {3, 2, 1}));
    filters.push_back(buildMultiFilter("MODX Files", {7, 6, 5}));
    filters.push_back(buildMultiFilter("Backup Files", {3, 7}));
    filters.push_back(buildMultiFilter("User and Library Files", {1, 2, 5, 6}));

    // The order matters. The menus and the toolbar refer to commands by id, so the commands come
    // first; the toolbar's New button opens the menu that createMenu stores in m_new_menu; and the
    // signal connections below need the tabs and lists in place.
    createCommands();
    createMenu();
    createToolbar();
    createStatusbar();
    createLayout();
    updateStatusBar();

    if (libraryTabs) {
        connect(libraryTabs->tabContextMenu, [this] { onLibraryContextMenu(); });
        connect(libraryTabs->tabDoubleClicked, [this](int buttons) { onLibraryDoubleClick(buttons); });
    }
    connect(undoChanged, [this](bool canUndo, bool canRedo) { onUndoChanged(canUndo, canRedo); });
    connect(documentOpened, [this] { onDocumentLoaded(); });
    // The lists have different types but the same way of reporting a selection, so one generic
    // lambda connects them all. A list that was not created is skipped, and its handler, when
    // called from elsewhere, returns early through listOf.
    auto onSelection = [this](auto* list, void (Ferrowin::*handler)()) {
        if (list)
            connect(list->native()->selChanged, [this, handler] { (this->*handler)(); });
    };
    onSelection(perfList, &Ferrowin::onPerfSelection);
    onSelection(waveList, &Ferrowin::onWaveSelection);
    onSelection(keybankList, &Ferrowin::onKeybankSelection);
    onSelection(arpList, &Ferrowin::onArpSelection);
    onSelection(curveList, &Ferrowin::onCurveSelection);
    onSelection(liveList, &Ferrowin::onLiveSelection);

    // The clipboards may already hold items copied in another main window, so a new window takes
    // its Paste states from them instead of starting disabled.
    updatePasteCommands(*this);
    // Without a configured address Product Page would do nothing.
    const Application* app = Application::instance();
    enableCommand(Cmd::ProductPage, app && !app->productPage().empty());
}

// Takes the window as a parameter because updatePasteInEveryWindow applies the same shared counts
// to other main windows, not just to this one.
void Ferrowin::updatePasteCommands(ui::Window& window)
{
    window.enableCommand(Cmd::PerfPaste, m_perf_clipboard.count > 0);
    window.enableCommand(Cmd::WavePaste, m_wave_clipboard.count > 0);
    window.enableCommand(Cmd::KeybankPaste, m_keybank_clipboard.count > 0);
    window.enableCommand(Cmd::ArpPaste, m_arp_clipboard.count > 0);
    window.enableCommand(Cmd::CurvePaste, m_curve_clipboard.count > 0);
    window.enableCommand(Cmd::LivePaste, m_live_clipboard.count > 0);
}

Ferrowin::~Ferrowin() = default;

void Ferrowin::onInitWindow()
{
    XView::onInitWindow();
    startIdle(std::chrono::milliseconds(250));
}

void Ferrowin::onResize(ui::Size size)
{
    XView::onResize(size);
    // The menu bar took its height from the content when it was first laid
    // out: the window grows by as much, once.
    if (m_defaultClientSize && size.width == m_defaultClientSize->width && size.height < m_defaultClientSize->height) {
        // The size is copied out and the member emptied before the window is resized. The resize
        // can lead back into onResize, which would otherwise find the member still set. As an
        // example, a default of 1165 by 880 that arrives as 1165 by 850 under a menu bar 30 high
        // is set back to 880, and the window grows by those 30.
        const ui::Size client = *m_defaultClientSize;
        m_defaultClientSize.reset();
        setClientSize([client] { return client; });
        // The empty function replaces the one that answers with the default size, which was wanted
        // for this single growth.
        setClientSize(std::function<ui::Size()>());
    }
}

void Ferrowin::onLoadingChanged(bool loading)
{
    XView::onLoadingChanged(loading);
    // While a file loads there is no document to work on. Afterwards the
    // commands follow the document there is now, not the one the load
    // began with: a clipboard may have been filled in another window
    // meanwhile.
    for (int id = 0; id < Cmd::kLimit; ++id)
        if (Cmd::route(id).needsDocument())
            enableCommand(id, !loading);
    if (loading)
        return;
    // The loop above has just enabled every command that needs a document, so these calls must
    // come after it to take back the ones that do not apply. The selection handlers return at once
    // while isLoading() is true, so they have an effect here only if the load already counts as
    // ended.
    updatePasteCommands(*this);
    onUndoChanged(canUndo(), canRedo());
    onPerfSelection();
    onWaveSelection();
    onKeybankSelection();
    onArpSelection();
    onCurveSelection();
    onLiveSelection();
    updateRenameLibrary();
}

// Translates the start preference into a template id: 1 gives 1 (Zodover user), 3 gives 5 (MODX
// user) and 4 gives 7 (MODX backup). The value 2, an unknown value and a missing delegate all give
// 3, the Zodover backup type.
int Ferrowin::startupType() const
{
    const AppDelegate* delegate = TheAppDelegate();
    switch (delegate ? delegate->m_on_start : 2) {
    case 1: return 1;
    case 3: return 5;
    case 4: return 7;
    default: return 3;
    }
}

void Ferrowin::onStartup()
{
    const AppDelegate* delegate = TheAppDelegate();
    // Choices 1 to 4 open a view of the chosen type directly. A value outside that range, such as
    // 0 or 5, goes to the last file, with type 3 from startupType's default as the view to use
    // instead.
    const int choice = delegate ? delegate->m_on_start : 2;
    if (choice >= 1 && choice <= 4)
        showView(startupType());
    else
        showLastFileOrView(startupType());
}

void Ferrowin::createCommands()
{
    // Table entries without a caption are not registered here. The bank commands of the move
    // families follow in the second loop, because their captions are bank names.
    for (const Cmd::Entry& c : Cmd::kCommands)
        if (c.caption)
            addCommand(c.id, c.caption, c.shortcut, c.icon);
    // Each family gets one command per bank, with ids from Cmd::moveTo. The captions are made for
    // the model name "Zodover3" whatever file is opened later, since this runs once in the
    // constructor.
    for (const Cmd::MoveFamily& family : Cmd::kMoveFamilies)
        for (int bank = 1; bank <= Cmd::kBanksPerFamily; ++bank)
            addCommand(Cmd::moveTo(family.user, bank), X7_Document::BankName(bank, "Zodover3"));
}

void Ferrowin::createMenu()
{
    ui::Window& w = *this;
    // Cmd::None stands where the numbering leaves a gap: a separator, which
    // the menu shows only between visible entries.
    constexpr Cmd::Id _ = Cmd::None;

    // A "Move to" submenu with the family's nine bank commands; returns the
    // submenu entry's command.
    auto moveTo = [&](ui::Menu* menu, Cmd::Id user) {
        // The nine entries are commands of their own, so applyMoveTo can hide single banks, while
        // the returned submenu entry lets showSubmenu hide the whole submenu.
        ui::Menu* banks = menu->addMenu("Move &to");
        for (int bank = 1; bank <= 9; ++bank)
            banks->addCommand(w, Cmd::moveTo(user, bank));
        banks->addCommand(w, Cmd::None);
        return banks->command();
    };

    ui::Menu* file = addMenu("&File");
    // Kept in a member because the same menu also opens from the toolbar's New button and from
    // Cmd::New.
    m_new_menu = file->addMenu("&New");
    addEach(w, m_new_menu,
            {_, Cmd::NewZodoverUserFile, Cmd::NewZodoverBackupFile, Cmd::NewModxUserFile, Cmd::NewModxBackupFile, _});
    addEach(w, file,
            {Cmd::Open, Cmd::Save, Cmd::SaveAs, Cmd::Close, _, Cmd::ExportUserFile, Cmd::ExportLibraryFile, _});
    // These import commands appear again in the Waveform and Keybank menus. Both places use the
    // same id, so one enableCommand call covers them.
    addEach(w, file, {Cmd::WaveImport, Cmd::WaveImportSingleCycle, Cmd::KeybankImport});
    file->addSeparator();
    addEach(w, file, {Cmd::ExportFileWaveforms, Cmd::ExportFileCatalog});
    addEach(w, file->addMenu("Export for &DAW"),
            {_, Cmd::ExportForCubase, Cmd::ExportForCakewalk, Cmd::ExportForDigitalPerformer, _});
    file->addSeparator();
    addMruMenu(w, file, "&Recent Files");
    addEach(w, file, {_, Cmd::Exit});

    ui::Menu* edit = addMenu("&Edit");
    addEach(w, edit,
            {_, Cmd::Undo, Cmd::Redo, _, Cmd::Search, Cmd::RemoveUnusedWaveforms, Cmd::RemoveDuplicateWaveforms, _});
    edit->addSeparator();
    // Kept for two later uses: onDocumentLoaded hides its entry for files that are not backups,
    // and onLibraryContextMenu opens it as the context menu of the library tabs.
    m_library_menu = edit->addMenu("&Library");
    addEach(w, m_library_menu, {_, Cmd::RenameLibrary, _});
    edit->addSeparator();

    m_wave_menu = edit->addMenu("&Waveform");
    addEach(w, m_wave_menu,
            {_, _, Cmd::WaveNew, Cmd::WaveRename, _, Cmd::WaveCreateAwm2Performances,
             Cmd::WaveCreateDrumKitPerformance, _, Cmd::WaveCopy, Cmd::WavePaste, Cmd::WaveDelete, _});
    // moveTo has to be called between the two addEach calls, since entries appear in the order
    // they are added; the submenu thus lands between Delete and Merge.
    m_wave_move_to = moveTo(m_wave_menu, Cmd::WaveMoveToUser);
    addEach(w, m_wave_menu, {_, Cmd::WaveMerge, _, Cmd::WaveImport, Cmd::WaveImportSingleCycle, Cmd::WaveExport, _});

    m_keybank_menu = edit->addMenu("&Keybank");
    addEach(w, m_keybank_menu, {_, _, Cmd::KeybankSampleEdit, Cmd::KeybankParameters, Cmd::KeybankPlay, _});
    addEach(w, m_keybank_menu->addMenu("P&rocess"),
            {_, Cmd::KeybankNormalize, Cmd::KeybankTrim, Cmd::KeybankCrossfade, Cmd::KeybankTranspose,
             Cmd::KeybankConvertToMono, Cmd::KeybankStereoInvert, _});
    addEach(w, m_keybank_menu, {_, Cmd::KeybankCopy, Cmd::KeybankPaste, Cmd::KeybankDelete, _});
    addEach(w, m_keybank_menu->addMenu("Ke&yboard Split"),
            {_, Cmd::KeybankSplitEqually, Cmd::KeybankSplitFromRoots, Cmd::KeybankSplitToRoots,
             Cmd::KeybankSplitAroundRoots, Cmd::KeybankSplitOnRoots, Cmd::KeybankChromaticSplit, _});
    addEach(w, m_keybank_menu, {_, Cmd::KeybankImport, Cmd::KeybankExport, _});

    m_arp_menu = edit->addMenu("&Arpeggio");
    addEach(w, m_arp_menu, {_, _, _, Cmd::ArpRename, _, Cmd::ArpCopy, Cmd::ArpPaste, Cmd::ArpDelete, _});
    m_arp_move_to = moveTo(m_arp_menu, Cmd::ArpMoveToUser);
    addEach(w, m_arp_menu, {_, _});

    m_curve_menu = edit->addMenu("&Curve");
    addEach(w, m_curve_menu, {_, _, _, Cmd::CurveRename, _, Cmd::CurveCopy, Cmd::CurvePaste, Cmd::CurveDelete, _});
    m_curve_move_to = moveTo(m_curve_menu, Cmd::CurveMoveToUser);
    addEach(w, m_curve_menu, {_, _});

    m_perf_menu = edit->addMenu("&Performance");
    addEach(w, m_perf_menu,
            {_, _, Cmd::PerfInitialize, _, Cmd::PerfFavorite, Cmd::PerfRename, Cmd::PerfEditCategory, _,
             Cmd::PerfCopy, Cmd::PerfPaste, Cmd::PerfDelete, _});
    m_perf_move_to = moveTo(m_perf_menu, Cmd::PerfMoveToUser);
    addEach(w, m_perf_menu, {_, Cmd::PerfSendToLiveSets, _});

    m_live_menu = edit->addMenu("Li&ve Set");
    addEach(w, m_live_menu,
            {_, _, Cmd::LiveInitialize, _, Cmd::LiveEdit, Cmd::LiveRename, _, Cmd::LiveCopy, Cmd::LivePaste,
             Cmd::LiveDelete, _});
    m_live_move_to = moveTo(m_live_menu, Cmd::LiveMoveToUser);
    addEach(w, m_live_menu, {_, _});

    addEach(w, addMenu("&Setup"), {_, Cmd::Appearance, Cmd::Preferences, _, Cmd::AudioMidiSetup, _});
    addEach(w, addMenu("&Help"), {_, _, _, Cmd::Manual, _, _, _, _, _, Cmd::ProductPage, _});
}

void Ferrowin::createToolbar()
{
    auto* bar = new ToolBar(*this, ToolBar::Large);
    // The button borrows the File menu's New submenu by reference, so createMenu must have run
    // before this line.
    bar->addDropDown("New", "new.png", *m_new_menu);
    bar->addCommand(*this, Cmd::Open);
    bar->addCommand(*this, Cmd::Save);
    bar->addSeparator();
    bar->addCommand(*this, Cmd::WaveImport);
    bar->addCommand(*this, Cmd::KeybankImport);
    bar->addSeparator();
    bar->addCommand(*this, Cmd::Undo);
    bar->addCommand(*this, Cmd::Redo);
    bar->addSeparator();
    bar->addCommand(*this, Cmd::Search);
    bar->addSeparator();
    bar->addCommand(*this, Cmd::AudioMidiSetup);
    toolBar = bar;
}

void Ferrowin::createStatusbar()
{
    auto* status = new StatusBar(*this);
    status->addReady(1);
    status->addPane(2);
    statusBar = status;
    // The hint text follows the widget under the pointer: its tip is shown, and a null widget,
    // meaning that none is hovered, clears the text. The handler keeps a plain pointer to the
    // status bar, so the bar has to stay alive as long as this connection can fire.
    connect(hovered, [status](ui::Widget* widget) { status->setReadyText(widget ? widget->tip() : std::string()); });
}

void Ferrowin::updateStatusBar()
{
    // The audio signal is connected in the constructor before the status bar is created, so a call
    // without a bar has to be harmless.
    if (!statusBar)
        return;
    const AppDelegate* delegate = TheAppDelegate();
    // Without a delegate the default settings are used; if their device name is empty, the text
    // falls back to the default output device below.
    const Audio::Settings settings = delegate ? delegate->m_audio_settings : Audio::Settings{};
    std::string prefix;
    // The host API is named only when there is a choice. With a single API the text is "Output:
    // Speakers"; with two or more, the API's name and a space come before it.
    if (Audio::apiCount() >= 2)
        prefix = qv::sprintf("%s ", Audio::apiName(settings.apiIndex));
    // No name chosen: the output opens the host API's default device.
    const std::string name =
        settings.deviceName.empty() ? AudioOut::defaultOutName(settings.apiIndex) : settings.deviceName;
    statusBar->setPaneText(1, qv::sprintf("%sOutput: %s", prefix, name));
}

// ---- Command availability ---------------------------------------------------------

namespace {

// The list of a composite, or null.
template <class L>
L* listOf(ui::NComposite<L>* composite)
{
    return composite ? composite->native() : nullptr;
}

// The number of the bank a list shows (1 user, 2 on libraries); 0 without one.
template <class L>
int bankOf(const L& list)
{
    // Banks are numbered from 1, so 0 equals none of them, and applyMoveTo then leaves out no
    // bank.
    return list.bank() ? list.bank()->bank : 0;
}

// Whether the item at the list's current row holds data.
template <class L>
bool currentHoldsData(const L& list)
{
    // itemAt may give null, for instance when no row is current, so the pointer is tested before
    // the item is asked for its data.
    const auto* item = list.itemAt(list.curSel());
    return item && item->hasData();
}

} // namespace

void Ferrowin::onLibraryContextMenu()
{
    if (m_library_menu)
        m_library_menu->execCommand();
}

void Ferrowin::onLibraryDoubleClick(int buttons)
{
    // Any button value other than exactly 1 is ignored, so a double click with a different button
    // or a combination does not start a rename.
    if (buttons == 1)
        renameLibrary();
}

void Ferrowin::onUndoChanged(bool canUndo, bool canRedo)
{
    enableCommand(Cmd::Undo, canUndo);
    enableCommand(Cmd::Redo, canRedo);
}

void Ferrowin::onDocumentLoaded()
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return;
    // Each export is offered for the opposite kind: a user file can be written as a library file,
    // and a library file as a user file. writesAsType accepts the same two directions.
    showCommand(Cmd::ExportLibraryFile, doc->isUser());
    showCommand(Cmd::ExportUserFile, doc->isLibrary());
    // The submenu entry and the command inside it are hidden separately, because the command's own
    // state also governs where else it may be used.
    if (m_library_menu)
        m_library_menu->command()->setVisible(doc->isBackup());
    showCommand(Cmd::RenameLibrary, doc->isBackup());
    showCommand(Cmd::PerfInitialize, XS_Document::ExistsInitForVersion(doc->version));
    showCommand(Cmd::PerfSendToLiveSets, !XS_Document::IsModelLegacy(doc->model));
}

namespace {

// Shows the nine bank commands from `first` on while the list has selected
// items with data, all but the list's own bank; hides them otherwise.
void applyMoveTo(ui::Window& window, int first, int listBank, bool anyData)
{
    // The ids of a family are consecutive, so bank 3 is `first` + 2. With a list on bank 2 and
    // data selected, banks 1 and 3 to 9 are shown. The submenu that holds them is controlled
    // separately and stays hidden outside backup files, whatever is set here.
    for (int bank = 1; bank <= 9; ++bank)
        window.showCommand(first + bank - 1, anyData && bank != listBank);
}

bool isBackup(X7_Document* doc)
{
    return doc && doc->isBackup();
}

void showSubmenu(ui::Command* entry, bool show)
{
    // The entries are set by createMenu; a null one is passed over.
    if (entry)
        entry->setVisible(show);
}

} // namespace

void Ferrowin::onPerfSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const PatchListView* list = listOf(perfList);
    if (!list)
        return;
    // Three different questions decide the commands here. Initialize counts selected rows, so
    // empty slots qualify; the others in the loop need at least one selected performance; and
    // Rename looks at the current row alone, since it edits one name.
    const bool any = list->selectedPatchesCount() > 0;
    enableCommand(Cmd::PerfInitialize, list->selectedRowsCount() > 0);
    for (int id : {Cmd::PerfFavorite, Cmd::PerfEditCategory, Cmd::PerfCopy, Cmd::PerfDelete, Cmd::PerfSendToLiveSets})
        enableCommand(id, any);
    enableCommand(Cmd::PerfRename, currentHoldsData(*list));
    showSubmenu(m_perf_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, Cmd::PerfMoveToUser, bankOf(*list), any);
}

void Ferrowin::onWaveSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const WaveListView* list = listOf(waveList);
    if (!list)
        return;
    const int count = list->selectedWavesCount();
    const bool current = currentHoldsData(*list);
    X7_Document* doc = xdoc();
    // Merge is hidden rather than disabled below two waveforms, as there is nothing to join. New
    // and Export are opposites: New needs a current slot without data, Export one that holds data.
    showCommand(Cmd::WaveMerge, count >= 2);
    enableCommand(Cmd::WaveNew, !current);
    enableCommand(Cmd::WaveExport, current);
    enableCommand(Cmd::WaveRename, current);
    // Creating performances needs an init performance for the document's version to start from,
    // besides at least one selected waveform. Both commands are hidden when either is missing or
    // when there is no document.
    const bool create = doc && XS_Document::ExistsInitForVersion(doc->version) && count > 0;
    showCommand(Cmd::WaveCreateAwm2Performances, create);
    showCommand(Cmd::WaveCreateDrumKitPerformance, create);
    enableCommand(Cmd::WaveDelete, count > 0);
    enableCommand(Cmd::WaveCopy, count > 0);
    showSubmenu(m_wave_move_to, isBackup(doc) && count > 0);
    applyMoveTo(*this, Cmd::WaveMoveToUser, bankOf(*list), count > 0);
}

void Ferrowin::onKeybankSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const KeybankListView* list = listOf(keybankList);
    if (!list)
        return;
    const int n = list->selectedKeybanksCount();
    // Counts the stereo keybanks, a null entry adding 0. The two channel commands need just one of
    // them: three selected keybanks with one in stereo enable them, three mono ones do not.
    int stereo = 0;
    for (const XS_Keybank* k : list->selectedKeybanks())
        stereo += k && k->isStereo();
    for (int id : {Cmd::KeybankExport, Cmd::KeybankParameters, Cmd::KeybankNormalize, Cmd::KeybankTrim,
                   Cmd::KeybankCrossfade, Cmd::KeybankTranspose, Cmd::KeybankCopy, Cmd::KeybankDelete,
                   Cmd::KeybankSplitEqually, Cmd::KeybankSplitFromRoots, Cmd::KeybankSplitToRoots,
                   Cmd::KeybankSplitAroundRoots, Cmd::KeybankSplitOnRoots, Cmd::KeybankChromaticSplit})
        enableCommand(id, n > 0);
    // Sample editing and playing follow the list's own canEdit() instead of the number of selected
    // keybanks, so they can differ from the commands in the loop above.
    enableCommand(Cmd::KeybankSampleEdit, list->canEdit());
    enableCommand(Cmd::KeybankPlay, list->canEdit());
    enableCommand(Cmd::KeybankConvertToMono, n > 0 && stereo > 0);
    enableCommand(Cmd::KeybankStereoInvert, n > 0 && stereo > 0);
}

void Ferrowin::onArpSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const ArpListView* list = listOf(arpList);
    if (!list)
        return;
    // Copy, Delete and the move commands work on the whole selection and follow its count, while
    // Rename follows the current row.
    const bool any = list->selectedArpsCount() > 0;
    enableCommand(Cmd::ArpRename, currentHoldsData(*list));
    enableCommand(Cmd::ArpCopy, any);
    enableCommand(Cmd::ArpDelete, any);
    showSubmenu(m_arp_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, Cmd::ArpMoveToUser, bankOf(*list), any);
}

void Ferrowin::onCurveSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const CurveListView* list = listOf(curveList);
    if (!list)
        return;
    // Copy and Delete follow the current curve.
    const bool current = currentHoldsData(*list);
    // The selection count decides only about moving here; the other three commands follow the
    // current row.
    const bool any = list->selectedCurvesCount() > 0;
    enableCommand(Cmd::CurveRename, current);
    enableCommand(Cmd::CurveCopy, current);
    enableCommand(Cmd::CurveDelete, current);
    showSubmenu(m_curve_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, Cmd::CurveMoveToUser, bankOf(*list), any);
}

void Ferrowin::onLiveSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const LiveListView* list = listOf(liveList);
    if (!list)
        return;
    // As for performances, Initialize accepts selected rows without data. Edit and Rename concern
    // one live set and follow the current row; Copy, Delete and the moves follow the number of
    // selected live sets.
    const bool any = list->selectedLivesCount() > 0;
    const bool current = currentHoldsData(*list);
    enableCommand(Cmd::LiveInitialize, list->selectedRowsCount() > 0);
    enableCommand(Cmd::LiveEdit, current);
    enableCommand(Cmd::LiveRename, current);
    enableCommand(Cmd::LiveCopy, any);
    enableCommand(Cmd::LiveDelete, any);
    showSubmenu(m_live_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, Cmd::LiveMoveToUser, bankOf(*list), any);
}

// ---- Command dispatch ---------------------------------------------------------------

namespace {

Ferrowin::DispatchProbe& dispatchProbe()
{
    // A static inside the function is created on first use and then shared by all windows, so one
    // installed probe sees the commands of each of them.
    static Ferrowin::DispatchProbe probe;
    return probe;
}

// An argument as the probe keeps it: plain values by value, objects with
// an identity (documents, clipboards) by address.
template <class A>
std::any recorded(const A& a)
{
    // A copied value, such as a bank number or a list of selected items, outlives the call. An
    // address is valid only as long as the argument itself, so a probe has to use it before it
    // returns or know that the object lives on.
    if constexpr (std::is_copy_constructible_v<A> && !std::is_polymorphic_v<A>)
        return std::any(a);
    else
        return std::any(&a);
}

// Runs the operation on its owner, or hands it to the probe when one is
// installed. A missing owner does nothing.
template <class T, class C, class R, class... P, class... A>
void perform(T* target, R (C::*operation)(P...), A&&... args)
{
    // This test lets the handlers pass the result of listOf or Application::instance() straight
    // on. It does not protect the arguments, which are evaluated before perform is entered; a
    // caller that takes them from a list has to test that list first.
    if (!target)
        return;
    // The operation may belong to a base class of the target, as with DocumentWindow::save called
    // on a Ferrowin. Converting first means that the probe gets the address of the part that
    // declares the operation, which matches the type of the recorded member pointer.
    C* owner = target;
    // With a probe installed the operation is recorded and not run, so the document, clipboards
    // and files keep their state. What a handler does outside perform, such as showPage or
    // refreshing Paste, still happens.
    if (const Ferrowin::DispatchProbe& probe = dispatchProbe()) {
        probe({static_cast<const void*>(owner), std::any(operation), {recorded(args)...}});
        return;
    }
    (owner->*operation)(std::forward<A>(args)...);
}

// The document's family for the user and library exports: Zodover for the
// three Zodover models, MODX for every other.
bool isZodoverFamily(const std::string& model)
{
    return model == "Zodover1" || model == "Zodover2" || model == "Zodover3";
}

// The family name of the patch-name exports.
std::string patchNameFamily(const std::string& model)
{
    if (model == "MODX1" || model == "MODX2")
        return "MODX";
    if (isZodoverFamily(model))
        return "Zodover";
    // Every model that matched nothing above ends here. This differs from the file exports, where
    // a model outside the Zodover family counts as MODX.
    return "Zodover M";
}

} // namespace

Ferrowin::DispatchProbe Ferrowin::setDispatchProbe(DispatchProbe probe)
{
    // After the swap the parameter holds the previous probe, so the caller gets it back and can
    // install it again when done. Passing an empty probe returns to normal execution.
    std::swap(dispatchProbe(), probe);
    return probe;
}

void Ferrowin::newFileWindow(int kind)
{
    Application* app = Application::instance();
    ApplicationDelegate* delegate = app ? app->delegate() : nullptr;
    if (!delegate)
        return;
    // The delegate may return null or a window that is not a DocumentWindow; the cast gives null
    // for both and no view is shown. `kind` is a template id, for example 3 for a Zodover backup
    // file.
    if (auto* window = dynamic_cast<DocumentWindow*>(delegate->createWindow()))
        window->showView(kind);
}

bool Ferrowin::writesAsType(const DocTemplate& type)
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return false;
    const bool zodover = isZodoverFamily(doc->model);
    // The same pairs as in exportFileOfFamily: 1 and 2 for the Zodover models, 5 and 6 for the
    // rest. The two methods have to agree, or an export would be handled as an ordinary save.
    const int user = zodover ? 1 : 5, library = zodover ? 2 : 6;
    // True just for the other kind of the same family. A Zodover user file answers true for type 2
    // and false for its own type 1, for the backup type 3 and for the MODX types. A backup file
    // answers false for all of them.
    return (doc->isUser() && type.id == library) || (doc->isLibrary() && type.id == user);
}

bool Ferrowin::saveAsType(const DocTemplate& type, const std::string& path)
{
    // The document's own type and every unrelated one take the normal path, in which the base
    // class decides what happens to the window's file. Past this test xdoc() is not null, and the
    // document is a user or a library file.
    if (!writesAsType(type))
        return DocumentWindow::saveAsType(type, path);
    // The copy is of the opposite kind, so a user document means that a library file is being
    // written.
    const bool library = xdoc()->isUser();
    if (!writeCopy(path))
        return false;
    // The window stays on its own file: say where the copy went.
    infoSaved(library ? "Library copy" : "User copy",
              qv::sprintf("%s\n\nThis window still shows %s.", path, GetFileName(filePath)), windowId());
    return true;
}

std::string Ferrowin::unwrittenTypeOf(const std::string& path) const
{
    // An empty answer covers two cases: a type the window has a template for, and a name whose
    // type is not among those listed below.
    if (getDocTemplate(path))
        return {};
    // The kinds the window has no type for: "X7B" and "X8B", "Y2U", "Y2L".
    switch (XS_Document::TypeOfFilename(path)) {
    case 0:
    case 4: return "Zodover Connect Files";
    case 8: return "Zodover M User Files";
    case 9: return "Zodover M Library Files";
    default: return {};
    }
}

void Ferrowin::exportFileOfFamily(int id)
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return;
    const bool zodover = isZodoverFamily(doc->model);
    const bool user = id == Cmd::ExportUserFile;
    // Picks one of four template ids from the command and the family: for a MODX library document,
    // Export User File gives 5. A backup document would get an id too, but its export commands are
    // hidden by onDocumentLoaded.
    const int kind = user ? (zodover ? 1 : 5) : (zodover ? 2 : 6);
    saveCustom(templateById(kind), user ? "Export User File" : "Export Library File");
}

void Ferrowin::exportPatchNames(int id)
{
    if (!xdoc())
        return;
    // Each call reads the window's document as it is at that moment.
    PatchNameProvider names = [this](const DeviceBank* bank) {
        const X7_Document* doc = xdoc();
        return doc ? doc->getBankNames(bank) : qv::vector<std::string>();
    };
    const std::string family = patchNameFamily(xdoc()->model);
    qv::vector<std::string> written;
    // Exactly one case runs, so moving `names` in each of them is fine. An id other than these
    // three leaves the list of written files empty.
    switch (id) {
    case Cmd::ExportForCubase: written = exportCubase(device(), std::move(names), family); break;
    case Cmd::ExportForCakewalk: written = exportSonar(device(), std::move(names), family); break;
    case Cmd::ExportForDigitalPerformer: written = exportDP(device(), std::move(names), family); break;
    default: break;
    }
    infoSavedFiles(written, windowId());
}

void Ferrowin::onCommand(int id)
{
    // The route gives both the group and whether the command needs a document. onLoadingChanged
    // disables commands by that same flag; the test here also stops a command that arrives by a
    // way other than an enabled menu entry.
    const Cmd::Route route = Cmd::route(id);
    // While a file loads the window has no document to work on.
    if (route.needsDocument() && isLoading())
        return;
    switch (route.group) {
    case Cmd::Group::None: return;
    case Cmd::Group::File: onFileCommand(id); return;
    case Cmd::Group::WholeFile: onWholeFileCommand(id); return;
    case Cmd::Group::Perf: onPerfCommand(id); return;
    case Cmd::Group::Wave: onWaveCommand(id); return;
    case Cmd::Group::Keybank: onKeybankCommand(id); return;
    case Cmd::Group::Arp: onArpCommand(id); return;
    case Cmd::Group::Curve: onCurveCommand(id); return;
    case Cmd::Group::Live: onLiveCommand(id); return;
    case Cmd::Group::Setup: perform(this, &Ferrowin::onSetupCommand, id); return;
    }
}

// Called after a copy or paste, since the shared counts may have changed. The cast leaves out
// document windows of other classes, which have no such Paste commands to set.
void Ferrowin::updatePasteInEveryWindow()
{
    // Each Paste command is enabled iff its clipboard holds items, in every
    // main window: the clipboards are shared. A window loading a file takes
    // its states when the load ends.
    for (DocumentWindow* w : DocumentWindow::m_windows)
        if (dynamic_cast<Ferrowin*>(w) && !w->isLoading())
            updatePasteCommands(*w);
}

void Ferrowin::onFileCommand(int id)
{
    switch (id) {
    // The numbers are template ids: 1 and 3 are Zodover user and backup, 5 and 7 MODX user and
    // backup. Library types are not offered for new files.
    case Cmd::NewZodoverUserFile: perform(this, &Ferrowin::newFileWindow, 1); return;
    case Cmd::NewZodoverBackupFile: perform(this, &Ferrowin::newFileWindow, 3); return;
    case Cmd::NewModxUserFile: perform(this, &Ferrowin::newFileWindow, 5); return;
    case Cmd::NewModxBackupFile: perform(this, &Ferrowin::newFileWindow, 7); return;
    // A call through a member pointer has no default arguments, so the position that
    // onLibraryContextMenu can omit is passed here as an empty optional.
    case Cmd::New: perform(m_new_menu, &ui::Menu::execCommand, std::optional<ui::Point>()); return;
    case Cmd::Open: perform(this, &DocumentWindow::open); return;
    case Cmd::Save: perform(this, &DocumentWindow::save); return;
    case Cmd::SaveAs: perform(this, &DocumentWindow::saveAs); return;
    case Cmd::Close: perform(this, &ui::Window::closeWindow); return;
    case Cmd::ExportUserFile:
    // One method serves both exports and tells them apart by the id it is given; the patch-name
    // exports further down work the same way.
    case Cmd::ExportLibraryFile: perform(this, &Ferrowin::exportFileOfFamily, id); return;
    case Cmd::ExportFileWaveforms: perform(this, &XView::exportFileWaveforms); return;
    case Cmd::ExportFileCatalog: perform(this, &XView::exportFileCatalog); return;
    case Cmd::ExportForCubase:
    case Cmd::ExportForCakewalk:
    case Cmd::ExportForDigitalPerformer: perform(this, &Ferrowin::exportPatchNames, id); return;
    // The application itself is the target here. If there is none, perform does nothing.
    case Cmd::Exit: perform(Application::instance(), &Application::quit); return;
    case Cmd::Undo: perform(this, &DocumentWindow::undo); return;
    case Cmd::Redo: perform(this, &DocumentWindow::redo); return;
    default: break;
    }
}

void Ferrowin::onWholeFileCommand(int id)
{
    switch (id) {
    case Cmd::Search: perform(this, &XView::search); return;
    case Cmd::RemoveUnusedWaveforms: perform(this, &XView::removeUnusedWaveforms); return;
    case Cmd::RemoveDuplicateWaveforms: perform(this, &XView::removeDuplicateWaveforms); return;
    case Cmd::RenameLibrary: perform(this, &XView::renameLibrary); return;
    default: break;
    }
}

void Ferrowin::onPerfCommand(int id)
{
    PatchListView* perfs = listOf(perfList);
    // The nine move ids form a range, so they are tested before the switch instead of being listed
    // there. bankOfMove gives the bank, for example 3 for the third id, and 0 for an id outside
    // the family, which then falls through to the switch.
    if (const int bank = Cmd::bankOfMove(id, Cmd::PerfMoveToUser)) {
        perform(perfs, &PatchListView::moveSelected, bank);
        return;
    }
    switch (id) {
    case Cmd::PerfInfo: perform(perfs, &PatchListView::showInfo); return;
    case Cmd::PerfInitialize: perform(perfs, &PatchListView::initPatch); return;
    case Cmd::PerfFavorite: perform(perfs, &PatchListView::togglePatchFavorite); return;
    case Cmd::PerfRename:
        // The command can be chosen while another page is in front, so the performance page is
        // brought up before the name edit starts in its list.
        showPage(PerfPageId);
        perform(perfs, &PatchListView::editPatchName);
        return;
    case Cmd::PerfEditCategory: perform(perfs, &PatchListView::editPatchCategory); return;
    case Cmd::PerfCopy:
        // The document and the list are tested here because both are used to build the arguments,
        // before perform could check anything. The wait cursor lasts until the end of this block,
        // so it covers the copy and the refresh of the windows.
        if (X7_Document* doc = xdoc(); doc && perfs) {
            WaitCursor wait(true);
            perform(&m_perf_clipboard, &X7_PerfClipboard::copyPerfs, perfs->selectedPatches(), *doc);
            // Must follow the copy: the first items in the clipboard are what turns Paste on, in
            // the other main windows as well as this one.
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::PerfPaste:
        perform(perfs, &PatchListView::pastePerfs, m_perf_clipboard, -1);
        updatePasteInEveryWindow();
        return;
    case Cmd::PerfDelete: perform(perfs, &PatchListView::deleteSelected); return;
    case Cmd::PerfSendToLiveSets: perform(perfs, &PatchListView::sendToLiveSets); return;
    default: break;
    }
}

void Ferrowin::onWaveCommand(int id)
{
    WaveListView* waves = listOf(waveList);
    if (const int bank = Cmd::bankOfMove(id, Cmd::WaveMoveToUser)) {
        perform(waves, &WaveListView::moveSelected, bank);
        return;
    }
    switch (id) {
    case Cmd::WaveInfo: perform(waves, &WaveListView::showInfo); return;
    case Cmd::WaveNew:
        showPage(WavePageId);
        perform(waves, &WaveListView::newWaveform);
        return;
    case Cmd::WaveRename:
        showPage(WavePageId);
        perform(waves, &WaveListView::editWaveformName);
        return;
    case Cmd::WaveCreateAwm2Performances:
        // The selected waveforms are read from this list while the call goes to the performance
        // list. perform checks only the latter, so the former needs its own test before
        // selectedWaves() is evaluated.
        if (waves)
            perform(listOf(perfList), &PatchListView::createPerf_AWM2, waves->selectedWaves());
        return;
    case Cmd::WaveCreateDrumKitPerformance:
        if (waves)
            perform(listOf(perfList), &PatchListView::createPerf_Drums, waves->selectedWaves());
        return;
    case Cmd::WaveCopy:
        if (X7_Document* doc = xdoc(); doc && waves) {
            WaitCursor wait(true);
            // The item clipboards take the version of the source document along with the items,
            // whereas the performance and live set clipboards are given the document itself.
            perform(&m_wave_clipboard, &XS_ItemClipboard<XS_Wave>::toClipboard, doc->version, waves->selectedWaves());
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::WavePaste:
        perform(waves, &WaveListView::paste, m_wave_clipboard);
        updatePasteInEveryWindow();
        return;
    case Cmd::WaveDelete: perform(waves, &WaveListView::deleteSelected); return;
    case Cmd::WaveMerge: perform(waves, &WaveListView::mergeWaveforms); return;
    case Cmd::WaveImport: perform(waves, &WaveListView::importWaveforms); return;
    case Cmd::WaveImportSingleCycle: perform(waves, &WaveListView::importSingleCycleWaveforms); return;
    case Cmd::WaveExport: perform(waves, &WaveListView::exportWaveforms); return;
    default: break;
    }
}

void Ferrowin::onKeybankCommand(int id)
{
    // Keybanks have no move commands, so unlike the other list handlers this one goes straight to
    // the switch.
    KeybankListView* keybanks = listOf(keybankList);
    switch (id) {
    case Cmd::KeybankInfo: perform(keybanks, &KeybankListView::keybankInfo); return;
    case Cmd::KeybankSampleEdit: perform(keybanks, &KeybankListView::keybankEdit); return;
    case Cmd::KeybankParameters: perform(keybanks, &KeybankListView::keybankParams); return;
    // Playing is a toggle of the view, not an operation of the list, so it is sent to the window
    // itself and does not depend on `keybanks` being set.
    case Cmd::KeybankPlay: perform(this, &XView::keybankTogglePlay); return;
    case Cmd::KeybankNormalize: perform(keybanks, &KeybankListView::normalizeSelected); return;
    case Cmd::KeybankTrim: perform(keybanks, &KeybankListView::trimSelected); return;
    case Cmd::KeybankCrossfade: perform(keybanks, &KeybankListView::crossfadeSelected); return;
    case Cmd::KeybankTranspose: perform(keybanks, &KeybankListView::transposeSelected); return;
    case Cmd::KeybankConvertToMono: perform(keybanks, &KeybankListView::convertSelectedToMono); return;
    case Cmd::KeybankStereoInvert: perform(keybanks, &KeybankListView::invertSelected); return;
    case Cmd::KeybankCopy:
        if (X7_Document* doc = xdoc(); doc && keybanks) {
            WaitCursor wait(true);
            perform(&m_keybank_clipboard, &XS_ItemClipboard<XS_Keybank>::toClipboard, doc->version,
                    keybanks->selectedKeybanks());
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::KeybankPaste:
        perform(keybanks, &KeybankListView::paste, m_keybank_clipboard);
        updatePasteInEveryWindow();
        return;
    case Cmd::KeybankDelete: perform(keybanks, &KeybankListView::deleteSelected); return;
    case Cmd::KeybankSplitEqually: perform(keybanks, &KeybankListView::splitNormally); return;
    case Cmd::KeybankSplitFromRoots: perform(keybanks, &KeybankListView::splitFromRoots); return;
    case Cmd::KeybankSplitToRoots: perform(keybanks, &KeybankListView::splitToRoots); return;
    case Cmd::KeybankSplitAroundRoots: perform(keybanks, &KeybankListView::splitAroundRoots); return;
    case Cmd::KeybankSplitOnRoots: perform(keybanks, &KeybankListView::splitOnRoots); return;
    case Cmd::KeybankChromaticSplit: perform(keybanks, &KeybankListView::splitSlices, -1); return;
    case Cmd::KeybankImport: perform(keybanks, &KeybankListView::importKeybanks); return;
    case Cmd::KeybankExport: perform(keybanks, &KeybankListView::exportKeybanks); return;
    default: break;
    }
}

void Ferrowin::onArpCommand(int id)
{
    ArpListView* arps = listOf(arpList);
    // The same range test as for performances, against the arpeggio family; the families differ
    // only in their first id.
    if (const int bank = Cmd::bankOfMove(id, Cmd::ArpMoveToUser)) {
        perform(arps, &ArpListView::moveSelected, bank);
        return;
    }
    switch (id) {
    case Cmd::ArpInfo: perform(arps, &ArpListView::showInfo); return;
    // The shared rename of the arpeggio and curve lists, on the arpeggios.
    case Cmd::ArpRename:
        showPage(ArpPageId);
        perform(arps, &ArpListView::editCurveName);
        return;
    case Cmd::ArpCopy:
        // The test guards the arguments again, since doc->version and selectedArps() are evaluated
        // before perform runs. Without a list nothing is copied and the clipboard keeps its
        // earlier contents.
        if (X7_Document* doc = xdoc(); doc && arps) {
            WaitCursor wait(true);
            perform(&m_arp_clipboard, &XS_ItemClipboard<XS_Arp>::toClipboard, doc->version, arps->selectedArps());
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::ArpPaste:
        perform(arps, &ArpListView::paste, m_arp_clipboard);
        updatePasteInEveryWindow();
        return;
    case Cmd::ArpDelete: perform(arps, &ArpListView::deleteSelected); return;
    default: break;
    }
}

void Ferrowin::onCurveCommand(int id)
{
    CurveListView* curves = listOf(curveList);
    // Handled before the switch, which has no case for the bank ids.
    if (const int bank = Cmd::bankOfMove(id, Cmd::CurveMoveToUser)) {
        perform(curves, &CurveListView::moveSelected, bank);
        return;
    }
    switch (id) {
    case Cmd::CurveInfo: perform(curves, &CurveListView::showInfo); return;
    case Cmd::CurveRename:
        showPage(CurvePageId);
        perform(curves, &CurveListView::editCurveName);
        return;
    case Cmd::CurveCopy:
        if (X7_Document* doc = xdoc(); doc && curves) {
            WaitCursor wait(true);
            perform(&m_curve_clipboard, &XS_ItemClipboard<XS_Curve>::toClipboard, doc->version,
                    curves->selectedCurves());
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::CurvePaste:
        perform(curves, &CurveListView::paste, m_curve_clipboard);
        updatePasteInEveryWindow();
        return;
    case Cmd::CurveDelete: perform(curves, &CurveListView::deleteSelected); return;
    default: break;
    }
}

void Ferrowin::onLiveCommand(int id)
{
    LiveListView* lives = listOf(liveList);
    if (const int bank = Cmd::bankOfMove(id, Cmd::LiveMoveToUser)) {
        perform(lives, &LiveListView::moveSelected, bank);
        return;
    }
    switch (id) {
    case Cmd::LiveInfo: perform(lives, &LiveListView::showInfo); return;
    case Cmd::LiveInitialize: perform(lives, &LiveListView::initLiveSet); return;
    case Cmd::LiveEdit: perform(lives, &LiveListView::editLiveSet); return;
    case Cmd::LiveRename:
        showPage(LivePageId);
        perform(lives, &LiveListView::editLiveName);
        return;
    case Cmd::LiveCopy:
        // As with performances, the document goes along with the selected live sets, so both
        // pointers must be valid before the call is built. If either is null, the clipboard and
        // the Paste states stay as they are.
        if (X7_Document* doc = xdoc(); doc && lives) {
            WaitCursor wait(true);
            perform(&m_live_clipboard, &X7_LiveClipboard::copyLives, lives->selectedLives(), *doc);
            updatePasteInEveryWindow();
        }
        return;
    case Cmd::LivePaste:
        perform(lives, &LiveListView::pasteLives, m_live_clipboard, -1);
        updatePasteInEveryWindow();
        return;
    case Cmd::LiveDelete: perform(lives, &LiveListView::deleteSelected); return;
    default: break;
    }
}
