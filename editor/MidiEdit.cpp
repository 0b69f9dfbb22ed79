/*
 * Runs a parameter field that shows as a drop-down, a grid of cells, a piano or a slider, as the
 * flags in its info say. Keys, mouse, menu, taps and an awaited note all lead to changeValue,
 * which clamps, lets setValue store and show the value, and then updates the synth. Raw data
 * enters through setData, which stops at setValue and so skips that update. A value of -1 stands
 * for no value throughout. Work that is posted or timed holds a weak token and does nothing once
 * the control is gone. The free functions at the top supply the geometry, the arrows, the menu
 * guard and a replaceable clock.
 */
#include "editor/MidiEdit.h"

#include "core/CoreApp.h"
#include "editor/ControlServices.h"
#include "editor/MidiKnob.h"
#include "editor/Panel.h"
#include "editor/ParamMenu.h"
#include "editor/ParamSearch.h"
#include "editor/Piano.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/ValueFieldText.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

// ---- Clock and guards

namespace {
// A static inside the function is built on first use, so it does not depend on the order in which
// globals are set up. An empty clock means the steady clock.
EditClock& clockSlot()
{
    static EditClock clock;
    return clock;
}

// An empty runner makes dropDown use ParamMenu.
MidiEdit::MenuRunner& menuRunner()
{
    static MidiEdit::MenuRunner runner;
    return runner;
}

// 50 ms in nanoseconds, the unit of EditClockNow.
constexpr int64_t kGuardNs = 50'000'000;

// a + (b - a) x f per channel, alpha of a.
Color mix(Color a, Color b, float f)
{
    Color c = a;
    c.setRgb(int(float(a.red()) + float(b.red() - a.red()) * f), int(float(a.green()) + float(b.green() - a.green()) * f),
             int(float(a.blue()) + float(b.blue() - a.blue()) * f));
    return c;
}

Color withAlpha(Color c, float f)
{
    // Adding a half rounds to the nearest step, so 255 x 80/255 gives 80 even when the float
    // product falls just short of it.
    return c.setAlpha(int(float(c.alpha()) * f + 0.5f));
}
} // namespace

// Returns the clock that was set before, so a caller can put it back afterwards.
EditClock SetEditClock(EditClock clock)
{
    return std::exchange(clockSlot(), std::move(clock));
}

