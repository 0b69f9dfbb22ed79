#pragma once
// The splitter handle between the items of a box layout. Its position is the
// length, in UI units, of the part of the layout before it; dragging the
// handle moves it (resize cursor), lays the layout out again and repaints
// the window. With a key the position is read from and written back to the
// settings section "SizersUIX". It paints only through an installed draw
// function.
#include "ui/DrawableCtrl.h"
#include "ui/Geometry.h"

#include <string>

namespace ui {

class BoxLayout;
class SizerPrivate;

class Sizer : public DrawableCtrl<Widget>
{
public:
    // A stored negative position counts as 0.
    Sizer(BoxLayout* layout, const std::string& key, int position, Window& window);

    BoxLayout* layout() const;
    Direction dir() const;
    // In UI units.
    int position() const;
    void setPosition(int units);
    // In pixels: trunc(position x scale) in single precision.
    int sizerPosition() const;

    bool hasCursor() const override { return true; }
    void onMouseDown(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;

private:
    SizerPrivate& state() const;
    // The pointer coordinate along the axis where the drag started, in the
    // handle's own coordinates.
    int m_anchor = 0;
};

} // namespace ui
