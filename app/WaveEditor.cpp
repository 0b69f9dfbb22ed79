/*
 * Shows a sample as an outline with start, loop and end markers, plays it through its own voice
 * and lets the user move the markers, reverse or trim. The samples live in source.wave, the
 * visible frame window in m_scroller and the markers in m_points. draw() computes the rectangles
 * and pixel range that the mouse handlers and the frame-to-pixel mapping use later. Outlines are
 * cached per channel, so a change of samples, window or size has to drop them. The timer only
 * follows the play position and posts repaints.
 */
#include "app/WaveEditor.h"

#include "audio/AudioOut.h"
#include "audio/Effects.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/Saturate.h"
#include "instrument/XS_Keybank.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/MouseCursor.h"
#include "ui/Painter.h"
#include "ui/Plot.h"
#include "ui/PointerBackend.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

const Color kPlayedOutline = Color::fromHtml("#FFC000");

// The right and bottom edges are outside, so a rectangle of zero size contains no point. draw()
// relies on this when it empties m_barFrame to switch the scroll bar off.
bool inside(ui::Rect r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; }

} // namespace

WaveEditor::WaveEditor(ui::Window& window, bool editable) : ui::Widget(window), m_editable(editable)
{
    setTabStop(editable);
    m_pointColors = {Color::fromHtml("#FF0000"), Color::fromHtml("#80C0FF"), Color::fromHtml("#00FF00")};
    m_playColor = colorSettings().lightColor();
    setNoWave();
    // Each window change arrives here, so zooming, panning and scrolling need no repaint of their
    // own. The cached outlines show the old window and must go before the next draw.
    connect(m_scroller.changed, [this](int, int) {
        dropOutlines();
        invalidate();
    });
    m_timer.callback = [this] { onTimer(); };
    m_timer.start(std::chrono::milliseconds(16));
}

WaveEditor::~WaveEditor()
{
    // No callback runs after this; repaints it posted find the token gone.
    m_timer.stop();
    m_alive.reset();
    disconnectAll();
}

// ---- Audio -----------------------------------------------------------------------------

void WaveEditor::setAudioWave(const AudioWave& wave, int rootKey, double fineTune, int start, int loop, int end)
{
    // The voice is stopped before its samples are replaced, and the play position returns to -1,
    // which means no cursor.
    m_bitsPerSample = wave.bits;
    m_playPosition.store(-1);
    source.stopVoice();
    dropOutlines();

    fromAudioWave(source.wave, wave);
    // An empty wave or a sample width other than 8 or 16 bits ends with both channels empty, while
    // rate and channel count are still taken over.
    if (wave.left.empty() || (wave.bits != 8 && wave.bits != 16)) {
        source.wave.left.clear();
        source.wave.right.clear();
        source.wave.rate = wave.rate;
        source.wave.channels = wave.channels;
    }
    // The zone spans all keys and velocities. The root key is clamped before it is narrowed to a
    // byte: 200 becomes 127, and -1 becomes 0 instead of wrapping to 255.
    Keybank& zone = source.osc.zone;
    zone.wave = -1;
    zone.rootKey = static_cast<uint8_t>(std::clamp(rootKey, 0, 127));
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.lowVel = 0;
    zone.highVel = 127;
    zone.loopMode = 1;
    zone.level = 1.0;
    zone.pan = 0.5;
    zone.fineTune = fineTune;
    // Cleared before the new wave is attached, so that no point of the previous wave is left
    // behind.
    source.startRef.store(0);
    source.loopRef.store(0);
    source.endRef.store(0);
    source.attachWave();
    m_points = {0, 0, 0};

    // The scroller's total has to be set first, because setPoint clamps to it. The points are then
    // set in turn and the later one wins: start 500, loop 200, end 900 ends as 200, 200, 900.
    // pointsChanged runs on each call, so its receiver also sees the values in between.
    m_scroller.setContents(frameCount());
    setPoint(Start, start);
    setPoint(Loop, loop);
    setPoint(End, end);
}

