#pragma once
// RangeCtrl: a plain widget holding one integer value within a range, with
// its two kinds: KnobCtrl, a rotary knob with a caption turned by a
// horizontal drag or the wheel, and WheelCtrl, a vertical wheel such as a
// pitch-bend or modulation wheel that may spring back to a rest value.
#include "core/Color.h"
#include "core/Signal.h"
#include "ui/ValueChanger.h"
#include "ui/Widget.h"

#include <functional>
#include <string>

class RangeCtrl : public ui::Widget
{
public:
    explicit RangeCtrl(ui::Window& window);
    ~RangeCtrl() override;

    // Emitted when changeValue stores a new value.
    qv::signal<int> valueChanged;
    int minimum = 0;
    int maximum = 127;
    // The value a wheel springs back to on release; -1 for none.
    int restValue = -1;
    // -1: no value yet (only the body is drawn).
    int value = -1;
    std::function<Color()> bodyColor;

    // Clamps, then stores, shows, repaints and reports a changed value.
    void changeValue(int v);
    int accessibilityId() const override { return 8; }

protected:
    // The position of the value in the range, 0..1.
    float fraction() const;
};

class KnobCtrl : public RangeCtrl
{
public:
    KnobCtrl(const std::string& name, ui::Window& window);
    ~KnobCtrl() override;

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    // Shows the value as a steady tip.
    void displayTip();

    ui::ValueChanger changer{};
    bool dragging = false;
    std::string name;
    // The circle's square of the last paint.
    ui::Rect knobRect{};
};

class WheelCtrl : public RangeCtrl
{
public:
    WheelCtrl(const std::string& name, ui::Window& window);
    ~WheelCtrl() override;

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;

    ui::ValueChanger changer{};
    bool dragging = false;
    std::string name;
};
