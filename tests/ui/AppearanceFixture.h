#pragma once
// Real windows under Xvfb for the colour and font dialogs and the
// appearance dialog: the platform's backends, the bundled face registered
// as the default face, an application with a private settings folder, a
// fake clipboard and a fake list of font families. Everything is put back
// when the test ends.
#include "core/CoreApp.h"
#include "platform/Fonts.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/RecordingPainter.h"
#include "ui/Application.h"
#include "ui/Clipboard.h"
#include "ui/Dialog.h"
#include "ui/FontDlg.h"
#include "ui/Image.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/ThemeList.h"
#include "ui/UIX.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace appearancetest {

// GLib and the task queue, until a condition or a time limit.
using pt::pumpTasksUntil;

inline void pumpFor(std::chrono::milliseconds time)
{
    pumpTasksUntil([] { return false; }, time);
}

// The window's content as drawn (unref it), saved as the screenshot <name>.
inline GdkPixbuf* screenshot(ui::Window& w, const std::string& name)
{
    GtkWidget* view = ContentViewOf(w);
    pumpTasksUntil([&] { return gtk_widget_get_mapped(view); }, std::chrono::seconds(5));
    pumpFor(std::chrono::milliseconds(300));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(view), 0, 0, gtk_widget_get_allocated_width(view),
                                                 gtk_widget_get_allocated_height(view));
    testsupport::saveScreenshot(shot, name);
    return shot;
}

// The red, green and blue of a pixel of a screenshot.
inline Color pixelOf(GdkPixbuf* shot, int x, int y)
{
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                      x * gdk_pixbuf_get_n_channels(shot);
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

inline bool near(Color a, Color b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline Color rgb(int r, int g, int b) { return Color(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

// A window that counts what the appearance dialog tells every window.
class CountingWindow : public ui::Window
{
public:
    void onRescale() override { ++rescales; }
    void onColorsChanged() override { ++colorChanges; }
    int rescales = 0;
    int colorChanges = 0;
};

// A recording painter that also keeps clips, paths, rounded frames and
// text alignments.
class TracePainter : public testsupport::RecordingPainter
{
public:
    void clip(ui::Rect r) override
    {
        clips.push_back(r);
        RecordingPainter::clip(r);
    }
    void drawPath(const ui::Path& path, float width, ui::EdgeStyle style) override
    {
        paths.push_back({});
        for (const auto& sub : path.subPaths())
            for (const auto& op : sub.ops)
                if (op.kind != ui::Path::Op::Close)
                    paths.back().push_back(op.p);
        RecordingPainter::drawPath(path, width, style);
    }
    void drawRoundedRect(ui::Rect r, float width, float radius) override
    {
        frames.push_back({r, width, radius, pen()});
        RecordingPainter::drawRoundedRect(r, width, radius);
    }
    void drawText(ui::Rect r, std::string_view text, ui::TextAlign align, ui::DrawTextOptions options) override
    {
        aligns.push_back(align);
        RecordingPainter::drawText(r, text, align, options);
    }
    void setColor(Color c) override
    {
        pens.push_back(c);
        RecordingPainter::setColor(c);
    }
    struct Frame
    {
        ui::Rect rect;
        float width;
        float radius;
        ui::Brush pen;
    };
    std::vector<ui::Rect> clips;
    std::vector<std::vector<ui::Point>> paths;
    std::vector<Frame> frames;
    std::vector<ui::TextAlign> aligns;
    std::vector<Color> pens;
};

class AppearanceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // The font list as the test found it (the platform installs its own).
        oldFonts = ui::SetSystemFontsSource({});
        ui::SetSystemFontsSource(oldFonts);
        if (!display.start())
            GTEST_SKIP() << "no X display";
        oldClipboard = ui::SetClipboardBackend({});
        oldFace = ui::Font::defaultFace();
        // The bundled face, registered as the program does at start-up.
        const char* binary = std::getenv("FERROWIN_BINARY_DIR");
        if (binary) {
            const auto bytes =
                testsupport::readFile(std::string(binary) + "/resources/Inter-VariableFont_slnt,wght.ttf");
            const std::string family = ui::RegisterFontData(bytes);
            if (!family.empty())
                ui::Font::setDefaultFace(family);
        }
        oldFaceSource = ui::SetDefaultFontFaceSource([] { return ui::Font::defaultFace(); });
        ui::SetClipboardBackend({[this](const std::string& t) { clipboard = t; }, [this] { return clipboard; }});
        ui::SetSystemFontsSource([this] { return families; });
        app.emplace();
        CoreApp::markGuiThread();
    }

    void TearDown() override
    {
        if (!display)
            return;
        CoreApp::runPendingTasks();
        app.reset();
        ui::SetDefaultFontFaceSource(oldFaceSource);
        ui::Font::setDefaultFace(oldFace);
        ui::SetClipboardBackend(oldClipboard);
        ui::SetSystemFontsSource(oldFonts);
        SetInputStateBackend({});
        display.stop();
    }

    // Fonts of the usual sizes leave the UI unit at the device scale, so
    // that windows made afterwards measure at scale 1.
    void unitScale() { SetBaseSizeUIX({100000, 10000}); }

    // The modifiers read as held (1 Ctrl, 2 Alt, 4 Shift).
    void holdModifiers(int state) { SetInputStateBackend({[state] { return state; }, {}}); }

    // The dialog that runs modally now, or null.
    ui::Dialog* activeDialog() const
    {
        return dynamic_cast<ui::Dialog*>(ui::Window::getWindow(app->activeDialogId()));
    }

    // Runs `act` with the next modal dialog once it runs.
    void whenModal(std::function<void(ui::Dialog&)> act)
    {
        CoreApp::post([this, act] { waitForDialog(act, 0); });
    }

    pt::RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const pt::RealDisplay& saved = display;
    std::optional<Application> app;
    std::string clipboard;
    std::vector<std::string> families{"Zeta Sans", "Alpha Serif", "Mono Mid"};

private:
    void waitForDialog(std::function<void(ui::Dialog&)> act, int tries)
    {
        ui::Dialog* d = activeDialog();
        if (d && d->isWindowVisible()) {
            act(*d);
            return;
        }
        if (tries > 2000) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        CoreApp::post([this, act, tries] { waitForDialog(act, tries + 1); });
    }

    ui::ClipboardBackend oldClipboard;
    ui::SystemFontsSource oldFonts;
    ui::FontFaceSource oldFaceSource;
    std::string oldFace;
};

} // namespace appearancetest
