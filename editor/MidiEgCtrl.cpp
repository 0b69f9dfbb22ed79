/*
 * Draws an envelope as a graph of nodes and turns pointer drags, keys and pastes into parameter
 * changes. User edits funnel into change(), which clamps the value, stores it, sends it to the
 * device and then tells the panel and the synthesizer. Incoming system-exclusive data, NRPNs and
 * synthesizer updates take the other path: they only store a clamped value and repaint, so nothing
 * received is sent out again. A value of -1 means not yet known, and the curve stays hidden while
 * an adjustable value is in that state. Painting and hit testing share getDrawPoint(), so what is
 * drawn and what can be grabbed follow the same geometry.
 */
#include "editor/MidiEgCtrl.h"

#include "core/QvDebug.h"
#include "core/StringUtils.h"
#include "editor/ControlServices.h"
#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Drawing.h"
#include "ui/WaitCursor.h"
#include "ui/InputState.h"
#include "ui/Menu.h"
#include "ui/MouseCursor.h"
#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

MidiEgCtrl::Clipboard MidiEgCtrl::m_clipboard;

namespace {

// Brings x into the range of v. An unknown -1 passed in comes out as the minimum when the range
// starts at 0 or above.
int clampTo(const EgValue& v, int x)
{
    if (x < v.minimum)
        return v.minimum;
    if (x > v.maximum)
        return v.maximum;
    return x;
}

// The clipboard form of a value: 0 where it shows 0, 1 at the maximum, -1
// at the minimum.
double normalised(const EgValue& v)
{
    // The value that counts as zero: with offset -64 it is 64. In a range of 0 to 127, 96 then
    // becomes 32/63 and 32 becomes -32/64 = -0.5.
    const double z = -double(v.offset);
    const double x = v.value;
    const double bound = x >= z ? v.maximum : v.minimum;
    // Without room between zero and the bound the division below would be by zero, so the result
    // is a full 1 or -1. An unknown -1 in a range from 0 with offset 0 ends here as -1 and is
    // pasted as the minimum.
    if (std::fabs(bound - z) <= std::ldexp(1.0, -22))
        return x >= z ? 1 : -1;
    return x >= z ? (x - z) / (double(v.maximum) - z) : (x - z) / (z - double(v.minimum));
}

// Reverses normalised() in the range of the target, so a node at 127 of 127 lands on 99 in a range
// up to 99. The sign of n selects the bound and its size the distance from zero: -0.5 with zero at
// 64 and minimum 0 gives 32. The cast drops the fraction.
int denormalised(const EgValue& v, double n)
{
    const double z = -double(v.offset);
    const double bound = n >= 0 ? v.maximum : v.minimum;
    return int(z + (bound - z) * std::fabs(n));
}

// Maps HOLD and INIT to one key. As both sides of the comparison in pasteNode() go through it,
// either label matches the other.
std::string pasteKey(const std::string& label)
{
    return label == "HOLD" ? std::string("INIT") : label;
}

} // namespace

MidiEgCtrl::MidiEgCtrl(ui::Window& window, IMidiDeviceClient* client, const EgInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
    const Iter iter = panel() ? panel()->iter : Iter();
    // Each piece between the bars describes one node, and the order of the pieces is the order
    // along the time axis.
    for (const std::string& piece : qx<char>::split(info.nodes, '|')) {
        EgNode node;
        // Later nodes first take over the common settings of the first node. This has to come
        // before fromString(), which then works on top of them.
        if (!m_nodes.empty()) {
            node.time.copyCommon(m_nodes.front().time);
            node.level.copyCommon(m_nodes.front().level);
        }
        node.fromString(piece, iter);
        m_nodes.push_back(std::move(node));
    }
    // Shared by all envelope editors, so the message is logged once per process. The exchange
    // stands last in the condition and so sets the flag only when such a value was really found.
    static std::atomic<bool> warned{false};
    for (const EgNode& n : m_nodes)
        for (const EgValue* v : {&n.time, &n.level})
            if (v->param.nrpn != -1 && v->inverted && !warned.exchange(true)) {
                DebugLog("Envelope: a value with an NRPN number is inverted; its NRPN input is ignored and the "
                         "value itself is sent");
            }
}

