/*
 * Shows nine drawbars side by side and edits them by key, mouse and clipboard. The shared state is
 * m_positions, one position from 0 (in) to 8 (fully out) per bar. A user edit changes it, asks for
 * a repaint and sends the bar through updateSynth, which translates the position into instrument
 * data by way of drawbar_values. Parameter replies take the opposite way through drawbarValue and
 * are not sent back. Mouse handling depends on draw, which records the column rectangles that
 * hitText searches.
 */
#include "editor/MidiDrawbarCtrl.h"

#include "editor/ControlServices.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/Clipboard.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Menu.h"
#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <cmath>

const std::array<const char*, 9> MidiDrawbarCtrl::drawbar_names = {
    "16'", "5\u2153'", "8'", "4'", "2\u2154'", "2'", "1\u2157'", "1\u2153'", "1'"};

namespace {

Color rgba(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b);
    c.setAlpha(a);
    return c;
}

bool hasDigit(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

MidiDrawbarCtrl::MidiDrawbarCtrl(ui::Window& window, IMidiDeviceClient* client, const DrawbarInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
}

// A control destroyed in the middle of a drag still ends the tracking that onMouseDown started.
MidiDrawbarCtrl::~MidiDrawbarCtrl()
{
    if (m_dragging)
        m_changer.stop(std::nullopt);
}

int MidiDrawbarCtrl::drawbarValue(int data) const
{
    const auto& v = info.drawbar_values;
    // The binary search needs drawbar_values in ascending order. Data between two entries gives
    // the higher position, and data above the last entry gives the table's size, so callers limit
    // the result to 8.
    return int(std::lower_bound(v.begin(), v.end(), data) - v.begin());
}

void MidiDrawbarCtrl::changeValue(int bar, int p)
{
    if (bar < 0 || bar > 8)
        return;
    m_positions[std::size_t(bar)] = std::clamp(p, 0, 8);
    invalidate();
    updateSynth(bar);
}

void MidiDrawbarCtrl::updateSynth(int bar)
{
    if (bar < 0 || bar > 8 || !info.param.hasAddress())
        return;
    // Drawbar i lives at address + i: the low byte must stay a 7-bit byte.
    if ((info.param.address & 0x7F) + bar > 0x7F)
        return;
    // The address is changed in a copy, so info.param keeps naming bar 0.
    MidiParam p = info.param;
    p.address = info.param.address + bar;
    sendParamChange(p, info.drawbar_values[std::size_t(m_positions[std::size_t(bar)])], true);
}

void MidiDrawbarCtrl::updateSynth()
{
    for (int i = 0; i < 9; ++i)
        updateSynth(i);
}

int MidiDrawbarCtrl::hitText(ui::Point pt) const
{
    for (int i = 0; i < 9; ++i) {
        const ui::Rect& r = m_columns[std::size_t(i)];
        // Both edges count as inside, but the line-wide gap between two columns belongs to no bar
        // and gives -1.
        if (pt.x >= r.x && pt.x <= r.x + r.width && pt.y >= r.y && pt.y <= r.y + r.height)
            return i;
    }
    return -1;
}

void MidiDrawbarCtrl::copy()
{
    std::string text;
    // Each position is a single digit, so the text is nine characters long, first bar first, in
    // the form paste reads.
    for (int p : m_positions)
        text += char('0' + p);
    ui::CopyTextToClipboard(text);
}

void MidiDrawbarCtrl::paste()
{
    const std::string text = ui::PasteTextFromClipboard();
    if (!hasDigit(text))
        return;
    int bar = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        // The other bars are cleared at the first digit, so a short text leaves no old positions
        // behind: "88 8" sets the first three bars to 8 and the rest to 0.
        if (bar == 0)
            std::fill(m_positions.begin() + 1, m_positions.end(), 0);
        // A 9 is accepted but limited to 8, the furthest position.
        m_positions[std::size_t(bar)] = std::min(8, c - '0');
        if (++bar == 9)
            break;
    }
    invalidate();
    updateSynth();
}

