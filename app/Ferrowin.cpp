#include "app/Ferrowin.h"

#include "app/AppDelegate.h"
#include "app/ArpListView.h"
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

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace {

// One registered command: number, caption ("&" marks the mnemonic),
// shortcut and icon.
struct CommandEntry
{
    int id;
    const char* caption;
    const char* shortcut;
    const char* icon;
};

// The fixed commands, by the menu they stand in.
constexpr CommandEntry kCommands[] = {
    // File > New
    {1, "Zodover User File", "", "X7U.png"},
    {2, "Zodover Backup File", "", "X7A.png"},
    {3, "MODX User File", "", "X7U.png"},
    {4, "MODX Backup File", "", "X7A.png"},
    // In no menu
    {6, "&New...", "Ctrl+N", "new.png"},
    // File
    {7, "&Open...", "Ctrl+O", "open.png"},
    {8, "&Save", "Ctrl+S", "save.png"},
    {9, "Save &As...", "", ""},
    {10, "&Close", "", ""},
    {12, "Export User File...", "", ""},
    {13, "Export Library File...", "", ""},
    {15, "&Export File Waveforms...", "", "folder_midi.png"},
    {16, "Export &File Catalog...", "", ""},
    {18, "Export for Cubase...", "", ""},
    {19, "Export for Cakewalk...", "", ""},
    {20, "Export for Digital Performer...", "", ""},
    {23, "E&xit", "", ""},
    // Edit
    {25, "&Undo", "Ctrl+Z", "undo2.png"},
    {26, "&Redo", "Ctrl+Y", "redo2.png"},
    {28, "&Search...", "Ctrl+F", "search-nv.png"},
    {29, "Remove Unused Waveforms", "", ""},
    {30, "Remove Duplicate Waveforms...", "", ""},
    {33, "&Rename", "Ctrl+R", ""},
    // Performance
    {37, "&Initialize", "", ""},
    {39, "&Favorite", "", ""},
    {40, "&Rename", "", ""},
    {41, "Edit &Category", "", ""},
    {43, "&Copy", "", "copy.png"},
    {44, "&Paste", "", "paste.png"},
    {45, "&Delete", "", "delete.png"},
    {57, "&Send to Live Sets", "", ""},
    // Waveform
    {61, "&New Waveform", "", ""},
    {62, "&Rename", "", ""},
    {64, "Create AWM2 Performances", "", ""},
    {65, "Create Drum Kit Performance", "", ""},
    {67, "&Copy", "", "copy.png"},
    {68, "&Paste", "", "paste.png"},
    {69, "&Delete", "", "delete.png"},
    {81, "&Merge Waveforms", "", ""},
    {83, "Import &Waveforms...", "", "folder_midi.png"},
    {84, "Import Single &Cycle Waveforms...", "", ""},
    {85, "Export Waveforms...", "", "folder_midi.png"},
    // Keybank
    {89, "&Sample Edit...", "", "loopedit.png"},
    {90, "Keybank Para&meters...", "", ""},
    {91, "Play", "Space", "symbol:play"},
    {93, "&Normalize...", "", "wave_norm.png"},
    {94, "&Trim", "", "wave_trim.png"},
    {95, "&Crossfade...", "", "wave_xfade.png"},
    {96, "Trans&pose...", "", ""},
    {97, "Convert to &Mono...", "", ""},
    {98, "Stereo &Invert", "", ""},
    {100, "&Copy", "", "copy.png"},
    {101, "&Paste", "", "paste.png"},
    {102, "&Delete", "", "delete.png"},
    {104, "Split &Equally", "", ""},
    {105, "Split &From Roots", "", ""},
    {106, "Split &To Roots", "", ""},
    {107, "Split &Around Roots", "", ""},
    {108, "Split On &Roots", "", ""},
    {109, "C&hromatic Split", "", ""},
    {111, "Import &Keybanks...", "", "folder_sound.png"},
    {112, "E&xport Keybanks...", "", ""},
    // Arpeggio
    {117, "&Rename", "", ""},
    {119, "&Copy", "", "copy.png"},
    {120, "&Paste", "", "paste.png"},
    {121, "&Delete", "", "delete.png"},
    // Curve
    {137, "&Rename", "", ""},
    {139, "&Copy", "", "copy.png"},
    {140, "&Paste", "", "paste.png"},
    {141, "&Delete", "", "delete.png"},
    // Live Set
    {156, "&Initialize", "", ""},
    {158, "&Edit", "", ""},
    {159, "&Rename", "", ""},
    {161, "&Copy", "", "copy.png"},
    {162, "&Paste", "", "paste.png"},
    {163, "&Delete", "", "delete.png"},
    // Setup
    {177, "&Appearance...", "", "colors.png"},
    {178, "&Preferences...", "", "options.png"},
    {180, "Audio and MIDI &Setup...", "Ctrl+M", "midi2.png"},
    // Help
    {184, "&Manual", "F1", ""},
    {190, "&Product Page", "", ""},
};

// The number before the first of each family of nine bank commands (bank b
// is number + b): performances, waveforms, arpeggios, curves, live sets.
constexpr int kMoveFamilies[] = {46, 70, 122, 142, 164};

// One entry per number from first to last; numbers without a command give
// separators.
void addRange(ui::Window& window, ui::Menu* menu, int first, int last)
{
    for (int id = first; id <= last; ++id)
        menu->addCommand(window, id);
}

// The commands that need no document: New, Open, Close, Exit, set-up and
// help. They stay available while a file loads.
bool needsDocument(int id)
{
    static constexpr int kFree[] = {1, 2, 3, 4, 6, 7, 10, 23, 177, 178, 180, 183, 184, 190};
    return std::find(std::begin(kFree), std::end(kFree), id) == std::end(kFree);
}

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
    if (r.width == defaultSize.width && r.height == defaultSize.height)
        m_defaultClientSize = defaultSize;
    if (AppDelegate* delegate = TheAppDelegate())
        connect(delegate->m_audio_changed, [this] { updateStatusBar(); });

    templates.push_back(DocTemplate(1, "Zodover User Files", qv::s_to_strings("X7U", ';'), "ZodoverUser", "X7U.png"));
    templates.push_back(DocTemplate(2, "Zodover Library Files", qv::s_to_strings("X7L", ';'), "ZodoverLib", "X7L.png"));
    templates.push_back(
        DocTemplate(3, "Zodover Backup Files", qv::s_to_strings("X7A", ';'), "ZodoverBackup", "X7A.png"));
    templates.push_back(DocTemplate(5, "MODX User Files", qv::s_to_strings("X8U", ';'), "MODX User", "X7U.png"));
    templates.push_back(DocTemplate(6, "MODX Library Files", qv::s_to_strings("X8L", ';'), "MODX Lib", "X7L.png"));
    templates.push_back(DocTemplate(7, "MODX Backup Files", qv::s_to_strings("X8A", ';'), "MODX Backup", "X7A.png"));

    filters.clear();
    filters.push_back(buildMultiFilter("All Files"));
    filters.push_back(buildMultiFilter("Zodover Files", {3, 2, 1}));
    filters.push_back(buildMultiFilter("MODX Files", {7, 6, 5}));
    filters.push_back(buildMultiFilter("Backup Files", {3, 7}));
    filters.push_back(buildMultiFilter("User and Library Files", {1, 2, 5, 6}));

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

    updatePasteCommands(*this);
    // Without a configured address Product Page would do nothing.
    const Application* app = Application::instance();
    enableCommand(190, app && !app->productPage().empty());
}

