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
#include "ui/CompositeWidget.h"
#include "ui/Dialog.h"
#include "ui/Geometry.h"
#include "ui/Layout.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BulkDump;
class IMidiCtrl;
class MidiDevice;
class XmlElement;
class MidiCaptionCtrl;
class TabPanel;
class KeyboardState;
struct KeyEvent;
namespace ui {
class HLayout;
class Painter;
class TabCtrl;
class VLayout;
class Window;
} // namespace ui

class AbstractPanel : public ui::CompositeWidget
{
public:
    AbstractPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent = nullptr);
    ~AbstractPanel() override;
    AbstractPanel(const AbstractPanel&) = delete;
    AbstractPanel& operator=(const AbstractPanel&) = delete;

    ui::Window& window() const { return *m_window; }
    ui::Direction direction() const { return m_direction; }
    AbstractPanel* parentPanel() const { return m_parent; }
    void setParentPanel(AbstractPanel* parent) { m_parent = parent; }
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

    // ---- Description and layout metrics ---------------------------------------
    // The section element a vertical panel loaded (for its caption again).
    const XmlElement* sectionElement = nullptr;
    // Section name, loop indices and address-items base joined by "|".
    std::string panelKey;
    // The caption without the type suffix.
    std::string plainTitle;
    // Stacks of "spacing_x", "spacing_y", "colwidth", "bottom", "center".
    std::map<std::string, std::vector<int>> metrics;
    // Caption width of a one-row panel (UI units).
    int captionWidth = 25;
    ui::Margins margins{9, 9, 9, 12};
    // The "tabber" or "piano" widget (owned by the layout once placed).
    ui::Widget* selector = nullptr;
    // 0 piano, 1 tab strip.
    uint8_t selectorKind = 0;
    ui::Margins selectorMargins{};

    // The device whose description the panel reads (the application's).
    virtual MidiDevice* descriptionDevice() const;
    // The top of the metric's stack; 0 when it has none.
    int metric(const std::string& name) const;
    void setMetric(const std::string& name, int value);
    void popMetric(const std::string& name);
    void setControlWidth(int width) { setMetric("colwidth", width); }
    void setPadding(int x, int y);
    void setCaptionWidth(int width) { captionWidth = width; }
    // Sets each margin that is not -1.
    void setMargins(int left, int top, int right, int bottom);
    void setMargins(ui::Margins m) { margins = m; }
    void adjustMargins(int left, int top, int right, int bottom);
    void setGhost(bool on);
    // "ghost" and "has_panels" of a section.
    void setupPanel(const XmlElement* element);
    int controlWidth() const { return metric("colwidth"); }
    int spacingY() const { return metric("spacing_y"); }
    // "width" scaled; -1 takes the column width.
    int sectionWidth(const XmlElement* element) const;
    // The section named `section` (exact name first, else ignoring case);
    // with a key, the first section inside it whose attribute `key` equals
    // `value`. Null when none.
    const XmlElement* findXmlSection(const std::string& section, const std::string& key,
                                     const std::string& value) const;
    // The first "template" element of that name.
    const XmlElement* findTemplate(const std::string& name) const;
    // The element's "title" for the panel's loop indices ("|" choice by the
    // last index, placeholders) with, when asked, the "type" suffix.
    std::string calcTitle(const XmlElement* element, bool suffix) const;
    // The caption's text.
    std::string title() const;
    void setTitle(const std::string& text);
    void setIter(int index);
    void setIter(int level, int index);
    void setFullIter(Iter newIter);
    // The loop indices changed (re-expands addresses; nothing here).
    virtual void onIterChanged(const Iter& changed);

    // ---- The panel operations (Panel and TabPanel) ----------------------------
    virtual bool loadSection(const std::string& section, const Iter& indices, const std::string& flags) = 0;
    virtual void onLoad() = 0;
    // Focuses the first focusable control from `start` (wrapping once);
    // its index, -1 when none.
    virtual int selectFirstItem(int start, int panel) = 0;
    virtual void setGrayed(bool on) = 0;
    virtual void setDeleted(bool on) = 0;
    virtual bool isSelected() const = 0;
    // Whether a control of the panel holds the window's focus.
    virtual bool hasFocus() const = 0;
    virtual void setFocus(int index) = 0;
    virtual void onKey(int) {}
    // MIDI requests of every control; false when there was nothing to ask.
    virtual void MidiReceive() = 0;

    // The selector's row: a tab strip fills it, a piano stands centred.
    void addTabber(ui::VLayout* top);
    // Ghost: nothing; one row: the panel colour; vertical: the theme's panel
    // background above the selector.
    void draw(ui::Painter& painter, ui::Rect rect) override;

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
    void setGrayed(bool on) override;
    bool isDeleted() const { return m_deleted; }
    // Marks the panel and each of its controls.
    void setDeleted(bool on) override;
    bool isSelected() const override { return m_selected; }
    // Repaints the caption and the panel.
    void setSelected(bool on);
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
    // The panel's own device, else the application's.
    MidiDevice* descriptionDevice() const override;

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
    // The index among the controls of the first control of that kind (-1:
    // any) whose title matches, or that follows its title label; a label
    // only when labels are asked for; from `start`; -1 when none.
    virtual int indexFromTitle(const std::string& title, int kind, int start) const;
    int indexFromId(const std::string& id, int kind, int start) const;
    IMidiCtrl* itemFromTitle(const std::string& title, int kind, int start) const;

    // ---- Runtime --------------------------------------------------------------
    // The application hears of the load; the check boxes apply their rules.
    void onLoad() override;
    // ---- Focus -----------------------------------------------------------
    int selectFirstItem(int start, int unused) override;
    bool hasFocus() const override { return selectedItemIndex() != -1; }
    void setFocus(int index) override { selectFirstItem(0, index); }
    // Focuses the last focusable control; its index or -1.
    int selectLastItem();
    // The index of the control holding the window's focus; -1 none.
    int selectedItemIndex() const;
    // Moves the focus to the next (previous) focusable control that is no
    // label, without wrapping.
    void nextControl(bool forward);
    // The first child panel whose key is (starts with) the text.
    AbstractPanel* getPanel(const std::string& key) const;
    AbstractPanel* getPanelStartingWith(const std::string& prefix) const;
    // Edit fields whose address plus offset is `address` take the items as
    // their value table.
    void setAddressItems(unsigned address, const std::string& items) override;
    IMidiCtrl* itemFromId(const std::string& id, int kind, int start) const;
    // The selectors: a piano key (24 to 96) or a tab picks the last loop
    // index, re-addresses the controls, retitles the caption and asks the
    // device for the values.
    void onPianoKey(int key);
    void onTabSelected();
    // Shows the controls of one tab page (and those of no page); -1 all.
    void selectTab(int page);
    // The controls re-expand their addresses and launch index.
    void onIterChanged(const Iter& changed) override;
    // Caches the values of a group's controls (-1 all) / sends them again.
    void cacheGroup(int group);
    void restoreCache();
    // The values of the check boxes, edit fields, ranges (low, high) and
    // patch fields, in control order.
    qv::vector<int> getValues() const;
    qv::vector<int> storedValues;
    bool isModified() const { return getValues() != storedValues; }
    struct CacheEntry
    {
        IMidiCtrl* control;
        int value;
        int high;
    };
    qv::vector<CacheEntry> cache;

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
    void onKey(int key) override;
    void resetValues();
    // While the device is connected; then every child panel.
    void MidiReceive() override;

    // ---- Loading ----------------------------------------------------------
    // Pushes the metric overrides of an element for its scope.
    class SectionOverrider
    {
    public:
        SectionOverrider(AbstractPanel& panel, const XmlElement* element);
        ~SectionOverrider();
        SectionOverrider(const SectionOverrider&) = delete;
        SectionOverrider& operator=(const SectionOverrider&) = delete;
        // Pops one pushed metric early.
        void restore(const std::string& name);

    private:
        AbstractPanel& m_panel;
        std::map<std::string, bool> m_pushed;
    };

    // Makes an "edit", "combo", "string", "patch" or "file" control (null:
    // none). The value field's own code installs the real one; the default
    // makes a plain MidiEdit for "edit" and "combo" only.
    using FieldFactory = std::function<IMidiCtrl*(Panel& panel, const std::string& tag, const XmlElement* element,
                                                  const CommonInfo& common, const Iter& iter)>;
    // Returns the previous factory.
    static FieldFactory setFieldFactory(FieldFactory factory);
    // The EditInfo of an "edit" or "combo" element.
    EditInfo readEditInfo(const XmlElement* element, const CommonInfo& common, const Iter& iter);

    bool isHeader = false;
    // Base of indexed parameter addresses; -1 none.
    int addressItemsBase = -1;
    // The tab page whose controls are shown; -1 all.
    int selectedTab = -1;
    // Sub-panels of "panel" elements (owned by the layouts).
    qv::vector<AbstractPanel*> childPanels;
    qv::vector<std::string> tabTitles;
    // The row of a one-row panel, or the frame of a vertical panel's section.
    ui::HLayout* rowLayout = nullptr;

    // The common attributes of an element, its placeholders expanded with `iter`.
    void readCommon(const XmlElement* element, CommonInfo& info, const Iter& iter);
    // The parameter attributes of an element, addresses expanded with `iter`.
    void readParam(const XmlElement* element, ParamInfo& param, const Iter& iter);

    // Empties the panel: controls, sub-panels, layout, tab titles, indices.
    void clear();
    void initPanel(const std::string& section, const std::string& unused, const Iter& indices);
    bool loadSection(const std::string& section, const Iter& indices, const std::string& flags) override;
    bool loadSubsection(const std::string& section, const std::string& key, const std::string& value,
                        const Iter& indices, const std::string& flags);
    void loadElement(const std::string& section, const XmlElement* element, const Iter& indices,
                     const std::string& flags);
    void loadXmlElement(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element, const std::string& flags,
                        const Iter& indices);
    // Shows the dump's values: its messages go to the controls as received.
    void readDump();
    // A header row of column titles for the controls of `source`.
    void loadAsHeader(Panel* source, const std::string& unused);
    // Finishes a load: row, registration, selector row, caption.
    void fit();
    // A MidiLabel placed into the layout (in a one-row panel only separators).
    IMidiCtrl* createLabel(ui::BoxLayout* layout, const LabelInfo& info);
    // Registers a control and places its widget into the layout.
    void addControl(ui::BoxLayout* layout, IMidiCtrl* control);
    ui::Widget* lastControl() const;
    void showControl(IMidiCtrl* control, bool show);
    // Places a widget by its expand flags and alignment into a box layout.
    static void place_item(const std::string& name, ui::BoxLayout* layout, ui::Widget* widget, bool expandX,
                           bool expandY, ui::Window& window, const std::string& align);
    // Adds a finished column to a row (discarded when empty).
    static void add_column(Panel* panel, ui::HLayout* row, ui::VLayout* column, bool expand, bool centre);

