#pragma once
// The private part of a sizer, the draggable divider between the items of a
// box layout: the layout, its direction and the divider's position, kept in
// the settings section "SizersUIX" under the sizer's key (read when the
// sizer is made, written when it goes; an empty key is never stored).
#include "ui/Geometry.h"
#include "ui/WidgetPrivate.h"

#include <string>

namespace ui {

class BoxLayout;

class SizerPrivate : public WidgetPrivate
{
public:
    SizerPrivate(BoxLayout* layout, const std::string& key, int position, Window& window, Widget* widget);
    ~SizerPrivate() override;

    BoxLayout* layout;
    Direction direction;
    int position;
    int second = 0;
    std::string key;
};

} // namespace ui
