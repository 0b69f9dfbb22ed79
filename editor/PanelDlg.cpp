// The panel dialog: one section of the device description in a dialog of its
// own, modal or modeless, its subsection chosen by a value when asked.
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/XmlElement.h"
#include "editor/Panel.h"
#include "editor/PanelDescription.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "ui/ColorSettings.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/Painter.h"
#include "ui/Scaler.h"

#include <atomic>

namespace {
// Counts every PanelDlg between its constructor and destructor, including one whose initPanel gave
// up and shows no panel.
std::atomic<int> g_panelDialogs{0};

// Null when there is no application; initPanel tests device() for null before it reads the
// description.
MidiDevice* applicationDevice()
{
    MidiApp* app = theMidiApp();
    return app != nullptr ? app->device() : nullptr;
}

// Empty until setModalRunner stores a runner, and runModal falls back to doModal while it is
// empty.
PanelDlg::ModalRunner& modalRunner()
{
    static PanelDlg::ModalRunner runner;
    return runner;
}
} // namespace

// ---- MidiDlg

MidiDlg::MidiDlg(WindowId parent, std::string_view title)
    : ui::Dialog(title, parent), MidiDeviceClient(applicationDevice())
{
}

MidiDlg::~MidiDlg() = default;

// ---- PanelDlg

PanelDlg::PanelDlg(WindowId parent, const LaunchInfo& launch, unsigned address, bool withCancel)
    : MidiDlg(parent, launch.section)
{
    ++g_panelDialogs;
    initPanel(launch, address, withCancel);
}

PanelDlg::~PanelDlg()
{
    // Expires the weak tokens held by tasks that changeSection posted, so one that runs after this
    // does not touch the panel.
    m_alive.reset();
    --g_panelDialogs;
}

int PanelDlg::liveCount()
{
    return g_panelDialogs.load();
}

// Builds the dialog from the launch data: find the section, create the panel, load it, then size
// and show the window. The early returns leave the dialog without a panel and a modeless one
// unshown, which is why the other methods test panel for null.
void PanelDlg::initPanel(const LaunchInfo& launch, unsigned address, bool withCancel)
{
    m_launch = launch;
    if (m_launch.section.empty())
        return;
    MidiDevice* dev = device();
    if (dev == nullptr || !dev->xml().root)
        return;
    const XmlElement* section = FindNamedElement(dev->xml().root.get(), "section", m_launch.section);
    if (section == nullptr)
        return;

    windowLayout = new ui::VLayout(*this, 4);
    windowLayout->setMargins(ui::Margins{9, 9, 9, 9});
    setWindowLayout(windowLayout);

    if (desc::flag(section, "tab")) {
        auto* tabs = new TabPanel(*this, ui::Vertical);
        tabs->dump = m_launch.dump;
        tabs->device = dev;
        panel = tabs;
    } else {
        auto* p = new Panel(*this, dev, ui::Vertical);
        p->dump = m_launch.dump;
        p->dialog = this;
        panel = p;
    }
    if (m_launch.colwidth > 0)
        panel->setMetric("colwidth", m_launch.colwidth);
    panel->setupPanel(section);
    if (auto* p = dynamic_cast<Panel*>(panel)) {
        // unsigned(-1) means that no address was given, and the panel keeps its own base.
        // Otherwise address 0x40 with an address_offset of 0x10 gives a base of 0x50. It is set
        // before loadPanel loads the items.
        p->adjustMargins(0, 1, 0, 1);
        if (address != unsigned(-1))
            p->addressItemsBase = static_cast<int>(address + unsigned(m_launch.address_offset));
    }
    // The panel joins the layout only after a successful load, so deleting it here leaves no
    // pointer to it in windowLayout.
    if (!loadPanel()) {
        delete panel;
        panel = nullptr;
        return;
    }
    windowLayout->addExpanded(static_cast<ui::Widget*>(panel), 1);
    if (m_launch.modal) {
        windowLayout->addSpacer(*this, 7);
        addButtons(windowLayout, ui::ResultOK | (withCancel ? ui::ResultCancel : 0));
    }
    setClientSizeFixed([this] {
        ui::Size size{float(windowLayout->defaultWidth()), float(windowLayout->defaultHeight())};
        const int least = int(200 * scaleUIX());
        // Narrow dialogs are widened by half, not raised to the limit: at scale 1 a width of 160
        // becomes 240 and 199 becomes 298, while 200 stays as it is.
        if (size.width < float(least))
            size.width = float(int(1.5 * double(size.width)));
        return size;
    });
    persistWindowPos(panel->panelKey);
    if (!m_launch.modal)
        showModeless();
    if (!m_launch.offline) {
        panel->MidiReceive();
        if (SynthApp* synth = dynamic_cast<SynthApp*>(theMidiApp()))
            if (synth->SynthDeviceOwner::device)
                synth->SynthDeviceOwner::device->requestParams();
    }
}

