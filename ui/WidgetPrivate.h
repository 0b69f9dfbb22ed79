#pragma once
// The private state of a drawn widget: its rect, window, flags, text and tip
// function. Making it appends the widget to its window's widget list;
// destroying it removes the widget from the list.
#include "ui/Geometry.h"

#include <functional>
#include <string>

namespace ui {

class Widget;
class Window;

class WidgetPrivate
{
public:
    WidgetPrivate(Window& window, Widget& widget, std::string text = {});
    virtual ~WidgetPrivate();
    WidgetPrivate(const WidgetPrivate&) = delete;
    WidgetPrivate& operator=(const WidgetPrivate&) = delete;

    Rect rect{0, 0, 0, 0};
    Widget* widget;
    Window* window;
    bool enabled = true;
    bool visible = true;
    bool transparent = false;
    bool tabStop = true;
    std::string text;
    std::function<std::string()> tip;
};

} // namespace ui