// Goes through setAudioWave with an empty mono wave, so the voice, markers, outlines and scroller
// are reset the same way as for a real one.
void WaveEditor::setNoWave()
{
    AudioWave empty;
    empty.rate = 44100;
    empty.channels = 1;
    empty.bits = 16;
    setAudioWave(empty, 60, 0.0, 0, 0, 0);
}

// A null, compressed or empty keybank shows as no wave. The fine tune is centred on 64: 64 gives
// 0.0, 96 gives 0.5 and 0 gives -1.0.
void WaveEditor::setKeybank(const XS_Keybank* k)
{
    if (!k || k->isCompressed() || k->sampleLength() == 0) {
        setNoWave();
        return;
    }
    // Points above INT_MAX saturate instead of turning negative, so setPoint moves them to the end
    // of the wave and not to frame 0.
    const auto point = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT_MAX)); };
    setAudioWave(k->audio, k->note_center, (k->xk_fine - 64) / 64.0, point(k->start_point), point(k->loop_point),
                 point(k->end_point));
}

// Without samples only the two channels of `out` are cleared; its other fields keep the caller's
// values.
void WaveEditor::getAudioWave(AudioWave& out) const
{
    if (source.wave.left.empty()) {
        out.left.clear();
        out.right.clear();
        return;
    }
    toAudioWave(out, source.wave);
}

int WaveEditor::frameCount() const
{
    // Drawing reads both channels of a stereo wave over these frames.
    return source.wave.frameCount();
}

// ---- Points ----------------------------------------------------------------------------

void WaveEditor::setPoint(Points p, int v)
{
    // Keeps 0 <= start <= loop <= end <= total by pushing the other markers along. With 100, 200,
    // 300, moving the start to 250 gives 250, 250, 300, and moving the end to 150 gives 100, 150,
    // 150. Only the moved point is passed to the source here; togglePlay passes all three before
    // it starts a note.
    const int total = m_scroller.total();
    v = std::clamp(v, 0, total);
    int& start = m_points[Start];
    int& loop = m_points[Loop];
    int& end = m_points[End];
    switch (p) {
    case Start:
        loop = std::clamp(loop, v, total);
        end = std::clamp(end, v, total);
        start = v;
        source.setStart(v);
        break;
    case Loop:
        start = std::clamp(start, 0, v);
        end = std::clamp(end, v, total);
        loop = v;
        source.setLoop(v);
        break;
    case End:
        start = std::clamp(start, 0, v);
        loop = std::clamp(loop, 0, v);
        end = v;
        source.setEnd(v);
        break;
    }
    pointsChanged(start, loop, end);
    invalidate();
    m_scroller.ensureVisible(v);
}

// ---- Playback and edits -----------------------------------------------------------------

bool WaveEditor::isPlaying() const { return source.playing.load(std::memory_order_acquire); }

// A call during playback only stops it, whatever the arguments. Otherwise the points are passed on
// first, with the loop point as the start when fromLoop is set, and then the root key is struck.
void WaveEditor::togglePlay(bool loop, bool fromLoop)
{
    if (isPlaying()) {
        source.stopVoice();
        return;
    }
    if (frameCount() == 0)
        return;
    source.osc.zone.loopMode = loop ? 1 : 0;
    source.setStart(fromLoop ? m_points[Loop] : m_points[Start]);
    source.setLoop(m_points[Loop]);
    source.setEnd(m_points[End]);
    const uint8_t root = source.osc.zone.rootKey;
    // Nothing is struck while the output is closed or the same key is still down. The two flags
    // are stored last with release order, so a thread that sees `playing` through an acquire load
    // also sees the note and velocity set before it.
    if (AudioOut::isOpen() && (!source.keyDown.load() || source.note != root)) {
        source.note = root;
        source.velocity = MidiValue(0.8);
        source.onNoteOn(source.velocity);
        source.keyDown.store(true, std::memory_order_release);
        source.playing.store(true, std::memory_order_release);
    }
}

