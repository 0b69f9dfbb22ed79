/*
 * Shows one patch, made of bank MSB, bank LSB and program, and lets the user step through or pick
 * from the loaded banks. setPatch only shows a patch, while updateSynth sends m_patch; changePatch
 * does both. Keys and the field's arrows call setPatch while held and send on release, whereas
 * wheel, side buttons and menu send at once. Incoming data ends in setPatch and so is never
 * echoed. With info.chars set, the control shows a text assembled character by character instead.
 */
#include "editor/MidiPatchEdit.h"

#include "core/CoreApp.h"
#include "editor/BankMenu.h"
#include "editor/MidiEdit.h"
#include "editor/Panel.h"
#include "editor/ParamSearch.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "ui/Clipboard.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/Painter.h"

#include <algorithm>

namespace {
// Shared by all patch controls and empty until a runner is set; dropDown then uses the built-in
// BankMenu.
MidiPatchEdit::BankMenuRunner& bankMenuRunner()
{
    static MidiPatchEdit::BankMenuRunner runner;
    return runner;
}
} // namespace

MidiPatchEdit::MidiPatchEdit(ui::Window& window, IMidiDeviceClient* client, const PatchEditInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
    if (MidiDevice* dev = device(); dev != nullptr && !info.banks.empty())
        m_banks.load(dev, info.banks);
    init();
    updateDisplay();
}

MidiPatchEdit::~MidiPatchEdit() = default;

MidiPatchEdit::BankMenuRunner MidiPatchEdit::setBankMenuRunner(BankMenuRunner runner)
{
    return std::exchange(bankMenuRunner(), std::move(runner));
}

void MidiPatchEdit::init()
{
    // -1 marks a byte that has not arrived; onReceive waits until none is left.
    m_received[0] = m_received[1] = m_received[2] = -1;
    m_arrow = 0;
    m_keyMoved = false;
}

// Addresses the byte that lies step parameter sizes after the first. A size of 0 counts as 1,
// otherwise all three parts would share one address.
ParamInfo MidiPatchEdit::paramAt(int step) const
{
    ParamInfo p = info.param;
    const int s = std::max<int>(1, p.size);
    p.address = p.address + step * s;
    return p;
}

// Normal order is MSB, LSB, program. With reverse it is program, LSB, MSB, so the LSB stays in the
// middle either way.
ParamInfo MidiPatchEdit::msbParam() const
{
    return paramAt(info.param.reverse ? 2 : 0);
}

ParamInfo MidiPatchEdit::lsbParam() const
{
    return paramAt(1);
}

ParamInfo MidiPatchEdit::programParam() const
{
    return paramAt(info.param.reverse ? 0 : 2);
}

std::string MidiPatchEdit::printPatch() const
{
    if (m_patch.value == Patch::none)
        return {};
    // Where "off" is allowed, all bytes 0 or all bytes 7F stand for it and show as an empty field.
    if (info.allow_off && (m_patch.value == 0 || m_patch.value == 0x7F7F7F))
        return {};
    MidiDevice* dev = device();
    if (dev == nullptr)
        return m_patch.toString();
    if (info.no_names)
        return dev->printPatch(m_patch);
    // The provider takes precedence over the loaded banks; if the chosen source has no name, the
    // device's own program text fills in.
    std::string name = info.nameProvider ? info.nameProvider(m_patch) : m_banks.patchName(m_patch);
    if (name.empty())
        name = dev->printProgram(m_patch);
    // The Ctrl+C handler in onKeyDown looks for this colon to copy the name alone.
    return dev->printBank(uint16_t(m_patch.bank())) + ":" + name;
}

void MidiPatchEdit::updateDisplay()
{
    ui::Widget::setText(info.chars > 0 ? m_name : printPatch());
    invalidate();
}

void MidiPatchEdit::updateTooltip()
{
    MidiDevice* dev = device();
    if (dev == nullptr || m_patch.value == Patch::none) {
        setTip(std::string());
        return;
    }
    // The tip gives the form that the field itself does not show.
    setTip(info.no_names ? dev->printPatchMidi(m_patch) : dev->printPatch(m_patch));
}

