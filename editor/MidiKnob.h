#pragma once
// MidiKnob: the rotary knob of the editor panels. A circle with a pointer
// and a 270-degree track showing one integer value of one parameter, turned
// by a horizontal drag with the pointer hidden, the wheel, the keys and
// typed values; it sends controller, parameter change and NRPN, and follows
// replies, control changes and NRPNs without sending back.
#include "core/NoteNames.h"
#include "editor/MidiCtrl.h"
#include "ui/ValueChanger.h"

#include <optional>
#include <string>

// The step points of the page keys: g + k x d with d the parameter's delta
// and g 0, or without a delta d = (max - min - 2) / 4 + 1 around
// g = (min + max + 1) / 2; the smallest point strictly above, the largest
// strictly below the value.
int StepPageUp(const ParamInfo& param, int value);
int StepPageDown(const ParamInfo& param, int value);

class MidiKnob : public MidiValueCtrl<ui::Widget, ItemType::Knob, KnobInfo>
{
public:
    MidiKnob(ui::Window& window, IMidiDeviceClient* client, const KnobInfo& description);
    ~MidiKnob() override;

    qv::signal<int> valueChanged;
    qv::signal<int> dataChanged;

    // Shows the value without sending; false for -1 or the shown value.
    bool setValue(int v);
    // The user change: clamped, shown, reported, sent, recorded.
    void changeValue(int v);
    void changeToDefaultValue();
    void displayTip();
    void updateDisplay() override;
    void stopDragging();
    // The next step point above or below the value (see the page keys).
    int pageUp() const;
    int pageDown() const;
    bool isDragging() const { return m_drag != 0; }
    // The title row shows the value text now.
    bool showsValueTitle() const;
    ui::Rect circleRect() const { return m_circle; }

    void MidiReceive() override;
    void setParamsIter(const Iter& iter) override;
    void resetValues() override;
    void performValueChange(int v, int) override { changeValue(v); }
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onKillFocus() override;
    int accessibilityId() const override { return 8; }

private:
    void takeValue(int value) override { setValue(value); }
    void takeReset(int value) override;
    int defaultOrCentre() const;
    void arm(bool on);

    int m_drag = 0;
    ui::ValueChanger m_changer{};
    std::optional<ui::Point> m_press;
    bool m_armed = true;
    ui::Rect m_circle{};
};
