#pragma once
// MidiEdit: the value edit field of the editor panels (kind 2). Only what
// the buttons of a panel need of it is here: a field that launches a panel
// section opens (or activates) its own panel dialog with its value.
#include "editor/MidiCtrl.h"

#include <memory>

class PanelDlg;

class MidiEdit : public MidiCtrl<ui::Widget, ItemType::Edit, EditInfo>
{
public:
    MidiEdit(ui::Window& window, IMidiDeviceClient* client, const EditInfo& description);
    ~MidiEdit() override;

    void setParamsIter(const Iter& iter) override;

    // The shown value; -1 none.
    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    // Binds the device's value table `items` with the range (max -1: the
    // table's last index).
    void setItems(const std::string& items, int min, int max);

    // Opens or activates the field's own panel dialog with the current value
    // as the section value.
    void showPanelDlg();
    PanelDlg* panelDialog() const { return m_dialog.get(); }

private:
    int m_value = -1;
    std::unique_ptr<PanelDlg> m_dialog;
};
