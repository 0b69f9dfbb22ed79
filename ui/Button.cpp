/*
 * Turns mouse and key input into a pressed state, clicks and drop-down menus, and paints the
 * button and its check box variant. Input handlers change m_pressed and ask for a repaint; a mouse
 * release or the space key then ends in handleClick(), which acts only while the button is still
 * pressed. A button with a menu runs it from a posted task instead, and its mouse release makes no
 * click. Painting reads colours, scale and font afresh each time, so nothing has to be updated
 * when the appearance changes.
 */
#include "ui/Button.h"

#include "core/CoreApp.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Drawing.h"
#include "ui/Menu.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The clock override lives in a function-local static, shared by all buttons and empty until
// setClock() fills it; now() then uses Clock itself.
std::function<Button::Clock::time_point()>& clockSource()
{
    static std::function<Button::Clock::time_point()> f;
    return f;
}

Button::Clock::time_point now()
{
    const auto& f = clockSource();
    return f ? f() : Button::Clock::now();
}

float trunc(float v) { return std::trunc(v); }

// The rect clamped into non-negative coordinates, its far edges kept.
Rect clampedToOrigin(Rect r)
{
    // For example x = -3 with width 20 gives x = 0 and width 17; a rect wholly below zero gets
    // width 0.
    const float x = std::max(r.x, 0.0f), y = std::max(r.y, 0.0f);
    return {x, y, std::max(r.x + r.width - x, 0.0f), std::max(r.y + r.height - y, 0.0f)};
}

constexpr float kDisabledTextAlpha = 0.501960814f; // 128 / 255

} // namespace

std::function<Button::Clock::time_point()> Button::setClock(std::function<Clock::time_point()> clock)
{
    return std::exchange(clockSource(), std::move(clock));
}

Button::Button(const std::string& text, Window& window) : Widget(window, RemoveMnemonicMarkers(text))
{
    // A callback rather than a fixed colour, so the icon follows textColor() when the flat state
    // or the colour set changes. It captures this, so the button must stay at its address.
    m_icon.setDrawColor([this] { return textColor(); });
}

Button::~Button() = default;

void Button::setText(const std::string& text) { Widget::setText(RemoveMnemonicMarkers(text)); }

void Button::setPressed(bool pressed)
{
    m_pressed = pressed;
    invalidate();
}

void Button::setChecked(bool checked)
{
    // Setting the same value again neither repaints nor notifies accessibility. This path never
    // posts clicked; only user clicks do.
    if (m_checked == checked)
        return;
    m_checked = checked;
    invalidate();
    accessibilityValueChanged();
}

void Button::setFlat(bool flat)
{
    m_flat = flat;
    // A flat button also leaves the tab order.
    setTabStop(!flat);
    invalidate();
}

void Button::setBold(bool bold)
{
    if (m_bold == bold)
        return;
    m_bold = bold;
    invalidate();
}

void Button::setOutlined(bool outlined)
{
    m_outlined = outlined;
    invalidate();
}

void Button::setCustomColor(std::optional<Color> color)
{
    m_color = color;
    invalidate();
}

void Button::setIconWithSize(const std::string& name, int size)
{
    m_iconName = name;
    // Sizes below 1 fall back to 16 units; draw() applies the scale.
    m_iconSize = size >= 1 ? size : 16;
    m_icon.loadResource(name);
    invalidate();
}

void Button::setAlteredIconColors(std::optional<std::pair<Color, Color>> colors)
{
    m_iconColors = colors;
    invalidate();
}

// ---- Clicks -------------------------------------------------------------------

void Button::handleClick()
{
    // Callers clear m_pressed to cancel a click, for instance when the mouse is released outside
    // or the focus is lost.
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_checkable) {
        m_checked = !m_checked;
        invalidate();
        accessibilityValueChanged();
    }
    invalidate();
    // What the click does acts on the fields as typed so far.
    if (Window* w = parent())
        w->finishTyping(true);
    clicked.post();
}

