#pragma once
// The editor panels as the MIDI controls see them: the least of each, which
// the panel loader, the runtime and the dialogs complete.
//
// AbstractPanel: a section of controls in a window, laid out horizontally or
// vertically, with its parent panel, caption, metrics and loop indices.
// Panel: a panel of MIDI controls registered with the application: it hands
// the device's traffic to its controls and reports their values.
// TabPanel: a panel of panels (tabs or a row of selectable panels).
// PanelDlg: the dialog that shows a launched panel section.
#include "core/Signal.h"
#include "core/Vector.h"
#include "editor/CommonInfo.h"
#include "editor/ParamInfo.h"
#include "midi/MidiClient.h"
#include "midi/MidiPanel.h"
#include "midi/MidiParam.h"
#include "ui/Dialog.h"
#include "ui/Geometry.h"

#include <memory>
#include <string>
#include <utility>

class BulkDump;
class IMidiCtrl;
class MidiCaptionCtrl;
class TabPanel;
namespace ui {
class Window;
}

class AbstractPanel
{
public:
    AbstractPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent = nullptr);
    virtual ~AbstractPanel();
    AbstractPanel(const AbstractPanel&) = delete;
    AbstractPanel& operator=(const AbstractPanel&) = delete;

    ui::Window& window() const { return *m_window; }
    ui::Direction direction() const { return m_direction; }
    AbstractPanel* parentPanel() const { return m_parent; }
    // The parent as a tab panel, or null.
    TabPanel* tabPanel() const;

    // "ghost" and "has_panels" of the section.
    bool ghost = false;
    bool has_panels = false;
    // UI units between rows.
    int spacing_y = 4;
    // The loop indices; the last one is the panel's index among repeated panels.
    Iter iter;
    // Not owned (the layout owns it); may be null.
    MidiCaptionCtrl* caption = nullptr;

private:
    ui::Window* m_window;
    ui::Direction m_direction;
    AbstractPanel* m_parent;
};

class Panel : public AbstractPanel, public MidiPanel, public MidiDeviceClient
{
public:
    Panel(ui::Window& window, MidiDevice* device, ui::Direction direction, AbstractPanel* parent = nullptr);
    ~Panel() override;

    // ---- State ---------------------------------------------------------------
    bool isGrayed() const { return m_grayed; }
    // Repaints the controls on a change.
    void setGrayed(bool on);
    bool isDeleted() const { return m_deleted; }
    // Marks the panel and each of its controls.
    void setDeleted(bool on);
    bool isSelected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; }
    // The value changes of a loading panel are not reported.
    bool loading = false;
    // The patch dump the panel edits; null for the live instrument.
    BulkDump* dump = nullptr;
    // Set when the panel sits in a panel dialog.
    class PanelDlg* dialog = nullptr;

    // ---- Controls (not owned: the layout owns them) --------------------------
    void addControl(IMidiCtrl* control);
    void removeControl(IMidiCtrl* control);
    const qv::vector<IMidiCtrl*>& controls() const { return m_controls; }
    bool hasMidiControls() const override { return !m_controls.empty(); }

    // ---- Reports of the controls ----------------------------------------------
    // Unless loading: the valueChanged signal, the application (posted) and
    // a parent tab panel.
    virtual void onValueChanged(IMidiCtrl* control, int value, int which);
    // The valueUpdated signal and the application (posted).
    virtual void onValueUpdated(IMidiCtrl* control, int value, int which);
    // Re-evaluates the rules that depend on the control (none here).
    virtual void changeEnabling(IMidiCtrl* control);
    // -1: every control's MidiReceive; else the controls of that group.
    virtual void requestGroup(int group);
    // The index among the controls of the first control of that kind whose
    // title matches, from `start`; -1 when none.
    virtual int indexFromTitle(const std::string& title, int kind, int start) const;

    qv::signal<IMidiCtrl*, int, int> valueChanged;
    qv::signal<IMidiCtrl*, int, int> valueUpdated;
    qv::signal<ParamInfo, int> paramEdited;

    // ---- To every control in order ----------------------------------------
    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;
    void onReceive(MidiInPort& port, NrpnMessage message, int channel) override;
    void onSend(MidiOutPort& port, MidiMessage message) override;
    void onSend(MidiOutPort& port, const Sysex& message) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, NrpnMessage message, int channel) override;
    void onSynthParamUpdated(int index, int value) override;
    void onKey(int key);
    void resetValues();
    // Only when the device has an input port.
    void MidiReceive();

private:
    bool m_grayed = false;
    bool m_deleted = false;
    bool m_selected = false;
    qv::vector<IMidiCtrl*> m_controls;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

class TabPanel : public AbstractPanel
{
public:
    TabPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent = nullptr);
    ~TabPanel() override;

    // Not owned.
    qv::vector<Panel*> panels;
    // The spacing between panels in UI units.
    int m_panel_spacing = 3;

    // The panel holding the keyboard focus; the first when none does.
    virtual Panel* focusedPanel() const;
    // Selects every panel between the focused one and `panel`.
    virtual void extendSelection(Panel* panel);
    virtual void clearSelection();
    // The insertion index and slot rectangle (window coordinates) under a
    // point of the window; -1 when none.
    virtual std::pair<int, ui::Rect> hitTest(ui::Point point) const;
    // A report of a panel's control, forwarded by the panel.
    virtual void onValueChanged(Panel* panel, IMidiCtrl* control, int value, int which);
};

class PanelDlg : public ui::Dialog
{
public:
    // Shows the section named by the launch description; modeless unless
    // run with doModal.
    PanelDlg(WindowId parent, const LaunchInfo& launch, unsigned value, bool modal);
    ~PanelDlg() override;

    // The launch's modal flag (a launching button copies it).
    bool launchModal() const { return m_modal; }
    const LaunchInfo& launch() const { return m_launch; }
    unsigned sectionValue() const { return m_value; }

    // How many panel dialogs exist (tests).
    static int liveCount();

private:
    LaunchInfo m_launch;
    unsigned m_value;
    bool m_modal;
};