MidiEgCtrl::~MidiEgCtrl()
{
    // A drag may still be running when the widget goes away. Only the changer is ended here;
    // stopDragging() would also repaint and request values from the device.
    if (m_dragging)
        m_timeChanger.stop(std::nullopt);
}

// ---- Values

void MidiEgCtrl::fixValues()
{
    // Fills in what the user can't set, and runs on each drawing of the graph before points are
    // computed. Fixed values still at -1 get their default, then linked values copy the same kind
    // of value from a neighbour, clamped to their own range.
    const std::size_t n = m_nodes.size();
    for (std::size_t k = 0; k < n; ++k) {
        for (int which = 0; which < 2; ++which) {
            EgValue& v = which == 0 ? m_nodes[k].time : m_nodes[k].level;
            if (!v.adjustable && v.value == -1)
                v.value = v.defaultValue;
            if (v.link == 1 && k + 1 < n) {
                const EgValue& next = which == 0 ? m_nodes[k + 1].time : m_nodes[k + 1].level;
                v.value = clampTo(v, next.value);
            } else if (v.link == -1 && k > 0) {
                // Nodes are visited in ascending order, so a chain of links to the previous node
                // settles in one pass: the neighbour has already been updated.
                const EgValue& prev = which == 0 ? m_nodes[k - 1].time : m_nodes[k - 1].level;
                v.value = clampTo(v, prev.value);
            }
        }
    }
}

bool MidiEgCtrl::allValid() const
{
    // Only adjustable values count, since fixValues() supplies the fixed ones. One unknown value
    // is enough to hide the curve and its nodes.
    for (const EgNode& n : m_nodes)
        if ((n.time.adjustable && n.time.value == -1) || (n.level.adjustable && n.level.value == -1))
            return false;
    return true;
}

int MidiEgCtrl::valueIndex(const EgNode& node, bool level) const
{
    // Nodes that share an id report as the first of them: with ids 5, 7, 5 the level of the third
    // node has index 1, not 5. Without a match the index falls back to node 0.
    int k = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].id == node.id) {
            k = int(i);
            break;
        }
    return 2 * k + (level ? 1 : 0);
}

void MidiEgCtrl::change(EgNode& node, EgValue& v, bool level, int x, bool request)
{
    // The single way out for user edits. A value with neither an address nor an NRPN number is
    // left untouched, so callers such as pasteNode() need not check for it.
    MidiParam& p = v.param;
    if (!p.hasAddress() && p.nrpn == -1)
        return;
    // Stored before anything is sent, so that all receivers below get the clamped value.
    v.value = clampTo(v, x);
    // Inverted parameters count from the top on the device: with maximum 127, a shown 100 is sent
    // as 27. onReceive() applies the same formula to get 100 back.
    if (p.hasAddress())
        sendParamChange(p, v.inverted ? v.maximum - v.value : v.value, request);
    // The NRPN carries the shown value without inversion, and a parameter that has both an address
    // and a number is sent both ways.
    if (p.nrpn != -1)
        sendNrpn(p, v.value);
    if (Panel* pn = panel())
        pn->onValueChanged(this, v.value, valueIndex(node, level));
    // The begin and end calls must stay paired around paramEdited(), with the same synthesizer
    // parameter.
    beginSynthEdit(v.param.synthParam);
    paramEdited(v.param, v.value);
    endSynthEdit(v.param.synthParam);
}

void MidiEgCtrl::changeTime(EgNode& node, int value, bool request)
{
    change(node, node.time, false, value, request);
}

void MidiEgCtrl::changeLevel(EgNode& node, int value, bool request)
{
    change(node, node.level, true, value, request);
}