int64_t EditClockNow()
{
    if (clockSlot())
        return clockSlot()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The widget's rectangle moved to the origin, the space in which the hit tests here compare mouse
// points.
ui::Rect LocalRect(const ui::Widget& widget)
{
    const ui::Rect r = widget.rect();
    return ui::Rect{0, 0, r.width, r.height};
}

ui::Rect ArrowPaintRect(ui::Rect strip, float scale)
{
    // Width the two arrows need: at scale 1 it is 4 + 2 x 4 = 12, at scale 1.5 it is 7 + 2 x 6 =
    // 19.
    const float need = float(int(4.84 * double(scale)) + 2 * int(4 * scale));
    if (strip.width >= need)
        return strip;
    // A strip that is too narrow grows to the left and keeps its right edge: x 91 and width 9
    // become x 88 and width 12 when 12 are needed. This is for painting; hit tests take the strip
    // as it is.
    return ui::Rect{strip.x + strip.width - need, strip.y, need, strip.height};
}

ui::Rect ArrowStripRect(const ui::Widget& widget)
{
    const ui::Rect r = LocalRect(widget);
    const float w = float(widget.uixMetric(9));
    return ui::Rect{r.x + r.width - w, r.y, w, r.height};
}

// Gives 0 outside the strip, 1 in the lower half and 2 in the upper. The exact middle counts as
// upper: in a strip 20 high, y 10 gives 2 and y 11 gives 1.
int ArrowAt(ui::Rect strip, ui::Point point)
{
    if (point.x < strip.x || point.x > strip.x + strip.width || point.y < strip.y || point.y > strip.y + strip.height)
        return 0;
    return point.y - strip.y > strip.height / 2 ? 1 : 2;
}

ui::Point MenuAnchor(const ui::Widget& widget)
{
    const ui::Rect r = LocalRect(widget);
    return widget.toScreen(ui::Point{r.x, r.y});
}

// pressedArrow uses the codes of ArrowAt. The text ends at the painted arrows, not at the strip,
// so it stays clear of arrows that were widened.
void DrawDropDownField(ui::Painter& painter, const ui::Widget& field, ui::Rect r, int pressedArrow, bool bold,
                       bool active)
{
    const ColorSettings& cs = field.colorSettings();
    const ui::Rect arrows = ArrowPaintRect(ArrowStripRect(field), field.scaleUIX());
    cs.drawBox(painter, r, field.isFocused(), field.isHovered(), active);
    cs.drawArrows(painter, arrows, pressedArrow == 2, !active, pressedArrow == 1, !active);
    ui::Font f = field.font();
    if (bold)
        f = f.weighted(300);
    const float left = r.x + float(field.uixMetric(7));
    ui::DrawValueFieldText(painter, field, ui::ValueFieldTextRect(field, r, left, arrows.x), field.text(), active, f);
}

// True when now is less than 50 ms after last; a last of 0 means no earlier time. A blocked call
// leaves last alone, so repeated clicks do not prolong the block. With last at 1000 ms, 1040 ms is
// blocked and 1050 ms passes.
bool MenuGuardBlocks(int64_t& last, int64_t now)
{
    if (last != 0 && now - last < kGuardNs)
        return true;
    last = now;
    return false;
}

void RunDropDownMenu(const ui::Widget& field, int64_t& last, const std::function<void(ui::Point)>& show)
{
    if (MenuGuardBlocks(last, EditClockNow()))
        return;
    show(MenuAnchor(field));
    // The time is taken again after show returns, so the guard counts from the end of the menu,
    // however long it was open. Without this, the click that closes a menu could open it again.
    last = EditClockNow();
}

// ---- TapTempo

double TapTempo::tap(int64_t now)
{
    // A last tap of 0 is none: the first tap stores no interval.
    const double interval = lastTap == 0 ? 0.0 : double(now - lastTap) / 1e9;
    // Both times move on even if the interval is rejected below, so the next tap is measured from
    // this one.
    previousTap = lastTap;
    lastTap = now;
    if (interval <= 0.0 || interval > 12.0)
        return 0.0;
    // The intervals form a ring of six, and count is the slot written next, from 0 to 5.
    intervals[std::size_t(count)] = interval;
    ++count;
    if (count == 6) {
        full = true;
        count = 0;
        start = 0;
    } else if (full) {
        // Once the ring is full, the slot to be written next holds the oldest interval. The
        // seventh interval overwrites slot 0, which leaves count and start at 1.
        start = count;
    }
    // The tempo of this one interval: 0.5 s gives 120. get_tempo gives the average.
    return 60.0 / interval;
}

// Averages the intervals, not the tempos: 0.5 s and 0.6 s have a mean of 0.55 s, which gives about
// 109.1. With no interval stored the result is 0.
double TapTempo::get_tempo() const
{
    const int n = full ? 6 : count - start;
    if (n <= 0)
        return 0.0;
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += intervals[std::size_t((start + k) % 6)];
    return sum > 0 ? 60.0 / (sum / n) : 0.0;
}

// ---- MidiEdit: value model

MidiEdit::MidiEdit(ui::Window& window, IMidiDeviceClient* client, const EditInfo& description)
    : MidiValueCtrl(window, client, description)
{
    setTabStop(true);
    if (info.tempo && !tipFromInfo)
        setTip("Tap Tempo (Enter)");
    if (info.radio_rows < 1)
        info.radio_rows = 1;
    if (!info.image.empty())
        m_image.loadResource(info.image);
    if (info.piano) {
        // The key range must agree with the loop in defaultWidth, which counts the white keys from
        // 24 to 96.
        m_piano = std::make_unique<Piano>(*this, 24, 96);
        m_piano->whiteWidth = ui::DynValue(4);
    }
    if (info.radio)
        resizeCells();
    // The timer holds a weak token, so a tick that comes after the control has gone does not touch
    // it.
    std::weak_ptr<void> alive = aliveToken();
    m_blinkTimer.callback = [this, alive] {
        if (!alive.expired())
            blinkTick();
    };
    updateDisplay();
}

MidiEdit::~MidiEdit()
{
    m_blinkTimer.stop();
    if (m_dialog)
        m_dialog->closeWindow();
}

// Sets the number of cells and empties their rectangles; drawRadio gives them their places.
void MidiEdit::resizeCells()
{
    m_cells.assign(std::size_t(cellCount()), ui::Rect{0, 0, 0, 0});
}

// The number of cells follows from the parameter's min and max, so it is taken again once the
// items are bound.
void MidiEdit::itemsBound()
{
    if (info.radio)
        resizeCells();
}

// A range whose max lies below its min gives 0 cells, and a huge one is cut to 1024. From 0 to 7
// there are 8.
int MidiEdit::cellCount() const
{
    const int n = info.param.max - info.param.min + 1;
    return std::clamp(n, 0, 1024);
}

int MidiEdit::radioColumns() const
{
    const int rows = std::max(1, info.radio_rows);
    // Rounds up so that no cell is left over: 10 cells in 3 rows give (10 + 2) / 3 = 4 columns.
    return (cellCount() + rows - 1) / rows;
}

void MidiEdit::updateDisplay()
{
    ui::Widget::setText(info.param.displayValue(m_value));
    invalidate();
}

// Turns a value into the 16-bit data that the panel dialog uses to pick its section. No value, or
// one past the end of the table, gives 0xFFFF.
int MidiEdit::sectionData(int value) const
{
    const ParamInfo& p = info.param;
    if (value < 0)
        return 0xFFFF;
    int64_t raw;
    if (p.hasItems()) {
        if (std::size_t(value) >= p.table->size())
            return 0xFFFF;
        raw = (*p.table)[std::size_t(value)].value;
    } else {
        // An inverted parameter is mirrored at its max: with max 127, value 27 becomes 100.
        raw = p.inv ? p.max - value : value;
    }
    if (p.hasBitField() && p.bit >= 0 && p.bit < 16) {
        // Puts the value into its bit field and keeps the other bits of the parameter's data. With
        // bit 4, 3 bits and data 0x0F the mask is 0x70, and value 5 gives 0x5F. A width of 16 or
        // more takes the full mask, since shifting by 32 or more is undefined.
        const uint32_t mask = ((p.bits >= 16 ? 0xFFFFu : (1u << p.bits) - 1) << p.bit) & 0xFFFFu;
        raw = int64_t((uint32_t(p.data) & ~mask & 0xFFFFu) | ((uint32_t(raw) << p.bit) & mask));
    }
    return int(raw & 0xFFFF);
}

// Stores and shows a value without clamping it or updating the synth. It tells the panel, the
// value hooks and an open dialog. A value of -1 is refused and changes nothing; resetValues and
// takeReset are the ways to clear.
bool MidiEdit::setValue(int v)
{
    if (v == -1)
        return false;
    // A value from any source ends the wait for a note.
    stopWaiting();
    m_value = v;
    updateDisplay();
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::post([this, alive] {
        if (!alive.expired())
            updateTooltip();
    });
    if (Panel* p = panel()) {
        p->onValueUpdated(this, v, 0);
        p->changeEnabling(this);
        // For such a field, value 0 greys the panel and any other value enables it again.
        if (info.use)
            p->setGrayed(v == 0);
    }
    valueChanged(v);
    dataChanged(getData());
    if (m_dialog) {
        // The data is worked out now, but the dialog is checked again when the posted call runs,
        // because it may have been closed in between.
        const int data = sectionData(v);
        CoreApp::post([this, alive, data] {
            if (!alive.expired() && m_dialog)
                m_dialog->changeSection(data);
        });
    }
    return true;
}

// Callers may pass values outside the range, such as m_value + 1 at the top or a slider position
// beyond the bar, and rely on the clamping here. With a range of 0 to 127, 140 becomes 127 and -1
// becomes 0.
void MidiEdit::changeValue(int v)
{
    const ParamInfo& p = info.param;
    if (v < p.min)
        v = p.min;
    if (v > p.max)
        v = p.max;
    if (setValue(v)) {
        m_variable = m_value;
        updateSynth();
        const int index = p.synthParam;
        // The edit is bracketed by begin and end when the parameter has a synth index; paramEdited
        // is called either way.
        if (index != -1)
            beginSynthEdit(index);
        paramEdited(p, m_value);
        if (index != -1)
            endSynthEdit(index);
    }
    // The panel hears of the attempt even when setValue refused the value.
    if (Panel* panelOf = panel())
        panelOf->onValueChanged(this, m_value, 0);
}

// Writes the field directly, since setValue refuses -1. The panel and the synth are not told.
void MidiEdit::resetValues()
{
    m_value = -1;
    updateDisplay();
}

// Data that maps to no value returns false and leaves the old value in place.
bool MidiEdit::setData(int data)
{
    if (data == -1)
        return false;
    const int v = info.param.dataToValue(data);
    return v != -1 && setValue(v);
}

std::string MidiEdit::itemText(int index) const
{
    const DeviceTable* t = info.param.table;
    if (t == nullptr || index < 0 || std::size_t(index) >= t->size())
        return {};
    return (*t)[std::size_t(index)].name;
}

// The index in the table is the value. The match is exact, the first of several equal names wins,
// and an unknown name changes nothing.
void MidiEdit::changeValueText(const std::string& text)
{
    const DeviceTable* t = info.param.table;
    if (t == nullptr)
        return;
    for (std::size_t k = 0; k < t->size(); ++k)
        if ((*t)[k].name == text) {
            changeValue(static_cast<int>(k));
            return;
        }
}

void MidiEdit::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
    info.param2.parseItAddress(iter);
}

