#pragma once
// The MIDI-bound controls of the editor panels.
//
// IMidiCtrl is what a panel and the application's MIDI hooks hold of every
// control: the toolkit widget, the kind, the description, the device traffic
// it receives (all defaults ignore it) and the value road to the instrument.
// MidiCtrl<Base, Kind, Info> binds it to one toolkit widget class and one
// description type; its members are thin forwards to the shared code of
// IMidiCtrl, so that the eleven instances add little of their own.
//
// Every control sends through the small send path of IMidiCtrl: controller,
// parameter change with request, NRPN. The path refuses (and logs) what the
// instrument must never see: data bytes above 127, parameter data of -1 or
// wider than the parameter, NRPN numbers outside 0-16383, parameters without
// an address.
#include "core/NoteNames.h"
#include "core/Signal.h"
#include "core/Vector.h"
#include "editor/CommonInfo.h"
#include "editor/ParamInfo.h"
#include "midi/MidiClient.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TypedEntry.h"
#include "ui/Widget.h"

#include <memory>
#include <string>

class Panel;
class SynthApp;

enum class ItemType : int
{
    Label = 0,
    Button = 1,
    Edit = 2,
    Knob = 3,
    Range = 4,
    String = 5,
    Check = 6,
    PatchEdit = 7,
    Eg = 8,
    Drawbar = 9,
    FileEdit = 10,
};

class IMidiCtrl : public MidiClient, public SynthClient, public MidiDeviceClient
{
public:
    // The device is the client's; the panel is the client when it is one.
    explicit IMidiCtrl(IMidiDeviceClient* client);
    ~IMidiCtrl() override;
    IMidiCtrl(const IMidiCtrl&) = delete;
    IMidiCtrl& operator=(const IMidiCtrl&) = delete;

    virtual ui::Widget* widget() const = 0;
    virtual ItemType type() const = 0;
    virtual const CommonInfo& gInfo() const = 0;
    // Re-expands the parameter addresses with the panel's loop indices.
    virtual void setParamsIter(const Iter& iter) = 0;
    // The last index of the launch iterator.
    virtual void setLaunchIter(int index) = 0;
    // A key the panel passes on; controls react to their own key code.
    virtual void onKey(int /*key*/) {}
    // Forgets the shown value (shows -1) without sending.
    virtual void resetValues() {}
    // Applies the value as a user change, sending it even when unchanged.
    virtual void performValueChange(int /*value*/, int /*second*/) {}

    // Tells the application that the panel has the focus (at once).
    void onFocus(Panel* panel);
    // "description", else "tip", else "title", with "-" and the launch
    // indices when iterated; the "id" for an empty or blank text.
    std::string accessibilityInfo() const;
    // The widget is enabled exactly when enabled and not deleted.
    void setEnabled(bool on);
    // Ignored with "no_disable".
    void setDeleted(bool on);
    bool isEnabledFlag() const { return m_enabled; }
    bool isDeletedFlag() const { return m_deleted; }
    // Drawn deleted: own flag, deleted panel, or disabled on a horizontal
    // panel unless a button.
    bool isDeleted() const;
    // Drawn greyed: disabled widget or greyed panel.
    bool isGrayed() const;
    // Re-addresses the control to loop index `index`, then applies the value.
    void performValueChangeWithIter(int value, int second, int index);

    Panel* panel() const { return m_panel; }

    // ---- The send path (all guarded; refusals are logged) --------------------
    // A control change of the parameter's controller with a value byte
    // (clamped to 0-127) on the parameter's channel.
    bool sendController(const MidiParam& param, int value);
    // A parameter change with `data` (refused for -1 or data wider than the
    // parameter), then a request when asked.
    bool sendParamChange(const MidiParam& param, int data, bool request);
    // The NRPN of the parameter's number (refused outside 0-16383) with the
    // value clamped to 0-16383, on the parameter's channel.
    bool sendNrpn(const MidiParam& param, int value);
    // A request when the parameter has an address.
    void requestParam(const MidiParam& param);
    // The panel re-reads the controls of the group.
    void requestGroup(int group);
    // The panel's dump and edit signal, then the synthesizer (see MidiCtrl).
    void paramEdited(const ParamInfo& param, int value);
    // The application's synthesizer object, when there is one.
    static SynthApp* synthApp();
    // beginEditParam/endEditParam of a synthesizer index; nothing for -1.
    static void beginSynthEdit(int index);
    static void endSynthEdit(int index);