// The markers keep their frame numbers, so after reversing they enclose different audio.
void WaveEditor::reverse()
{
    if (frameCount() == 0)
        return;
    source.stopVoice();
    dropOutlines();
    Effects::reverse(source.wave);
    invalidate();
    waveChanged();
}

void WaveEditor::trim()
{
    if (frameCount() == 0)
        return;
    source.stopVoice();
    dropOutlines();
    int start = m_points[Start];
    int loop = m_points[Loop];
    int end = m_points[End];
    Effects::trim(source.wave, start, loop, end);
    // The markers are rebuilt for the new length: the old ones are cleared, the scroller learns
    // the new total, and only then can setPoint clamp correctly. A window that doesn't cover the
    // whole result is widened to it.
    m_points = {0, 0, 0};
    source.startRef.store(0);
    source.loopRef.store(0);
    source.endRef.store(0);
    m_scroller.setContents(frameCount());
    setPoint(Start, start);
    setPoint(Loop, loop);
    setPoint(End, end);
    if (m_scroller.first() != 0 || m_scroller.last() != m_scroller.total())
        fit();
    waveChanged();
}

// ---- View window ---------------------------------------------------------------------------

void WaveEditor::setWindow(int first, int last) { m_scroller.setWindow(first, last); }

// Moves both edges towards `centre` for positive steps and away from it for negative ones, each in
// proportion to its distance, so that the centre frame stays about where it is on screen. The
// divisor f grows with the window, which makes steps relatively smaller on long views. For 0 ..
// 4096, centre 2048 and one step, f is 4 and the window becomes 512 .. 3584. A result under 16
// frames is refused.
void WaveEditor::zoom(int steps, int centre)
{
    const int first = m_scroller.first();
    const int last = m_scroller.last();
    const int n = last - first;
    const double f = std::max(2.0, std::log(double(n)) / 2.0794415);
    const long long a = static_cast<long long>(centre - first) * steps;
    const long long b = static_cast<long long>(last - 1 - centre) * steps;
    const int newFirst = first + static_cast<int>(double(a) / f + 0.5);
    const int newLast = last - static_cast<int>(double(b) / f + 0.5);
    if (newLast - newFirst < 16)
        return;
    setWindow(newFirst, newLast);
}

void WaveEditor::zoomIn() { zoom(1, m_scroller.first() + (m_scroller.last() - m_scroller.first()) / 2); }

void WaveEditor::zoomOut() { zoom(-1, m_scroller.first() + (m_scroller.last() - m_scroller.first()) / 2); }

// Shows about one frame per seven pixels, at least 16 frames, around `frame`; -1 stands for the
// middle of the current window. A width of 700 and frame 1000 give 950 .. 1050.
void WaveEditor::zoomTo(int frame)
{
    if (frame == -1)
        frame = m_scroller.first() + (m_scroller.last() - m_scroller.first()) / 2;
    const int length = std::max(16, static_cast<int>(m_waveRect.width / 7.0));
    setWindow(frame - length / 2, frame - length / 2 + length);
}

// Adding n to the new first frame, instead of n / 2 to the centre, keeps odd lengths intact: 101
// frames around 500 become 450 .. 551.
void WaveEditor::centerTo(int frame)
{
    const int n = m_scroller.last() - m_scroller.first();
    setWindow(frame - n / 2, frame - n / 2 + n);
}

void WaveEditor::fit() { setWindow(0, m_scroller.total()); }

// ---- Mapping -----------------------------------------------------------------------------------