void MidiEgCtrl::performValueChange(int value, int index)
{
    // A negative index is refused before the division, because -1 / 2 is 0 and would pass as node
    // 0.
    if (index < 0 || std::size_t(index / 2) >= m_nodes.size())
        return;
    EgNode& node = m_nodes[std::size_t(index / 2)];
    if (index % 2 == 1)
        changeLevel(node, value, true);
    else
        changeTime(node, value, true);
}

void MidiEgCtrl::resetValues()
{
    // Back to unknown, fixed values included; the next drawing restores those through fixValues().
    // The curve reappears once the adjustable values have arrived.
    for (EgNode& n : m_nodes)
        n.time.value = n.level.value = -1;
    invalidate();
}

void MidiEgCtrl::setParamsIter(const Iter& iter)
{
    // Resolves the addresses again for another iteration. The values stay as they are and nothing
    // is requested here.
    for (EgNode& n : m_nodes) {
        n.time.param.parseItAddress(iter);
        n.level.param.parseItAddress(iter);
    }
}

void MidiEgCtrl::setStepped(bool on)
{
    info.step = on;
    invalidate();
}

// ---- Geometry

float MidiEgCtrl::widgetHeight() const
{
    return rect().height;
}

int MidiEgCtrl::margin() const
{
    const float s = scaleUIX();
    return info.small ? int(3 * s) : uixMetric(20) + int(s);
}

int MidiEgCtrl::legendBand() const
{
    const float s = scaleUIX();
    // Room for the three legend rows, which are the labels, the times and the levels, plus some
    // spacing. Without a legend only a thin strip remains.
    if (!info.small && !info.hide_legend)
        return uixMetric(22) * 3 + uixMetric(20) + int(s);
    return int(s);
}

float MidiEgCtrl::columnStep() const
{
    // n nodes have n - 1 gaps, so an inner width of 400 with 5 nodes gives 100 each. Fewer than
    // two nodes get the full width, which avoids a division by zero.
    const float w = rect().width - 2.0f * float(margin()) - 1;
    return m_nodes.size() < 2 ? w : w / float(m_nodes.size() - 1);
}

ui::Rect MidiEgCtrl::graphRect() const
{
    const float M = float(margin());
    // With fewer than two nodes the width is 0, and drawGraph() then draws nothing at all.
    const float n = m_nodes.empty() ? 0.0f : float(m_nodes.size() - 1);
    return {M, M, columnStep() * n, widgetHeight() - float(legendBand()) - 2 * M + 1};
}

ui::Point MidiEgCtrl::getDrawPoint(int i) const
{
    // Computes a node's position relative to the widget's corner. The index must be valid, as it
    // is not checked here.
    const float M = float(margin()), L = float(legendBand()), H = widgetHeight();
    const float S = columnStep();
    const EgNode& node = m_nodes[std::size_t(i)];
    // With a fixed time span each time is an absolute position on the whole axis. Otherwise times
    // add up, each contributing its share of one column: with margin 10, step 100, maximum 100 and
    // times 0, 50, 25 the nodes stand at 10, 60 and 85. Moving one node therefore shifts all that
    // follow it.
    float x;
    if (info.fixed_time != 0) {
        const double t = node.time.value;
        x = float(int(double(M) + (t / info.fixed_time) * (double(m_nodes.size() - 1) * double(S))));
    } else {
        x = M;
        for (int j = 0; j <= i; ++j) {
            const EgValue& t = m_nodes[std::size_t(j)].time;
            const float f = t.maximum <= 0 ? 0.0f : float(t.value) / float(t.maximum);
            x = float(int(x + S * f));
        }
    }
    // The first node's level range sets the scale for every node. Counting both ends keeps the
    // divisor above zero even when minimum and maximum are equal.
    const float R = m_nodes.empty() ? 128.0f : float(m_nodes[0].level.maximum - m_nodes[0].level.minimum + 1);
    // Levels grow upwards from the bottom edge. With height 160, legend 20 and margin 10, a level
    // of 64 in 0 to 127 gives 130 - 120 * 64 / 128 = 70.
    const float y = float(int((H - L - M) - (H - 2 * M - L) * float(node.level.value - node.level.minimum) / R));
    return {x, y};
}

