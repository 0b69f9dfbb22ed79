#include "ui/WindowState.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kSection = "Windows";
// The longest side of a window the display server takes.
constexpr int kMaxWindowSide = 32767;

std::string key(const std::string& name, const char* suffix) { return qv::sprintf("%s.%s", name, suffix); }

int readInt(const std::string& name, const char* suffix, int def)
{
    CoreApp* app = CoreApp::instance();
    return app ? app->readProfileInt(kSection, key(name, suffix), def) : def;
}

std::optional<ui::Point> readPoint(const std::string& name, std::optional<ui::Point> def)
{
    const ui::Point d = def.value_or(InvalidWindowPoint());
    const int x = readInt(name, "x", static_cast<int>(d.x));
    const int y = readInt(name, "y", static_cast<int>(d.y));
    if (x == -1 && y == -1)
        return std::nullopt;
    return ui::Point{static_cast<float>(x), static_cast<float>(y)};
}

ui::Size readSize(const ui::Window& w, const std::string& name, std::optional<ui::Size> def)
{
    CoreApp* app = CoreApp::instance();
    const double dpi = app ? app->readProfileDouble(kSection, key(name, "dpi"), 0) : 0;
    const float s = w.scaleUIX();
    const ui::Size d = def.value_or(ui::Size{1024 * s, 768 * s});
    // A stored side of no pixels or longer than any window can be was not
    // stored by the program (a settings file edited by hand): the default.
    auto side = [&](const char* suffix, float def) {
        const int v = readInt(name, suffix, static_cast<int>(def));
        return std::max(v > 0 && v <= kMaxWindowSide ? v : static_cast<int>(def), 50);
    };
    const int width = side("w", d.width);
    const int height = side("h", d.height);
    ui::Size size{static_cast<float>(width), static_cast<float>(height)};
    // Only a finite, positive scale is a stored one; anything else (absent,
    // damaged or edited by hand) leaves the size unscaled.
    if (std::isfinite(dpi) && dpi > 0) {
        const float k = w.scaleDPI() / static_cast<float>(dpi);
        if (std::isfinite(k) && k > 0) {
            size.width *= k;
            size.height *= k;
        }
    }
    return size;
}

bool offParentMonitor(const ui::Window& w, ui::Point p)
{
    const WindowId parent = w.parentWindowId();
    const auto& offMonitor = GetScreenQueries().isPointOffMonitor;
    return parent && offMonitor && offMonitor(parent, p);
}

// A stored point that no screen holds (a settings file edited by hand, a
// screen since removed) would put the window where nobody sees it.
bool offEveryScreen(ui::Point p)
{
    const auto& offScreen = GetScreenQueries().isPointOffScreen;
    return offScreen && offScreen(p);
}

} // namespace

const ui::Point& InvalidWindowPoint()
{
    static const ui::Point invalid{-1, -1};
    return invalid;
}

void LoadWindowPos(ui::Window& w, const std::string& name, std::optional<ui::Point> def)
{
    const std::optional<ui::Point> p = readPoint(name, def);
    if (p && !offParentMonitor(w, *p) && !offEveryScreen(*p))
        w.setWindowPos(*p);
    else
        w.centerToParent();
}

void LoadWindowSize(ui::Window& w, const std::string& name, std::optional<ui::Size> def)
{
    w.setWindowSize(readSize(w, name, def));
    if (w.parentWindowId())
        w.centerToParent();
    else if (const auto& cascade = GetScreenQueries().cascadeWindow)
        cascade(w.windowId(), readPoint(name, std::nullopt));
}

void LoadWindowState(ui::Window& w, const std::string& name, std::optional<ui::Size> def)
{
    if (const std::optional<ui::Point> p = readPoint(name, std::nullopt); p && !offEveryScreen(*p)) {
        w.setWindowPos(*p);
        w.setWindowSize(readSize(w, name, def));
    } else {
        w.setWindowSize(readSize(w, name, def));
        w.centerToParent();
    }
}

void StoreWindowState(ui::Window& w, const std::string& name)
{
    CoreApp* app = CoreApp::instance();
    if (!app)
        return;
    const ui::Rect r = w.normalRect();
    app->writeProfileInt(kSection, key(name, "x"), static_cast<int>(r.x));
    app->writeProfileInt(kSection, key(name, "y"), static_cast<int>(r.y));
    app->writeProfileInt(kSection, key(name, "w"), static_cast<int>(r.width));
    app->writeProfileInt(kSection, key(name, "h"), static_cast<int>(r.height));
    app->writeProfileDouble(kSection, key(name, "dpi"), static_cast<double>(w.scaleDPI()));
}
