#include "editor/Panel.h"

#include "core/CoreApp.h"
#include "editor/MidiCtrl.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/Window.h"

#include <algorithm>
#include <atomic>

// ---- AbstractPanel

AbstractPanel::AbstractPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent)
    : m_window(&window), m_direction(direction), m_parent(parent)
{
}

AbstractPanel::~AbstractPanel() = default;

TabPanel* AbstractPanel::tabPanel() const
{
    return dynamic_cast<TabPanel*>(m_parent);
}

// ---- Panel

Panel::Panel(ui::Window& window, MidiDevice* device, ui::Direction direction, AbstractPanel* parent)
    : AbstractPanel(window, direction, parent), MidiDeviceClient(device)
{
}

Panel::~Panel()
{
    if (MidiApp* app = theMidiApp())
        app->removePanel(this);
}

void Panel::setGrayed(bool on)
{
    if (m_grayed == on)
        return;
    m_grayed = on;
    for (IMidiCtrl* c : m_controls)
        c->widget()->invalidate();
}

void Panel::setDeleted(bool on)
{
    m_deleted = on;
    for (IMidiCtrl* c : m_controls)
        c->setDeleted(on);
}

void Panel::addControl(IMidiCtrl* control)
{
    if (control == nullptr || std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
        return;
    m_controls.push_back(control);
    if (m_controls.size() == 1)
        if (MidiApp* app = theMidiApp())
            app->addPanel(this);
}

void Panel::removeControl(IMidiCtrl* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
}

void Panel::onValueChanged(IMidiCtrl* control, int value, int which)
{
    if (loading)
        return;
    valueChanged(control, value, which);
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([alive, control, value, which] {
        if (alive.expired())
            return;
        if (MidiApp* app = theMidiApp())
            app->onValueChanged(control, value, which);
    });
    if (TabPanel* tabs = tabPanel())
        tabs->onValueChanged(this, control, value, which);
}

void Panel::onValueUpdated(IMidiCtrl* control, int value, int which)
{
    valueUpdated(control, value, which);
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([alive, control, value, which] {
        if (alive.expired())
            return;
        if (MidiApp* app = theMidiApp())
            app->onValueUpdated(control, value, which);
    });
}

void Panel::changeEnabling(IMidiCtrl*) {}

void Panel::requestGroup(int group)
{
    for (IMidiCtrl* c : m_controls)
        if (group == -1 || c->gInfo().group == group)
            c->MidiReceive();
}

int Panel::indexFromTitle(const std::string& title, int kind, int start) const
{
    for (std::size_t k = std::size_t(std::max(0, start)); k < m_controls.size(); ++k) {
        const IMidiCtrl* c = m_controls[k];
        if (static_cast<int>(c->type()) == kind && c->gInfo().title == title)
            return static_cast<int>(k);
    }
    return -1;
}

namespace {
// Iterates over a copy: a control may change the panel's list.
template <class F>
void eachControl(const qv::vector<IMidiCtrl*>& controls, F f)
{
    const qv::vector<IMidiCtrl*> copy = controls;
    for (IMidiCtrl* c : copy)
        f(*c);
}
} // namespace

void Panel::onReceive(MidiInPort& port, MidiMessage message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message); });
}

void Panel::onReceive(MidiInPort& port, const Sysex& message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message); });
}

void Panel::onReceive(MidiInPort& port, Patch patch, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, patch, channel); });
}

void Panel::onReceive(MidiInPort& port, NrpnMessage message, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message, channel); });
}

void Panel::onSend(MidiOutPort& port, MidiMessage message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message); });
}

void Panel::onSend(MidiOutPort& port, const Sysex& message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message); });
}

void Panel::onSend(MidiOutPort& port, Patch patch, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, patch, channel); });
}

void Panel::onSend(MidiOutPort& port, NrpnMessage message, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message, channel); });
}

void Panel::onSynthParamUpdated(int index, int value)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSynthParamUpdated(index, value); });
}

void Panel::onKey(int key)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onKey(key); });
}

void Panel::resetValues()
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.resetValues(); });
}

void Panel::MidiReceive()
{
    MidiDevice* dev = device();
    if (dev == nullptr || !dev->mainInPort().isOpen())
        return;
    eachControl(m_controls, [&](IMidiCtrl& c) { c.MidiReceive(); });
}

// ---- TabPanel

TabPanel::TabPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent)
    : AbstractPanel(window, direction, parent)
{
}

TabPanel::~TabPanel() = default;

Panel* TabPanel::focusedPanel() const
{
    if (panels.empty())
        return nullptr;
    if (ui::Widget* focus = window().focusWidget())
        for (Panel* p : panels)
            for (IMidiCtrl* c : p->controls())
                if (c->widget() == focus)
                    return p;
    return panels.front();
}

void TabPanel::extendSelection(Panel* panel)
{
    Panel* from = focusedPanel();
    const auto a = std::find(panels.begin(), panels.end(), from);
    const auto b = std::find(panels.begin(), panels.end(), panel);
    if (a == panels.end() || b == panels.end())
        return;
    const auto lo = std::min(a, b), hi = std::max(a, b);
    for (auto it = lo; it <= hi; ++it)
        (*it)->setSelected(true);
}

void TabPanel::clearSelection()
{
    for (Panel* p : panels)
        p->setSelected(false);
}

std::pair<int, ui::Rect> TabPanel::hitTest(ui::Point) const
{
    return {-1, ui::Rect{}};
}

void TabPanel::onValueChanged(Panel*, IMidiCtrl*, int, int) {}

// ---- PanelDlg

namespace {
std::atomic<int> g_panelDialogs{0};
}

PanelDlg::PanelDlg(WindowId parent, const LaunchInfo& launch, unsigned value, bool modal)
    : ui::Dialog(launch.section, parent), m_launch(launch), m_value(value), m_modal(modal)
{
    ++g_panelDialogs;
}

PanelDlg::~PanelDlg()
{
    --g_panelDialogs;
}

int PanelDlg::liveCount()
{
    return g_panelDialogs.load();
}
