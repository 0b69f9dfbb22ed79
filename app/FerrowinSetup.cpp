// The main window's set-up, help and list context-menu commands.
#include "app/AppDelegate.h"
#include "app/ArpListView.h"
#include "app/CommandIds.h"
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
    {Cmd::LiveContextMenu, &Ferrowin::m_live_menu, Cmd::LiveCopy, Cmd::LivePaste, Cmd::LiveDelete},
    {Cmd::PerfContextMenu, &Ferrowin::m_perf_menu, Cmd::PerfCopy, Cmd::PerfPaste, Cmd::PerfDelete},
    {Cmd::CurveContextMenu, &Ferrowin::m_curve_menu, Cmd::CurveCopy, Cmd::CurvePaste, Cmd::CurveDelete},
    {Cmd::ArpContextMenu, &Ferrowin::m_arp_menu, Cmd::ArpCopy, Cmd::ArpPaste, Cmd::ArpDelete},
    {Cmd::WaveContextMenu, &Ferrowin::m_wave_menu, Cmd::WaveCopy, Cmd::WavePaste, Cmd::WaveDelete},
    {Cmd::KeybankContextMenu, &Ferrowin::m_keybank_menu, Cmd::KeybankCopy, Cmd::KeybankPaste, Cmd::KeybankDelete},
};

// Whether the list of a context menu's kind has the keyboard focus.
bool listHasFocus(const Ferrowin& w, int menuId)
{
    auto focused = [](const auto* list) { return list && list->native()->isFocused(); };
    switch (menuId) {
    case Cmd::LiveContextMenu: return focused(w.liveList);
    case Cmd::PerfContextMenu: return focused(w.perfList);
    case Cmd::CurveContextMenu: return focused(w.curveList);
    case Cmd::ArpContextMenu: return focused(w.arpList);
    case Cmd::WaveContextMenu: return focused(w.waveList);
    case Cmd::KeybankContextMenu: return focused(w.keybankList);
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
    case Cmd::Appearance:
        if (app)
            app->setupAppearance();
        return;
    case Cmd::Preferences: {
        PreferencesDlg dialog(this);
        dialog.doModal();
        return;
    }
    case Cmd::AudioMidiSetup:
        audioMidiSetup(this);
        return;
    case Cmd::About:
        if (app)
            app->about();
        return;
    case Cmd::Manual: {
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
    case Cmd::ProductPage:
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