void MidiPatchEdit::setPatch(Patch patch)
{
    if (patch != m_patch) {
        m_patch = patch;
        // The tooltip is refreshed later from whatever m_patch holds then, so quick steps end with
        // the right text. The token covers a control destroyed in between.
        std::weak_ptr<void> alive = aliveToken();
        CoreApp::post([this, alive] {
            if (!alive.expired())
                updateTooltip();
        });
        if (Panel* p = panel())
            p->onValueUpdated(this, int(patch.value), 0);
    }
    updateDisplay();
}

void MidiPatchEdit::changePatch(Patch patch, SendMethod method)
{
    // Neither "no patch" nor the all-ones value may reach the synth. A patch equal to the shown
    // one does pass and is sent again.
    if (patch.value == Patch::none || patch.value == 0xFFFFFFFFu)
        return;
    setPatch(patch);
    // Running events may destroy the control, so updateSynth is called only if it survived. Those
    // events may also change m_patch, and the patch held afterwards is the one sent.
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::repeatProcessEvents(1);
    if (!alive.expired())
        updateSynth(method);
}

void MidiPatchEdit::stepAndSend(Patch patch)
{
    changePatch(patch, SendMethod(0));
}

void MidiPatchEdit::updateSynth(SendMethod method)
{
    Panel* p = panel();
    // The panel hears of the change even when there is no device or sending is disabled.
    if (p != nullptr)
        p->onValueChanged(this, int(m_patch.value), int(method));
    MidiDevice* dev = device();
    if (dev == nullptr || info.disable_send)
        return;
    const int group = info.group_cache;
    const bool cached = p != nullptr && group != 0 && !p->isDeleted();
    // The group must be cached before anything is sent; the matching restoreCache is posted at the
    // end of this method.
    if (cached)
        p->cacheGroup(group);
    const ParamInfo& param = info.param;
    if (param.hasAddress()) {
        const ParamInfo parts[3] = {msbParam(), lsbParam(), programParam()};
        const int values[3] = {m_patch.msb(), m_patch.lsb(), m_patch.program()};
        // All three bytes go out before any is requested back, so the read-back does not start on
        // a half-written patch.
        for (int k = 0; k < 3; ++k)
            sendParamChange(parts[k], values[k], false);
        for (const ParamInfo& part : parts)
            requestParam(part);
    } else if (param.controller < 0 && param.nrpn == -1) {
        // Without address, controller and NRPN the patch goes out through the main port. It is
        // captured by value, so a later step cannot alter this send, and the device is looked up
        // again when the call runs.
        std::weak_ptr<void> alive = aliveToken();
        const Patch patch = m_patch;
        const int channel = param.channel;
        CoreApp::post([this, alive, patch, channel, method] {
            if (alive.expired())
                return;
            if (MidiDevice* d = device()) {
                // Captures are const inside this lambda; the copy gives sendPatch an object it may
                // modify.
                Patch copy = patch;
                d->mainOutPort().sendPatch(copy, channel, method);
            }
        });
    }
    if (p != nullptr) {
        std::weak_ptr<void> alive = aliveToken();
        const int request = info.request;
        // Runs after this method has returned. The panel is fetched anew, and the cache is
        // restored only if this call filled it, before the group is requested.
        CoreApp::post([this, alive, cached, request] {
            if (alive.expired())
                return;
            if (Panel* own = panel()) {
                if (cached)
                    own->restoreCache();
                own->requestGroup(request);
            }
        });
    }
}

ui::Rect MidiPatchEdit::arrowRect() const { return ArrowStripRect(*this); }

void MidiPatchEdit::dropDown(bool byCategory)
{
    Patch chosen;
    RunDropDownMenu(*this, m_menuTime, [&](ui::Point at) {
        MidiDevice* dev = device();
        if (dev == nullptr)
            return;
        // Brings the bank list up to date before the menu reads it.
        m_banks.sync();
        chosen = bankMenuRunner() ? bankMenuRunner()(at, *dev, m_banks, m_patch, byCategory)
                                  : BankMenu::getPatch(at, *dev, m_banks, m_patch, byCategory, info.category_section,
                                                       info.nameProvider);
    });
    // With no device or no choice, chosen keeps its default value, which has to equal Patch::none
    // for nothing to be sent.
    if (chosen.value != Patch::none)
        changePatch(chosen, SendMethod(0));
}

// Lets the current event handler finish before the menu opens.
void MidiPatchEdit::asyncDropDown(bool byCategory)
{
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::post([this, alive, byCategory] {
        if (!alive.expired())
            dropDown(byCategory);
    });
}

