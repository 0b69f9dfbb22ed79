/*
 * Carries the work the MIDI controls share: turning incoming device traffic into values, checking
 * and sending edits, and working out state, size and tip. Incoming messages pass through the
 * intake methods, which match them to a parameter and hand the result to takeValue or takeReset.
 * Outgoing values pass range and address checks before they reach the device, and paramEdited
 * passes an edit to the panel and the synthesizer. Both m_panel and device() can be null, so the
 * methods test them before use.
 */
#include "editor/MidiCtrl.h"

#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/QvDebug.h"
#include "editor/Panel.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/PatchDump.h"
#include "midi/Sysex.h"
#include "ui/Scaler.h"

#include <algorithm>
#include <cstdint>

namespace {

void refused(const char* what, const MidiParam& param, int value)
{
    DebugLog(qv::sprintf("MIDI control: %s refused (address %08X, NRPN %d, controller %d, value %d)", what,
                         unsigned(param.address), int(param.nrpn), int(param.controller), value));
}

} // namespace

// A client that is null or not a Panel leaves m_panel null, because dynamic_cast then yields null;
// the control still works, without a panel to inherit state from.
IMidiCtrl::IMidiCtrl(IMidiDeviceClient* client)
    : MidiDeviceClient(client ? client->device() : nullptr), m_panel(dynamic_cast<Panel*>(client))
{
}

void IMidiCtrl::intakeController(const ParamInfo& param, MidiDirection direction, MidiMessage m)
{
    const int c = param.controller;
    if (c < 0 || m.type() != 0xB0)
        return;
    if (m.data1() == 121) {
        // -1 means that this controller has no reset value here. Controller 74, for example, gives
        // 64, controller 11 gives 127, and controller 7 leaves takeReset uncalled.
        int reset = -1;
        if (c == 1)
            reset = 0;
        else if (c == 10 || (c >= 71 && c <= 75))
            reset = 64;
        else if (c == 11)
            reset = 127;
        if (reset != -1)
            takeReset(reset);
    }
    if (m.data1() == c && device() && param.matchesChannel(m.channel(), *device(), direction))
        takeValue(m.data2());
}

void IMidiCtrl::intakeSysex(ParamInfo& param, const Sysex& message)
{
    if (!param.hasAddress())
        return;
    const int data = message.getParameterData(param);
    if (data == -1)
        return;
    // The raw data is kept even when it maps to no value; the shown value then stays as it was.
    param.data = data;
    const int v = param.dataToValue(data);
    if (v != -1)
        takeValue(v);
}

void IMidiCtrl::intakeNrpn(const ParamInfo& param, NrpnMessage m, int channel, MidiDirection direction)
{
    // The 128 * MSB + LSB sums below are only unambiguous for 7-bit bytes, so one larger byte
    // drops the whole message.
    for (uint8_t b : m.bytes)
        if (b >= 128)
            return;
    if (param.nrpn == -1 || m.nrpnMsb() * 128 + m.nrpnLsb() != param.nrpn)
        return;
    if (device() && param.matchesChannel(channel, *device(), direction))
        takeValue(m.dataMsb() * 128 + m.dataLsb());
}

IMidiCtrl::~IMidiCtrl()
{
    // A control that goes before its panel leaves the panel's list.
    if (m_panel)
        m_panel->removeControl(this);
}

void IMidiCtrl::onFocus(Panel* panel)
{
    if (panel)
        if (MidiApp* app = theMidiApp())
            app->onPanelFocused(panel);
}

std::string IMidiCtrl::accessibilityInfo() const
{
    const CommonInfo& info = gInfo();
    std::string text = info.description;
    if (text.empty())
        text = info.tip;
    if (text.empty())
        text = info.title;
    if (text.empty() || text == " ")
        return info.id;
    if (!info.launch.launchIter.indices.empty())
        text.append("-").append(info.launch.launchIter.toString());
    return text;
}

void IMidiCtrl::setEnabled(bool on)
{
    m_enabled = on;
    ui::Widget* w = widget();
    // The two flags are kept apart so that clearing one does not lose the other: a control
    // disabled, then deleted and undeleted, is still disabled.
    w->setEnabled(m_enabled && !m_deleted);
    w->invalidate();
}