void Ferrowin::updatePasteCommands(ui::Window& window)
{
    window.enableCommand(44, m_perf_clipboard.count > 0);
    window.enableCommand(68, m_wave_clipboard.count > 0);
    window.enableCommand(101, m_keybank_clipboard.count > 0);
    window.enableCommand(120, m_arp_clipboard.count > 0);
    window.enableCommand(140, m_curve_clipboard.count > 0);
    window.enableCommand(162, m_live_clipboard.count > 0);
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
        const ui::Size client = *m_defaultClientSize;
        m_defaultClientSize.reset();
        setClientSize([client] { return client; });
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
    auto each = [](const auto& apply) {
        for (const CommandEntry& c : kCommands)
            if (needsDocument(c.id))
                apply(c.id);
        for (int family : kMoveFamilies)
            for (int bank = 1; bank <= 9; ++bank)
                apply(family + bank);
    };
    each([this, loading](int id) { enableCommand(id, !loading); });
    if (loading)
        return;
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

void Ferrowin::onStartup()
{
    const AppDelegate* delegate = TheAppDelegate();
    switch (delegate ? delegate->m_on_start : 2) {
    case 1: showView(1); break;
    case 2: showView(3); break;
    case 3: showView(5); break;
    case 4: showView(7); break;
    default: showLastFileOrView(3); break;
    }
}

void Ferrowin::createCommands()
{
    for (const CommandEntry& c : kCommands)
        addCommand(c.id, c.caption, c.shortcut, c.icon);
    for (int family : kMoveFamilies)
        for (int bank = 1; bank <= 9; ++bank)
            addCommand(family + bank, X7_Document::BankName(bank, "Zodover3"));
}

void Ferrowin::createMenu()
{
    ui::Window& w = *this;

    ui::Menu* file = addMenu("&File");
    m_new_menu = file->addMenu("New");
    addRange(w, m_new_menu, 0, 5);
    addRange(w, file, 7, 14);
    addEach(w, file, {83, 84, 111});
    file->addSeparator();
    addRange(w, file, 15, 16);
    addRange(w, file->addMenu("Export for DAW"), 17, 21);
    file->addSeparator();
    addMruMenu(w, file, "Recent Files");
    addRange(w, file, 22, 23);

    ui::Menu* edit = addMenu("&Edit");
    addRange(w, edit, 24, 31);
    edit->addSeparator();
    m_library_menu = edit->addMenu("Library");
    addRange(w, m_library_menu, 32, 34);
    edit->addSeparator();

    // An item menu: its entries, the Move to submenu of its bank commands,
    // then the entries after it; returns the Move to entry's command.
    auto itemMenu = [&](ui::Menu* menu, int first, int moveFirst, int last) {
        addRange(w, menu, first, moveFirst - 1);
        ui::Menu* moveTo = menu->addMenu("Move to");
        addRange(w, moveTo, moveFirst, moveFirst + 9);
        addRange(w, menu, moveFirst + 9, last);
        return moveTo->command();
    };

    m_wave_menu = edit->addMenu("Waveform");
    m_wave_move_to = itemMenu(m_wave_menu, 59, 71, 86);

    m_keybank_menu = edit->addMenu("Keybank");
    addRange(w, m_keybank_menu, 87, 92);
    addRange(w, m_keybank_menu->addMenu("Process"), 92, 99);
    addRange(w, m_keybank_menu, 99, 103);
    addRange(w, m_keybank_menu->addMenu("Keyboard Split"), 103, 110);
    addRange(w, m_keybank_menu, 110, 113);

    m_arp_menu = edit->addMenu("Arpeggio");
    m_arp_move_to = itemMenu(m_arp_menu, 114, 123, 133);
    m_curve_menu = edit->addMenu("Curve");
    m_curve_move_to = itemMenu(m_curve_menu, 134, 143, 153);
    m_perf_menu = edit->addMenu("Performance");
    m_perf_move_to = itemMenu(m_perf_menu, 35, 47, 58);
    m_live_menu = edit->addMenu("Live Set");
    m_live_move_to = itemMenu(m_live_menu, 154, 165, 175);

    addRange(w, addMenu("&Setup"), 176, 181);
    addRange(w, addMenu("&Help"), 181, 191);
}

void Ferrowin::createToolbar()
{
    auto* bar = new ToolBar(*this, ToolBar::Large);
    bar->addDropDown("New", "new.png", *m_new_menu);
    bar->addCommand(*this, 7);
    bar->addCommand(*this, 8);
    bar->addSeparator();
    bar->addCommand(*this, 83);
    bar->addCommand(*this, 111);
    bar->addSeparator();
    bar->addCommand(*this, 25);
    bar->addCommand(*this, 26);
    bar->addSeparator();
    bar->addCommand(*this, 28);
    bar->addSeparator();
    bar->addCommand(*this, 180);
    toolBar = bar;
}

void Ferrowin::createStatusbar()
{
    auto* status = new StatusBar(*this);
    status->addReady(1);
    status->addPane(2);
    statusBar = status;
    connect(hovered, [status](ui::Widget* widget) { status->setReadyText(widget ? widget->tip() : std::string()); });
}

void Ferrowin::updateStatusBar()
{
    if (!statusBar)
        return;
    const AppDelegate* delegate = TheAppDelegate();
    const Audio::Settings settings = delegate ? delegate->m_audio_settings : Audio::Settings{};
    std::string prefix;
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
    return list.bank() ? list.bank()->bank : 0;
}

// Whether the item at the list's current row holds data.
template <class L>
bool currentHoldsData(const L& list)
{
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
    if (buttons == 1)
        renameLibrary();
}

void Ferrowin::onUndoChanged(bool canUndo, bool canRedo)
{
    enableCommand(25, canUndo);
    enableCommand(26, canRedo);
}

void Ferrowin::onDocumentLoaded()
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return;
    showCommand(13, doc->isUser());
    showCommand(12, doc->isLibrary());
    if (m_library_menu)
        m_library_menu->command()->setVisible(doc->isBackup());
    showCommand(33, doc->isBackup());
    showCommand(37, XS_Document::ExistsInitForVersion(doc->version));
    showCommand(57, !XS_Document::IsModelLegacy(doc->model));
}

