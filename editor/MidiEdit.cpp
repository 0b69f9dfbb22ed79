#include "editor/MidiEdit.h"

#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "ui/Window.h"

MidiEdit::MidiEdit(ui::Window& window, IMidiDeviceClient* client, const EditInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
}

MidiEdit::~MidiEdit() = default;

void MidiEdit::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
}

void MidiEdit::showPanelDlg()
{
    if (m_dialog && m_dialog->isWindowVisible()) {
        m_dialog->activateWindow();
        return;
    }
    LaunchInfo launch = info.launch;
    launch.colorSettingsId = parent() ? parent()->colorSettingsId() : -1;
    if (panel())
        launch.dump = panel()->dump;
    m_dialog = std::make_unique<PanelDlg>(parent() ? parent()->windowId() : nullptr, launch,
                                          static_cast<unsigned>(m_value), false);
    m_dialog->showModeless();
}

void MidiEdit::setItems(const std::string& items, int min, int max)
{
    if (MidiDevice* dev = device())
        info.param.loadItems(*dev, items, min, max);
}