void IMidiCtrl::setDeleted(bool on)
{
    if (gInfo().no_disable)
        return;
    m_deleted = on;
    ui::Widget* w = widget();
    w->setEnabled(m_enabled && !m_deleted);
    w->invalidate();
}

bool IMidiCtrl::isDeleted() const
{
    if (m_deleted)
        return true;
    if (m_panel == nullptr)
        return false;
    if (m_panel->isDeleted())
        return true;
    return m_panel->direction() == ui::Horizontal && !widget()->isEnabled() && type() != ItemType::Button;
}

bool IMidiCtrl::isGrayed() const
{
    if (!widget()->isEnabled())
        return true;
    return m_panel != nullptr && m_panel->isGrayed();
}

void IMidiCtrl::performValueChangeWithIter(int value, int second, int index)
{
    // Works on a copy, so the panel's own iterator keeps its index. The parameters must be
    // re-addressed before the change is performed, or the value would go to the previous index.
    Iter copy = m_panel ? m_panel->iter : Iter();
    copy.setTail(index);
    setParamsIter(copy);
    performValueChange(value, second);
}

// ---- The send path

int IMidiCtrl::maxData(const MidiParam& param)
{
    // Two nibble bytes give 8 bits and 255, two 7-bit bytes give 14 bits and 16383. Five 7-bit
    // bytes would need 35 bits; the cap at 31 keeps the result within an int.
    const int bits = std::min(31, int(param.size) * (param.nibbles ? 4 : 7));
    return static_cast<int>((int64_t(1) << bits) - 1);
}

void IMidiCtrl::bindItems(ParamInfo& param, const std::string& items, int min, int max)
{
    if (!items.empty()) {
        if (MidiDevice* dev = device()) {
            param.table = dev->createTable(items);
            // An explicit max is kept. For -1 a table of 4 entries gives 3, and a missing table
            // leaves -1.
            if (max == -1)
                max = param.table != nullptr ? static_cast<int>(param.table->size()) - 1 : -1;
        }
    } else if (max == -1) {
        max = maxData(param);
    }
    param.min = min;
    param.max = max;
}

std::string IMidiCtrl::itemListName(const qv::vector<std::string>& names)
{
    std::string joined;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k)
            joined += '|';
        joined += names[k];
    }
    // Two names "a" and "b" become "a|b|". An empty list becomes "|", which is not empty, so
    // bindItems still takes its table branch and not the full data range.
    joined += '|';
    return joined;
}

qv::vector<std::string> IMidiCtrl::rangeItems(int first, int last)
{
    qv::vector<std::string> names;
    // The 64-bit counter lets the loop end when last is the largest int, where an int counter
    // would overflow.
    for (int64_t k = first; k <= last && names.size() < 100000; ++k)
        names.push_back(std::to_string(k));
    return names;
}

bool IMidiCtrl::dataFits(const MidiParam& param, int data)
{
    // The size test comes before maxData so that its shift never sees a negative bit count.
    return data >= 0 && param.size > 0 && data <= maxData(param);
}

bool IMidiCtrl::sendController(const MidiParam& param, int value)
{
    MidiDevice* dev = device();
    if (dev == nullptr || param.controller < 0)
        return false;
    const int byte = std::clamp(value, 0, 127);
    return dev->mainOutPort().sendController(param.controller, MidiValue(byte / 127.0), param.channel);
}

bool IMidiCtrl::addressFits(const MidiParam& param)
{
    const int64_t a = param.lookupAddress();
    // The mask picks the top bit of each of the three bytes: 0x017F00 passes, 0x018000 does not.
    return a >= 0 && a <= 0xFFFFFF && (a & 0x808080) == 0;
}

bool IMidiCtrl::sendParamChange(const MidiParam& param, int data, bool request)
{
    MidiDevice* dev = device();
    if (dev == nullptr || !param.hasAddress())
        return false;
    if (!addressFits(param)) {
        refused("parameter change to an address beyond 7-bit bytes", param, data);
        return false;
    }
    if (!dataFits(param, data)) {
        refused("parameter change", param, data);
        return false;
    }
    const bool sent = dev->paramChange(param, data, SendNormal);
    // The request goes out even when the change reports failure; the result tells only about the
    // change.
    if (request)
        dev->paramRequest(param);
    return sent;
}