namespace {

// Shows the nine bank commands from `first` on while the list has selected
// items with data, all but the list's own bank; hides them otherwise.
void applyMoveTo(ui::Window& window, int first, int listBank, bool anyData)
{
    for (int bank = 1; bank <= 9; ++bank)
        window.showCommand(first + bank - 1, anyData && bank != listBank);
}

bool isBackup(X7_Document* doc)
{
    return doc && doc->isBackup();
}

void showSubmenu(ui::Command* entry, bool show)
{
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
    const bool any = list->selectedPatchesCount() > 0;
    enableCommand(37, list->selectedRowsCount() > 0);
    for (int id : {39, 41, 43, 45, 57})
        enableCommand(id, any);
    enableCommand(40, currentHoldsData(*list));
    showSubmenu(m_perf_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, 47, bankOf(*list), any);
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
    showCommand(81, count >= 2);
    enableCommand(61, !current);
    enableCommand(85, current);
    enableCommand(62, current);
    const bool create = doc && XS_Document::ExistsInitForVersion(doc->version) && count > 0;
    showCommand(64, create);
    showCommand(65, create);
    enableCommand(69, count > 0);
    enableCommand(67, count > 0);
    showSubmenu(m_wave_move_to, isBackup(doc) && count > 0);
    applyMoveTo(*this, 71, bankOf(*list), count > 0);
}

void Ferrowin::onKeybankSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const KeybankListView* list = listOf(keybankList);
    if (!list)
        return;
    const int n = list->selectedKeybanksCount();
    int stereo = 0;
    for (const XS_Keybank* k : list->selectedKeybanks())
        stereo += k && k->isStereo();
    for (int id : {112, 90, 93, 94, 95, 96, 100, 102, 104, 105, 106, 107, 108, 109})
        enableCommand(id, n > 0);
    enableCommand(89, list->canEdit());
    enableCommand(91, list->canEdit());
    enableCommand(97, n > 0 && stereo > 0);
    enableCommand(98, n > 0 && stereo > 0);
}

