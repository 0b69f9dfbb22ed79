/*
 * Keeps a button's font, caption and listeners in step by sending every change, whether from the
 * dialog, the keys or the wheel, through setFont. That method stores the font, rebuilds the
 * caption from it, emits changed and then reports new metrics to the window. Size steps take the
 * current font and alter only its size, so face and weight survive.
 */
#include "ui/FontCtrl.h"

#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/FontDlg.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <algorithm>

FontCtrl::FontCtrl(const std::string& title, ui::Window& window) : ui::Button({}, window), m_title(title)
{
    const Application* app = Application::instance();
    setFont(app ? app->font() : ui::Font());
    connect(clicked, [this] {
        if (std::optional<ui::Font> f = PromptFont(m_title, font(), parent()->windowId()))
            setFont(*f);
    });
}

void FontCtrl::setFont(const ui::Font& f)
{
    ui::Widget::setFont(f);
    invalidate();
    setText(f.toString(true));
    invalidate();
    if (CoreApp::isGuiThread()) {
        changed();
    } else {
        // The queued call holds a weak token, because the control may be gone by the time the GUI
        // thread runs it; then nothing is emitted.
        CoreApp::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock())
                changed();
        });
    }
    if (ui::Window* w = parent())
        w->uixChanged();
}

void FontCtrl::changeSize(int delta)
{
    ui::Font f = font();
    // Clamping happens before setFont, which still runs at a limit: at 48, a step of 1 emits
    // changed with the size still 48.
    f.size = std::max(std::min(f.size + delta, MaxFontSize()), DefaultFontSize());
    setFont(f);
}

void FontCtrl::onKeyDown(const KeyEvent& e)
{
    if (KeyboardState().none()) {
        switch (e.key) {
        case '+':
        case Key::Up:
        case Key::Right:
            changeSize(1);
            e.handled = true;
            return;
        case '-':
        case Key::Left:
        case Key::Down:
            changeSize(-1);
            e.handled = true;
            return;
        default: break;
        }
    }
    ui::Button::onKeyDown(e);
}

void FontCtrl::onMouseWheel(const MouseEvent& e)
{
    setFocused();
    changeSize(static_cast<int>(e.wheel));
}

void FontCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    colorSettings().drawBox(painter, rect, isFocused(), isHovered(), isEnabled());
    painter.setFont(font());
    painter.setColor(colorSettings().controlTextColor());
    const float s = parent()->scaleUIX();
    // Each term is truncated by itself: at scale 1.5 the left inset is 4 + 3 = 7 and the right one
    // 4.
    const float left = float(static_cast<int>(2.86f * s) + static_cast<int>(2 * s));
    const float top = float(static_cast<int>(2 * s));
    const float right = float(static_cast<int>(2.86f * s));
    const float bottom = float(static_cast<int>(2 * s));
    painter.drawText({rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom}, text(),
                     ui::Left);
}

int FontCtrl::defaultHeight() const
{
    const float s = scaleUIX();
    return static_cast<int>(22 * s) + static_cast<int>(4 * s);
}
