/*
 * Keeps one colour and sends both ways of changing it, the dialog and Ctrl+V, through setColor,
 * which refreshes the tip, text and swatch before it announces the change.
 */
#include "ui/ColorButton.h"

#include "core/CoreApp.h"
#include "ui/Clipboard.h"
#include "ui/ColorDlg.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Window.h"

ColorButton::ColorButton(const std::string& title, ui::Window& window) : ui::Button({}, window), m_title(title)
{
    connect(clicked, [this] {
        ColorDlg dialog(m_color, m_title, parent()->windowId());
        if (dialog.doModal() == ui::ResultOK)
            setColor(dialog.color());
    });
}

void ColorButton::setColor(Color color)
{
    m_color = color;
    const std::string html = color.toHtml();
    setTip(html);
    setText(html);
    invalidate();
    if (CoreApp::isGuiThread()) {
        changed();
    } else {
        // The task captures a raw this, so it must find the token still alive before it touches
        // the button; otherwise the signal is dropped.
        CoreApp::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock())
                changed();
        });
    }
}

void ColorButton::onKeyDown(const KeyEvent& e)
{
    if (KeyboardState().ctrl()) {
        if (e.key == 'V') {
            const std::string text = ui::PasteTextFromClipboard();
            // Only the length of "#RRGGBB" is checked: "FF8000" without its mark is ignored, yet
            // the key still counts as handled and does not reach the base class.
            if (text.size() == 7)
                setColor(Color::fromHtml(text));
            e.handled = true;
            return;
        }
        if (e.key == 'C') {
            ui::CopyTextToClipboard(m_color.toHtml());
            e.handled = true;
            return;
        }
    }
    ui::Button::onKeyDown(e);
}

void ColorButton::draw(ui::Painter& painter, ui::Rect rect)
{
    std::optional<Color> border;
    if (isFocused())
        border = colorSettings().accentColor();
    ui::DrawColorRect(painter, rect, m_color, border, std::nullopt, ColorSettings::BoxRadius(painter));
}

int ColorButton::defaultHeight() const { return static_cast<int>(18 * scaleUIX()); }