// ---- The panel dialog

void MidiEdit::showPanelDlg()
{
    // A visible dialog is brought to the front instead of being built again.
    if (m_dialog && m_dialog->isWindowVisible()) {
        m_dialog->activateWindow();
        return;
    }
    // A copy, so the section, dump and owner settings made for this launch do not stay in info.
    LaunchInfo launch = info.launch;
    unsigned address = unsigned(-1);
    // A launch with both a section and a subsection depends on the current value. Nothing opens
    // without a value, or when the field shows "off" in upper or lower case.
    if (!launch.section.empty() && !launch.subsection.empty()) {
        if (m_value == -1)
            return;
        std::string shown = text();
        std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (shown == "off")
            return;
        launch.setSectionValue(sectionData(m_value));
        address = static_cast<unsigned>(info.param.address);
    }
    Panel* p = panel();
    launch.dump = p != nullptr ? p->dump : nullptr;
    if (p != nullptr && p->dialog != nullptr)
        launch.modal = p->dialog->launchModal();
    launch.colorSettingsId = parent() ? parent()->colorSettingsId() : -1;
    WindowId owner = p != nullptr ? p->window().windowId() : (parent() ? parent()->windowId() : nullptr);
    // Destroys the old dialog before the new one is built; the assignment alone would build the
    // new one first.
    m_dialog.reset();
    m_dialog = std::make_unique<PanelDlg>(owner, launch, address, false);
    // A modal dialog is dropped as soon as runModal returns. Any other stays in m_dialog, where
    // setValue can pass it new section data.
    if (launch.modal) {
        PanelDlg::runModal(*m_dialog);
        m_dialog.reset();
    }
}

