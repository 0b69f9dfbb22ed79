#pragma once
// An application (theme and accent set by the test), a headless window at
// (100, 200) and the GUI queue, for tests of drawn widgets; with event
// makers and the platform's order of a mouse release.
#include "tests/ui/TracePainter.h"

#include "core/HeadlessGuiDriver.h"
#include "tests/ui/EventMakers.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/Events.h"
#include "ui/Image.h"
#include "ui/Window.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace widgettest {

using uitest::key;
using uitest::mouse;

// Decodes "WxH" bytes into an opaque bitmap of that size.
struct FakeDecoder
{
    FakeDecoder()
    {
        ui::ImageBackend b;
        b.decode = [](std::span<const unsigned char> bytes, ui::Bitmap& out) {
            int w = 0, h = 0;
            if (std::sscanf(std::string(bytes.begin(), bytes.end()).c_str(), "%dx%d", &w, &h) != 2)
                return false;
            out.width = w;
            out.height = h;
            out.pixels.assign(size_t(w) * size_t(h), 0xFF808080u);
            return true;
        };
        previous = ui::SetImageBackend(std::move(b));
    }
    ~FakeDecoder() { ui::SetImageBackend(std::move(previous)); }
    ui::ImageBackend previous;
};

inline std::span<const unsigned char> bytes(const std::string& s)
{
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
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