bool MidiEgCtrl::adjustableNode(int k) const
{
    const EgNode& n = m_nodes[std::size_t(k)];
    return n.time.adjustable || n.level.adjustable;
}

int MidiEgCtrl::nodeOver(ui::Point p) const
{
    const int r = int(4 * scaleUIX());
    // Searched from the last node down, because later nodes are painted over earlier ones and the
    // one on top should be grabbed.
    for (int k = int(m_nodes.size()) - 1; k >= 0; --k) {
        if (!adjustableNode(k))
            continue;
        const ui::Point q = getDrawPoint(k);
        if (p.x >= q.x - float(r) && p.x <= q.x + float(r) && p.y >= q.y - float(r) && p.y <= q.y + float(r))
            return k;
    }
    return -1;
}

// ---- Input

void MidiEgCtrl::onMouseDown(const MouseEvent& e)
{
    e.handled = true;
    const int k = m_nodes.empty() ? -1 : nodeOver({float(e.x), float(e.y)});
    if (k != -1) {
        m_selected = k;
        m_dragging = true;
        const EgNode& n = m_nodes[std::size_t(k)];
        // Both axes start from the node's present values, even if only one is adjustable;
        // onMouseMove() reads just the changers of adjustable values.
        m_timeChanger.start(n.time.value, n.time.minimum, n.time.maximum, ui::Horizontal, n.time.defaultValue);
        m_levelChanger.start(n.level.value, n.level.minimum, n.level.maximum, ui::Vertical, n.level.defaultValue);
    } else {
        m_selected = -1;
    }
    invalidate();
}

void MidiEgCtrl::onMouseMove(const MouseEvent& e)
{
    WaitCursor::setCursor(nodeOver({float(e.x), float(e.y)}) != -1 ? int(ui::MouseCursor(5)) : 0);
    if (!m_dragging || m_selected < 0 || std::size_t(m_selected) >= m_nodes.size())
        return;
    EgNode& n = m_nodes[std::size_t(m_selected)];
    // Intermediate steps are sent with request off. stopDragging() asks for all values once at the
    // end instead.
    if (n.time.adjustable)
        changeTime(n, m_timeChanger.move(std::nullopt), false);
    if (n.level.adjustable)
        changeLevel(n, m_levelChanger.move(std::nullopt), false);
    invalidate();
}

void MidiEgCtrl::stopDragging()
{
    if (!m_dragging)
        return;
    // Cleared first, so a mouse release followed by a loss of focus ends the drag only once. It
    // also removes the guide lines from the next painting.
    m_dragging = false;
    invalidate();
    std::optional<ui::Point> at;
    if (m_selected >= 0 && std::size_t(m_selected) < m_nodes.size())
        at = toScreen(getDrawPoint(m_selected));
    m_timeChanger.stop(at);
    // Reads the values back, so that the graph ends up showing what the device reports after the
    // drag.
    MidiReceive();
}

void MidiEgCtrl::onMouseUp(const MouseEvent&)
{
    stopDragging();
}

void MidiEgCtrl::onKillFocus()
{
    // Losing the focus ends a drag just like releasing the button.
    stopDragging();
}