private:
    // The layout that receives controls.
    ui::BoxLayout* receiver(ui::VLayout* column, ui::HLayout* row);
    void loadSectionElement(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element,
                            const std::string& flags, const Iter& indices);
    void loadPanelElement(ui::BoxLayout* layout, const XmlElement* element, const std::string& flags,
                          const Iter& indices);
    void loadControl(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element, const std::string& flags,
                     const Iter& indices);
    void titleLabel(ui::BoxLayout* layout, const XmlElement* element, const CommonInfo& common);
    void makePiano();
    void makeTabber(const XmlElement* element);
    // Focusable: visible, enabled and a tab stop.
    static bool focusable(const IMidiCtrl* control);
    // Templates being included on the current path.
    std::vector<const XmlElement*> m_including;
    int m_depth = 0;

    bool m_grayed = false;
    bool m_deleted = false;
    bool m_selected = false;
    qv::vector<IMidiCtrl*> m_controls;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

class TabPanel : public AbstractPanel
{
public:
    TabPanel(ui::Window& window, ui::Direction direction = ui::Vertical, AbstractPanel* parent = nullptr);
    ~TabPanel() override;

    // The column header of the stacked panels (owned by the layout).
    Panel* headerPanel = nullptr;
    ui::VLayout* panelsLayout = nullptr;
    // The tab strip shared by the stacked panels; null without tabs.
    ui::TabCtrl* tabCtrl = nullptr;
    // The stacked panels, in order (owned by the layout).
    qv::vector<Panel*> panels;
    std::string sectionName;
    // The dump the stacked panels edit.
    BulkDump* dump = nullptr;
    // The device of the stacked panels; null: the parent panel's, else the
    // application's.
    MidiDevice* device = nullptr;
    MidiDevice* descriptionDevice() const override;
    // "tab_margin" / 100.
    float tabRoom = 1.0f;
    // The spacing between panels in UI units.
    static constexpr int m_panel_spacing = 3;