void MidiDrawbarCtrl::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    if (keys.none()) {
        switch (e.key) {
        case Key::Right:
            // With nothing selected (-1), Right starts at the first bar; Left gets there too,
            // through its lower limit of 0.
            m_selected = m_selected <= -1 ? 0 : std::min(8, m_selected + 1);
            e.handled = true;
            invalidate();
            return;
        case Key::Left:
            m_selected = std::max(0, m_selected - 1);
            e.handled = true;
            invalidate();
            return;
        default:
            break;
        }
        if (m_selected < 0 || m_selected > 8)
            return;
        int p = -1;
        if (e.key >= '0' && e.key <= '8')
            p = e.key - '0';
        else if (e.key == Key::Delete || e.key == Key::Home)
            p = 0;
        else if (e.key == Key::End)
            p = 8;
        if (p != -1) {
            e.handled = true;
            m_positions[std::size_t(m_selected)] = p;
            invalidate();
            updateSynth(m_selected);
        } else if (e.key == Key::Up) {
            e.handled = true;
            // The stick grows downwards, so Up pushes the bar in and Down pulls it out;
            // changeValue stops both at 0 and 8.
            changeValue(m_selected, position(m_selected) - 1);
        } else if (e.key == Key::Down) {
            e.handled = true;
            changeValue(m_selected, position(m_selected) + 1);
        }
        return;
    }
    if (keys.ctrl()) {
        if (e.key == 'C') {
            e.handled = true;
            copy();
        } else if (e.key == 'V') {
            e.handled = true;
            paste();
        }
    }
}

void MidiDrawbarCtrl::onMouseDown(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left)
        return;
    const int bar = hitText({float(e.x), float(e.y)});
    if (bar == -1)
        return;
    e.handled = true;
    m_selected = bar;
    // The tracker runs on the inverted scale: position 6 starts it at 2, and onMouseMove turns its
    // result back with 8 - a. Both places must use the same inversion.
    m_changer.start(8 - position(bar), 0, 8, ui::Vertical, 0);
    m_dragging = true;
    invalidate();
}

void MidiDrawbarCtrl::onMouseMove(const MouseEvent&)
{
    if (!m_dragging || m_selected < 0 || m_selected > 8)
        return;
    const int a = m_changer.move(std::nullopt);
    m_positions[std::size_t(m_selected)] = std::clamp(8 - a, 0, 8);
    invalidate();
    updateSynth(m_selected);
}

void MidiDrawbarCtrl::onMouseUp(const MouseEvent&)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_changer.stop(std::nullopt);
    invalidate();
}

void MidiDrawbarCtrl::onMouseDoubleClick(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left)
        return;
    const int bar = hitText({float(e.x), float(e.y)});
    if (bar == -1)
        return;
    e.handled = true;
    m_selected = bar;
    // Toggles between the ends: a bar that is out at all goes to 0, and one at 0 goes to 8.
    m_positions[std::size_t(bar)] = position(bar) == 0 ? 8 : 0;
    invalidate();
    updateSynth(bar);
}

void MidiDrawbarCtrl::onMouseWheel(const MouseEvent& e)
{
    // Focus is taken before the hit test, so turning the wheel beside the bars focuses the control
    // as well.
    setFocused();
    const int bar = hitText({float(e.x), float(e.y)});
    if (bar == -1)
        return;
    e.handled = true;
    m_selected = bar;
    // A positive wheel step pushes the bar in: position 3 with a step of 1 becomes 2.
    m_positions[std::size_t(bar)] = std::clamp(int(float(position(bar)) - e.wheel), 0, 8);
    invalidate();
    updateSynth(bar);
    invalidate();
}

void MidiDrawbarCtrl::onContextMenu(const MouseEvent& e)
{
    e.handled = true;
    ui::Menu menu;
    connect(menu.addCommand("Copy", "Ctrl+C", "")->triggered, [this] { copy(); });
    ui::Command* pasteCmd = menu.addCommand("Paste", "Ctrl+V", "");
    // This reflects the clipboard when the menu is built; paste reads it again and does its own
    // digit test.
    pasteCmd->setEnabled(hasDigit(ui::PasteTextFromClipboard()));
    connect(pasteCmd->triggered, [this] { paste(); });
    menu.execCommand();
}

void MidiDrawbarCtrl::onReceive(MidiInPort&, const Sysex& message)
{
    if (!info.param.hasAddress())
        return;
    bool any = false;
    for (int i = 0; i < 9; ++i) {
        // Same limit as in updateSynth: later bars would leave the 7-bit low byte too, so the loop
        // can stop here.
        if ((info.param.address & 0x7F) + i > 0x7F)
            break;
        MidiParam p = info.param;
        p.address = info.param.address + i;
        const int d = message.getParameterData(p);
        // A message may carry data for some bars only; the others keep their positions.
        if (d == -1)
            continue;
        m_positions[std::size_t(i)] = std::min(8, drawbarValue(d));
        any = true;
    }
    if (any)
        invalidate();
}

