#pragma once
// A clickable icon: emits `clicked` at once on every mouse press, shows a
// rounded hover background and, in a square rect, its icon tinted for the
// control colours. It never takes the focus.
#include "ui/Image.h"
#include "ui/Widget.h"

#include <string>

namespace ui {

class ClickWidget : public Widget
{
public:
    // The icon is the program resource of that name.
    ClickWidget(const std::string& iconName, Window& window);

    qv::signal<> clicked;

    const Image& icon() const { return m_icon; }
    // controlTextColor(), or 54 % of the way to it from controlColor() when
    // it is dark (brightness 735 or less).
    Color tintColor() const;

    void onMouseDown(const MouseEvent& e) override;
    void draw(Painter& painter, Rect rect) override;
    // 22 units less twice 2 units.
    int defaultWidth() const override;

private:
    Image m_icon;
};

} // namespace ui