void Ferrowin::onArpSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const ArpListView* list = listOf(arpList);
    if (!list)
        return;
    const bool any = list->selectedArpsCount() > 0;
    enableCommand(117, currentHoldsData(*list));
    enableCommand(119, any);
    enableCommand(121, any);
    showSubmenu(m_arp_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, 123, bankOf(*list), any);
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
    const bool any = list->selectedCurvesCount() > 0;
    enableCommand(137, current);
    enableCommand(139, current);
    enableCommand(141, current);
    showSubmenu(m_curve_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, 143, bankOf(*list), any);
}

void Ferrowin::onLiveSelection()
{
    if (isLoading())
        return; // the commands are held until the load ends
    const LiveListView* list = listOf(liveList);
    if (!list)
        return;
    const bool any = list->selectedLivesCount() > 0;
    const bool current = currentHoldsData(*list);
    enableCommand(156, list->selectedRowsCount() > 0);
    enableCommand(158, current);
    enableCommand(159, current);
    enableCommand(161, any);
    enableCommand(163, any);
    showSubmenu(m_live_move_to, isBackup(xdoc()) && any);
    applyMoveTo(*this, 165, bankOf(*list), any);
}

// ---- Command dispatch ---------------------------------------------------------------

namespace {

Ferrowin::DispatchProbe& dispatchProbe()
{
    static Ferrowin::DispatchProbe probe;
    return probe;
}

// An argument as the probe keeps it: plain values by value, objects with
// an identity (documents, clipboards) by address.
template <class A>
std::any recorded(const A& a)
{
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
    if (!target)
        return;
    C* owner = target;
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
    return "Zodover M";
}

} // namespace