// ---- Receiving

void MidiEdit::MidiReceive()
{
    requestParam(info.param);
}

// Takes the value as it is, -1 included, without clamping or telling the panel.
void MidiEdit::takeReset(int value)
{
    m_value = value;
    updateDisplay();
}

void MidiEdit::onReceive(MidiInPort& port, MidiMessage message)
{
    // In MIDI a note-on with velocity 0 means note-off, so it does not count. Storing the value
    // ends the wait, so one key press sets the field once, and the message still goes on to the
    // base class.
    if (m_waiting && message.type() == 0x90 && message.data2() > 0) {
        if (info.param.note)
            changeValue(message.data1());
        else if (info.param.velocity)
            changeValue(message.data2());
    }
    MidiValueCtrl::onReceive(port, message);
}

// ---- Input

MidiEdit::MenuRunner MidiEdit::setMenuRunner(MenuRunner runner)
{
    return std::exchange(menuRunner(), std::move(runner));
}

// Without a default the centre is taken, rounded up: 0 to 127 gives 64, and 1 to 16 gives 1 + 8 =
// 9.
int MidiEdit::defaultOrCentre() const
{
    const ParamInfo& p = info.param;
    return p.defaultValue != -1 ? p.defaultValue : p.min + (p.max - p.min + 1) / 2;
}

void MidiEdit::changeToDefaultValue()
{
    if (info.combo || info.piano)
        return;
    if (info.tempo)
        changeValue(info.param.defaultValue != -1 ? info.param.defaultValue : 120);
    else
        changeValue(defaultOrCentre());
}

int MidiEdit::pageUp() const
{
    return StepPageUp(info.param, m_value);
}

int MidiEdit::pageDown() const
{
    return StepPageDown(info.param, m_value);
}

void MidiEdit::dropDown()
{
    // Stays -1 if the guard blocks the menu, and then nothing changes. The lambda can hold it by
    // reference because show runs before RunDropDownMenu returns.
    int chosen = -1;
    RunDropDownMenu(*this, m_menuTime, [&](ui::Point at) {
        chosen = menuRunner() ? menuRunner()(at, info.param, m_value) : ParamMenu::getValue(at, info.param, m_value);
    });
    if (chosen != -1)
        changeValue(chosen);
}

void MidiEdit::asyncDropDown()
{
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::post([this, alive] {
        if (!alive.expired())
            dropDown();
    });
}

ui::Rect MidiEdit::arrowRect() const { return ArrowStripRect(*this); }

void MidiEdit::arrowOrDropDown(ui::Point point)
{
    const int arrow = ArrowAt(arrowRect(), point);
    if (arrow == 0) {
        dropDown();
        return;
    }
    // Kept until onMouseUp, so the arrow is drawn pressed while the button is down.
    m_arrow = arrow;
    // The lower arrow raises the value, as moving down a list does. It also works without a value,
    // going from -1 to the lowest one, while the upper arrow then does nothing.
    if (arrow == 1)
        changeValue(m_value + 1);
    else if (m_value != -1)
        changeValue(m_value - 1);
    invalidate();
}

void MidiEdit::startWaiting()
{
    stopWaiting();
    m_waiting = true;
    // With the flag false, draw leaves the text out, so the field goes blank at once and the first
    // tick brings the text back.
    m_blink = false;
    m_blinkTimer.start(std::chrono::milliseconds(333));
    invalidate();
}

void MidiEdit::stopWaiting()
{
    if (!m_waiting)
        return;
    m_blinkTimer.stop();
    m_waiting = false;
    invalidate();
}

// The tick does not redraw directly: it flips the atomic flag and posts the redraw.
void MidiEdit::blinkTick()
{
    m_blink = !m_blink.load();
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::post([this, alive] {
        if (!alive.expired())
            invalidate();
    });
}

// m_drag is 0 for none, 1 for a relative drag run by m_changer and 2 for following the pointer on
// the bar or the piano. The changer was started only for 1.
void MidiEdit::stopDragging()
{
    if (m_drag == 1)
        m_changer.stop(std::nullopt);
    m_drag = 0;
}

void MidiEdit::tapTempo()
{
    const int64_t now = EditClockNow();
    const int64_t last = m_tap.lastTap;
    const double interval = last == 0 ? 0.0 : double(now - last) / 1e9;
    // The lower limit of 30 beats a minute means that a gap of up to 2 s continues the series. A
    // longer gap, or a first tap, falls through and starts a new one.
    if (last != 0 && interval > 0.0 && interval <= 12.0 && 60.0 / interval >= 30.0) {
        m_tap.tap(now);
        const double tempo = m_tap.get_tempo();
        // The value is the rounded average times the divide: taps 0.5 s apart give 120, or 1200
        // with a divide of 10.
        changeValue(std::max(1, info.param.divide) * int(std::lround(tempo)));
        return;
    }
    // The first tap clears the field, and the second gives a tempo. The reset comes before the
    // tap, so this tap is the start of the new series.
    m_value = -1;
    updateDisplay();
    m_tap.reset();
    m_tap.tap(now);
}

