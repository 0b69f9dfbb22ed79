#pragma once
// An application (theme and accent set by the test), a headless window at
// (100, 200) and the GUI queue, for tests of drawn widgets; with event
// makers and the platform's order of a mouse release.
#include "tests/ui/TracePainter.h"

#include "core/HeadlessGuiDriver.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/Events.h"
#include "ui/Window.h"

#include <optional>

namespace widgettest {

inline MouseEvent mouse(int buttons, int x, int y, float wheel = 0)
{
    MouseEvent e;
    e.buttons = buttons;
    e.x = x;
    e.y = y;
    e.wheel = wheel;
    return e;
}

inline KeyEvent key(int32_t code, int repeat = 1)
{
    KeyEvent e;
    e.key = code;
    e.repeat = repeat;
    return e;
}

class WidgetFixture : public themetest::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        window.emplace();
        window->setWindowRect({100, 200, 400, 300});
    }
    void TearDown() override
    {
        window.reset();
        ThemeFixture::TearDown();
    }

    // The platform's order for a release: the handler, then the capture ends.
    void release(int x, int y)
    {
        window->onMouseUp(mouse(1, x, y));
        window->setDragWidget(nullptr);
    }
    void click(int x, int y)
    {
        window->onMouseDown(mouse(1, x, y));
        release(x, y);
    }

    HeadlessGuiDriver gui;
    testsupport::HeadlessWindows natives;
    std::optional<ui::Window> window;
};

} // namespace widgettest
