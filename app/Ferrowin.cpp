#include "app/Ferrowin.h"

#include "app/AppDelegate.h"
#include "app/ArpListView.h"
#include "app/CurveListView.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "audio/portaudio_p.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "instrument/X7_Document.h"
#include "ui/Application.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/StatusBar.h"
#include "ui/TabCtrl.h"
#include "ui/ToolBar.h"
#include "ui/Widget.h"

#include <chrono>
#include <initializer_list>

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

    enableCommand(44, m_perf_clipboard.count > 0);
    enableCommand(68, m_wave_clipboard.count > 0);
    enableCommand(101, m_keybank_clipboard.count > 0);
    enableCommand(120, m_arp_clipboard.count > 0);
    enableCommand(140, m_curve_clipboard.count > 0);
    enableCommand(162, m_live_clipboard.count > 0);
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
    statusBar->setPaneText(1, qv::sprintf("%sOutput: %s", prefix, settings.deviceName));
}

// ---- Command availability ---------------------------------------------------------
// The rules that enable, disable, show and hide commands by the document and
// the selections come with the command dispatch; the connections are in place.

void Ferrowin::onLibraryContextMenu() {}
void Ferrowin::onLibraryDoubleClick(int) {}
void Ferrowin::onUndoChanged(bool, bool) {}
void Ferrowin::onDocumentLoaded() {}
void Ferrowin::onPerfSelection() {}
void Ferrowin::onWaveSelection() {}
void Ferrowin::onKeybankSelection() {}
void Ferrowin::onArpSelection() {}
void Ferrowin::onCurveSelection() {}
void Ferrowin::onLiveSelection() {}

void Ferrowin::onCommand(int /*id*/)
{
}