void MidiEgCtrl::onKeyDown(const KeyEvent& e)
{
    // Space moves the selection to the next adjustable node and wraps at the end. With node 0
    // selected and node 1 fixed, it goes to node 2. The key counts as handled even when there are
    // no nodes.
    if (e.key == ' ') {
        e.handled = true;
        if (m_nodes.empty())
            return;
        const int n = int(m_nodes.size());
        // One round at most: without an adjustable node nothing changes.
        int k = m_selected;
        for (int step = 0; step < n; ++step) {
            k = k < 0 || k + 1 >= n ? 0 : k + 1;
            if (m_selected < 0 && step == 0)
                k = 0;
            if (adjustableNode(k)) {
                m_selected = k;
                break;
            }
        }
        invalidate();
        return;
    }
    // Keys not used here return with the event unhandled, which leaves them available to others.
    if (!KeyboardState().none() || m_selected < 0 || m_nodes.empty() || std::size_t(m_selected) >= m_nodes.size())
        return;
    EgNode& node = m_nodes[std::size_t(m_selected)];
    switch (e.key) {
    case Key::Left:
    case Key::Right:
        if (!node.time.adjustable)
            return;
        // change() clamps the step, so an arrow at the end of the range sends the same value
        // again. From an unknown -1 in a range starting at 0, both directions lead to 0.
        changeTime(node, node.time.value + (e.key == Key::Right ? 1 : -1), true);
        break;
    case Key::Up:
    case Key::Down:
        if (!node.level.adjustable)
            return;
        changeLevel(node, node.level.value + (e.key == Key::Up ? 1 : -1), true);
        break;
    default:
        return;
    }
    e.handled = true;
    invalidate();
}

void MidiEgCtrl::onContextMenu(const MouseEvent& e)
{
    e.handled = true;
    ui::Menu menu;
    connect(menu.addCommand("Copy", "", "")->triggered, [this] { copy(); });
    ui::Command* pasteCmd = menu.addCommand("Paste", "", "");
    // The clipboard is shared, so Paste can be available although nothing was copied from this
    // editor.
    pasteCmd->setEnabled(!m_clipboard.nodes.empty());
    connect(pasteCmd->triggered, [this] { paste(); });
    menu.execCommand();
}

// ---- Clipboard

void MidiEgCtrl::copy()
{
    // Each copy replaces the former contents. Nodes without a label are left out, since pasting
    // finds its targets by label.
    m_clipboard.nodes.clear();
    for (const EgNode& n : m_nodes)
        if (!n.label.empty())
            m_clipboard.nodes.push_back({n.label, normalised(n.time), normalised(n.level)});
}

void MidiEgCtrl::paste()
{
    // Iterates over a copy, because each paste sends values and notifies the panel, and the shared
    // list must not change underneath the loop.
    const qv::vector<Clipboard::Node> items = m_clipboard.nodes;
    for (const Clipboard::Node& item : items)
        pasteNode(item.label, item.time, item.level);
}

void MidiEgCtrl::pasteNode(const std::string& label, double time, double level)
{
    const std::string key = pasteKey(label);
    // Every node with a matching key is set, not just the first. If the clipboard holds both HOLD
    // and INIT, both are applied to the same nodes and the later entry wins.
    for (EgNode& n : m_nodes) {
        if (pasteKey(n.label) != key)
            continue;
        changeTime(n, denormalised(n.time, time), true);
        changeLevel(n, denormalised(n.level, level), true);
    }
    invalidate();
}

// ---- Receiving

void MidiEgCtrl::MidiReceive()
{
    // Only sends the requests; the values arrive later through onReceive().
    for (EgNode& n : m_nodes) {
        requestParam(n.time.param);
        requestParam(n.level.param);
    }
}

void MidiEgCtrl::onReceive(MidiInPort&, const Sysex& message)
{
    bool any = false;
    for (EgNode& n : m_nodes)
        for (EgValue* v : {&n.time, &n.level}) {
            if (!v->param.hasAddress())
                continue;
            // -1 means that the message does not contain this parameter. One message may update
            // several values, and the graph is repainted once after all of them.
            const int d = message.getParameterData(v->param);
            if (d == -1)
                continue;
            v->value = clampTo(*v, v->inverted ? v->maximum - d : d);
            any = true;
        }
    if (any)
        invalidate();
}