void MidiEdit::onKeyDown(const KeyEvent& e)
{
    // Return applies the typing (no tap) and still reaches the dialog.
    if (m_entry.keyDown(e.key))
        return;
    const ParamInfo& p = info.param;
    const KeyboardState keys;
    if (isNoteField()) {
        if (e.key == Key::F1 + 1) {
            startWaiting();
            return;
        }
        if (e.key == Key::Escape) {
            // Escape is consumed only if it ends a wait; otherwise it stays unhandled for others
            // to use.
            if (m_waiting) {
                stopWaiting();
                e.handled = true;
            }
            return;
        }
    }
    if (info.combo && keys.alt() && e.key == Key::Down) {
        e.handled = true;
        dropDown();
        return;
    }
    if (!keys.none())
        return;
    if (info.radio && (e.key == Key::Down || e.key == Key::Up)) {
        // Cells run row by row, so a row is one column count away. A step out of range is dropped,
        // not clamped, which keeps the column: with values 0 to 9 in 4 columns, Down from 7 would
        // give 11 and does nothing.
        const int v = m_value + (e.key == Key::Down ? 1 : -1) * radioColumns();
        e.handled = true;
        if (v >= p.min && v <= p.max)
            changeValue(v);
        return;
    }
    int v = m_value;
    bool used = true;
    switch (e.key) {
    case Key::Home:
        // In a drop-down, moving down the list raises the value, so Home, End, Up, Down and the
        // page keys work the other way round from a slider. Left and Right do not differ.
        v = info.combo ? p.min : p.max;
        break;
    case Key::End:
        v = info.combo ? p.max : p.min;
        break;
    case Key::Up:
        v = info.combo ? m_value - 1 : m_value + 1;
        break;
    case Key::Left:
        v = m_value - 1;
        break;
    case Key::Right:
        v = m_value + 1;
        break;
    case Key::Down:
        v = info.combo ? m_value + 1 : m_value - 1;
        break;
    case Key::PageUp:
    case Key::PageDown: {
        // True when the value is to rise: PageUp on a slider, PageDown in a drop-down. At the end
        // of the range the key stays unhandled.
        const bool up = (e.key == Key::PageUp) != info.combo;
        if (up ? m_value == p.max : m_value == p.min)
            used = false;
        else
            v = up ? pageUp() : pageDown();
        break;
    }
    default:
        used = false;
        break;
    }
    if (used) {
        e.handled = true;
        changeValue(v);
        return;
    }
    if (info.tempo) {
        if (e.key == Key::Return || e.key == Key::Enter) {
            e.handled = true;
            tapTempo();
            return;
        }
        // Any other key that gets this far ends the tap series. Escape also asks the device for
        // its value again.
        m_tap.reset();
        if (e.key == Key::Escape) {
            requestParam(p);
            e.handled = true;
            return;
        }
    }
    if (info.radio && e.key == ' ') {
        const int n = cellCount();
        if (n > 0) {
            e.handled = true;
            // Steps to the next cell and wraps: with 10 cells from 0, value 9 gives (9 + 1) % 10 =
            // 0. Without a value the first cell is taken.
            const int cell = m_value < p.min ? 0 : (m_value - p.min + 1) % n;
            changeValue(p.min + cell);
        }
    }
}

void MidiEdit::onChar(const CharEvent& e)
{
    // The space bar steps a grid of cells.
    if (!(info.radio && e.ch == ' '))
        typeChar(e);
}

// Uses the rectangles stored by the last drawRadio. Edges count as inside, and a point in the gap
// between cells gives -1.
int MidiEdit::radioHitTest(ui::Point point) const
{
    for (std::size_t k = 0; k < m_cells.size(); ++k) {
        const ui::Rect& c = m_cells[k];
        if (point.x >= c.x && point.x <= c.x + c.width && point.y >= c.y && point.y <= c.y + c.height)
            return info.param.min + static_cast<int>(k);
    }
    return -1;
}

// The bar lies along the bottom of the field, inset on both sides. In a very narrow field its
// width becomes 0, a case that sliderValue checks before dividing.
ui::Rect MidiEdit::sliderRect() const
{
    const ui::Rect r = LocalRect(*this);
    const float inset = float(lineWidth() + uixMetric(6));
    float left = r.x + inset, right = r.x + r.width - inset;
    Application* app = Application::instance();
    if (app != nullptr && int(app->theme()) == 3) {
        left += float(int(scaleUIX()));
        right -= float(int(scaleUIX()));
    }
    const float h = float(uixMetric(10));
    const float bottom = r.y + r.height - inset;
    return ui::Rect{left, bottom - h, std::max(0.0f, right - left), h};
}

ui::Rect MidiEdit::pianoRect() const
{
    const ui::Rect r = LocalRect(*this);
    const float l = float(uixMetric(13)), o = float(uixMetric(14));
    return ui::Rect{r.x + l, r.y + o, std::max(0.0f, r.width - l - o), std::max(0.0f, r.height - 2 * o)};
}