// Loads the content for the current launch data, both at first and after changeSection. A Panel
// loads one subsection when section and subsection are both set, and then needs a sectionValue; a
// TabPanel takes the whole section. The title changes only on success, and the caller handles
// failure: initPanel deletes the panel, changeSection closes the dialog.
bool PanelDlg::loadPanel()
{
    if (panel == nullptr)
        return false;
    if (auto* p = dynamic_cast<Panel*>(panel)) {
        if (!m_launch.section.empty() && !m_launch.subsection.empty()) {
            if (m_launch.sectionValue.empty())
                return false;
            if (!p->loadSubsection(m_launch.section, "value", m_launch.sectionValue, m_launch.launchIter,
                                   m_launch.flag))
                return false;
        } else if (!p->loadSection(m_launch.section, m_launch.launchIter, m_launch.flag)) {
            return false;
        }
    } else if (!panel->loadSection(m_launch.section, m_launch.launchIter, m_launch.flag)) {
        return false;
    }
    setWindowTitle(panel->plainTitle);
    panel->onLoad();
    invalidateWindow(false);
    return true;
}

void PanelDlg::changeSection(int value)
{
    if (!isWindowVisible() || m_launch.section.empty() || m_launch.subsection.empty() || panel == nullptr)
        return;
    if (!m_launch.setSectionValue(value))
        return;
    // Tasks already queued run before loadPanel replaces the content.
    CoreApp::runPendingTasks();
    invalidateWidgets();
    if (!loadPanel()) {
        endDialog(ui::ResultCancel);
        return;
    }
    updateClientSize();
    if (!m_launch.offline) {
        AbstractPanel* shown = panel;
        std::weak_ptr<void> alive = m_alive;
        // The task may run after the dialog is gone. It holds only a weak token, which does not
        // keep the dialog alive, and leaves the raw panel pointer alone once that token has
        // expired.
        CoreApp::post([alive, shown] {
            if (!alive.expired())
                shown->MidiReceive();
        });
    }
}

int PanelDlg::DoPanel(WindowId parent, const std::string& section, int colwidth, bool withCancel,
                      const std::string&)
{
    LaunchInfo launch;
    launch.section = section;
    launch.colwidth = colwidth;
    launch.modal = true;
    PanelDlg dialog(parent, launch, unsigned(-1), withCancel);
    return runModal(dialog);
}

void PanelDlg::ShowModeless(std::unique_ptr<PanelDlg>& holder, WindowId parent, const std::string& section,
                            int colwidth)
{
    // A visible dialog is only brought forward; the section and colwidth passed in are then
    // ignored.
    if (holder && holder->isWindowVisible()) {
        holder->activateWindow();
        return;
    }
    LaunchInfo launch;
    launch.section = section;
    launch.colwidth = colwidth;
    // Destroys the old dialog before the new one is constructed. With the assignment alone, both
    // would exist for a moment and liveCount would count two.
    holder.reset();
    holder = std::make_unique<PanelDlg>(parent, launch, unsigned(-1), false);
}

PanelDlg::ModalRunner PanelDlg::setModalRunner(ModalRunner runner)
{
    // Hands back the previous runner so that the caller can restore it later.
    return std::exchange(modalRunner(), std::move(runner));
}

int PanelDlg::runModal(PanelDlg& dialog)
{
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog.doModal();
}

void PanelDlg::draw(ui::Painter& painter, ui::Rect rect)
{
    colorSettings().drawMetal(painter, rect);
    colorSettings().drawWindowShadow(painter, rect);
}

void PanelDlg::onKeyDown(const KeyEvent& e)
{
    if (panel != nullptr && KeyboardState().none()) {
        panel->onKey(e.key);
        // Four past F1 is F5, which asks the panel to receive again unless the dialog is offline.
        // The base class gets the key afterwards in either case.
        if (e.key == Key::F1 + 4 && !m_launch.offline)
            panel->MidiReceive();
    }
    MidiDlg::onKeyDown(e);
}

bool PanelDlg::done(int)
{
    if (panel != nullptr) {
        // The application is told before the panel is cleared, so onPanelClose still finds its
        // contents. The panel object itself is not deleted here.
        if (MidiApp* app = theMidiApp())
            app->onPanelClose(panel);
        if (auto* p = dynamic_cast<Panel*>(panel))
            p->clear();
    }
    return true;
}