void MidiPatchEdit::arrowOrDropDown(ui::Point point, bool byCategory)
{
    const int arrow = ArrowAt(arrowRect(), point);
    if (arrow == 0) {
        dropDown(byCategory);
        return;
    }
    if (isDeleted() || !isEnabled())
        return;
    // The arrow only shows the new patch. A non-zero m_arrow tells onMouseUp to send it, so one
    // click causes one transmission.
    m_arrow = arrow;
    setPatch(arrow == 1 ? m_banks.nextPatch(m_patch) : m_banks.prevPatch(m_patch));
    updateTooltip();
    invalidate();
}

void MidiPatchEdit::browse()
{
    if (info.disable_browse) {
        // With browsing disabled, listeners of this signal decide what happens instead of the
        // search window.
        browseRequested();
        return;
    }
    ParamSearchRequest request;
    request.patch = this;
    request.window = parent();
    OpenParamSearch(request);
}

void MidiPatchEdit::reloadBanks(const std::string& name)
{
    // Cleared first, so without a device the list ends up empty rather than stale. An empty name
    // reloads the banks of the description.
    m_banks.clear();
    if (MidiDevice* dev = device())
        m_banks.load(dev, name.empty() ? info.banks : name);
    updateDisplay();
}

void MidiPatchEdit::setChar(int position, int c)
{
    if (position < 0 || position >= info.chars)
        return;
    if (c < 0x20 || c > 0x7E)
        c = ' ';
    // Pads with spaces before writing, since the stored name is trimmed and may be shorter than
    // position. With "AB" and 'C' at position 4 it becomes "AB  C"; a space written there later
    // trims it back to "AB".
    if (int(m_name.size()) < info.chars)
        m_name.resize(std::size_t(info.chars), ' ');
    m_name[std::size_t(position)] = char(c);
    while (!m_name.empty() && m_name.back() == ' ')
        m_name.pop_back();
    updateDisplay();
}

void MidiPatchEdit::MidiReceive()
{
    const ParamInfo& p = info.param;
    if (!p.hasAddress())
        return;
    // A name is requested one character per address, so each reply can fill its own position.
    if (info.chars > 0) {
        for (int i = 0; i < info.chars; ++i) {
            ParamInfo at = p;
            at.address = p.address + i;
            requestParam(at);
        }
        return;
    }
    requestParam(msbParam());
    requestParam(lsbParam());
    requestParam(programParam());
}

void MidiPatchEdit::onReceive(MidiInPort& port, const Sysex& message)
{
    const ParamInfo& p = info.param;
    if (!p.hasAddress())
        return;
    if (info.chars > 0) {
        for (int i = 0; i < info.chars; ++i) {
            ParamInfo at = p;
            at.address = p.address + i;
            at.size = 1;
            const int c = message.getParameterData(at);
            // -1 means the message does not contain this address, so the character stays as it
            // was.
            if (c != -1)
                setChar(i, c);
        }
        return;
    }
    MidiDevice* dev = device();
    // Patch bytes count only from the device's main input; the name characters above are taken
    // from any port.
    if (dev == nullptr || &port != &dev->mainInPort())
        return;
    const ParamInfo parts[3] = {msbParam(), lsbParam(), programParam()};
    // The three bytes may come in separate messages, so they are gathered in m_received across
    // calls.
    for (int k = 0; k < 3; ++k) {
        const int v = message.getParameterData(parts[k]);
        if (v != -1)
            m_received[k] = v & 0xFF;
    }
    if (m_received[0] == -1 || m_received[1] == -1 || m_received[2] == -1)
        return;
    setPatch(Patch(m_received[0], m_received[1], m_received[2]));
    // Normally the next patch needs three fresh bytes. With change_on_byte the old ones are kept:
    // after 87, 64, 5 a lone program byte 6 gives 87, 64, 6.
    if (!info.change_on_byte)
        m_received[0] = m_received[1] = m_received[2] = -1;
}

// Follows program changes seen on the port, incoming or outgoing, but only for a control without
// address, controller or NRPN and on its own channel. Patches from banks outside the loaded list
// are ignored, so another device's bank does not alter the field.
void MidiPatchEdit::takePatch(Patch patch, int channel)
{
    const ParamInfo& p = info.param;
    if (p.hasAddress() || p.controller >= 0 || p.nrpn != -1 || channel != p.channel)
        return;
    const auto& banks = m_banks.banks;
    if (std::none_of(banks.begin(), banks.end(), [&](const DeviceBank* b) { return b->bank == patch.bank(); }))
        return;
    setPatch(patch);
}

