/*
 * Makes the native half of each new window by asking the installed maker, and falls back to an
 * in-memory window when no maker is set or the maker returns null. The maker sits in one
 * function-local static that setMaker swaps and make reads, so a swap affects later windows only.
 */
#include "ui/NativeWindow.h"

#include <chrono>
#include <thread>

namespace ui {
namespace {

// Keeps a frame and a visible flag; no native window exists.
class HeadlessWindow final : public NativeWindow
{
public:
    WindowId windowId() const override { return nullptr; }
    WidgetId widgetId() const override { return nullptr; }
    void show(bool s) override { visible = s; }
    bool isVisible() const override { return visible; }
    bool isActive() const override { return false; }
    bool isDecorated() const override { return true; }
    Rect frame() const override { return rect; }
    void setFrame(Rect r) override { rect = r; }
    // The frame's corner is the client origin: with the frame at (100, 50), screen point (110, 70)
    // becomes (10, 20).
    Point fromScreen(Point p) const override { return {p.x - rect.x, p.y - rect.y}; }
    Point toScreen(Point p) const override { return {p.x + rect.x, p.y + rect.y}; }
    void invalidate(Rect) override {}
    void performClose() override {}
    void unregister() override {}
    void destroy() override {}
    // There are no events to wait for, so the sleep keeps a loop around this call from spinning.
    void modalPass() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    Rect rect{0, 0, 0, 0};
    bool visible = false;
};

NativeWindow::Maker& maker()
{
    static NativeWindow::Maker m;
    return m;
}

} // namespace

NativeWindow::Maker NativeWindow::setMaker(Maker m)
{
    Maker old = std::move(maker());
    maker() = std::move(m);
    return old;
}

std::unique_ptr<NativeWindow> NativeWindow::make(Window& owner, int kind, WindowId parent)
{
    if (maker())
        if (auto w = maker()(owner, kind, parent))
            return w;
    return std::make_unique<HeadlessWindow>();
}

} // namespace ui