void MidiDrawbarCtrl::onReceive(MidiInPort&, MidiMessage m)
{
    const int c = info.param.controller;
    if (m.type() != 0xB0 || c < 0 || device() == nullptr)
        return;
    if (!info.param.matchesChannel(m.channel(), *device(), MidiDirection::Receive))
        return;
    // The bars use nine consecutive controllers starting at the parameter's own: with 70 as the
    // first, controller 73 moves the bar at index 3.
    const int n = int(m.data1()) - c;
    if (n < 0 || n > 8)
        return;
    m_positions[std::size_t(n)] = std::clamp(drawbarValue(m.data2()), 0, 8);
    invalidate();
    // The position set by the controller also goes out as a parameter change, provided the
    // parameter has an address.
    updateSynth(n);
}

void MidiDrawbarCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    const bool active = !isGrayed();
    Color pen = theme.panelTextColor();
    pen.setAlpha(int(float(pen.alpha()) * (active ? 1.0f : 96.0f / 255.0f) + 0.5f));
    painter.setColor(pen);
    const float lw = float(painter.lineWidth());
    const float dx = float(int(9 * s)), dy = float(int(6 * s));
    ui::Rect content{rect.x + dx, rect.y + dy, std::max(0.0f, rect.width - 2 * dx), std::max(0.0f, rect.height - 2 * dy)};
    const float cw = std::round((content.width - 8 * lw) / 9);
    const float sw = std::round(cw / 1.618034f);
    const ui::Font normal = ownFont() ? *ownFont() : font();
    float x = content.x;
    for (int i = 0; i < 9; ++i) {
        // The last column takes what rounding left over: a width of 200 with lines of 1 gives
        // eight columns of 21 and a last one of 24.
        ui::Rect col{x, content.y, i == 8 ? std::max(0.0f, content.x + content.width - x) : cw, content.height};
        x += cw + lw;
        // Kept for hitText, so clicks are matched against the layout last drawn.
        m_columns[std::size_t(i)] = col;
        const bool focused = isFocused() && i == m_selected;
        const float hh0 = float(int(float(int(22 * s)) * 0.88f));
        const ui::Rect header{col.x, col.y, col.width, hh0};
        const double shade = focused ? (active ? 0.66 : 0.8) : 1.0;
        theme.drawHeader(painter, header, theme.captionColor().brighter(shade));
        painter.setFont(focused ? normal.weighted(300) : normal);
        painter.setColor(pen);
        painter.drawText(header, drawbar_names[std::size_t(i)], ui::HCenter);
        ui::Rect stick{col.x, col.y + hh0, col.width, std::max(0.0f, col.height - hh0)};
        stick.setWidth(sw, ui::HAlignCenterTrunc);
        const Color brush = MergeColors(theme.panelColor(), theme.headerColor(), 0.75f);
        painter.setFont(normal);
        const float hh = float(int(5 * s));
        const int p = position(i);
        float bottom = stick.y;
        if (p >= 1) {
            // One eighth of the height left after the handle, rounded down, so that eight segments
            // and the handle fit: 100 with a handle of 5 gives 11, and 8 * 11 + 5 = 93.
            const float seg = float(int((stick.height - hh) * 0.125f));
            for (int j = 0; j < p; ++j) {
                const ui::Rect r{stick.x, stick.y + float(j) * seg, stick.width, seg};
                painter.fillRect(r, brush);
                painter.setColor(pen);
                // Numbers count down towards the handle: position 3 shows 3, 2, 1 from the top.
                painter.drawText(r, std::to_string(p - j), ui::TextAlign(ui::HCenter | ui::VCenter));
                bottom = r.y + r.height;
            }
        }
        // The 16', 5⅓', 2⅔', 1⅗' and 1⅓' bars get dark handles, the 8', 4', 2' and 1' bars light
        // ones.
        const bool dark = i == 0 || i == 1 || i == 4 || i == 6 || i == 7;
        const Color handle = dark ? rgba(0, 0, 0, active ? 160 : 128) : rgba(255, 255, 224, active ? 192 : 80);
        painter.setFillColor(handle);
        painter.drawPath(ui::BottomRoundedPath({stick.x, bottom, stick.width, hh}, hh), 0, ui::EdgeSquare);
    }
}
