#pragma once
// Push button and check box of the editor panels.
//
// MidiButton: a launch button opens the panel section of its description in
// a panel dialog (or lets the edit field beside it do so); a command button
// sends one fixed value of its parameter.
// MidiCheckBox: an on/off switch of a parameter or bit, a panel caption's
// switch, a part's solo or mute switch, or a "use" switch that greys its
// panel while off.
#include "editor/MidiCtrl.h"

#include <memory>

class MidiEdit;
class PanelDlg;

class MidiButton : public MidiCtrl<ui::Button, ItemType::Button, ButtonInfo>
{
public:
    MidiButton(ui::Window& window, IMidiDeviceClient* client, const ButtonInfo& description);
    ~MidiButton() override;

    void setParamsIter(const Iter&) override {}
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int accessibilityId() const override { return 5; }

    // Accepts an edit field launching the same section and subsection.
    bool setBuddy(MidiEdit* edit);
    MidiEdit* buddy() const { return m_buddy; }
    void onClicked();
    // The modeless dialog the button opened, or null.
    PanelDlg* dialog() const { return m_dialog.get(); }

    // Runs a modal launch dialog; tests replace it. Returns the previous one
    // (empty: ui::Dialog::doModal).
    using ModalRunner = std::function<int(PanelDlg&)>;
    static ModalRunner setModalRunner(ModalRunner runner);

private:
    MidiEdit* m_buddy = nullptr;
    std::unique_ptr<PanelDlg> m_dialog;
};

class MidiCheckBox : public MidiCtrl<ui::Button, ItemType::Check, CheckInfo>
{
public:
    MidiCheckBox(ui::Window& window, IMidiDeviceClient* client, const CheckInfo& description);
    ~MidiCheckBox() override;

    void MidiReceive() override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, NrpnMessage message, int channel) override;
    void setParamsIter(const Iter& iter) override;
    void onKey(int key) override;
    void resetValues() override;
    void performValueChange(int value, int second) override;
    int defaultHeight() const override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void onKeyDown(const KeyEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onSynthParamUpdated(int index, int value) override;
    int accessibilityId() const override { return 6; }

    // -1 unset, else the control value.
    int value() const { return m_value; }
    // The box shows on: value 1, or 0 with "invert".
    bool isOn() const { return m_value == (info.invert ? 0 : 1); }
    void changeValue(int value);
    // True when the shown value changed.
    bool setValue(int value);
    void updateSynth();
    void onClicked();
    void init();

private:
    void takeValue(int value) override { setValue(value); }

    int m_value = -1;
};