int MidiEdit::sliderValue(float x) const
{
    const ParamInfo& p = info.param;
    const ui::Rect s = sliderRect();
    if (s.width <= 0)
        return p.max;
    // The result is not clamped: with 0 to 127 on a bar 254 wide, 100 from its left edge gives 50
    // and 10 before it gives -5, which changeValue lifts to 0.
    return p.min + int(double(p.max - p.min) * double(x - s.x) / double(s.width));
}

void MidiEdit::onMouseDown(const MouseEvent& e)
{
    stopWaiting();
    e.handled = true;
    const MouseState mouse;
    // Pressing left and right together, or the middle button, restores the default before the
    // normal button handling.
    if ((mouse.lbutton() && mouse.rbutton()) || mouse.mbutton() || e.buttons == MouseButton::Middle) {
        changeToDefaultValue();
        return;
    }
    const ui::Point at{float(e.x), float(e.y)};
    if (info.combo) {
        if (e.buttons == MouseButton::Left) {
            if (info.radio) {
                const int v = radioHitTest(at);
                if (v != -1)
                    changeValue(v);
            } else {
                arrowOrDropDown(at);
            }
        } else if (e.buttons == MouseButton::Right) {
            if (isNoteField())
                startWaiting();
        } else if (e.buttons == MouseButton::Fourth) {
            // The two extra buttons go the other way in a drop-down than in the fields below.
            changeValue(m_value + 1);
        } else if (e.buttons == MouseButton::Fifth) {
            changeValue(m_value - 1);
        }
        return;
    }
    if (e.buttons == MouseButton::Left) {
        setFocused();
        if (info.radio) {
            const int v = radioHitTest(at);
            if (v != -1)
                changeValue(v);
        } else if (m_piano) {
            const ui::Rect pr = pianoRect();
            if (at.x >= pr.x && at.x <= pr.x + pr.width && at.y >= pr.y && at.y <= pr.y + pr.height) {
                const int key = m_piano->hitTest(pr, at);
                // The drag starts even when no key is hit, so the pointer can slide onto one.
                m_drag = 2;
                if (key != -1)
                    changeValue(key);
            }
        } else {
            const ui::Rect s = sliderRect();
            const float unit = float(int(scaleUIX()));
            // The area that takes the click is larger than the bar, by one unit above and two
            // below. A press elsewhere in the field starts a relative drag from the current value.
            if (at.x >= s.x && at.x <= s.x + s.width && at.y >= s.y - unit && at.y <= s.y + s.height + 2 * unit) {
                m_drag = 2;
                changeValue(sliderValue(at.x));
            } else {
                m_drag = 1;
                m_changer.start(m_value, info.param.min, info.param.max, ui::Horizontal, defaultOrCentre());
            }
        }
    } else if (e.buttons == MouseButton::Right) {
        if (isNoteField())
            startWaiting();
    } else if (e.buttons == MouseButton::Fourth) {
        changeValue(m_value - 1);
    } else if (e.buttons == MouseButton::Fifth) {
        changeValue(m_value + 1);
    }
}

void MidiEdit::onMouseMove(const MouseEvent& e)
{
    if (m_drag == 2) {
        if (m_piano) {
            const int key = m_piano->hitTest(pianoRect(), ui::Point{float(e.x), float(e.y)});
            if (key != -1)
                changeValue(key);
        } else {
            changeValue(sliderValue(float(e.x)));
        }
    } else if (m_drag == 1) {
        changeValue(m_changer.move(std::nullopt));
    }
}

void MidiEdit::onMouseUp(const MouseEvent& e)
{
    if (info.combo) {
        // Ends the pressed look set by arrowOrDropDown.
        if (m_arrow != 0) {
            m_arrow = 0;
            invalidate();
        }
    } else {
        stopDragging();
    }
    if (e.buttons != MouseButton::Right)
        return;
    e.handled = true;
    // The first case that applies wins: a report to the panel with code 1, then the dialog, then
    // the search in a drop-down with items.
    if (info.right_click) {
        if (Panel* p = panel())
            p->onValueChanged(this, 0, 1);
    } else if (!info.launch.section.empty()) {
        showPanelDlg();
    } else if (info.combo && info.param.hasItems()) {
        ParamSearchRequest request;
        request.edit = this;
        request.window = parent();
        OpenParamSearch(request);
    }
}

void MidiEdit::onMouseDoubleClick(const MouseEvent& e)
{
    // The second press of a quick pair arrives here. It is passed on as a normal press so that
    // fast clicks on an arrow each count.
    if (info.combo || e.buttons != MouseButton::Left) {
        onMouseDown(e);
        return;
    }
    e.handled = true;
    if (!info.piano)
        changeToDefaultValue();
}

void MidiEdit::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    setFocused();
    const int delta = int(e.wheel);
    // A wheel movement of 1 takes value 5 to 4 in a drop-down, towards the start of its list, and
    // to 6 in a grid or slider.
    changeValue(info.combo && !info.radio ? m_value - delta : m_value + delta);
}

void MidiEdit::onKillFocus()
{
    stopWaiting();
    stopDragging();
    // Text typed so far is applied when the focus leaves.
    m_entry.commit();
}


// ---- Tip and drawing