bool MidiEgCtrl::takeNrpn(NrpnMessage m, int channel, MidiDirection direction)
{
    if (m_nodes.empty())
        return false;
    // All parts of an NRPN must be 7-bit values. A message with a byte of 128 or more is ignored
    // as a whole.
    for (uint8_t b : m.bytes)
        if (b >= 128)
            return false;
    // Number and data each join two 7-bit halves: 1 and 2 make 1 * 128 + 2 = 130. As the result is
    // never negative, values with number -1 can't match.
    const int number = m.nrpnMsb() * 128 + m.nrpnLsb();
    const int data = m.dataMsb() * 128 + m.dataLsb();
    bool any = false;
    for (EgNode& n : m_nodes)
        for (EgValue* v : {&n.time, &n.level}) {
            // Inverted values ignore NRPNs. The device check must come before the channel test
            // below, which dereferences the pointer.
            if (v->inverted || v->param.nrpn != number || device() == nullptr)
                continue;
            if (!v->param.matchesChannel(channel, *device(), direction))
                continue;
            v->value = clampTo(*v, data);
            any = true;
        }
    if (any)
        invalidate();
    return any;
}

void MidiEgCtrl::onReceive(MidiInPort&, NrpnMessage message, int channel)
{
    takeNrpn(message, channel, MidiDirection::Receive);
}

void MidiEgCtrl::onSend(MidiOutPort&, NrpnMessage message, int channel)
{
    // Outgoing NRPNs move the nodes too, so the graph follows values set elsewhere in the program.
    // The direction is passed on for the channel match.
    takeNrpn(message, channel, MidiDirection::Send);
}

void MidiEgCtrl::onSynthParamUpdated(int index, int value)
{
    // Without this check, an index of -1 would match every value whose synthParam is -1.
    if (index == -1)
        return;
    bool any = false;
    for (EgNode& n : m_nodes)
        for (EgValue* v : {&n.time, &n.level})
            if (v->param.synthParam == index) {
                v->value = clampTo(*v, value);
                any = true;
            }
    if (any)
        invalidate();
}

// ---- Painting

void MidiEgCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const int is = int(scaleUIX());
    if (isDeleted()) {
        theme.fillDeleted(painter, {rect.x + float(is), rect.y + float(is), rect.width - 2.0f * float(is),
                                    rect.height - 2.0f * float(is)});
        return;
    }
    // The colours are worked out anew on each painting, so theme and state changes take effect.
    // The drawing parts below read them from the members and rely on this having run.
    const bool active = !isGrayed();
    theme.drawBox(painter, rect, isFocused(), isHovered(), active);
    m_textColor = active ? theme.controlTextColor() : theme.inactiveColor();
    m_controlColor = theme.controlColor();
    m_panelColor = theme.panelColor();
    m_zeroColor = MergeColors(m_panelColor, m_textColor, 0.5f);
    m_legendColor = m_controlColor.brighter(0.4);
    m_guideColor = MergeColors(m_panelColor, m_textColor, 0.25f);
    m_curveColor = m_textColor;
    m_selectionColor = m_controlColor.brighter(0.75);
    drawGraph(painter, rect);
}