Ferrowin::DispatchProbe Ferrowin::setDispatchProbe(DispatchProbe probe)
{
    std::swap(dispatchProbe(), probe);
    return probe;
}

void Ferrowin::newFileWindow(int kind)
{
    Application* app = Application::instance();
    ApplicationDelegate* delegate = app ? app->delegate() : nullptr;
    if (!delegate)
        return;
    if (auto* window = dynamic_cast<DocumentWindow*>(delegate->createWindow()))
        window->showView(kind);
}

bool Ferrowin::saveAsType(const DocTemplate& type, const std::string& path)
{
    const X7_Document* doc = xdoc();
    if (doc) {
        const bool zodover = isZodoverFamily(doc->model);
        const int user = zodover ? 1 : 5, library = zodover ? 2 : 6;
        if ((doc->isUser() && type.id == library) || (doc->isLibrary() && type.id == user)) {
            if (!writeCopy(path))
                return false;
            // The window stays on its own file: say where the copy went.
            infoSaved(type.id == library ? "Library copy" : "User copy",
                      qv::sprintf("%s\n\nThis window still shows %s.", path, GetFileName(filePath)), windowId());
            return true;
        }
    }
    return DocumentWindow::saveAsType(type, path);
}

void Ferrowin::exportFileOfFamily(int id)
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return;
    const bool zodover = isZodoverFamily(doc->model);
    const int kind = id == 12 ? (zodover ? 1 : 5) : (zodover ? 2 : 6);
    saveCustom(templateById(kind), id == 12 ? "Export User File" : "Export Library File");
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
    switch (id) {
    case 18: written = exportCubase(device(), std::move(names), family); break;
    case 19: written = exportSonar(device(), std::move(names), family); break;
    case 20: written = exportDP(device(), std::move(names), family); break;
    default: break;
    }
    infoSavedFiles(written, windowId());
}

