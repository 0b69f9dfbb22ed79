#pragma once
// The fixture of the dialog tests: a real GTK toolkit under Xvfb, the
// drawn message box, a fresh configuration folder and an Application, all put
// back when the test ends; helpers to pump the loop, send keys to a dialog
// and save a screenshot of a window.
#include "core/CoreApp.h"
#include "core/ResourceBuffer.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/NWidget.h"
#include "ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace dialogtest {

using uitest::SavedBackends;
namespace fs = std::filesystem;

// GLib and the task queue, until a condition or a time limit.
using pt::pumpTasksUntil;

inline std::string resourceFolder()
{
    for (fs::path p = fs::current_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "resources" / "error.png"))
            return (p / "resources").string();
    return {};
}

class DialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        saved.emplace();
        listMaker = NListViewPrivate::setMaker({});
        NListViewPrivate::setMaker(listMaker);
        treeMaker = NTreeViewPrivate::setMaker({});
        NTreeViewPrivate::setMaker(treeMaker);
        nwidgets = ui::SetNWidgetBackend({});
        ui::SetNWidgetBackend(nwidgets);
        painter = ui::SetPainterBackend({});
        text = ui::SetTextMeasureBackend({});
        images = ui::SetImageBackend({});
        ui::InstallPainterBackends();
        InstallPlatformBackends();
        SetResourceFolder(resourceFolder());
        SetResourceBufferFolder(resourceFolder());
        app.emplace();
        CoreApp::markGuiThread();
        boxes = SetMessageBoxBackend(ShowMessageDlg);
    }
    void TearDown() override
    {
        if (!saved)
            return;
        SetMessageBoxBackend(boxes);
        SetMessageDlgOpened({});
        CoreApp::runPendingTasks();
        app.reset();
        SetResourceFolder("");
        SetResourceBufferFolder("");
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        NListViewPrivate::setMaker(listMaker);
        NTreeViewPrivate::setMaker(treeMaker);
        ui::SetNWidgetBackend(nwidgets);
        saved.reset();
        configHome.reset();
    }

    // Runs `act` on the next drawn box inside its loop.
    void onNextBox(std::function<void(ui::Dialog&)> act)
    {
        SetMessageDlgOpened([act](ui::Dialog& d) {
            ui::Dialog* dialog = &d;
            CoreApp::post([act, dialog] { act(*dialog); });
        });
    }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<SavedBackends> saved;
    std::optional<Application> app;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    MessageBoxShow boxes;
    NListViewPrivate::Maker listMaker;
    NTreeViewPrivate::Maker treeMaker;
    ui::NWidgetBackend nwidgets;
};

inline void key(ui::Dialog& d, int32_t k)
{
    KeyEvent e;
    e.key = k;
    d.onKeyDown(e);
}

inline void chr(ui::Dialog& d, char c)
{
    CharEvent e;
    e.ch = static_cast<unsigned char>(c);
    d.onChar(e);
}

} // namespace dialogtest

namespace dialogtest {

// The pixels of the window's client area (owned by the caller), once mapped;
// null when it has no window. It runs the loop: the window must stay open
// until this returns.
inline GdkPixbuf* grabWindow(ui::Window& w)
{
    GtkWidget* view = ContentViewOf(w);
    pumpTasksUntil([&] { return gtk_widget_get_mapped(view); }, std::chrono::seconds(3));
    pumpTasksUntil([] { return false; }, std::chrono::milliseconds(150));
    GdkWindow* window = gtk_widget_get_window(view);
    return window ? gdk_pixbuf_get_from_window(window, 0, 0, gtk_widget_get_allocated_width(view),
                                               gtk_widget_get_allocated_height(view))
                  : nullptr;
}

// Saves the window's client area as the screenshot <name>, like grabWindow.
inline void saveShot(ui::Window& w, const std::string& name)
{
    GdkPixbuf* shot = grabWindow(w);
    testsupport::saveScreenshot(shot, name);
    if (shot)
        g_object_unref(shot);
}

// The share (0 to 1) of the pixels in the rect that satisfy the test.
inline double pixelShare(GdkPixbuf* shot, ui::Rect r, const std::function<bool(int, int, int)>& test)
{
    const int n = gdk_pixbuf_get_n_channels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
    const int x1 = std::min(gdk_pixbuf_get_width(shot), static_cast<int>(r.x + r.width));
    const int y1 = std::min(gdk_pixbuf_get_height(shot), static_cast<int>(r.y + r.height));
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const guchar* p = px + y * stride + x * n;
            hits += test(p[0], p[1], p[2]) ? 1 : 0;
        }
    return all ? static_cast<double>(hits) / all : 0.0;
}

} // namespace dialogtest
