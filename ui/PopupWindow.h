#pragma once
// The other window kinds: a borderless pop-up over a parent window (it takes
// input above a modal dialog and closes when a click or the focus goes
// elsewhere), and a window hosted inside a foreign native view.
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

namespace ui {

class PopupWindowPrivate : public WindowPrivate
{
public:
    PopupWindowPrivate(Window* owner, Window& parentWindow, bool flag, bool shadow);

    Window* parentWindow;
    bool flag;
    bool shadow;
};

class PopupWindow : public Window
{
public:
    // The window itself does not act on `flag`; `shadow` gives it a shadow
    // where the platform draws one.
    explicit PopupWindow(Window& parent, bool flag = true, bool shadow = true);
    // The parent's colour theme.
    int colorSettingsId() const override;
};

class ViewWindow : public Window
{
public:
    // The content becomes part of the host view, sized to it.
    explicit ViewWindow(WidgetId host);
};

} // namespace ui