void Ferrowin::onCommand(int id)
{
    PatchListView* perfs = listOf(perfList);
    WaveListView* waves = listOf(waveList);
    KeybankListView* keybanks = listOf(keybankList);
    ArpListView* arps = listOf(arpList);
    CurveListView* curves = listOf(curveList);
    LiveListView* lives = listOf(liveList);
    X7_Document* doc = xdoc();
    // While a file loads the window has no document to work on.
    if (isLoading() && needsDocument(id))
        return;
    // Each Paste command is enabled iff its clipboard holds items, in every
    // main window: the clipboards are shared.
    // A window loading a file takes its states when the load ends.
    auto updatePaste = [] {
        for (DocumentWindow* w : DocumentWindow::m_windows)
            if (dynamic_cast<Ferrowin*>(w) && !w->isLoading())
                updatePasteCommands(*w);
    };

    switch (id) {
    // ---- File ------------------------------------------------------------------
    case 1: perform(this, &Ferrowin::newFileWindow, 1); break;
    case 2: perform(this, &Ferrowin::newFileWindow, 3); break;
    case 3: perform(this, &Ferrowin::newFileWindow, 5); break;
    case 4: perform(this, &Ferrowin::newFileWindow, 7); break;
    case 6: perform(m_new_menu, &ui::Menu::execCommand, std::optional<ui::Point>()); break;
    case 7: perform(this, &DocumentWindow::open); break;
    case 8: perform(this, &DocumentWindow::save); break;
    case 9: perform(this, &DocumentWindow::saveAs); break;
    case 10: perform(this, &ui::Window::closeWindow); break;
    case 12:
    case 13: perform(this, &Ferrowin::exportFileOfFamily, id); break;
    case 15: perform(this, &XView::exportFileWaveforms); break;
    case 16: perform(this, &XView::exportFileCatalog); break;
    case 18:
    case 19:
    case 20: perform(this, &Ferrowin::exportPatchNames, id); break;
    case 23: perform(Application::instance(), &Application::quit); break;
    case 25: perform(this, &DocumentWindow::undo); break;
    case 26: perform(this, &DocumentWindow::redo); break;

    // ---- Whole file ------------------------------------------------------------
    case 28: perform(this, &XView::search); break;
    case 29: perform(this, &XView::removeUnusedWaveforms); break;
    case 30: perform(this, &XView::removeDuplicateWaveforms); break;
    case 33: perform(this, &XView::renameLibrary); break;

    // ---- Performances ----------------------------------------------------------
    case 36: perform(perfs, &PatchListView::showInfo); break;
    case 37: perform(perfs, &PatchListView::initPatch); break;
    case 39: perform(perfs, &PatchListView::togglePatchFavorite); break;
    case 40:
        showPage(PerfPageId);
        perform(perfs, &PatchListView::editPatchName);
        break;
    case 41: perform(perfs, &PatchListView::editPatchCategory); break;
    case 43:
        if (doc && perfs) {
            WaitCursor wait(true);
            perform(&m_perf_clipboard, &X7_PerfClipboard::copyPerfs, perfs->selectedPatches(), *doc);
            updatePaste();
        }
        break;
    case 44:
        perform(perfs, &PatchListView::pastePerfs, m_perf_clipboard, -1);
        updatePaste();
        break;
    case 45: perform(perfs, &PatchListView::deleteSelected); break;
    case 47: case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55:
        perform(perfs, &PatchListView::moveSelected, id - 46);
        break;
    case 57: perform(perfs, &PatchListView::sendToLiveSets); break;

    // ---- Waveforms -------------------------------------------------------------
    case 60: perform(waves, &WaveListView::showInfo); break;
    case 61:
        showPage(WavePageId);
        perform(waves, &WaveListView::newWaveform);
        break;
    case 62:
        showPage(WavePageId);
        perform(waves, &WaveListView::editWaveformName);
        break;
    case 64:
        if (waves)
            perform(perfs, &PatchListView::createPerf_AWM2, waves->selectedWaves());
        break;
    case 65:
        if (waves)
            perform(perfs, &PatchListView::createPerf_Drums, waves->selectedWaves());
        break;
    case 67:
        if (doc && waves) {
            WaitCursor wait(true);
            perform(&m_wave_clipboard, &XS_ItemClipboard<XS_Wave>::toClipboard, doc->version, waves->selectedWaves());
            updatePaste();
        }
        break;
    case 68:
        perform(waves, &WaveListView::paste, m_wave_clipboard);
        updatePaste();
        break;
    case 69: perform(waves, &WaveListView::deleteSelected); break;
    case 71: case 72: case 73: case 74: case 75: case 76: case 77: case 78: case 79:
        perform(waves, &WaveListView::moveSelected, id - 70);
        break;
    case 81: perform(waves, &WaveListView::mergeWaveforms); break;
    case 83: perform(waves, &WaveListView::importWaveforms); break;
    case 84: perform(waves, &WaveListView::importSingleCycleWaveforms); break;
    case 85: perform(waves, &WaveListView::exportWaveforms); break;

    // ---- Keybanks --------------------------------------------------------------
    case 88: perform(keybanks, &KeybankListView::keybankInfo); break;
    case 89: perform(keybanks, &KeybankListView::keybankEdit); break;
    case 90: perform(keybanks, &KeybankListView::keybankParams); break;
    case 91: perform(this, &XView::keybankTogglePlay); break;
    case 93: perform(keybanks, &KeybankListView::normalizeSelected); break;
    case 94: perform(keybanks, &KeybankListView::trimSelected); break;
    case 95: perform(keybanks, &KeybankListView::crossfadeSelected); break;
    case 96: perform(keybanks, &KeybankListView::transposeSelected); break;
    case 97: perform(keybanks, &KeybankListView::convertSelectedToMono); break;
    case 98: perform(keybanks, &KeybankListView::invertSelected); break;
    case 100:
        if (doc && keybanks) {
            WaitCursor wait(true);
            perform(&m_keybank_clipboard, &XS_ItemClipboard<XS_Keybank>::toClipboard, doc->version,
                    keybanks->selectedKeybanks());
            updatePaste();
        }
        break;
    case 101:
        perform(keybanks, &KeybankListView::paste, m_keybank_clipboard);
        updatePaste();
        break;
    case 102: perform(keybanks, &KeybankListView::deleteSelected); break;
    case 104: perform(keybanks, &KeybankListView::splitNormally); break;
    case 105: perform(keybanks, &KeybankListView::splitFromRoots); break;
    case 106: perform(keybanks, &KeybankListView::splitToRoots); break;
    case 107: perform(keybanks, &KeybankListView::splitAroundRoots); break;
    case 108: perform(keybanks, &KeybankListView::splitOnRoots); break;
    case 109: perform(keybanks, &KeybankListView::splitSlices, -1); break;
    case 111: perform(keybanks, &KeybankListView::importKeybanks); break;
    case 112: perform(keybanks, &KeybankListView::exportKeybanks); break;

    // ---- Arpeggios -------------------------------------------------------------
    case 115: perform(arps, &ArpListView::showInfo); break;
    // The shared rename of the arpeggio and curve lists, on the arpeggios.
    case 117:
        showPage(ArpPageId);
        perform(arps, &ArpListView::editCurveName);
        break;
    case 119:
        if (doc && arps) {
            WaitCursor wait(true);
            perform(&m_arp_clipboard, &XS_ItemClipboard<XS_Arp>::toClipboard, doc->version, arps->selectedArps());
            updatePaste();
        }
        break;
    case 120:
        perform(arps, &ArpListView::paste, m_arp_clipboard);
        updatePaste();
        break;
    case 121: perform(arps, &ArpListView::deleteSelected); break;
    case 123: case 124: case 125: case 126: case 127: case 128: case 129: case 130: case 131:
        perform(arps, &ArpListView::moveSelected, id - 122);
        break;

    // ---- Curves ----------------------------------------------------------------
    case 135: perform(curves, &CurveListView::showInfo); break;
    case 137:
        showPage(CurvePageId);
        perform(curves, &CurveListView::editCurveName);
        break;
    case 139:
        if (doc && curves) {
            WaitCursor wait(true);
            perform(&m_curve_clipboard, &XS_ItemClipboard<XS_Curve>::toClipboard, doc->version,
                    curves->selectedCurves());
            updatePaste();
        }
        break;
    case 140:
        perform(curves, &CurveListView::paste, m_curve_clipboard);
        updatePaste();
        break;
    case 141: perform(curves, &CurveListView::deleteSelected); break;
    case 143: case 144: case 145: case 146: case 147: case 148: case 149: case 150: case 151:
        perform(curves, &CurveListView::moveSelected, id - 142);
        break;

    // ---- Live sets -------------------------------------------------------------
    case 155: perform(lives, &LiveListView::showInfo); break;
    case 156: perform(lives, &LiveListView::initLiveSet); break;
    case 158: perform(lives, &LiveListView::editLiveSet); break;
    case 159:
        showPage(LivePageId);
        perform(lives, &LiveListView::editLiveName);
        break;
    case 161:
        if (doc && lives) {
            WaitCursor wait(true);
            perform(&m_live_clipboard, &X7_LiveClipboard::copyLives, lives->selectedLives(), *doc);
            updatePaste();
        }
        break;
    case 162:
        perform(lives, &LiveListView::pasteLives, m_live_clipboard, -1);
        updatePaste();
        break;
    case 163: perform(lives, &LiveListView::deleteSelected); break;
    case 165: case 166: case 167: case 168: case 169: case 170: case 171: case 172: case 173:
        perform(lives, &LiveListView::moveSelected, id - 164);
        break;

    // ---- Set-up, help and the lists' context menus ------------------------------
    case 177: case 178: case 180: case 183: case 184: case 190:
    case 192: case 193: case 194: case 195: case 196: case 197:
        perform(this, &Ferrowin::onSetupCommand, id);
        break;

    default: break;
    }
}
