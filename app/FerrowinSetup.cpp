// The main window's set-up, help and list context-menu commands.
#include "app/AppDelegate.h"
#include "app/ArpListView.h"
#include "app/CommandShortcutChanger.h"
#include "app/CurveListView.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/PreferencesDlg.h"
#include "app/WaveListView.h"
#include "audio/AudioOut.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/OSServices.h"
#include "core/Startup.h"
#include "editor/AudioMidiSetupDlg.h"
#include "midi/MidiDevice.h"
#include "ui/Application.h"
#include "ui/Command.h"
#include "ui/ItemPrompts.h"
#include "ui/MessageBox.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"

#include <memory>

CommandShortcutChanger::CommandShortcutChanger(ui::Command* command, const std::string& shortcut)
    : m_command(command)
{
    if (!m_command)
        return;
    m_saved = m_command->shortcut();
    m_command->setShownShortcut(shortcut);
}

CommandShortcutChanger::~CommandShortcutChanger()
{
    if (m_command)
        m_command->setShortcut(m_saved);
}

namespace {

// The context menu of one item kind and the commands that show the keys the
// lists understand while it is open.
struct ContextMenu
{
    int id;
    ui::Menu* Ferrowin::*menu;
    int copy;
    int paste;
    int remove;
};

constexpr ContextMenu kContextMenus[] = {
    {192, &Ferrowin::m_live_menu, 161, 162, 163},    {193, &Ferrowin::m_perf_menu, 43, 44, 45},
    {194, &Ferrowin::m_curve_menu, 139, 140, 141},   {195, &Ferrowin::m_arp_menu, 119, 120, 121},
    {196, &Ferrowin::m_wave_menu, 67, 68, 69},       {197, &Ferrowin::m_keybank_menu, 100, 101, 102},
};

// Whether the list of a context menu's kind has the keyboard focus.
bool listHasFocus(const Ferrowin& w, int menuId)
{
    auto focused = [](const auto* list) { return list && list->native()->isFocused(); };
    switch (menuId) {
    case 192: return focused(w.liveList);
    case 193: return focused(w.perfList);
    case 194: return focused(w.curveList);
    case 195: return focused(w.arpList);
    case 196: return focused(w.waveList);
    case 197: return focused(w.keybankList);
    default: return false;
    }
}

// The audio and MIDI set-up: the preview synthesizer stays stopped from
// before the dialog until the output is open again and every window has been
// told; the ports of the instrument open again only on OK.
void audioMidiSetup(IMidiDeviceClient* client)
{
    AppDelegate* delegate = TheAppDelegate();
    if (!delegate)
        return;
    SynthDevice* synth = delegate->SynthDeviceOwner::device.get();
    if (synth)
        synth->stopSynth();
    {
        auto dialog = std::make_unique<AudioMidiSetupDlg>(delegate->m_audio_settings, client);
        if (dialog->doModal() == ui::ResultOK) {
            delegate->m_audio_settings = dialog->currentSettings();
            if (MidiDevice* device = client ? client->device() : nullptr)
                device->openPorts();
        }
        // Whatever the answer, the output plays again (the dialog gave it its
        // previous source back when it ended).
        (void)AudioOut::open(delegate->m_audio_settings);
        delegate->m_audio_changed();
        if (synth)
            synth->startSynth();
    }
}

} // namespace

void Ferrowin::onSetupCommand(int id)
{
    Application* app = Application::instance();
    switch (id) {
    case 177:
        if (app)
            app->setupAppearance();
        return;
    case 178: {
        PreferencesDlg dialog(this);
        dialog.doModal();
        return;
    }
    case 180:
        audioMidiSetup(this);
        return;
    case 183:
        if (app)
            app->about();
        return;
    case 184: {
        const std::string manual = GetAssetPath("Ferrowin.pdf");
        // An empty path (no manual in the resources) says "File not found!".
        if (!FileExists(manual)) {
            PromptShellOpen(manual);
            return;
        }
        // Without a desktop opener the user is told where to find it.
        std::string why;
        if (!ShellOpen(manual, &why))
            error(qv::sprintf("The manual could not be opened\n\n%s\n\n%s", manual, why), {}, windowId());
        return;
    }
    case 190:
        if (app)
            ShellOpen(app->productPage());
        return;
    default:
        break;
    }
    for (const ContextMenu& m : kContextMenus) {
        if (m.id != id)
            continue;
        ui::Menu* menu = this->*m.menu;
        if (!menu)
            return;
        // The keys are the list's: they show only while it has the focus (the
        // keybank menu also opens over the waveform display).
        const bool keysWork = listHasFocus(*this, id);
        // The chosen command runs inside execCommand, the lent texts still
        // shown; they are given back in reverse order, also if it throws.
        const CommandShortcutChanger copy(keysWork ? command(m.copy) : nullptr, "Ctrl+C");
        const CommandShortcutChanger paste(keysWork ? command(m.paste) : nullptr, "Ctrl+V");
        const CommandShortcutChanger remove(keysWork ? command(m.remove) : nullptr, "Delete");
        menu->execCommand();
        return;
    }
}