int WaveEditor::frameAt(float x) const
{
    // Maps m_xFirst .. m_xLast linearly to the window's first .. last and clamps to 0 .. total.
    // With pixels 10 .. 110 over frames 100 .. 200, x = 60 gives 150. The total itself is a valid
    // result, so the end marker can stand behind the last frame.
    if (m_xFirst == m_xLast)
        return 0;
    const double first = m_scroller.first();
    const double last = m_scroller.last();
    const double f = first + (double(x) - m_xFirst) / (double(m_xLast) - m_xFirst) * (last - first);
    if (f < 0)
        return 0;
    return static_cast<int>(std::min(f, double(m_scroller.total())));
}

int WaveEditor::pixelOf(int frame) const
{
    // The inverse of frameAt; an empty window has no scale and gives 0.
    const double first = m_scroller.first();
    const double last = m_scroller.last();
    if (first == last)
        return 0;
    // Far outside the view (a long sample zoomed in) the pixel saturates.
    return qv::saturate_int(m_xFirst + (frame - first) / (last - first) * (double(m_xLast) - m_xFirst));
}

int WaveEditor::markerAt(float x) const
{
    // Tried in the reverse of the drawing order, so where markers overlap the one painted on top
    // is grabbed. The reach is two pixels to either side.
    for (int p : {End, Loop, Start})
        if (std::abs(double(x) - pixelOf(m_points[size_t(p)])) <= 2)
            return p;
    return -1;
}

// ---- Input -----------------------------------------------------------------------------------------

bool WaveEditor::hasCursor() const { return m_editable; }

void WaveEditor::positionPlayback(int frame) { source.seek(frame); }

void WaveEditor::onMouseDown(const MouseEvent& e)
{
    if (!(e.buttons & MouseButton::Left))
        return;
    const float x = float(e.x);
    const float y = float(e.y);
    // A read-only view has no markers to drag: a click just moves playback.
    if (!m_editable) {
        positionPlayback(frameAt(x));
        return;
    }
    const KeyboardState keys;
    if (keys.ctrl()) {
        setPoint(Loop, frameAt(x));
        m_dragMode = End;
        return;
    }
    if (!keys.none())
        return;
    // Two pixels wider on both sides, to match the reach of markerAt for a marker at the very
    // edge. m_dragMode holds the dragged marker, 3 while panning and 4 when idle.
    const ui::Rect widened{m_waveRect.x - 2, m_waveRect.y, m_waveRect.width + 4, m_waveRect.height};
    if (inside(widened, x, y) && m_dragMode == 4) {
        const int marker = markerAt(x);
        if (marker >= 0) {
            m_dragMode = marker;
            WaitCursor::setCursor(ui::ResizeLeftRightCursor);
        } else {
            m_dragMode = 3;
            // The frame grabbed by the hand, which onMouseMove keeps under the pointer.
            m_panAnchor = frameAt(x);
            WaitCursor::setCursor(ui::ClosedHandCursor);
        }
    } else if (inside(m_barFrame, x, y)) {
        m_scroller.onClick({x, y});
    } else {
        positionPlayback(frameAt(x));
    }
}

void WaveEditor::onMouseMove(const MouseEvent& e)
{
    if (!m_editable)
        return;
    const float x = float(e.x);
    const float y = float(e.y);
    if (m_dragMode >= Start && m_dragMode <= End) {
        WaitCursor::setCursor(ui::ResizeLeftRightCursor);
        // setPoint may scroll the view to keep the marker visible. The pointer is then moved onto
        // the marker's new pixel where the backend can do so; otherwise its old position would
        // mean another frame and the next move would make the marker jump.
        const int before = m_scroller.first();
        const auto p = static_cast<Points>(m_dragMode);
        setPoint(p, frameAt(x));
        if (m_scroller.first() != before) {
            if (const auto& move = ui::GetPointerBackend().moveMouse)
                move(toScreen(ui::Point{float(pixelOf(m_points[size_t(p)])), y}));
        }
    } else if (m_dragMode == 3) {
        // The shift brings the grabbed frame back under the pointer, so the anchor needs no
        // update: with anchor 500 and frame 480 now under the pointer, the window moves on by 20.
        const int shift = m_panAnchor - frameAt(x);
        setWindow(m_scroller.first() + shift, m_scroller.last() + shift);
    } else if (m_scroller.anchor() != -1) {
        m_scroller.onDrag({x, y});
    } else {
        const ui::Rect widened{m_waveRect.x - 2, m_waveRect.y, m_waveRect.width + 4, m_waveRect.height};
        const bool overMarker = frameCount() > 0 && inside(widened, x, y) && markerAt(x) >= 0;
        WaitCursor::setCursor(overMarker ? ui::ResizeLeftRightCursor : ui::ArrowCursor);
    }
}

