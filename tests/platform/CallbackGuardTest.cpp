// Exceptions thrown by the program's handlers stop where GTK called them:
// keys typed through the X server and paints of a real window whose widget
// throws std::bad_alloc and std::runtime_error. The window stays, later keys
// and paints reach it, a failed paint leaves nothing of itself on the screen
// and each failure is written once under the handler's name.
#include "core/CoreApp.h"
#include "core/Guarded.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Paints red, then, while `failing`, throws std::bad_alloc and
// std::runtime_error in turn; the n-th key it gets throws what `keyFailures`
// holds at n (0 none, 1 std::bad_alloc, 2 std::runtime_error).
class ThrowingWidget : public ui::Widget
{
public:
    using ui::Widget::Widget;

    void draw(ui::Painter& p, ui::Rect r) override
    {
        p.fillRect(r, colour);
        ++paints;
        if (!failing)
            return;
        if (++failedPaints % 2 == 1)
            throw std::bad_alloc();
        throw std::runtime_error("the paint broke");
    }
    void onKeyDown(const KeyEvent& e) override
    {
        const std::size_t n = keys.size();
        keys.push_back(e.key);
        const int failure = n < keyFailures.size() ? keyFailures[n] : 0;
        if (failure == 1)
            throw std::bad_alloc();
        if (failure == 2)
            throw std::runtime_error("the key broke");
        handled.push_back(e.key);
    }

    Color colour{1.0f, 0.0f, 0.0f, 1.0f};
    bool failing = true;
    int failedPaints = 0;
    std::vector<int> keyFailures;
    std::vector<int> keys;
    std::vector<int> handled;
    int paints = 0;
};

NativeWindowGtk& gtkOf(const ui::Window& w) { return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native); }

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool isRed(unsigned rgb) { return (rgb >> 16) > 0xF0 && ((rgb >> 8) & 0xFF) < 0x10 && (rgb & 0xFF) < 0x10; }
bool isGreen(unsigned rgb) { return (rgb >> 16) < 0x10 && ((rgb >> 8) & 0xFF) > 0xF0 && (rgb & 0xFF) < 0x10; }

} // namespace

TEST(CallbackGuard, ThrowingPaintAndKeyHandlersLeaveTheWindowWorking)
{
    if (!pt::setUp())
        GTEST_SKIP() << "no X display";
    ui::InstallPainterBackends();
    testing::internal::CaptureStderr();
    const unsigned long failuresBefore = qv::failureCount();
    std::string log;
    {
        ui::Window w;
        w.setWindowRect({80, 80, 240, 160});
        ThrowingWidget widget(w);
        widget.setRect({20, 20, 100, 60});
        widget.setTabStop(true);
        // Paints fail, each kind at least twice.
        widget.keyFailures = {1, 2, 0};
        w.showWindow(true);
        GtkWidget* top = gtkOf(w).window();
        ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(top) && widget.paints >= 1; }, 3s));
        for (int i = 0; i < 8 && widget.failedPaints < 4; ++i) {
            const int before = widget.failedPaints;
            w.invalidateWindow();
            pt::pumpUntil([&] { return widget.failedPaints > before; }, 1s);
        }
        EXPECT_GE(widget.failedPaints, 4);
        pt::pump(100ms);
        // A failed paint leaves the window's background, not its red.
        const unsigned inside = pt::pixelAt(top, 50, 50);
        const unsigned outside = pt::pixelAt(top, 200, 130);
        EXPECT_FALSE(isRed(inside)) << std::hex << inside;
        EXPECT_EQ(inside, outside) << std::hex << inside << " " << outside;

        // The next paint works.
        widget.failing = false;
        widget.colour = Color(0.0f, 1.0f, 0.0f, 1.0f);
        w.invalidateWindow();
        EXPECT_TRUE(pt::pumpUntil([&] { return isGreen(pt::pixelAt(top, 50, 50)); }, 3s))
            << std::hex << pt::pixelAt(top, 50, 50);

        // Keys through the X server: the first two handlers throw.
        pt::setKeyboardFocus(top);
        widget.setFocused();
        pt::pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(top)); }, 2s);
        for (const char* key : {"x", "y", "z"}) {
            const std::size_t before = widget.keys.size();
            ASSERT_TRUE(pt::xdotool({"key", key}));
            EXPECT_TRUE(pt::pumpUntil([&] { return widget.keys.size() > before; }, 3s)) << key;
        }
        EXPECT_EQ(widget.keys.size(), 3u);
        EXPECT_EQ(widget.handled.size(), 1u);
        EXPECT_TRUE(w.isWindowVisible());
        CoreApp::runPendingTasks();
    }
    log = testing::internal::GetCapturedStderr();
    EXPECT_GE(qv::failureCount() - failuresBefore, 6u);
    // Once per handler and message, though each paint failure came twice.
    EXPECT_EQ(count(log, "onDrawSignal failed: std::bad_alloc"), 1) << log;
    EXPECT_EQ(count(log, "onDrawSignal failed: the paint broke"), 1) << log;
    EXPECT_EQ(count(log, "onKeyPress failed: std::bad_alloc"), 1) << log;
    EXPECT_EQ(count(log, "onKeyPress failed: the key broke"), 1) << log;
}
