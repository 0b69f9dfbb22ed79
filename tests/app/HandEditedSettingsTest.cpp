// The program started (qmain, Xvfb) on a settings file edited by hand: a
// main window size of no or too many pixels, dividers at negative and
// absurd positions, a font that is not installed, a theme that does not
// exist. It starts on sane values and says nothing: no message box, no GTK
// warning, no failure on the error stream.
#include "app/Ferrowin.h"
#include "app/QMain.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"
#include "ui/ThemeList.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records every message box and answers it with its first button.
struct RecordedBoxes
{
    RecordedBoxes()
    {
        previous = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion done) {
            asked.push_back(r.message);
            const int answer = r.buttons.empty() ? 1 : r.buttons.front().id;
            if (done)
                done(answer);
            return answer;
        });
    }
    ~RecordedBoxes() { SetMessageBoxBackend(previous); }
    std::vector<std::string> asked;
    MessageBoxShow previous;
};

} // namespace

TEST(HandEditedSettings, TheProgramStartsOnSaneValuesAndSaysNothing)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    setenv("GSETTINGS_BACKEND", "memory", 0);
    ferrotest::FreshHome home;
    {
        Application settings;
        settings.writeProfileInt("", "OnStart", 1); // a new user file, so that its view shows
        settings.writeProfileInt("Windows", "Ferrowin.w", -1200);
        settings.writeProfileInt("Windows", "Ferrowin.h", 2147483647);
        settings.writeProfileInt("SizersUIX", "Sizer0", -355);
        settings.writeProfileInt("SizersUIX", "Sizer1", 99999999);
        settings.writeProfileString("Appearance", "font", "No Such Face Anywhere;13;400");
        settings.writeProfileInt("Appearance", "theme", 77);
    }

    RecordedBoxes boxes;
    pt::LogCounter warnings;
    testing::internal::CaptureStderr();
    struct Seen
    {
        bool ready = false;
        ui::Rect frame;
        ui::Rect screen;
        int theme = -1;
        std::string face;
    } seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    apptest::pollOnGuiThread([&] {
        Ferrowin* w = ferrotest::documentWindow();
        Application* app = Application::instance();
        const bool ready = w && ferrotest::isMapped(*w) && app && !app->splash();
        if (!ready && std::chrono::steady_clock::now() < deadline)
            return false;
        if (ready) {
            ferrotest::pumpUntil([] { return false; }, 300ms);
            seen.ready = true;
            seen.frame = w->windowRect();
            GdkRectangle area{};
            gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
            seen.screen = ui::Rect{float(area.x), float(area.y), float(area.width), float(area.height)};
            seen.theme = app->theme();
            seen.face = app->font().face;
        }
        app->quit();
        return true;
    });
    const int result = qmain();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.ready) << "no main window with the new file";
    // The default size, on the screen.
    EXPECT_GE(seen.frame.width, 400) << seen.frame.width;
    EXPECT_GE(seen.frame.height, 300) << seen.frame.height;
    EXPECT_LE(seen.frame.height, 32767) << seen.frame.height;
    EXPECT_LT(seen.frame.x, seen.screen.x + seen.screen.width);
    EXPECT_LT(seen.frame.y, seen.screen.y + seen.screen.height);
    // The theme that does not exist gives the default; the font keeps its
    // face as stored (text falls back to an installed face when drawn).
    EXPECT_EQ(seen.theme, int(ui::DefaultTheme()));
    EXPECT_EQ(seen.face, "No Such Face Anywhere");
    // Nothing alarming.
    EXPECT_TRUE(boxes.asked.empty()) << boxes.asked.front();
    EXPECT_EQ(warnings.count, 0) << warnings.last;
    EXPECT_EQ(err.find("failed"), std::string::npos) << err;
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    // The dividers were at their defaults, and stay so.
    Application after;
    EXPECT_EQ(after.readProfileInt("SizersUIX", "Sizer0", -1), 355);
    EXPECT_EQ(after.readProfileInt("SizersUIX", "Sizer1", -1), 135);
    const int storedWidth = after.readProfileInt("Windows", "Ferrowin.w", -1);
    const int storedHeight = after.readProfileInt("Windows", "Ferrowin.h", -1);
    EXPECT_TRUE(storedWidth >= 400 && storedWidth <= 32767) << storedWidth;
    EXPECT_TRUE(storedHeight >= 300 && storedHeight <= 32767) << storedHeight;
}