void MidiEgCtrl::drawGraph(ui::Painter& painter, ui::Rect rect)
{
    const ui::Rect g = graphRect();
    if (g.width <= 0 || g.height <= 0)
        return;
    const bool active = !isGrayed();
    if (!info.small) {
        if (active)
            painter.fillGradient({g.x, g.y, g.width + 1, g.height}, m_panelColor.brighter(0.9),
                                 m_panelColor.brighter(1.1), ui::Vertical);
        else
            painter.fillGradient({g.x, g.y, g.width + 1, g.height}, m_controlColor.brighter(0.85),
                                 m_controlColor.brighter(0.95), ui::Vertical);
    }
    fixValues();
    // The height comes from the argument here but from the widget in getDrawPoint(). Baseline and
    // curve fit together only if both are equal.
    const float H = rect.height, M = float(margin()), L = float(legendBand());
    // A negative offset on the first level means that levels swing around a zero line at -offset
    // instead of rising from the bottom.
    const bool swing = !m_nodes.empty() && m_nodes[0].level.offset < 0;
    const float R = m_nodes.empty() ? 128.0f : float(m_nodes[0].level.maximum - m_nodes[0].level.minimum + 1);
    const float z = m_nodes.empty() ? 0.0f : float(-m_nodes[0].level.offset);
    const float vmin = m_nodes.empty() ? 0.0f : float(m_nodes[0].level.minimum);
    const int n = int(m_nodes.size());

    // A curved segment first leaves the start vertically and then arrives at the target's height
    // horizontally.
    auto segment = [&](ui::Path& path, ui::Point from, ui::Point to) {
        if (info.curved)
            path.bezierTo(to, {from.x, from.y + 0.5f * (to.y - from.y)}, {from.x + 0.4f * (to.x - from.x), to.y});
        else
            path.lineTo(to);
    };
    auto walk = [&](ui::Path& path, ui::Point start) {
        ui::Point cur = start;
        for (int i = 0; i < n; ++i) {
            const ui::Point p = getDrawPoint(i);
            // Stepped mode holds the old level up to the new time and then jumps, so each node
            // adds a corner at its x and the previous y.
            if (info.step) {
                const ui::Point corner{p.x, cur.y};
                segment(path, cur, corner);
                cur = corner;
            }
            segment(path, cur, p);
            cur = p;
        }
        return cur;
    };

    const bool valid = allValid();
    if (valid && n > 0) {
        const int a = info.small ? 80 : 128;
        // The fill fades out towards the baseline. When levels swing it is strongest at the top
        // and bottom and transparent in the middle.
        const Color caa = m_curveColor.blended(a), c0 = Color(m_curveColor).setAlpha(0);
        if (swing)
            painter.setVerticalGradient(g, 0.5f, caa, c0, c0, caa);
        else
            painter.setVerticalGradient(g, caa, c0);
        // The baseline uses the formula of getDrawPoint() with zero as the level, so a node at
        // zero lies on it. The area starts and ends there to close the filled shape.
        const float y0 = (H - L - M) - (H - 2 * M - L) * (z - vmin) / R;
        ui::Path area;
        area.begin({getDrawPoint(0).x, y0}, ui::PathFilled);
        const ui::Point last = walk(area, {getDrawPoint(0).x, y0});
        area.lineTo({last.x, y0});
        area.end(ui::PathOpen);
        painter.drawPath(area, 0, ui::EdgeSquare);
    }
    if (swing) {
        painter.setLineStyle(ui::LineStyle(2));
        painter.setColor(m_zeroColor);
        const double y = (double(H) - L - M) - (double(H) - 2 * double(M) - L) * (double(z) - vmin) / double(R);
        ui::DrawHLine(painter, int(y), int(g.x), int(g.x + g.width - 1));
        painter.setLineStyle(ui::LineStyle(0));
    }
    // Guides are drawn before the outline and the nodes, so they stay beneath them.
    if (!info.small)
        for (int i = 0; i < n; ++i)
            drawIndex(painter, i);
    if (valid) {
        painter.setColor(MergeColors(m_panelColor, m_curveColor, info.small ? 0.6f : 0.85f));
        if (n >= 2) {
            ui::Path outline;
            const ui::Point p0 = getDrawPoint(0);
            outline.begin(p0, ui::PathOutlined);
            ui::Point cur = p0;
            for (int i = 1; i < n; ++i) {
                const ui::Point p = getDrawPoint(i);
                if (info.step) {
                    const ui::Point corner{p.x, cur.y};
                    segment(outline, cur, corner);
                    cur = corner;
                }
                segment(outline, cur, p);
                cur = p;
            }
            outline.end(ui::PathOpen);
            ui::DrawPath(painter, outline, ui::EdgeSquare);
        }
        // Ascending order puts later nodes on top, which nodeOver() relies on when it searches
        // backwards.
        for (int i = 0; i < n; ++i)
            drawNode(painter, i);
    }
    // Drawn even while values are unknown, when the curve itself is left out.
    drawLegend(painter);
}