void Button::onDropDown()
{
    // The time since the last stamp, in milliseconds, decides whether the menu opens. The stamp is
    // renewed when the menu ends, so a press that follows closely does not reopen it. If the menu
    // ends at 1000 ms, a press at 1100 is refused and moves the stamp to 1100; one at 1260 is 160
    // ms later and opens the menu.
    const Clock::time_point t = now();
    const double elapsed =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(t - m_lastDropDown).count()) / 1e9 * 1000;
    m_previousDropDown = m_lastDropDown;
    m_lastDropDown = t;
    if (elapsed < 150)
        return;
    setPressed(true);
    if (m_dropDown) {
        const Rect r = rect();
        // Taken before the menu runs, because its commands may destroy this button; no member may
        // be touched afterwards until the check has passed.
        const std::weak_ptr<void> alive = m_alive;
        m_dropDown->execCommand(parent()->toScreen(Point{r.x, r.y}));
        if (alive.expired())
            return; // a command of the menu closed the window
    }
    setPressed(false);
    if (parent()->dragWidget() == this)
        parent()->setDragWidget(nullptr);
    m_previousDropDown = m_lastDropDown;
    m_lastDropDown = now();
}

void Button::onMouseDown(const MouseEvent& e)
{
    if (e.buttons == MouseButton::Left) {
        m_pressed = true;
        invalidate();
    }
    if (m_dropDown) {
        const std::weak_ptr<void> alive = m_alive;
        // Posted so that the mouse handler returns before the menu starts; the weak pointer skips
        // the task if the button has gone by then.
        CoreApp::post([alive, this] {
            if (!alive.expired())
                onDropDown();
        });
    }
}

void Button::onMouseMove(const MouseEvent& e)
{
    if (!isDragging())
        return;
    const Rect r = rect();
    // While dragging, the pressed look follows the pointer: leaving the button cancels the click
    // and coming back restores it. The edges count as inside, so at width 85 x = 85 is in and 86
    // is out.
    m_pressed = e.x >= 0 && e.y >= 0 && e.x <= r.width && e.y <= r.height;
    invalidate();
    parent()->setHoverWidget(nullptr);
}

void Button::onMouseUp(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left)
        return;
    if (m_dropDown) {
        // The press opened (or will open) the menu: no click from the mouse.
        if (m_pressed)
            setPressed(false);
        return;
    }
    // Where the button is let go decides, whatever motion reached it on
    // the way (a busy loop may take in the release first).
    const Rect r = rect();
    // Clearing the state here makes the handleClick() below return without a click.
    if (m_pressed && !(e.x >= 0 && e.y >= 0 && e.x <= r.width && e.y <= r.height))
        setPressed(false);
    handleClick();
}

void Button::onMouseWheel(const MouseEvent& e)
{
    if (!m_checkable)
        return;
    // The direction sets the state instead of toggling it, so further notches the same way change
    // nothing.
    setChecked(e.wheel > 0);
}

void Button::onKeyDown(const KeyEvent& e)
{
    // Return and Enter post clicked on the way down, and their release only clears the pressed
    // look. Space just presses here and clicks on release through handleClick().
    if (e.key == Key::Return || e.key == Key::Enter) {
        setPressed(true);
        clicked.post();
        e.handled = true;
    } else if (e.key == ' ') {
        setPressed(true);
        e.handled = true;
    }
}

void Button::onKeyUp(const KeyEvent& e)
{
    if (e.key == Key::Return || e.key == Key::Enter) {
        setPressed(false);
        e.handled = true;
    } else if (e.key == ' ') {
        handleClick();
        e.handled = true;
    }
}

void Button::onSetFocus() { setPressed(false); }

// Without this, a space released after the focus has moved away and back could still click.
void Button::onKillFocus() { setPressed(false); }

// ---- Sizes and painting ---------------------------------------------------------

int Button::defaultWidth() const { return int(85 * scaleUIX()); }

int Button::defaultHeight() const
{
    const float s = scaleUIX();
    // Each part is cut to whole pixels separately: at scale 1.5 an outlined button gets 33 + 1 + 2
    // = 36.
    int h = int(22 * s);
    if (m_outlined)
        h += int(s) + 2;
    return h;
}

Color Button::textColor() const
{
    const ColorSettings& cs = colorSettings();
    if (m_flat)
        return isOnPanel() ? cs.panelTextColor() : cs.darkColor();
    return cs.buttonTextColor();
}

Font Button::buttonFont() const
{
    Font f = font();
    return m_bold ? f.weighted(300) : f;
}

