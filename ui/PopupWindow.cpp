/*
 * Creates the pop-up and view-hosted windows by handing Window a private object that carries the
 * window kind and its extra state.
 */
#include "ui/PopupWindow.h"

namespace ui {

namespace {
class ViewWindowPrivate : public WindowPrivate
{
public:
    ViewWindowPrivate(Window* owner, WidgetId host) : WindowPrivate(owner, nullptr, AcrylicNone, ViewHostedWindow)
    {
        hostView = host;
    }
};
} // namespace

// The parent is kept as a plain pointer, so it must outlive every use of the pop-up's theme
// lookup.
PopupWindowPrivate::PopupWindowPrivate(Window* owner, Window& p, bool f, bool s)
    : WindowPrivate(owner, p.windowId(), AcrylicNone, PopupWindowKind), parentWindow(&p), flag(f), shadow(s)
{
}

PopupWindow::PopupWindow(Window& parent, bool flag, bool shadow)
    : Window(*new PopupWindowPrivate(this, parent, flag, shadow))
{
}

int PopupWindow::colorSettingsId() const
{
    // The cast holds because the constructor passes a PopupWindowPrivate.
    return static_cast<PopupWindowPrivate*>(d_func())->parentWindow->colorSettingsId();
}

ViewWindow::ViewWindow(WidgetId host) : Window(*new ViewWindowPrivate(this, host)) {}

} // namespace ui
