#pragma once
// MidiPatchEdit: the patch selector of the editor panels (kind 7). Shows a
// patch as "bank text:name", steps through the patches of its bank set
// (keys send on release, so auto-repeat sends once; buttons 8 and 16, the
// wheel and the bank menu send at once) and sends the patch as three
// parameter changes (bank MSB, LSB, program) or as bank select and program
// change. With a character count it shows a name read from the instrument.
#include "editor/MidiCtrl.h"
#include "midi/DeviceBank.h"

#include <cstdint>
#include <functional>
#include <string>

class MidiPatchEdit : public MidiCtrl<ui::Widget, ItemType::PatchEdit, PatchEditInfo>
{
public:
    MidiPatchEdit(ui::Window& window, IMidiDeviceClient* client, const PatchEditInfo& description);
    ~MidiPatchEdit() override;

    qv::signal<> browseRequested;

    Patch patch() const { return m_patch; }
    BankSet& bankSet() { return m_banks; }
    void init();
    // Shows a patch without sending.
    void setPatch(Patch patch);
    // Shows, lets 1 ms of events run, sends; no patch leaves the field.
    void changePatch(Patch patch, SendMethod method);
    void performValueChange(int value, int) override { changePatch(Patch(uint32_t(value)), SendMethod(0)); }
    void updateSynth(SendMethod method);
    std::string printPatch() const;
    void updateDisplay();
    void updateTooltip();
    void dropDown(bool byCategory);
    void syncDropDown(bool byCategory) { dropDown(byCategory); }
    void asyncDropDown(bool byCategory);
    void arrowOrDropDown(ui::Point point, bool byCategory);
    void browse();
    void reloadBanks(const std::string& name);
    void setChar(int position, int c);
    int pressedArrow() const { return m_arrow; }
    ui::Rect arrowRect() const;
    // The three parameters of a patch (reverse flag: program first).
    ParamInfo msbParam() const;
    ParamInfo lsbParam() const;
    ParamInfo programParam() const;

    // The bank menu (tests replace it); the chosen patch or none.
    using BankMenuRunner = std::function<Patch(ui::Point, MidiDevice&, BankSet&, Patch, bool)>;
    static BankMenuRunner setBankMenuRunner(BankMenuRunner runner);

    void MidiReceive() override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void setParamsIter(const Iter& iter) override;
    void onKeyDown(const KeyEvent& e) override;
    void onKeyUp(const KeyEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override { onMouseDown(e); }
    void onMouseWheel(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int accessibilityId() const override { return 4; }

private:
    ParamInfo paramAt(int step) const;
    void takePatch(Patch patch, int channel);
    void stepAndSend(Patch patch);

    Patch m_patch;
    BankSet m_banks;
    int m_received[3] = {-1, -1, -1};
    std::string m_name;
    int m_arrow = 0;
    bool m_keyMoved = false;
    int64_t m_menuTime = 0;
};
