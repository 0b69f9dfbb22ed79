#pragma once
// MidiRange: a low and a high end of two parameters (key or velocity
// ranges), drawn as a bar with the two value texts over a strip of 128 keys
// or a row of dots. Set by clicks and drags on and beside the bar, the
// wheel, the keys, and a learn mode that takes an end from the next note
// played (F2 or a right click; typed values count while it runs).
#include "core/NoteNames.h"
#include "core/Timer.h"
#include "ui/TypedEntry.h"
#include "editor/MidiCtrl.h"
#include "ui/ValueChanger.h"

#include <atomic>
#include <string>

// A key strip from `first` to `last`, keySize pixels a key, horizontal or
// vertical (last key on top); keys from low to high (or outside high..low
// when low > high) in the "in" colours. Returns rect with its extent along
// the strip set to the keys' length.
ui::Rect DrawPianoRange(ui::Painter& painter, ui::Rect rect, int keySize, int low, int high, Color inWhite,
                        Color inBlack, int first, int last, Color outWhite, Color outBlack, bool horizontal);

class MidiRange : public MidiCtrl<ui::Widget, ItemType::Range, RangeInfo>
{
public:
    MidiRange(ui::Window& window, IMidiDeviceClient* client, const RangeInfo& description);
    ~MidiRange() override;

    int value(bool low) const { return low ? m_low : m_high; }
    const ParamInfo& param(bool low) const { return low ? info.low : info.high; }
    bool setLowValue(int v);
    bool setHighValue(int v);
    bool setValue(bool low, int v) { return low ? setLowValue(v) : setHighValue(v); }
    void changeLowValue(int v);
    void changeHighValue(int v);
    void changeValue(bool low, int v) { low ? changeLowValue(v) : changeHighValue(v); }
    void changeToDefaultValues();
    void setVariables(void* low, int lowWidth, void* high, int highWidth);
    void updateDisplay();
    void updateSynth(bool low);
    void startWaiting(bool low);
    void stopWaiting();
    bool isWaiting(bool low) const { return low ? m_waitLow : m_waitHigh; }
    bool blinkOn() const { return m_blink.load() != 0; }
    void stopDragging();
    ui::Rect sliderRect() const;
    // Applies the typed text at once.
    void onTextEntry() { m_entry.commit(); }
    bool isTyping() const { return m_entry.pending(); }

    void MidiReceive() override;
    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void setParamsIter(const Iter& iter) override;
    void resetValues() override;
    void performValueChange(int v, int which) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onKillFocus() override;
    void finishTyping(bool apply) override { m_entry.finish(apply); }
    int defaultWidth() const override;
    int accessibilityId() const override { return 8; }

private:
    void userChange(bool low, int v);
    void applyTyped(const std::string& typed);
    bool learns() const { return info.low.note || info.low.velocity; }
    int barValue(const ParamInfo& p, float x) const;

    int m_low = -1;
    int m_high = -1;
    ui::ValueChanger m_changer{};
    int m_drag = 0;
    bool m_waitLow = false;
    bool m_waitHigh = false;
    Timer m_blinkTimer;
    std::atomic<unsigned char> m_blink{0};
    VarPointer m_lowVar;
    VarPointer m_highVar;
    ui::TypedEntry m_entry{*this, [this](const std::string& typed) { applyTyped(typed); }};
};