    // Whether a parameter of `size` bytes (4 bits each with nibbles, else 7)
    // holds the data; at most 31 bits are ever derived.
    static bool dataFits(const MidiParam& param, int data);
    // Whether the address is three 7-bit bytes.
    static bool addressFits(const MidiParam& param);
    // The largest data of the parameter's bytes.
    static int maxData(const MidiParam& param);

protected:
    // ---- The value intake of the one-value controls (see MidiValueCtrl) -------
    // The controller of the parameter (and the value "Reset All Controllers"
    // gives controllers 1, 10, 11 and 71-75) on the parameter's channel.
    void intakeController(const ParamInfo& param, MidiDirection direction, MidiMessage message);
    // A parameter reply carrying the parameter's data (stored in `param`).
    void intakeSysex(ParamInfo& param, const Sysex& message);
    // An NRPN of the parameter's number (7-bit bytes only) on its channel.
    void intakeNrpn(const ParamInfo& param, NrpnMessage message, int channel, MidiDirection direction);
    // What the intake found: a value to show without sending, and the value a
    // controller reset gives. Nothing by default.
    virtual void takeValue(int /*value*/) {}
    virtual void takeReset(int /*value*/) {}

    // ---- The value tables of the one-value controls (see MidiValueCtrl) -------
    // Binds the device's table `items` and the range [min, max] to `param`.
    void bindItems(ParamInfo& param, const std::string& items, int min, int max);
    // The name of the inline table of the names: each followed by "|".
    static std::string itemListName(const qv::vector<std::string>& names);
    // The decimal texts of first to last (none when last < first), at most
    // 100000 of them.
    static qv::vector<std::string> rangeItems(int first, int last);

    // The shared halves of MidiCtrl.
    bool panelTest() const;
    int widthRule(const ui::Widget& w, int baseWidth) const;
    int heightRule(const ui::Widget& w) const;
    void focusReport();
    static bool applyTip(ui::Widget& w, const CommonInfo& info);
    // Expires with the control; posted tasks hold it weakly.
    std::weak_ptr<void> aliveToken() const { return m_alive; }

private:
    Panel* m_panel = nullptr;
    bool m_enabled = true;
    bool m_deleted = false;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

// The toolkit base of a control kind built in a window with an empty text.
template <class Base>
struct MidiCtrlWidget : Base
{
    explicit MidiCtrlWidget(ui::Window& window) : Base(window, std::string()) {}
};
template <>
struct MidiCtrlWidget<ui::Button> : ui::Button
{
    explicit MidiCtrlWidget(ui::Window& window) : ui::Button(std::string(), window) {}
};
template <>
struct MidiCtrlWidget<ui::Label> : ui::Label
{
    explicit MidiCtrlWidget(ui::Window& window) : ui::Label(window) {}
};

template <class Base, ItemType Kind, class Info>
class MidiCtrl : public IMidiCtrl, public MidiCtrlWidget<Base>
{
public:
    MidiCtrl(ui::Window& window, IMidiDeviceClient* client, const Info& description)
        : IMidiCtrl(client), MidiCtrlWidget<Base>(window), info(description)
    {
        tipFromInfo = applyTip(*this, info);
    }

    ui::Widget* widget() const override { return const_cast<MidiCtrl*>(this); }
    ItemType type() const override { return Kind; }
    const CommonInfo& gInfo() const override { return info; }
    void setLaunchIter(int index) override { info.launch.launchIter.setTail(index); }

    bool isOnPanel() const override { return panelTest(); }
    int defaultWidth() const override { return widthRule(*this, Base::defaultWidth()); }
    int defaultHeight() const override { return heightRule(*this); }
    void onSetFocus() override { focusReport(); }
    std::string accessibilityName() const override { return accessibilityInfo(); }

    using IMidiCtrl::setEnabled;

    bool tipFromInfo = false;
    Info info;
};

// A control showing one value of its parameter that follows the device's
// traffic in both directions and the synthesizer without sending back: the
// controller, the parameter reply, the NRPN and the synthesizer parameter
// reach takeValue, a controller reset reaches takeReset.
//
// It holds the value (-1: none) and may mirror it in a program variable; a
// user change is sent by updateSynth. It binds the value table and the range
// (setItems, setItemList, setRange) and shows the value's text again after
// them. It also takes typed values: printable
// characters gather into a text that is applied 750 ms after the last one,
// or at once on Return, on focus loss and when the control commits it; a
// result of ParamInfo::parseText within the range goes the road of a user
// change (performValueChange).
template <class Base, ItemType Kind, class Info>
class MidiValueCtrl : public MidiCtrl<Base, Kind, Info>
{
public:
    using MidiCtrl<Base, Kind, Info>::MidiCtrl;

