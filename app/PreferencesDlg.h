#pragma once
// The "Preferences" dialog: what the main window shows at start-up, whether
// the preview synthesizer's controllers are reset when another waveform is
// chosen, and whether (and in which colour) items that other items use are
// coloured in the item lists. It edits the application delegate's values
// directly on OK; they reach the settings file when the program ends.
#include "ui/Dialog.h"

class ColorButton;
class IMidiDeviceClient;

namespace ui {
class CheckBox;
class ValueCombo;
} // namespace ui

class PreferencesDlg : public ui::Dialog
{
public:
    // Builds the dialog and fills it from the delegate's current values.
    explicit PreferencesDlg(IMidiDeviceClient* client);
    ~PreferencesDlg() override;

    // OK copies the four controls into the delegate; any other result
    // changes nothing. Always closes.
    bool done(int result) override;

    // The start-up choice items, in the order of their stored index.
    static const char* const kStartItems[5];

    ui::ValueCombo* startCombo() const { return m_start; }
    ui::CheckBox* resetBox() const { return m_reset; }
    ui::CheckBox* colorizeBox() const { return m_colorize; }
    ColorButton* childColor() const { return m_color; }

private:
    ui::ValueCombo* m_start = nullptr;
    ui::CheckBox* m_reset = nullptr;
    ui::CheckBox* m_colorize = nullptr;
    ColorButton* m_color = nullptr;
};