    bool loadSection(const std::string& section, const Iter& indices, const std::string& flags) override;
    // `count` panels, each from the whole section; nothing without a title.
    void loadTabs(const std::string& title, const std::string& section, int count, const std::string& flags);
    void init(const std::string& title);
    void addPanel(const XmlElement* element, const Iter& indices, const std::string& flags);
    void fit();
    // Pixel width of the first panel's row for a tab (-1: where the
    // tab-specific controls begin).
    int tabWidth(int tab) const;
    int defaultWidth() const override { return panels.empty() ? AbstractPanel::defaultWidth() : tabWidth(0); }
    void onTabChanged();
    void onTabClicked(int button);
    void onShow(bool visible) override;
    void onKeyDown(const KeyEvent& e) override;
    bool processCtrlKey(int key, const KeyboardState& state);

    // The panel holding the keyboard focus; null when none does.
    virtual Panel* focusedPanel() const;
    int focusedIndex() const;
    // Selects every panel between the focused one (or the first) and `panel`.
    virtual void extendSelection(Panel* panel);
    virtual void clearSelection();
    // The selected panels' indices; else [the focused panel's] (-1 none).
    qv::vector<int> currentPanels() const;
    // The control at the same position in the other selected panels takes
    // the change (when the control has the focus and its panel is selected).
    void changeSelectedPanels(IMidiCtrl* control, int a, int b);
    // The insertion index and slot rectangle (window coordinates) under a
    // point of the window; -1 when none.
    virtual std::pair<int, ui::Rect> hitTest(ui::Point point) const;
    // A report of a panel's control, forwarded by the panel (posted).
    virtual void onValueChanged(Panel* panel, IMidiCtrl* control, int value, int which);