void WaveEditor::onMouseUp(const MouseEvent&)
{
    // Read before the mode returns to idle. pointDragged therefore runs once at the end of a
    // marker drag, with the editor already idle, and not after panning.
    const bool dragged = m_dragMode >= Start && m_dragMode <= End;
    m_dragMode = 4;
    m_scroller.endDrag();
    if (m_editable)
        WaitCursor::setCursor(ui::ArrowCursor);
    if (dragged)
        pointDragged();
}

void WaveEditor::onMouseDoubleClick(const MouseEvent& e)
{
    if (!(e.buttons & MouseButton::Left))
        return;
    const float x = float(e.x);
    const float y = float(e.y);
    if (!m_editable) {
        if (inside(m_waveRect, x, y))
            doubleClicked();
        return;
    }
    // The second press of a quick double click on the bar counts as another click there; on the
    // wave it shows the whole sample.
    if (inside(m_barFrame, x, y))
        m_scroller.onClick({x, y});
    else if (inside(m_waveRect, x, y))
        fit();
}

void WaveEditor::onMouseWheel(const MouseEvent& e)
{
    if (!m_editable)
        return;
    const KeyboardState keys;
    if (keys.none()) {
        // Plain scrolling moves by an eighth of the window per wheel unit, 100 frames for a window
        // of 800, and at least one frame in very short windows. Ctrl zooms around the frame under
        // the pointer.
        const int step = std::max(1, (m_scroller.last() - m_scroller.first()) / 8);
        const int delta = static_cast<int>(step * e.wheel);
        setWindow(m_scroller.first() + delta, m_scroller.last() + delta);
    } else if (keys.ctrl() && !keys.alt() && !keys.shift()) {
        zoom(static_cast<int>(e.wheel), frameAt(float(e.x)));
    }
}

void WaveEditor::onContextMenu(const MouseEvent&) { contextMenu(); }

void WaveEditor::onKeyDown(const KeyEvent& e)
{
    // Keys the scroller doesn't use stay unhandled.
    if (m_scroller.onKey(e.key))
        e.handled = true;
}

void WaveEditor::onResize(ui::Size size)
{
    // The outlines are stored in pixels and don't fit the new size.
    dropOutlines();
    ui::Widget::onResize(size);
}

// ---- Play cursor -------------------------------------------------------------------------------

void WaveEditor::onTimer()
{
    // The cursor disappears as soon as a stop is requested, even while the voice is still marked
    // as playing. An unchanged position posts nothing, so an idle editor isn't repainted.
    const bool shown = source.playing.load(std::memory_order_acquire) &&
                       !source.stopRequest.load(std::memory_order_acquire);
    const int position = shown ? static_cast<int>(source.position()) : -1;
    if (position == m_playPosition.load())
        return;
    m_playPosition.store(position);
    // The task holds only a weak reference to the token, since it may still be queued when the
    // editor is destroyed.
    CoreApp::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.expired())
            invalidate();
    });
}

// Call this after any change to what drawChannel caches: the samples, the visible window or the
// plot size. Marker moves and colours don't need it, as they are applied to the finished path.
void WaveEditor::dropOutlines()
{
    for (auto& outline : m_outlines)
        outline.reset();
}

// ---- Drawing ------------------------------------------------------------------------------------

