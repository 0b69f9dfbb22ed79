#pragma once
// MidiLabel: the fixed caption of the editor panels, plain or as a header
// bar. It sends and follows nothing, but takes part in its panel's enabling
// rules and greyed and deleted states like every control.
#include "editor/MidiCtrl.h"

class MidiLabel : public MidiCtrl<ui::Label, ItemType::Label, LabelInfo>
{
public:
    MidiLabel(ui::Window& window, IMidiDeviceClient* client, const LabelInfo& description);

    int defaultWidth() const override;
    // 0 centred, else int(5 x scale) for a header and int(scale) otherwise.
    int margin() const;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void setParamsIter(const Iter&) override {}
    // 1 (static text) unless the title is empty or a single space.
    int accessibilityId() const override;
};
