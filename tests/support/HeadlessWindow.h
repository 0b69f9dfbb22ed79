#pragma once
// A faked native half for toolkit windows, for tests without a display: it
// keeps a frame, a visible flag and a device scale, and records what the
// window asks of it (repaints, tool-tip areas, tips, centring, focus).
// Header-only, so that only test binaries that link the toolkit use it.
//
//   testsupport::HeadlessWindows natives;   // installs the maker
//   ui::Window w;
//   testsupport::FakeNativeWindow& n = natives.of(w);
#include "ui/NativeWindow.h"
#include "ui/Window.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeNativeWindow final : public ui::NativeWindow
{
public:
    explicit FakeNativeWindow(ui::Window& w) : owner(&w) {}

    WindowId windowId() const override { return reinterpret_cast<WindowId>(const_cast<FakeNativeWindow*>(this)); }
    WidgetId widgetId() const override { return reinterpret_cast<WidgetId>(const_cast<FakeNativeWindow*>(this)); }
    void show(bool s) override { visible = s; }
    bool isVisible() const override { return visible; }
    bool isActive() const override { return active; }
    bool isDecorated() const override { return true; }
    ui::Rect frame() const override { return rect; }
    void setFrame(ui::Rect r) override { rect = r; }
    ui::Point fromScreen(ui::Point p) const override { return {p.x - rect.x, p.y - rect.y}; }
    ui::Point toScreen(ui::Point p) const override { return {p.x + rect.x, p.y + rect.y}; }
    void invalidate(ui::Rect r) override { invalidated.push_back(r); }
    void performClose() override {}
    void unregister() override {}
    void destroy() override { owner = nullptr; }

    void centerOnParent() override { ++centred; }
    void redraw(ui::Rect r) override { redrawn.push_back(r); }
    void takeFocus() override { ++focusTaken; }
    ui::NWidget* focusNWidget() const override { return focused; }
    void addToolTipArea(ui::Widget* w, ui::Rect r) override
    {
        tipAreas[w] = r;
        ++tipAreasAdded;
    }
    void removeToolTipArea(ui::Widget* w) override
    {
        tipAreas.erase(w);
        ++tipAreasRemoved;
    }
    void showTip(const std::string& text, ui::Point p) override { tips.emplace_back(text, p); }

    // Forgets what was recorded so far.
    void clearRecords()
    {
        invalidated.clear();
        redrawn.clear();
        tips.clear();
        centred = focusTaken = tipAreasAdded = tipAreasRemoved = 0;
    }

    ui::Window* owner;
    ui::Rect rect{0, 0, 0, 0};
    bool visible = false;
    bool active = false;
    std::vector<ui::Rect> invalidated;
    std::vector<ui::Rect> redrawn;
    std::map<ui::Widget*, ui::Rect> tipAreas;
    int tipAreasAdded = 0;
    int tipAreasRemoved = 0;
    std::vector<std::pair<std::string, ui::Point>> tips;
    int centred = 0;
    int focusTaken = 0;
    // The native control with the keyboard focus, as the test sets it.
    ui::NWidget* focused = nullptr;
};

// Installs the fake as the native half of every window made while it lives.
class HeadlessWindows
{
public:
    HeadlessWindows()
    {
        m_old = ui::NativeWindow::setMaker([](ui::Window& owner, int, WindowId) {
            return std::unique_ptr<ui::NativeWindow>(new FakeNativeWindow(owner));
        });
    }
    ~HeadlessWindows() { ui::NativeWindow::setMaker(std::move(m_old)); }
    HeadlessWindows(const HeadlessWindows&) = delete;
    HeadlessWindows& operator=(const HeadlessWindows&) = delete;

    // The fake behind a window made while this object lives.
    static FakeNativeWindow& of(const ui::Window& w) { return *reinterpret_cast<FakeNativeWindow*>(w.windowId()); }

private:
    ui::NativeWindow::Maker m_old;
};

} // namespace testsupport