std::string WaveEditor::statusText() const
{
    // One second of stereo reads "Sample Length: 44100   Format: 44100Hz 16-bit stereo   Duration:
    // 1.000s". A rate of zero shows a duration of 0 instead of dividing by it.
    const int frames = frameCount();
    const int channels = source.wave.channels;
    const std::string word = channels == 1 ? "mono" : channels == 2 ? "stereo" : qv::sprintf("%dch", channels);
    const double rate = source.wave.rate;
    return qv::sprintf("Sample Length: %d   Format: %.0fHz %d-bit %s   Duration: %.3fs", frames, rate,
                       m_bitsPerSample, word, rate > 0 ? frames / rate : 0.0);
}

void WaveEditor::draw(ui::Painter& painter, ui::Rect rect)
{
    const float scale = scaleUIX();
    // Lengths are cut to whole pixels, so a line needs the minimum of one pixel or it would vanish
    // at scales below 1.
    auto px = [scale](double units) { return float(static_cast<int>(units * scale)); };
    const float line = std::max(1.0f, px(1));
    const ColorSettings& theme = colorSettings();
    const Color frameColor = theme.accentedGray(172);
    const Color base = theme.accentedGray(128);
    const int frames = frameCount();

    painter.clip(rect);
    painter.setFont(font());
    painter.setFillColor(base.brighter(0.46));
    theme.drawBorder(painter, rect, false, isHovered(), isEnabled());

    // Stays empty in a read-only view or when there is no room for the bar, so that clicks don't
    // reach a bar that isn't drawn.
    m_barFrame = {0, 0, 0, 0};
    if (!m_editable) {
        const float m = px(6);
        m_waveRect = {rect.x + m, rect.y + m, rect.width - 2 * m, rect.height - 2 * m};
    } else {
        const float m2 = px(2);
        const ui::Rect inner{rect.x + m2, rect.y + m2, rect.width - 2 * m2, rect.height - 2 * m2};
        const float ten = px(10);
        const float status = px(16);
        if (frames > 0) {
            painter.setColor(frameColor);
            painter.drawText({inner.x + ten, inner.y + px(4), inner.width - ten, status}, statusText(),
                             ui::TextAlign(1));
        }
        // Leaves room for the status line, the gaps and the scroll bar. At scale 1 an inner height
        // of 254 gives a wave of 200 and a bar of 10; at 255 the wave is rounded down to an even
        // 200 and the bar gets the spare pixel.
        float h = inner.height - status - 3 * ten - px(8);
        if (static_cast<int>(h) % 2 != 0)
            h -= 1;
        m_waveRect = {inner.x + ten, inner.y + status + ten, inner.width - 2 * ten, std::max(h, 0.0f)};
        const float barTop = m_waveRect.y + m_waveRect.height + px(8);
        const float barHeight = inner.y + inner.height - ten - barTop;
        if (barHeight > 0) {
            const ui::Rect bar{m_waveRect.x, barTop, m_waveRect.width, barHeight};
            const ui::Rect track{bar.x + line, bar.y + line, bar.width - 2 * line, bar.height - 2 * line};
            m_barFrame = {bar.x - line, bar.y - line, bar.width + 2 * line, bar.height + 2 * line};
            m_scroller.setGeometry(m_barFrame, track);
            painter.setColor(frameColor);
            painter.setNoFill();
            painter.drawRect(m_barFrame, line);
            painter.setFillColor(frameColor);
            painter.fillRect(m_scroller.thumb().pixelized(), frameColor);
        }
    }
    const ui::Rect wr = m_waveRect;
    const bool hasArea = wr.width > 0 && wr.height > 0;
    if (hasArea) {
        painter.setColor(frameColor);
        painter.setNoFill();
        painter.drawRect({wr.x - line, wr.y - line, wr.width + 2 * line, wr.height + 2 * line}, line);
    }
    // The inclusive pixel range that frameAt and pixelOf work with. It has to be current before
    // the channels and markers below are drawn.
    m_xFirst = wr.x;
    m_xLast = wr.x + wr.width - 1;
    m_scroller.setContentRange(m_xFirst, m_xLast);
    // Each way out undoes the clips set so far: one here, two at the end.
    if (!hasArea) {
        painter.cancelClip();
        return;
    }

    painter.clip(wr);
    const bool stereo = source.wave.channels >= 2 && frames > 0;
    if (!stereo) {
        drawChannel(painter, wr, 0);
    } else {
        // With an odd height the two halves share a row instead of leaving a gap: 201 gives two
        // areas of 101, the second starting at 100.
        const float k = float(static_cast<int>(wr.height * 0.5));
        drawChannel(painter, {wr.x, wr.y, wr.width, wr.height - k}, 0);
        drawChannel(painter, {wr.x, wr.y + k, wr.width, wr.height - k}, 1);
    }

    if (frames > 0) {
        for (int p : {Start, Loop, End}) {
            painter.setColor(m_pointColors[size_t(p)].blended(192));
            painter.drawVLine(float(pixelOf(m_points[size_t(p)])), wr.y, wr.y + wr.height, line);
        }
        // Loaded once, so that the test and the drawing use the same value even if onTimer stores
        // a new one in between.
        const int play = m_playPosition.load();
        if (play != -1) {
            painter.setColor(m_playColor.blended(192));
            painter.drawVLine(float(pixelOf(play)), wr.y, wr.y + wr.height, line);
        }
    }
    painter.cancelClip();
    painter.cancelClip();
}