int MidiEdit::textWidth() const
{
    const ui::Rect r = LocalRect(*this);
    if (r.width <= 0)
        return 0;
    int w = int(r.width);
    const ParamInfo& p = info.param;
    // Leaves room for the picture that draw puts before the text, one frame scaled to the field's
    // height, and its gap.
    if (!m_image.isEmpty() && m_value != -1) {
        w -= int(3 * scaleUIX());
        if (m_value >= p.min && m_value <= p.max) {
            const int frames = std::max(1, p.max - p.min + 1);
            const ui::Size size = m_image.imageSize();
            if (size.height > 0)
                w -= int(size.width / float(frames) * r.height / size.height);
        }
    }
    w -= uixMetric(info.combo ? 9 : 8);
    w -= uixMetric(7);
    return std::max(0, w);
}

void MidiEdit::updateTooltip()
{
    // The tip is left alone during a drag.
    if (m_drag != 0)
        return;
    const ParamInfo& p = info.param;
    if (p.numbers < 0) {
        setTip(p.displayNumber(-p.numbers, m_value));
        return;
    }
    if (tipFromInfo || info.tempo)
        return;
    const std::string shown = text();
    const float width = GetTextWidthF(1.0f, font(), shown);
    // The text becomes the tip only when it is too wide for the field; otherwise the tip is
    // cleared.
    setTip(width > float(textWidth()) ? shown : std::string());
}

void MidiEdit::drawArrows(ui::Painter& painter, ui::Rect, bool active)
{
    const ParamInfo& p = info.param;
    // The upper arrow lowers the value, so it is off at min and without a value; the lower one is
    // off at max.
    const bool upOff = !active || m_value == p.min || m_value == -1;
    const bool downOff = !active || m_value == p.max || p.max == -1;
    colorSettings().drawArrows(painter, ArrowPaintRect(arrowRect(), scaleUIX()), m_arrow == 2, upOff, m_arrow == 1,
                               downOff);
}

void MidiEdit::drawSlider(ui::Painter& painter, bool active)
{
    const ParamInfo& p = info.param;
    const ui::Rect s = sliderRect();
    const ColorSettings& cs = colorSettings();
    painter.fillRect(s, cs.lineColor());
    if (m_value == -1 || p.min > p.max)
        return;
    const Color base = active ? cs.controlColor() : cs.inactiveColor();
    // A dark base colour is brightened and a light one darkened, so the bar differs from the plain
    // control colour in both cases.
    const bool dark = Color::grayscale(base.red(), base.green(), base.blue()) < 128;
    const Color start = dark ? base.brighter(1.35) : base.multiplied(0.8f);
    const Color end = dark ? base.brighter(1.6) : base.multiplied(0.55f);
    if (p.note || p.point) {
        ui::DrawSpot(painter, s, end, p.min, p.max, m_value, int(s.height));
    } else if (p.offset < 0) {
        // With a negative offset the bar grows from the value -offset to either side. With offset
        // -64, range 0 to 127 and width 254, value 32 fills from 64 to 128. The value -offset
        // itself would give an empty bar, so a spot is drawn.
        const int zero = -p.offset;
        if (m_value == zero) {
            ui::DrawSpot(painter, s, mix(start, end, 0.44f), p.min, p.max, m_value, int(s.height));
        } else {
            const float span = float(std::max(1, p.max - p.min));
            const float zx = s.x + s.width * float(zero - p.min) / span;
            const float vx = s.x + s.width * float(m_value - p.min) / span;
            const ui::Rect bar{std::min(zx, vx), s.y, std::fabs(vx - zx), s.height};
            painter.fillRect(bar, end);
        }
    } else {
        ui::DrawSlider(painter, s, start, end, cs.lineColor(), p.min, p.max, m_value, false);
    }
}

void MidiEdit::drawPiano(ui::Painter& painter, bool active)
{
    if (!m_piano)
        return;
    const ColorSettings& cs = colorSettings();
    const Color line = active ? cs.lineColor() : cs.lineColor().brighter(0.5);
    m_piano->setColors(Color(1, 1, 1, 1), line);
    // Clears the key lit by the last draw, so that just the current value shows.
    m_piano->resetKeyVelocities();
    if (m_value >= 0 && m_value <= 127)
        m_piano->setKeyVelocity(m_value, MidiValue(1.0));
    m_piano->draw(painter, pianoRect());
}