bool IMidiCtrl::sendNrpn(const MidiParam& param, int value)
{
    MidiDevice* dev = device();
    if (dev == nullptr || param.nrpn == -1)
        return false;
    const int n = param.nrpn;
    if (n < 0 || n > 0x3FFF) {
        refused("NRPN", param, value);
        return false;
    }
    const int v = std::clamp(value, 0, 0x3FFF);
    // Splits number and value into 7-bit halves: number 136 becomes 1 and 8, value 300 becomes 2
    // and 44.
    const NrpnMessage message(uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F), uint8_t(v >> 7 & 0x7F), uint8_t(v & 0x7F));
    return dev->mainOutPort().sendNrpn(message, param.channel, SendNormal);
}

void IMidiCtrl::requestParam(const MidiParam& param)
{
    MidiDevice* dev = device();
    if (dev == nullptr || !param.hasAddress())
        return;
    if (!addressFits(param)) {
        refused("parameter request to an address beyond 7-bit bytes", param, -1);
        return;
    }
    dev->paramRequest(param);
}

void IMidiCtrl::requestGroup(int group)
{
    if (m_panel)
        m_panel->requestGroup(group);
}

SynthApp* IMidiCtrl::synthApp()
{
    return dynamic_cast<SynthApp*>(theMidiApp());
}

void IMidiCtrl::beginSynthEdit(int index)
{
    if (index != -1)
        if (SynthApp* app = synthApp())
            app->beginEditParam(index);
}

void IMidiCtrl::endSynthEdit(int index)
{
    if (index != -1)
        if (SynthApp* app = synthApp())
            app->endEditParam(index);
}

void IMidiCtrl::paramEdited(const ParamInfo& param, int value)
{
    if (m_panel) {
        // The dump is updated first, so whatever the panel does on the edit already finds the new
        // value there.
        if (m_panel->dump)
            param.updateDump(*m_panel->dump, value);
        m_panel->paramEdited(param, value);
    }
    if (param.synthParam != -1)
        if (SynthApp* app = synthApp())
            app->onEditParam(param.synthParam, value);
}

// ---- The shared halves of MidiCtrl

bool IMidiCtrl::panelTest() const
{
    const AbstractPanel* p = m_panel;
    // Climbs through the parents until one panel is not a ghost or has panels; a control without a
    // panel yields false.
    while (p != nullptr) {
        if (!p->ghost || p->has_panels)
            return true;
        p = p->parentPanel();
    }
    return false;
}

int IMidiCtrl::widthRule(const ui::Widget& w, int baseWidth) const
{
    const CommonInfo& info = gInfo();
    if (info.width > 0)
        return static_cast<int>(float(info.width) * w.scaleUIX());
    // Unlike the fixed width above, this result is returned without further scaling.
    if (info.dynamicWidth)
        return info.dynamicWidth->value(w);
    return baseWidth;
}

int IMidiCtrl::heightRule(const ui::Widget& w) const
{
    const CommonInfo& info = gInfo();
    int h;
    if (info.rows < 2) {
        h = info.height >= 1 ? info.height : ui::Scaler::getMetric(5);
    } else {
        const int s = m_panel ? m_panel->spacing_y : 0;
        // The spacing lies between rows only: 3 rows with spacing 4 give 26 * 3 - 4 = 74, before
        // scaling.
        h = (22 + s) * info.rows - s;
    }
    return static_cast<int>(float(h) * w.scaleUIX());
}

void IMidiCtrl::focusReport()
{
    if (m_panel == nullptr)
        return;
    // The posted task may run after the control is gone, so it tests this token before it touches
    // any member.
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([this, alive] {
        if (alive.expired())
            return;
        if (MidiApp* app = theMidiApp(); app != nullptr && m_panel != nullptr)
            app->onPanelFocused(m_panel);
    });
}

bool IMidiCtrl::applyTip(ui::Widget& w, const CommonInfo& info)
{
    std::string tip = info.tip;
    // The key is appended in brackets, with the title standing in for an empty tip: title "Cutoff"
    // and key "C" give "Cutoff (C)". Without a key the title is not used.
    if (!info.key.empty())
        tip = qv::sprintf("%s (%s)", tip.empty() ? info.title : tip, info.key);
    if (tip.empty())
        return false;
    w.setTip(tip);
    return true;
}