    // The shown value; -1 none.
    int value() const { return m_value; }
    // The parameter data of the value (-1 none or off the table).
    int getData() const { return this->info.param.valueToData(m_value, nullptr); }
    // The user change to the value of the data; nothing for data that names
    // no value.
    void changeData(int data)
    {
        if (data == -1)
            return;
        const int v = this->info.param.dataToValue(data);
        if (v != -1)
            this->performValueChange(v, 0);
    }
    // Mirrors the value in a program variable (width 1, 2, 4 or -1); null
    // unbinds and empties the control. A value still being typed goes to the
    // old binding first.
    void setVariable(void* address, int width)
    {
        m_entry.commit();
        m_variable = VarPointer{address, width};
        if (address != nullptr)
            this->takeValue(int(m_variable));
        else
            this->resetValues();
    }
    void* variable() const { return m_variable.pointer; }
    // Binds the device's value table `items` (a table's name, or a list
    // "a|b|" of texts each followed by "|") with the range [min, max]: max -1
    // is the table's last index, or without items the parameter's full
    // range. A value outside the new range is dropped (shows -1); nothing is
    // sent. A value still being typed is applied first.
    void setItems(const std::string& items, int min, int max)
    {
        m_entry.commit();
        ParamInfo& p = this->info.param;
        this->bindItems(p, items, min, max);
        if (m_value != -1 && (m_value < p.min || m_value > p.max))
            m_value = -1;
        itemsBound();
        updateDisplay();
    }
    // The names as the items 0 to count - 1; the trailing bar makes the
    // name a list even for one item (or none).
    void setItemList(const qv::vector<std::string>& names)
    {
        setItems(this->itemListName(names), 0, static_cast<int>(names.size()) - 1);
    }
    // The numbers first to last as items, with the unit shown after them.
    void setRange(int first, int last, const std::string& unit)
    {
        setItemList(this->rangeItems(first, last));
        this->info.param.metric = unit;
        updateDisplay();
    }
    // Shows the value's text.
    virtual void updateDisplay() = 0;
    // Sends the value: controller, parameter change and then always a
    // request (the instrument answers with what it stored, also when the
    // value has no data), NRPN, the panel's request group.
    void updateSynth()
    {
        if (this->device() == nullptr)
            return;
        const ParamInfo& p = this->info.param;
        if (p.controller >= 0)
            this->sendController(p, m_value);
        if (p.hasAddress()) {
            const int data = getData();
            if (data != -1)
                this->sendParamChange(p, data, false);
            this->requestParam(p);
        }
        if (p.nrpn != -1)
            this->sendNrpn(p, m_value);
        this->requestGroup(this->info.request);
    }

    // Applies the typed text at once.
    void onTextEntry() { m_entry.commit(); }
    bool isTyping() const { return m_entry.pending(); }
    void finishTyping(bool apply) override { m_entry.finish(apply); }

    void onReceive(MidiInPort&, MidiMessage message) override
    {
        this->intakeController(this->info.param, MidiDirection::Receive, message);
    }
    void onSend(MidiOutPort&, MidiMessage message) override
    {
        this->intakeController(this->info.param, MidiDirection::Send, message);
    }
    void onReceive(MidiInPort&, const Sysex& message) override { this->intakeSysex(this->info.param, message); }
    void onReceive(MidiInPort&, NrpnMessage message, int channel) override
    {
        this->intakeNrpn(this->info.param, message, channel, MidiDirection::Receive);
    }
    void onSend(MidiOutPort&, NrpnMessage message, int channel) override
    {
        this->intakeNrpn(this->info.param, message, channel, MidiDirection::Send);
    }
    void onSynthParamUpdated(int index, int value) override
    {
        if (index != -1 && index == this->info.param.synthParam)
            this->takeValue(value);
    }
    using MidiCtrl<Base, Kind, Info>::onReceive;
    using MidiCtrl<Base, Kind, Info>::onSend;

protected:
    // A printable 7-bit character joins the typed text; true when it did (the
    // event is then used).
    bool typeChar(const CharEvent& e)
    {
        if (e.ch < 0x20 || e.ch > 0x7E)
            return false;
        e.handled = true;
        m_entry.add(char(e.ch));
        return true;
    }
    // Whether typed digits name a table item by its data instead of its name.
    virtual bool typesByNumber() const { return false; }
    // The table or the range changed; the text is shown again after it.
    virtual void itemsBound() {}

    int m_value = -1;
    VarPointer m_variable;
    ui::TypedEntry m_entry{*this, [this](const std::string& typed) { applyTyped(typed); }};

private:
    void applyTyped(const std::string& typed)
    {
        const ParamInfo& p = this->info.param;
        const int v = p.parseText(typed, typesByNumber());
        if (v != -1 && v >= p.min && v <= p.max)
            this->performValueChange(v, 0);
    }
};