void MidiEdit::drawRadio(ui::Painter& painter, ui::Rect r, bool active)
{
    const ParamInfo& p = info.param;
    const int n = cellCount();
    if (n == 0)
        return;
    const int rows = std::max(1, info.radio_rows);
    const int cols = radioColumns();
    const float lw = float(lineWidth());
    const float top = r.y + 3 * lw, height = r.height - 6 * lw;
    const float gap = 2 * lw;
    // The gaps are taken off before dividing: a width of 106 with 4 columns and gaps of 2 gives
    // (106 - 6) / 4 = 25.
    const float cw = (r.width - gap * float(cols - 1)) / float(cols);
    const float ch = (height - gap * float(rows - 1)) / float(rows);
    const ColorSettings& cs = colorSettings();
    m_cells.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const int row = i / cols, col = i % cols;
        const ui::Rect cell{r.x + float(col) * (cw + gap), top + float(row) * (ch + gap), cw, ch};
        // Kept for radioHitTest, so that clicks match what was last drawn.
        m_cells[std::size_t(i)] = cell;
        const int v = p.min + i;
        const bool current = v == m_value;
        if (current) {
            Color fill = ColorSettings::GetHighlightingColor(cs.accentColor(), isFocused() || isHovered());
            if (!active)
                fill = mix(cs.panelColor(), cs.lineColor(), 0.85f);
            painter.fillRoundedRect(cell, 2 * lw, fill);
        }
        Color text = current ? cs.textColorFor(cs.accentColor()) : cs.textColor();
        if (!active)
            text = withAlpha(text, current ? 80.0f / 255 : 96.0f / 255);
        painter.setColor(text);
        painter.drawText(cell, p.displayValue(v), ui::TextAlign(ui::HCenter | ui::VCenter));
    }
}

void MidiEdit::draw(ui::Painter& painter, ui::Rect r)
{
    const ColorSettings& cs = colorSettings();
    if (isDeleted() || (info.initially_deleted && m_value == -1)) {
        cs.fillDeleted(painter, r);
        return;
    }
    const bool active = !isGrayed();
    if (info.radio) {
        drawRadio(painter, r, active);
        return;
    }
    cs.drawBox(painter, r, isFocused(), isHovered(), active);
    if (info.combo)
        drawArrows(painter, r, active);
    else if (info.piano)
        drawPiano(painter, active);
    else
        drawSlider(painter, active);

    float left = r.x + float(uixMetric(7));
    const ParamInfo& param = info.param;
    if (!m_image.isEmpty() && m_value >= param.min && m_value <= param.max) {
        const ui::Size size = m_image.imageSize();
        const int frames = std::max(1, param.max - param.min + 1);
        if (size.height > 0) {
            // The image holds one frame for each value side by side. With 8 frames, an image of
            // 320 x 20 in a field 40 high gives a frame 80 wide.
            const float fw = size.width / float(frames) * r.height / size.height;
            painter.save();
            painter.clip(ui::Rect{r.x, r.y, fw, r.height});
            // Draws the whole strip shifted left, and the clip shows the one frame: value 3 above
            // min with frames 80 wide shifts it by 240. The clip must be cancelled before the text
            // is drawn.
            painter.drawImageAltered(ui::Rect{r.x - fw * float(m_value - param.min), r.y, fw * float(frames), r.height},
                                     m_image, 1.0f, Color(0, 0, 0, 1), active ? cs.symbolColor() : cs.inactiveColor());
            painter.cancelClip();
            left = r.x + fw + float(int(3 * scaleUIX()));
        }
    }
    const std::string shown = text();
    if (!param.color_provider.empty() && !shown.empty())
        if (MidiApp* app = theMidiApp())
            if (auto provider = app->colorProvider(param.color_provider)) {
                const float h = r.height * 0.5f;
                const float x = left + float(int(5 * scaleUIX()));
                // The colour follows from the shown text. In a greyed field it turns to mid-grey
                // and keeps its own alpha.
                Color c = provider(shown);
                if (!active)
                    c = withAlpha(Color(0.5f, 0.5f, 0.5f, 1), c.alphaf());
                painter.fillRect(ui::Rect{x, r.y + (r.height - h) / 2, h * 0.62f, h}, c);
                left = x + h * 0.62f + float(int(3 * scaleUIX()));
            }
    // In the dark half of the blink the text is left out, while the box and bar stay.
    if (m_waiting && !m_blink.load())
        return;
    ui::Font f = font();
    if (info.bold)
        f = f.weighted(300);
    const float right = info.combo ? ArrowPaintRect(arrowRect(), scaleUIX()).x : r.x + r.width - float(uixMetric(8));
    // Number fields keep their text above the value bar.
    std::optional<float> barTop;
    if (!info.combo && !info.piano)
        barTop = sliderRect().y;
    ui::DrawValueFieldText(painter, *this, ui::ValueFieldTextRect(*this, r, left, right, barTop), shown, active, f);
}

int MidiEdit::defaultWidth() const
{
    if (m_piano) {
        int white = 0;
        for (int k = 24; k <= 96; ++k)
            if (Piano::IsKeyWhite(k))
                ++white;
        // Keys 24 to 96 are six octaves and one more C, so 43 white keys, plus the side margins
        // and the border.
        return white * (m_piano->whiteKeyWidth() + m_piano->keyGap) + int(1.5 * uixMetric(7)) + uixMetric(13) +
               2 * lineWidth();
    }
    return MidiCtrl::defaultWidth();
}

int MidiEdit::defaultHeight() const
{
    if (info.radio) {
        const int lw = lineWidth();
        const int cell = int(float(ui::Scaler::getMetric(5)) * scaleUIX()) - 2 * lw;
        // The rows share one border: 3 rows with cells of 18 and a line width of 1 give 2 + 54 =
        // 56.
        return 2 * lw + std::max(1, info.radio_rows) * cell;
    }
    return MidiCtrl::defaultHeight();
}