void MidiEgCtrl::drawNode(ui::Painter& painter, int i)
{
    // The first node is shown even when it is fixed, as the start of the curve; other fixed nodes
    // get no mark.
    if (i != 0 && !adjustableNode(i))
        return;
    const float s = scaleUIX();
    const ui::Point p = getDrawPoint(i);
    const int d = info.small ? uixMetric(21) : uixMetric(20) - (info.hide_legend ? int(s) : 0);
    const int h = d / 2;
    if (info.small) {
        painter.fillRect({p.x - float(h), p.y - float(h), float(d), float(d)}, m_curveColor);
        return;
    }
    const int sel = i == m_selected ? 1 : 0;
    painter.setColor(sel ? m_selectionColor : m_curveColor);
    painter.setFillColor(m_curveColor);
    // Halving as a float keeps the circle centred on its box for odd sizes: with d = 7, h is 3 and
    // the centre lies half a pixel beyond p.
    const ui::Point c{p.x - float(h) + float(d) / 2, p.y - float(h) + float(d) / 2};
    painter.drawCircle(c, float(h + sel), float(h + sel), float(painter.lineWidth()));
}

void MidiEgCtrl::drawIndex(ui::Painter& painter, int i)
{
    // Guide lines appear only for the node being dragged, and only along the axes it can move on.
    if (!(i == m_selected && m_dragging))
        return;
    painter.setLineStyle(ui::LineStyle(1));
    painter.setColor(m_guideColor);
    const ui::Point p = getDrawPoint(i);
    const float H = widgetHeight(), M = float(margin()), L = float(legendBand());
    const EgNode& node = m_nodes[std::size_t(i)];
    if (node.time.adjustable)
        ui::DrawVLine(painter, int(p.x), int(M), int(H - (L + M)));
    if (node.level.adjustable)
        ui::DrawHLine(painter, int(p.y), int(M), int(columnStep() * float(m_nodes.size() - 1) + M));
    // The painter keeps its line style, so it is set back for whatever is drawn next.
    painter.setLineStyle(ui::LineStyle(0));
}

void MidiEgCtrl::drawLegend(ui::Painter& painter)
{
    if (info.small || info.hide_legend)
        return;
    const float s = scaleUIX();
    painter.setColor(m_textColor);
    int c = 0;
    for (const EgNode& n : m_nodes)
        if (n.isNamed())
            ++c;
    const float W = rect().width, H = widgetHeight(), M = float(margin()), L = float(legendBand());
    // One extra column at the left holds the row captions. With width 420, margin 10 and four
    // named nodes each column is 400 / 5 = 80 wide, and the first node's column starts at 90.
    const float cw = (W - 2 * M) / float(c + 1);
    const int icw = int(cw);
    const float y0 = H - L;
    const float r = float(uixMetric(22));
    const ui::Font F = ownFont() ? *ownFont() : font();
    const ui::Font bold = F.weighted(300);
    const float i2 = float(int(2 * s)), i4 = float(int(4 * s)), i6 = float(int(6 * s));
    auto rowText = [&](float x, float y, const std::string& text, bool isBold) {
        if (text.empty())
            return;
        painter.setFont(isBold ? bold : F);
        painter.drawText({x - i6, y, float(icw) - i2, r}, text, ui::Right);
    };
    rowText(M, y0 + r + 1, info.label1, false);
    rowText(M, y0 + 2 * (r + 1), info.label2, false);
    int column = 0;
    for (int k = 0; k < int(m_nodes.size()); ++k) {
        const EgNode& n = m_nodes[std::size_t(k)];
        // Unnamed nodes take no column, so column counts separately from the node index k.
        if (!n.isNamed())
            continue;
        ++column;
        const float x = M + float(column * icw);
        const bool sel = k == m_selected;
        painter.fillRect({x, y0, float(icw) - i2, r}, m_legendColor);
        painter.setFont(sel ? bold : F);
        painter.drawText({x, y0, float(icw) - i2 - i4, r}, n.label, ui::TextAlign(ui::Right | ui::VCenterLow));
        // Of the selected node, only the values that can be adjusted are set in bold.
        rowText(x, y0 + r + 1, n.time.toString(), sel && n.time.adjustable);
        rowText(x, y0 + 2 * (r + 1), n.level.toString(), sel && n.level.adjustable);
    }
}
