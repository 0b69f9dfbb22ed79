#include "ui/WindowPrivate.h"

#include "core/CoreApp.h"
#include "ui/Window.h"
#include "ui/WindowState.h"

namespace ui {

WindowPrivate::MouseMoveHelper::MouseMoveHelper(Window& w) : owner(w)
{
    timer.callback = [this] { drain(); };
}

void WindowPrivate::MouseMoveHelper::push(const MouseEvent& e)
{
    if (write - read < kSize)
        ring[write++ & kMask] = e;
    timer.restart(std::chrono::milliseconds(0));
}

void WindowPrivate::MouseMoveHelper::drain()
{
    if (write == read)
        return;
    const MouseEvent newest = ring[(write - 1) & kMask];
    read = write;
    owner.onMouseMove(newest);
}

WindowPrivate::WindowPrivate(Window& w, int k, WindowId p) : owner(w), moveQueue(w), parent(p), kind(k) {}

WindowPrivate::~WindowPrivate() = default;

void WindowPrivate::closeRequest()
{
    if (!initialised || dismissed)
        return;
    if (!owner.onCloseWindow())
        return;
    dismiss();
}

void WindowPrivate::dismiss()
{
    cleanupWindow();
    if (kind != ViewHostedWindow && native)
        native->show(false);
    dismissed = true;
    if (autoDelete) {
        autoDelete = false;
        Window* w = &owner;
        CoreApp::post([w] { delete w; });
    }
}

void WindowPrivate::cleanupWindow()
{
    hoverWidget = nullptr;
    focusWidget = nullptr;
    dragWidget = nullptr;
    if (cleanedUp)
        return;
    cleanedUp = true;
    if (!persistName.empty())
        StoreWindowState(owner, persistName);
    owner.disconnectAll();
    if (native)
        native->unregister();
}

} // namespace ui