    void onLoad() override;
    int selectFirstItem(int item, int panel) override;
    void setGrayed(bool on) override;
    void setDeleted(bool on) override;
    bool isSelected() const override { return false; }
    bool hasFocus() const override { return focusedPanel() != nullptr; }
    void setFocus(int index) override;
    void onIterChanged(const Iter& changed) override;
    void MidiReceive() override;
    void onReceive(MidiInPort& port, MidiMessage message);
    void onReceive(MidiInPort& port, const Sysex& message);
    void onReceive(MidiInPort& port, Patch patch, int channel);
    void onSend(MidiOutPort& port, MidiMessage message);
    void onSend(MidiOutPort& port, const Sysex& message);
    void onSend(MidiOutPort& port, Patch patch, int channel);

private:
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

// A dialog bound to the application's MIDI device.
class MidiDlg : public ui::Dialog, public MidiDeviceClient
{
public:
    explicit MidiDlg(WindowId parent, std::string_view title = {});
    ~MidiDlg() override;
    int colorSettingsId() const override { return 0; }
};

class PanelDlg : public MidiDlg
{
public:
    // Shows the section named by the launch description: `address` is the
    // base of indexed addresses (-1 none); `withCancel` adds Cancel to a
    // modal dialog's OK. Modeless unless the launch is modal.
    PanelDlg(WindowId parent, const LaunchInfo& launch, unsigned address, bool withCancel);
    ~PanelDlg() override;

    // The panel shown (owned by the layout); null for an empty dialog.
    AbstractPanel* panel = nullptr;
    ui::VLayout* windowLayout = nullptr;

    // The launch's modal flag (a launching button copies it).
    bool launchModal() const { return m_launch.modal; }
    const LaunchInfo& launch() const { return m_launch; }
    // Offline dialogs never ask the device.
    void setOffline(bool on) { m_launch.offline = on; }

    void initPanel(const LaunchInfo& launch, unsigned address, bool withCancel);
    // Loads the launch's section; false for a value-chosen section without
    // a value or a matching subsection.
    bool loadPanel();
    // A value-chosen dialog shows the subsection of a new value; it closes
    // when there is none.
    void changeSection(int value);

    // A modal dialog of the section; its result.
    static int DoPanel(WindowId parent, const std::string& section, int colwidth, bool withCancel,
                       const std::string& text);
    // Activates the held dialog when shown, else replaces it with a new
    // modeless one.
    static void ShowModeless(std::unique_ptr<PanelDlg>& holder, WindowId parent, const std::string& section,
                             int colwidth);
    // Runs modal dialogs in tests (returns the result); the default runs
    // doModal. Returns the previous runner.
    using ModalRunner = std::function<int(PanelDlg&)>;
    static ModalRunner setModalRunner(ModalRunner runner);
    static int runModal(PanelDlg& dialog);

    int colorSettingsId() const override { return m_launch.colorSettingsId; }
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void onKeyDown(const KeyEvent& e) override;
    bool done(int result) override;

    // How many panel dialogs exist (tests).
    static int liveCount();

private:
    LaunchInfo m_launch;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};