void Button::draw(Painter& painter, Rect rect)
{
    const ColorSettings& cs = colorSettings();
    const float s = scaleUIX();
    const bool enabled = isEnabled();

    if (m_flat) {
        if (enabled) {
            // Checked wins over pressed, and pressed over hovered. A flat button in none of these
            // states, or a disabled one, gets no background.
            std::optional<Color> c;
            if (m_checked)
                c = CheckedColor();
            else if (m_pressed)
                c = PressedColor();
            else if (isHovered())
                c = HoverColor(true);
            if (c)
                painter.fillRoundedRect(rect, ColorSettings::PanelRadius(painter), *c);
        }
    } else {
        cs.drawButton(painter, rect, m_color.value_or(cs.buttonColor()), isOnPanel(), m_outlined, isFocused(),
                      isHovered(), m_pressed, enabled);
    }

    Rect r = rect;
    // The content moves by one unit while pressed; the frame drawn above stays in place.
    if (m_pressed) {
        r.x += trunc(s);
        r.y += trunc(s);
    }

    const Size is = m_icon.imageSize();
    const bool hasIcon = is.width > 0 && is.height > 0;
    if (hasIcon) {
        const float i = trunc(s * float(m_iconSize));
        if (!text().empty()) {
            // The gap stands on both sides of the icon. At scale 1 a normal button 85 wide with a
            // 16 unit icon draws it at 6, and the text starts at 2 * 6 + 16 = 28 with 57 left.
            const float g = trunc(s * (m_flat ? 4.0f : 6.0f));
            const float iw = std::min(i, r.width - g), ih = std::min(i, r.height);
            DrawToolImage(painter, {r.x + g, r.y + (r.height - ih) * 0.5f, iw, ih}, m_icon, enabled, m_iconColors);
            r = {r.x + 2 * g + i, r.y, r.width - 2 * g - i, r.height};
        } else {
            const Size box{std::min(r.width, i), std::min(r.height, i)};
            DrawToolImage(painter,
                          {r.x + (r.width - box.width) * 0.5f, r.y + (r.height - box.height) * 0.5f, box.width,
                           box.height},
                          m_icon, enabled, m_iconColors);
        }
    }

    if (text().empty() || r.height <= float(painter.lineWidth()))
        return;
    const Color c = textColor();
    painter.setColor(enabled ? c : WithAlphaFactor(c, kDisabledTextAlpha));
    painter.setFont(buttonFont());
    painter.drawText(r, text(), hasIcon ? Left : HCenter);
}

// ---- Check box --------------------------------------------------------------------

CheckBox::CheckBox(const std::string& text, Window& window) : Button(text, window) { setCheckable(true); }

// Takes no extra height for an outline, unlike the plain button.
int CheckBox::defaultHeight() const { return int(22 * scaleUIX()); }

// Replaces the button's painting entirely, so the icon, the custom colour and the flat look do not
// show here.
void CheckBox::draw(Painter& painter, Rect rect)
{
    const ColorSettings& cs = colorSettings();
    const double s = scaleUIX();
    const bool enabled = isEnabled();
    const Rect r = clampedToOrigin(rect);

    // The square is 16 pixels at scale 1, or the full width if that is less, and is centred
    // vertically: in a height of 22 it starts 3 down.
    const float b = std::min(r.width, float(int(s * 16.06)));
    const float d = trunc((r.height - b) * 0.5f);
    const Rect box{r.x, r.y + d, b, b};

    Color fill = cs.controlColor();
    if (isPressed())
        fill = MergeColors(fill, OpaqueRgb(0, 0, 0), 0.05f);
    cs.drawBox(painter, box, fill, std::nullopt, std::nullopt, isFocused(), isHovered(), enabled);

    if (isChecked()) {
        const Color text = cs.controlTextColor();
        // A control text colour of brightness above 735 marks the check unchanged; others are
        // blended with the box colour.
        Color mark = Brightness(text) > 735 ? text : MergeColors(cs.controlColor(), text, 0.54f);
        if (!enabled)
            mark = WithAlphaFactor(mark, 0.5f);
        DrawCheck(painter, box, std::nullopt, mark);
    }

    // The gap is summed from parts cut separately: 2 + 1 + 2 = 5 at scale 1, 3 + 1 + 4 = 8 at 1.5.
    // It is capped by the width left beside the box, so the text never starts beyond the right
    // edge.
    const float g = std::min(float(int(2 * s) + int(s) + int(2.86 * s)), r.width - b);
    const Rect textRect{r.x + b + g, r.y, std::max(r.width - b - g, 0.0f), r.height};
    if (text().empty() || textRect.width <= 0)
        return;
    const Color c = isOnPanel() ? cs.panelTextColor() : cs.darkColor();
    painter.setColor(enabled ? c : WithAlphaFactor(c, kDisabledTextAlpha));
    painter.setFont(buttonFont());
    painter.drawText(textRect, text(), Left);
}

} // namespace ui
