#pragma once
// MidiEdit: the value edit field of the editor panels (kind 2). One value of
// one parameter (or of a bound program variable), shown as a number with a
// slider, a list chooser with arrows ("combo"), a grid of cells ("radio"), a
// small piano keyboard ("piano") or a tempo field with tap tempo ("tempo").
// Showing a value never sends; the user's changes are clamped, shown, sent
// and reported to the panel. It follows controllers, parameter replies,
// NRPNs and the synthesizer without sending back, and learns notes.
//
// TapTempo: the tap-tempo ring of the tempo fields (no allocation per tap).
#include "core/NoteNames.h"
#include "core/Timer.h"
#include "editor/MidiCtrl.h"
#include "ui/Image.h"
#include "ui/ValueChanger.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Piano;
class PanelDlg;

// Steady-clock nanoseconds; tests install a fake clock.
using EditClock = std::function<int64_t()>;
// Returns the previous clock; an empty one restores the steady clock.
EditClock SetEditClock(EditClock clock);
int64_t EditClockNow();

// The widget's rectangle in its own coordinates (those of its mouse events
// and drawing).
ui::Rect LocalRect(const ui::Widget& widget);

// The area the theme's arrows are drawn in for an arrow strip: the strip,
// widened to the left when the theme's arrows and margins need more room.
ui::Rect ArrowPaintRect(ui::Rect strip, float scale);

// The arrow strip at the right end of a field with arrows: the widget's
// height, metric 9 wide, in the widget's own coordinates.
ui::Rect ArrowStripRect(const ui::Widget& widget);

// The arrow of the strip under the point: 1 the lower (next), 2 the upper
// (previous), 0 when the point lies outside the strip.
int ArrowAt(ui::Rect strip, ui::Point point);

// Where a field's drop-down menu opens: its top-left corner on the screen.
ui::Point MenuAnchor(const ui::Widget& widget);

// The face of a drop-down field with arrows (the file and patch fields): the
// box, the strip's arrows (the pressed one lit, both off when inactive) and
// the text left-aligned before them, heavier when bold.
void DrawDropDownField(ui::Painter& painter, const ui::Widget& field, ui::Rect r, int pressedArrow, bool bold,
                       bool active);

// Whether a pop-up request at `now` comes within 50 ms of the last request
// or close; records `now` when it does not.
bool MenuGuardBlocks(int64_t& last, int64_t now);

// A field's drop-down menu: nothing when the request comes within the guard
// of `last` (MenuGuardBlocks), else `show` with the menu's anchor
// (MenuAnchor), then `last` set to the time the menu closed.
void RunDropDownMenu(const ui::Widget& field, int64_t& last, const std::function<void(ui::Point)>& show);

struct TapTempo
{
    int64_t lastTap = 0;
    int64_t previousTap = 0;
    std::array<double, 6> intervals{};
    int start = 0;
    int count = 0;
    bool full = false;

    // Stores the interval since the last tap; the tempo of that interval,
    // 0 when it was 0 or above 12 s (not stored).
    double tap(int64_t now);
    // The mean tempo of the stored intervals.
    double get_tempo() const;
    void reset() { *this = TapTempo{}; }
};

class MidiEdit : public MidiValueCtrl<ui::Widget, ItemType::Edit, EditInfo>
{
public:
    MidiEdit(ui::Window& window, IMidiDeviceClient* client, const EditInfo& description);
    ~MidiEdit() override;

    qv::signal<int> valueChanged;
    qv::signal<int> dataChanged;

    // Shows a value without sending it; false for -1.
    bool setValue(int value);
    // The user's change: clamped, shown, stored, sent, reported.
    void changeValue(int value);
    void performValueChange(int value, int) override { changeValue(value); }
    void updateDisplay() override;
    void resetValues() override;
    bool setData(int data);
    std::string itemText(int index) const;
    void changeValueText(const std::string& text);
    void setParamsIter(const Iter& iter) override;

    // Opens or activates the field's own panel dialog with the current value
    // as the section value.
    void showPanelDlg();
    PanelDlg* panelDialog() const { return m_dialog.get(); }
    // The 16-bit data a value-chosen dialog is switched with.
    int sectionData(int value) const;

    // ---- Input -------------------------------------------------------------
    void dropDown();
    void syncDropDown() { dropDown(); }
    void asyncDropDown();
    void arrowOrDropDown(ui::Point point);
    void startWaiting();
    void stopWaiting();
    bool isWaiting() const { return m_waiting; }
    bool blinkPhase() const { return m_blink.load(); }
    // One blink tick: toggles the phase and posts a repaint.
    void blinkTick();
    void changeToDefaultValue();
    void stopDragging();
    void tapTempo();
    const TapTempo& tapState() const { return m_tap; }
    int pageUp() const;
    int pageDown() const;
    void updateTooltip();
    int textWidth() const;
    int radioHitTest(ui::Point point) const;
    int radioColumns() const;
    int cellCount() const;
    ui::Rect sliderRect() const;
    ui::Rect pianoRect() const;
    ui::Rect arrowRect() const;
    int pressedArrow() const { return m_arrow; }

    // The value menu (tests replace it): (screen point, parameter, current)
    // -> chosen value or -1. Returns the previous.
    using MenuRunner = std::function<int(ui::Point, ParamInfo&, int)>;
    static MenuRunner setMenuRunner(MenuRunner runner);

    // ---- MIDI ----------------------------------------------------------------
    void MidiReceive() override;
    // Learns notes while waiting, then follows the controller.
    void onReceive(MidiInPort& port, MidiMessage message) override;
    using MidiValueCtrl::onReceive;

    // ---- Widget ----------------------------------------------------------------
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKillFocus() override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    int accessibilityId() const override { return info.combo ? 4 : 8; }

private:
    void takeValue(int value) override { setValue(value); }
    void takeReset(int value) override;
    int defaultOrCentre() const;
    int sliderValue(float x) const;
    bool isNoteField() const { return info.param.note || info.param.velocity; }
    void resizeCells();
    // The radio cells follow the range.
    void itemsBound() override;
    // A negative number width takes typed digits as an item's number.
    bool typesByNumber() const override { return info.param.numbers < 0; }
    void drawArrows(ui::Painter& painter, ui::Rect rect, bool active);
    void drawSlider(ui::Painter& painter, bool active);
    void drawPiano(ui::Painter& painter, bool active);
    void drawRadio(ui::Painter& painter, ui::Rect rect, bool active);

    std::unique_ptr<PanelDlg> m_dialog;
    std::vector<ui::Rect> m_cells;
    ui::Image m_image;
    std::unique_ptr<Piano> m_piano;
    TapTempo m_tap;
    bool m_waiting = false;
    std::atomic<bool> m_blink{false};
    Timer m_blinkTimer;
    int m_drag = 0;
    ui::ValueChanger m_changer{};
    int m_arrow = 0;
    int64_t m_menuTime = 0;
};
