#pragma once
// MidiDrawbarCtrl: nine organ drawbars, each pulled out from 0 to 8. Drawbar
// i is the parameter at the description's address + i; a position travels as
// the data the description's table of nine values gives for it. Set with the
// mouse, the keys and pasted digit text; replies and a hardware controller's
// control changes move them. Only parameter changes are sent, and nothing is
// reported to the panel.
#include "editor/MidiCtrl.h"
#include "ui/ValueChanger.h"

#include <array>
#include <string>

class MidiDrawbarCtrl : public MidiCtrl<ui::Widget, ItemType::Drawbar, DrawbarInfo>
{
public:
    static const std::array<const char*, 9> drawbar_names;

    MidiDrawbarCtrl(ui::Window& window, IMidiDeviceClient* client, const DrawbarInfo& description);
    ~MidiDrawbarCtrl() override;

    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void setParamsIter(const Iter&) override {}
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void onKeyDown(const KeyEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;

    // The first table index whose value is not below the data (9 above all).
    int drawbarValue(int data) const;
    void changeValue(int bar, int position);
    // The parameter change and request of one drawbar; nothing without a
    // base address or when address + bar leaves the low byte's range.
    void updateSynth(int bar);
    void updateSynth();
    int hitText(ui::Point p) const;
    void copy();
    void paste();

    int position(int bar) const { return m_positions[std::size_t(bar)]; }
    void setPosition(int bar, int p) { m_positions[std::size_t(bar)] = p; }
    int selected() const { return m_selected; }
    ui::Rect columnRect(int bar) const { return m_columns[std::size_t(bar)]; }

private:
    std::array<ui::Rect, 9> m_columns{};
    std::array<int, 9> m_positions{8, 8, 8, 0, 0, 0, 0, 0, 0};
    int m_selected = 0;
    ui::ValueChanger m_changer{};
    bool m_dragging = false;
};