void WaveEditor::drawChannel(ui::Painter& painter, ui::Rect area, int channel)
{
    const ColorSettings& theme = colorSettings();
    const Color base = theme.accentedGray(128);
    const Color lineColor = theme.accentedGray(172);
    const float line = std::max(1.0f, float(static_cast<int>(scaleUIX())));
    painter.fillGradient(area, base.brighter(0.5), base.brighter(0.7), ui::Vertical);
    const ui::Rect plot{area.x, area.y, area.width - 1, area.height - 1};

    painter.setColor(lineColor.blended(160));
    painter.drawHLine(plot.y + plot.height / 2, plot.x, plot.x + plot.width, line);
    // The quarter lines mark half amplitude on both sides of the centre line.
    if (m_editable) {
        painter.setColor(lineColor.blended(80));
        painter.drawHLine(plot.y + plot.height / 4, plot.x, plot.x + plot.width, line);
        painter.drawHLine(plot.y + plot.height * 3 / 4, plot.x, plot.x + plot.width, line);
    }
    const int frames = frameCount();
    if (frames == 0)
        return;
    const auto& samples = channel == 0 ? source.wave.left : source.wave.right;
    auto& outline = m_outlines[size_t(channel)];
    // Built on the first draw after dropOutlines and reused until the next, so a moving play
    // cursor or marker doesn't go through the samples again. The clamps keep the span inside the
    // channel and its length from going negative.
    if (!outline) {
        const int first = std::clamp(m_scroller.first(), 0, frames);
        const int last = std::clamp(m_scroller.last(), first, frames);
        outline.emplace();
        ui::DrawPlot(painter, *outline, plot, ui::PlotStyle::Columns,
                     std::span<const double>(samples.data() + first, size_t(last - first)),
                     [](double v) { return (v + 1.0) * 0.5; });
    }
    painter.setColor(lineColor.blended(192));
    painter.drawPath(*outline, line, ui::EdgeSquare);

    // The played part, from the start to the end marker, stands out.
    const float x0 = float(pixelOf(m_points[Start]));
    // The same path is drawn again in the second colour, clipped to the marked range. Nothing is
    // drawn when both markers fall on one pixel.
    const float x1 = float(pixelOf(m_points[End]));
    if (x1 > x0) {
        painter.clip({x0, area.y, x1 - x0, area.height});
        painter.setColor(kPlayedOutline);
        painter.drawPath(*outline, line, ui::EdgeSquare);
        painter.cancelClip();
    }
}
