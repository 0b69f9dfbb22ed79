/*
 * Blinks a button by posting each timer tick to the GUI queue, where flashStep() changes the face;
 * equal colours mark a single blink.
 */
#include "ui/FlashButton.h"

#include "core/CoreApp.h"

namespace ui {

FlashButton::FlashButton(Window& window) : Button(std::string(), window), m_alive(std::make_shared<FlashButton*>(this))
{
    m_timer.callback = [weak = std::weak_ptr<FlashButton*>(m_alive)] {
        CoreApp::post([weak] {
            if (const auto alive = weak.lock())
                (*alive)->flashStep();
        });
    };
}

FlashButton::~FlashButton()
{
    m_timer.stop();
    m_alive.reset();
}

void FlashButton::flash(Color first, Color second, std::chrono::milliseconds period)
{
    m_first = first;
    m_second = second;
    setCustomColor(first);
    invalidate();
    // Ends any running flash; it clears m_flashing, so it must come before the flag is set and the
    // timer started.
    onSetColor();
    invalidate();
    m_flashing = true;
    m_timer.start(period);
}

void FlashButton::flash(Color colour, std::chrono::milliseconds period) { flash(colour, colour, period); }

void FlashButton::onSetColor()
{
    m_timer.stop();
    m_flashing = false;
}

void FlashButton::flashStep()
{
    // A step queued before the flash was stopped can still arrive.
    if (!m_flashing)
        return;
    if (m_first == m_second) {
        setCustomColor(std::nullopt);
        invalidate();
        onSetColor();
        return;
    }
    const std::optional<Color>& face = customColor();
    // Any face other than the first colour returns to the first.
    setCustomColor(face && *face == m_first ? m_second : m_first);
    invalidate();
}

} // namespace ui
