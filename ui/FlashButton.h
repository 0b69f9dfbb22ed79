#pragma once
// A push button whose face colour blinks once or alternates between two
// colours at a fixed period.
#include "core/Color.h"
#include "core/Timer.h"
#include "ui/Button.h"

#include <chrono>
#include <memory>

namespace ui {

class FlashButton : public Button
{
public:
    explicit FlashButton(Window& window);
    ~FlashButton() override;

    // Alternates between the two colours every period, until the face colour
    // is set by its owner or another flash starts.
    void flash(Color first, Color second, std::chrono::milliseconds period);
    // Shows the colour for one period, then the normal face again.
    void flash(Color colour, std::chrono::milliseconds period);
    // Stops the flashing.
    void onSetColor() override;
    bool isFlashing() const { return m_flashing; }

private:
    void flashStep();

    Color m_first = Color(0, 0, 0, 1);
    Color m_second = Color(0, 0, 0, 1);
    Timer m_timer;
    bool m_flashing = false;
    // Queued steps hold a weak reference: a step that runs after the button
    // is gone does nothing.
    std::shared_ptr<FlashButton*> m_alive;
};

} // namespace ui