void MidiPatchEdit::onReceive(MidiInPort&, Patch patch, int channel)
{
    takePatch(patch, channel);
}

void MidiPatchEdit::onSend(MidiOutPort&, Patch patch, int channel)
{
    takePatch(patch, channel);
}

void MidiPatchEdit::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
}

void MidiPatchEdit::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    if (keys.alt() && e.key == Key::Down) {
        e.handled = true;
        dropDown(keys.shift());
        return;
    }
    if (keys.ctrl() && !keys.alt() && e.key == 'C') {
        e.handled = true;
        const std::string shown = text();
        const auto colon = shown.find(':');
        // Copies the part after the first colon, so "bank:name" yields "name"; text without a
        // colon is copied whole.
        ui::CopyTextToClipboard(colon == std::string::npos ? shown : shown.substr(colon + 1));
        return;
    }
    if (!keys.none())
        return;
    // The keys only work out the next patch. Home and End stay within the current bank, the page
    // keys change banks.
    Patch next = m_patch;
    switch (e.key) {
    case '+':
    case Key::Right:
    case Key::Down:
        next = m_banks.nextPatch(m_patch);
        break;
    case '-':
    case Key::Left:
    case Key::Up:
        next = m_banks.prevPatch(m_patch);
        break;
    case Key::Home:
        next = m_banks.firstPatchOfBank(uint16_t(m_patch.bank()));
        break;
    case Key::End:
        next = m_banks.lastPatchOfBank(uint16_t(m_patch.bank()));
        break;
    case Key::PageUp:
        next = m_banks.patchOfPrevBank(m_patch);
        break;
    case Key::PageDown:
        next = m_banks.patchOfNextBank(m_patch);
        break;
    case Key::Return:
    case Key::Enter:
        e.handled = true;
        browse();
        return;
    default:
        return;
    }
    // The key counts as handled even if no patch was found in that direction.
    e.handled = true;
    if (next.value == Patch::none)
        return;
    setPatch(next);
    // Marks that something has to be sent. A held key repeats this step many times, but onKeyUp
    // transmits just the patch finally reached.
    m_keyMoved = true;
}

void MidiPatchEdit::onKeyUp(const KeyEvent&)
{
    if (m_keyMoved) {
        m_keyMoved = false;
        updateSynth(SendMethod(0));
    }
}

void MidiPatchEdit::onMouseDown(const MouseEvent& e)
{
    e.handled = true;
    if (e.buttons == MouseButton::Left) {
        setFocused();
        arrowOrDropDown(ui::Point{float(e.x), float(e.y)}, KeyboardState().shift());
    } else if (e.buttons == MouseButton::Fourth) {
        // Side buttons send at once, because onMouseUp only sends for a pressed arrow.
        stepAndSend(m_banks.nextPatch(m_patch));
    } else if (e.buttons == MouseButton::Fifth) {
        stepAndSend(m_banks.prevPatch(m_patch));
    }
}

void MidiPatchEdit::onMouseUp(const MouseEvent& e)
{
    // Ends an arrow press begun in arrowOrDropDown and sends the patch it selected.
    if (m_arrow != 0) {
        m_arrow = 0;
        updateSynth(SendMethod(0));
        invalidate();
    }
    if (e.buttons == MouseButton::Right) {
        e.handled = true;
        browse();
    }
}

void MidiPatchEdit::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    setFocused();
    stepAndSend(e.wheel > 0 ? m_banks.prevPatch(m_patch) : m_banks.nextPatch(m_patch));
}

void MidiPatchEdit::draw(ui::Painter& painter, ui::Rect r)
{
    const ColorSettings& cs = colorSettings();
    // A deleted control shows only its cross and, when focused, a frame; the field with text and
    // arrows is skipped.
    if (isDeleted()) {
        cs.fillDeleted(painter, r);
        painter.setColor(cs.deletedTextColor());
        ui::DrawCross(painter, r);
        if (isFocused()) {
            painter.setColor(cs.accentColor());
            painter.drawRect(r, float(lineWidth()));
        }
        return;
    }
    const bool active = !isGrayed();
    DrawDropDownField(painter, *this, r, m_arrow, info.bold, active);
}
