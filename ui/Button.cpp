#include "ui/Button.h"

#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"

namespace ui {

Button::Button(const std::string& text, Window& window) : Widget(window, text) {}

int Button::defaultWidth() const { return static_cast<int>(85 * scaleUIX()); }

void Button::onMouseDown(const MouseEvent& e)
{
    if (e.buttons != 1)
        return;
    m_pressed = true;
    e.handled = true;
    invalidate();
}

void Button::onMouseUp(const MouseEvent& e)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    invalidate();
    const Rect r = rect();
    if (e.x >= 0 && e.y >= 0 && e.x < r.width && e.y < r.height)
        clicked.post();
}

void Button::onKeyDown(const KeyEvent& e)
{
    if (e.key == ' ' || e.key == Key::Return || e.key == Key::Enter) {
        e.handled = true;
        clicked.post();
    }
}

void Button::draw(Painter& painter, Rect rect)
{
    const ColorSettings& cs = colorSettings();
    painter.setFillColor(m_pressed ? cs.lineColor() : cs.buttonColor());
    painter.setColor(isFocused() ? cs.accentColor() : cs.lineColor());
    DrawRoundedRect(painter, rect, 4 * scaleUIX());
    std::string caption;
    for (std::size_t i = 0; i < text().size(); ++i) {
        const char c = text()[i];
        if (c == '&' && i + 1 < text().size())
            ++i;
        caption += text()[i];
    }
    painter.setFont(font());
    painter.setColor(isEnabled() ? cs.buttonTextColor() : cs.inactiveColor());
    painter.drawText(rect, caption, HCenter | VCenter);
}

} // namespace ui
