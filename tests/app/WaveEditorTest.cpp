// The wave display and editor widget: view arithmetic, points, write-back,
// whole-wave edits and the layout it draws.
#include "app/MetalWidget.h"
#include "app/WaveEditor.h"
#include "core/CoreApp.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/UIX.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

// Records clips and outlines beside the shapes.
class Painter : public testsupport::RecordingPainter
{
public:
    struct PathDraw
    {
        Color color;
        std::vector<ui::Rect> clips;
    };
    // Notes the rectangle for drawPath() and passes the base only a save(), which the base
    // cancelClip() in cancelClip() closes again. The base never sees the rectangle itself.
    void clip(ui::Rect r) override
    {
        m_clips.push_back(r);
        testsupport::RecordingPainter::save();
    }
    void cancelClip() override
    {
        // An unmatched cancelClip() must not pop an empty vector, which would be undefined
        // behaviour.
        if (!m_clips.empty())
            m_clips.pop_back();
        testsupport::RecordingPainter::cancelClip();
    }
    // Stores a copy of the whole clip stack, so later clips do not change what was recorded for
    // this path. The base is not called, so paths are found in this list and not among its calls.
    void drawPath(const ui::Path&, float, ui::EdgeStyle) override { paths.push_back({m_pen, m_clips}); }
    void setColor(Color c) override
    {
        m_pen = c;
        testsupport::RecordingPainter::setColor(c);
    }
    std::vector<PathDraw> paths;

private:
    // Clips in force, outermost first; back() is the latest one.
    std::vector<ui::Rect> m_clips;
    Color m_pen;
};

// Fixes the state of the modifier keys while it lives, so the mouse tests do not depend on the
// real keyboard. Declare it before the events are sent; the previous backend returns at the end of
// the scope.
class Keys
{
public:
    explicit Keys(int keys) { m_old = SetInputStateBackend({[keys] { return keys; }, {}}); }
    ~Keys() { SetInputStateBackend(std::move(m_old)); }

private:
    InputStateBackend m_old;
};

// Makes a wave with a repeatable byte pattern. The left side starts 11, 48, 85 and the right side
// 5, 96, 187, so swapped or mixed channels show up in a comparison. Both factors are odd, so each
// pattern passes through all 256 byte values before it repeats. A mono wave keeps its right side
// empty.
AudioWave pcm(int frames, int bits = 16, int channels = 1, int rate = 44100)
{
    AudioWave w;
    w.rate = rate;
    w.bits = bits;
    w.channels = channels;
    const int b = bits / 8;
    // Sizes are in bytes: 300 frames of 16 bits take 600. The product is formed in 64 bits so that
    // a large frame count cannot overflow int.
    w.left.resize(static_cast<long long>(frames) * b);
    if (channels == 2)
        w.right.resize(static_cast<long long>(frames) * b);
    for (long long i = 0; i < static_cast<long long>(w.left.size()); ++i) {
        w.left[size_t(i)] = static_cast<unsigned char>((i * 37 + 11) & 0xFF);
        if (channels == 2)
            w.right[size_t(i)] = static_cast<unsigned char>((i * 91 + 5) & 0xFF);
    }
    return w;
}

// The UI unit of scale 1 while it lives (other tests may have measured one).
struct UnitScale
{
    UnitScale() : old(SetBaseSizeUIX({1, 1})) {}
    ~UnitScale() { SetBaseSizeUIX(old); }
    ui::Size old;
};

// Members are built in this order and destroyed in reverse: the unit scale is fixed and the
// headless windows are ready before the window exists, and both outlast it.
struct Fixture : ::testing::Test
{
    UnitScale unit;
    testsupport::HeadlessWindows natives;
    ui::Window window;

    // Widgets and posted tasks belong to the GUI thread, and no Application is there to mark it.
    Fixture() { CoreApp::markGuiThread(); }

    // Places the editor and draws it once. The draw area is in the widget's own coordinates, so it
    // starts at 0,0 wherever the rectangle lies.
    void paint(WaveEditor& ed, Painter& p, ui::Rect r)
    {
        ed.setRect(r);
        ed.draw(p, {0, 0, r.width, r.height});
    }
};

using WaveEditorTest = Fixture;

} // namespace

TEST_F(WaveEditorTest, ZoomAndWheelArithmetic)
{
    Keys none(0);
    WaveEditor ed(window, true);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    // Rows: frames, window before, operation, window after.
    struct Row
    {
        int frames, first, last;
        const char* op;
        int wantFirst, wantLast;
    };
    const Row rows[] = {
        {32, 0, 32, "zoomIn", 8, 24},       // 32 frames centred: 16 remain
        {31, 0, 31, "zoomIn", 0, 31},       // 15 would remain: nothing
        {100, 10, 17, "wheel", 11, 18},     // 7 frames: one frame per wheel unit
        {100, 0, 100, "wheel", 0, 100},     // at the end already
        {100, -5, 95, "set", 0, 100},       // moved inside, length kept
        {100, 90, 120, "set", 70, 100},
        {1000, 0, 1000, "zoomOut", 0, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op + std::to_string(row.frames));
        // The last three arguments are the start, loop and end points. Every row loads its wave
        // again, so no row depends on the one before.
        ed.setAudioWave(pcm(row.frames), 60, 0, 0, 0, row.frames);
        // Clamping happens here already, which is why the "set" rows need no operation: -5..95
        // keeps its 100 frames and becomes 0..100, and 90..120 keeps its 30 and becomes 70..100.
        ed.setWindow(row.first, row.last);
        MouseEvent wheel;
        wheel.wheel = 1;
        const std::string op = row.op;
        if (op == "zoomIn")
            ed.zoomIn();
        else if (op == "zoomOut")
            ed.zoomOut();
        else if (op == "wheel")
            ed.onMouseWheel(wheel);
        EXPECT_EQ(ed.firstFrame(), row.wantFirst);
        EXPECT_EQ(ed.lastFrame(), row.wantLast);
    }
    // A larger window loses (distance to the centre) / log8(n) on each side.
    ed.setAudioWave(pcm(4096), 60, 0, 0, 0, 4096);
    // The centre is 2048 frames from either edge and log8(4096) is 4, so each side loses 2048 / 4
    // = 512 frames.
    ed.zoomIn();
    EXPECT_EQ(ed.firstFrame(), 512);
    EXPECT_EQ(ed.lastFrame(), 4096 - 512);
}

// The zoom takes one frame for every 7 pixels of the wave area, but at least 16 frames. A width of
// 712 leaves 700 pixels and gives 100 frames; a width of 82 leaves 70, which would give 10 and is
// raised to 16.
TEST_F(WaveEditorTest, ZoomToFollowsTheWaveAreaWidth)
{
    for (auto [width, length] : {std::pair{712.f, 100}, std::pair{82.f, 16}}) {
        WaveEditor ed(window, false);
        Painter p;
        paint(ed, p, {0, 0, width, 100});
        ASSERT_EQ(ed.waveRect().width, width - 12);
        ed.setAudioWave(pcm(10000), 60, 0, 0, 0, 10000);
        ed.zoomTo(5000);
        EXPECT_EQ(ed.lastFrame() - ed.firstFrame(), length);
        // The requested frame ends up in the middle: 5000 lies in 4950..5050 for the first width
        // and in 4992..5008 for the second.
        EXPECT_EQ(ed.firstFrame(), 5000 - length / 2);
    }
}

// Whichever point is set, start <= loop <= end holds afterwards. The point just set wins and its
// neighbours give way.
TEST_F(WaveEditorTest, PointsCascadeAndReport)
{
    WaveEditor ed(window, true);
    ed.setAudioWave(pcm(1000), 60, 0, 100, 200, 300);
    std::vector<std::tuple<int, int, int>> reported;
    // Declared after the editor and the vector it writes to, so the connection is cut before
    // either of them is destroyed.
    qv::scoped_connection c = ed.pointsChanged.connect(
        [&](int s, int l, int e) { reported.emplace_back(s, l, e); });
    struct Row
    {
        WaveEditor::Points point;
        int value;
        int start, loop, end;
    };
    // The rows build on each other: each one starts from the points the row before has left, so
    // their order cannot be changed freely.
    const Row rows[] = {
        {WaveEditor::End, 5000, 100, 200, 1000},  // clipped to the frame count
        {WaveEditor::Start, -7, 0, 200, 1000},    // clipped to 0
        {WaveEditor::Start, 150, 150, 200, 1000},
        {WaveEditor::Loop, 120, 120, 120, 1000},  // a loop before the start moves it
        {WaveEditor::Loop, 400, 120, 400, 1000},
        {WaveEditor::End, 50, 50, 50, 50},        // an end before the loop moves both
        {WaveEditor::Start, 700, 700, 700, 700},  // a start raises loop and end
    };
    for (const Row& row : rows) {
        reported.clear();
        ed.setPoint(row.point, row.value);
        EXPECT_EQ(ed.startPoint(), row.start);
        EXPECT_EQ(ed.loopPoint(), row.loop);
        EXPECT_EQ(ed.endPoint(), row.end);
        // One call gives one report, even when two points move. The listener gets the final values
        // and never a state half way through.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], std::make_tuple(row.start, row.loop, row.end));
    }
    // The voice follows: an end below its loop lowers the loop.
    ed.setPoint(WaveEditor::Loop, 300);
    // The loop at 300 has pulled the start down from 700 to 300 and left the end at 700. Setting
    // the end to 100 then lowers all three points.
    ed.setPoint(WaveEditor::End, 100);
    // These atomics belong to the source that plays the wave, so the playing side sees the lowered
    // loop together with the end and never loops past it.
    EXPECT_EQ(ed.source.loopRef.load(), 100);
    EXPECT_EQ(ed.source.endRef.load(), 100);
    EXPECT_EQ(ed.loopPoint(), 100);
}

// Samples are held as floating-point values in the editor, so loading and writing back converts
// twice. For both depths and both channel counts this must lose nothing.
TEST_F(WaveEditorTest, WriteBackIsByteIdentical)
{
    WaveEditor ed(window, false);
    for (int bits : {8, 16}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, channels " + std::to_string(channels));
            const AudioWave in = pcm(300, bits, channels, 22050);
            ed.setAudioWave(in, 60, 0, 0, 0, 300);
            AudioWave out;
            // The depth is chosen by the caller and read by getAudioWave(); the rate and the
            // channel count are filled in from the editor's wave.
            out.bits = bits;
            ed.getAudioWave(out);
            EXPECT_EQ(out.rate, 22050);
            EXPECT_EQ(out.channels, channels);
            EXPECT_TRUE(out.left == in.left);
            EXPECT_TRUE(out.right == in.right);
        }
    }
    // Full scale: +1.0 and -1.0 become the extreme 16-bit values.
    ed.setAudioWave(pcm(2), 60, 0, 0, 0, 2);
    // Sets the samples directly, since the conversion from bytes gives no exact +1.0.
    ed.source.wave.left = {1.0, -1.0};
    AudioWave out;
    ed.getAudioWave(out);
    ASSERT_EQ(out.left.size(), 4u);
    // The low byte comes first. The positive side has to stop at 32767, because 32768 does not fit
    // into 16 bits, while -1.0 reaches -32768 exactly.
    EXPECT_EQ(int16_t(out.left[0] | (out.left[1] << 8)), 32767);
    EXPECT_EQ(int16_t(out.left[2] | (out.left[3] << 8)), -32768);
    // An empty wave empties both arrays.
    ed.setNoWave();
    // Starts from a filled stereo wave, so the sizes of zero prove that both sides were emptied
    // and not just left alone.
    out = pcm(10, 16, 2);
    ed.getAudioWave(out);
    EXPECT_EQ(out.left.size(), 0u);
    EXPECT_EQ(out.right.size(), 0u);
}

TEST_F(WaveEditorTest, ReverseKeepsPointsTrimShiftsThem)
{
    WaveEditor ed(window, true);
    int changes = 0;
    qv::scoped_connection c = ed.waveChanged.connect([&] { ++changes; });
    ed.setAudioWave(pcm(1000), 60, 0, 100, 300, 900);
    const double first = ed.source.wave.left.front();
    const double last = ed.source.wave.left.back();
    ed.reverse();
    EXPECT_EQ(ed.source.wave.left.front(), last);
    EXPECT_EQ(ed.source.wave.left.back(), first);
    // The points keep their frame numbers and are not mirrored with the sound: the start stays at
    // 100, where a mirrored one would be near 900.
    EXPECT_EQ(std::tuple(ed.startPoint(), ed.loopPoint(), ed.endPoint()), std::tuple(100, 300, 900));
    // Narrows the view to show that trim() cuts by the points and not by the visible window: 900 -
    // 100 leaves 800 frames, where the window would leave 100.
    ed.setWindow(200, 300);
    const double at100 = ed.source.wave.left[100];
    ed.trim();
    // Every point moves down by the old start: 100, 300, 900 become 0, 200, 800. The sample that
    // stood at frame 100 is now the first one.
    EXPECT_EQ(std::tuple(ed.startPoint(), ed.loopPoint(), ed.endPoint()), std::tuple(0, 200, 800));
    EXPECT_EQ(ed.frameCount(), 800);
    EXPECT_EQ(ed.source.wave.left[0], at100);
    // The old window 200..300 is dropped and the view shows the whole trimmed wave.
    EXPECT_EQ(ed.firstFrame(), 0);
    EXPECT_EQ(ed.lastFrame(), 800);
    // One signal each for reverse() and trim(); setAudioWave() and setWindow() send none.
    EXPECT_EQ(changes, 2);
    // Edits of an empty wave are ignored.
    ed.setNoWave();
    ed.trim();
    ed.reverse();
    EXPECT_EQ(changes, 2);
}

TEST_F(WaveEditorTest, LayoutOfBothModes)
{
    struct Row
    {
        bool editable;
        float height;
        ui::Rect area;
        float bar; // scroll bar height, 0 without one
    };
    // An editable display keeps 12 pixels at either side, 28 above and room for a scroll bar
    // below: 400 - 24 is 376. Without editing there is an even border of 6, so 388 by 188 remain.
    // The odd height of 201 gives its extra pixel to the bar and leaves the area alone.
    const Row rows[] = {
        {true, 200, {12, 28, 376, 142}, 10},
        {true, 201, {12, 28, 376, 142}, 11},
        {false, 200, {6, 6, 388, 188}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        WaveEditor ed(window, row.editable);
        ed.setAudioWave(pcm(44100), 60, 0, 0, 0, 44100);
        Painter p;
        paint(ed, p, {0, 0, 400, row.height});
        EXPECT_EQ(ed.waveRect(), row.area);
        // The bar's frame: the bar grown by one pixel, 8 below the area.
        float bar = 0;
        // The bar is found by its position, as a rectangle drawn below the wave area. Taking 2 off
        // the height removes the one pixel that the frame adds above and below.
        for (const auto& call : p.calls)
            if (call.op == "drawRect" && call.rect.y > row.area.y + row.area.height)
                bar = call.rect.height - 2;
        EXPECT_EQ(bar, row.bar);
    }
}

TEST_F(WaveEditorTest, StatusLineAndPlayedOutline)
{
    WaveEditor ed(window, true);
    ed.setAudioWave(pcm(44100), 60, 0, 0, 0, 44100);
    // 44100 frames at a rate of 44100 last exactly one second. The other values are the defaults
    // of pcm(): 16 bits and one channel.
    EXPECT_EQ(ed.statusText(), "Sample Length: 44100   Format: 44100Hz 16-bit mono   Duration: 1.000s");
    ed.setPoint(WaveEditor::Start, 11025);
    ed.setPoint(WaveEditor::End, 22050);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    bool text = false;
    for (const auto& call : p.calls)
        text |= call.op == "drawText" && call.text == ed.statusText();
    EXPECT_TRUE(text);
    // Outline twice: the whole in grey, then #FFC000 clipped to start..end.
    ASSERT_EQ(p.paths.size(), 2u);
    // Only the difference in colour matters for the first outline, so its exact grey is left open.
    EXPECT_NE(p.paths[0].color, Color::fromHtml("#FFC000"));
    const auto& played = p.paths[1];
    EXPECT_EQ(played.color, Color::fromHtml("#FFC000"));
    ASSERT_FALSE(played.clips.empty());
    const ui::Rect clip = played.clips.back();
    EXPECT_EQ(clip.x, ed.pixelOf(11025));
    EXPECT_EQ(clip.x + clip.width, ed.pixelOf(22050));
    // Independent of pixelOf(): a quarter and a half of the 376 pixel area are about 94 and 188,
    // so the clip must lie between 90 and 190.
    EXPECT_GT(clip.x, ed.waveRect().x + 90);
    EXPECT_LT(clip.x + clip.width, ed.waveRect().x + 190);
}

TEST_F(WaveEditorTest, FarFramesOfALongSampleZoomedInSaturate)
{
    // A million frames, 16 of them across a wide view: the markers at both
    // ends lie billions of pixels away, beyond int.
    WaveEditor ed(window, true);
    Painter p;
    paint(ed, p, {0, 0, 100000, 200});
    const int frames = 1000000;
    ed.setAudioWave(pcm(frames), 60, 0, 0, 0, frames);
    // 16 frames across 99976 pixels make about 6248 pixels per frame. Either end of the wave is
    // 500000 frames away, some 3.1 billion pixels, while int ends near 2.1 billion.
    ed.setWindow(frames / 2, frames / 2 + 16);
    ASSERT_EQ(ed.firstFrame(), frames / 2);
    ASSERT_EQ(ed.lastFrame(), frames / 2 + 16);
    const ui::Rect wave = ed.waveRect();
    // The first visible frame sits on the left edge. The scale spans width - 1 pixels, so 8 of the
    // 16 frames land half way along it.
    EXPECT_EQ(ed.pixelOf(frames / 2), int(wave.x));
    EXPECT_EQ(ed.pixelOf(frames / 2 + 8), int(wave.x + (wave.width - 1) / 2));
    // Positions out of range stop at the limits of int. A plain conversion of such a float to int
    // would be undefined behaviour.
    EXPECT_EQ(ed.pixelOf(frames), std::numeric_limits<int>::max());
    EXPECT_EQ(ed.pixelOf(0), std::numeric_limits<int>::min());
    // Drawing the markers and the played outline maps both ends.
    ed.setPoint(WaveEditor::Start, 0);
    ed.setPoint(WaveEditor::End, frames);
    Painter q;
    paint(ed, q, {0, 0, 100000, 200});
    ASSERT_EQ(q.paths.size(), 2u);
    ASSERT_FALSE(q.paths[1].clips.empty());
    // With start and end this far outside, the clip of the played part must still reach past both
    // edges, or a piece of the visible outline would be missing.
    EXPECT_LT(q.paths[1].clips.back().x, wave.x);
    EXPECT_GT(q.paths[1].clips.back().x + q.paths[1].clips.back().width, wave.x + wave.width);
}

TEST_F(WaveEditorTest, MarkersOnOnePixelDragTheEnd)
{
    Keys none(0);
    WaveEditor ed(window, true);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    // Start, loop and end share frame 500 and therefore one pixel, so the press below has three
    // candidates. Picking the end leaves it free to move right without pushing the others along.
    ed.setAudioWave(pcm(1000), 60, 0, 500, 500, 500);
    int dragged = 0;
    qv::scoped_connection c = ed.pointDragged.connect([&] { ++dragged; });
    MouseEvent e;
    e.buttons = MouseButton::Left;
    // One pixel beside the markers is still close enough to catch one.
    e.x = ed.pixelOf(500) + 1;
    e.y = 100;
    ed.onMouseDown(e);
    EXPECT_EQ(ed.dragMode(), WaveEditor::End);
    e.x = ed.pixelOf(800);
    ed.onMouseMove(e);
    ed.onMouseUp(e);
    // The expected end is read back with frameAt(), because one pixel covers nearly three of the
    // 1000 frames and the pixel of frame 800 need not map to exactly 800.
    EXPECT_EQ(std::tuple(ed.startPoint(), ed.loopPoint(), ed.endPoint()), std::tuple(500, 500, ed.frameAt(e.x)));
    EXPECT_EQ(dragged, 1);
    // Mode 4 is the state with no drag going on, and mode 3 below is panning; both lie outside the
    // three points.
    EXPECT_EQ(ed.dragMode(), 4);
    // Away from the markers a press pans; its release reports nothing.
    e.x = ed.pixelOf(100);
    ed.onMouseDown(e);
    EXPECT_EQ(ed.dragMode(), 3);
    ed.onMouseUp(e);
    EXPECT_EQ(dragged, 1);
}

// The press sets the loop point and the movement that follows sets the end, so a single drag marks
// the looped part. Both are compared through frameAt() because of the pixel rounding.
TEST_F(WaveEditorTest, CtrlPressMarksALoop)
{
    Keys ctrl(1);
    WaveEditor ed(window, true);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    ed.setAudioWave(pcm(1000), 60, 0, 0, 0, 1000);
    MouseEvent e;
    e.buttons = MouseButton::Left;
    e.x = ed.pixelOf(300);
    e.y = 100;
    ed.onMouseDown(e);
    EXPECT_EQ(ed.loopPoint(), ed.frameAt(e.x));
    e.x = ed.pixelOf(600);
    ed.onMouseMove(e);
    EXPECT_EQ(ed.endPoint(), ed.frameAt(e.x));
}

TEST_F(WaveEditorTest, ThumbNeverNarrowerThanTheTrackHeight)
{
    WaveEditor ed(window, true);
    ed.setAudioWave(pcm(100000), 60, 0, 0, 0, 100000);
    // Shows 16 of 100000 frames. In proportion the thumb would be less than a tenth of a pixel
    // wide, impossible to see or catch, so the lower limit has to apply.
    ed.setWindow(50000, 50016);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    const ui::Rect thumb = ed.scroller().thumb();
    const ui::Rect track = ed.scroller().track();
    EXPECT_GE(thumb.width, track.height);
    // Without this a track of zero height would satisfy the comparison above for any thumb.
    EXPECT_GT(track.height, 0);
}

TEST_F(WaveEditorTest, DisplayOnlyDoubleClickInsideTheAreaOnly)
{
    WaveEditor ed(window, false);
    Painter p;
    paint(ed, p, {0, 0, 400, 200});
    int doubles = 0;
    qv::scoped_connection c = ed.doubleClicked.connect([&] { ++doubles; });
    MouseEvent e;
    e.buttons = MouseButton::Left;
    // The area is 6,6 with a size of 388 by 188. The first point lies inside, x = 3 is left of it,
    // and y = 196 is below its lower edge at 194.
    for (auto [x, y, hit] : {std::tuple{200, 100, true}, std::tuple{3, 100, false}, std::tuple{200, 196, false}}) {
        e.x = x;
        e.y = y;
        const int before = doubles;
        ed.onMouseDoubleClick(e);
        EXPECT_EQ(doubles - before, hit ? 1 : 0) << x << "," << y;
    }
}

// The metal panel: the metal look alone, or with a rounded inner panel that
// follows the layout's margins.
TEST_F(WaveEditorTest, MetalWidgetPanel)
{
    for (int margin : {0, 12, 20}) {
        for (bool colored : {false, true}) {
            SCOPED_TRACE(std::to_string(margin) + (colored ? " coloured" : " plain"));
            MetalWidget metal(window);
            // The test owns this layout: it is detached with setWidgetLayout(nullptr) and deleted
            // by hand at the end of the round, so the widget never holds a pointer to a deleted
            // layout.
            auto* layout = new ui::VLayout(window);
            layout->setMargins(margin, margin, margin, margin);
            metal.setWidgetLayout(layout);
            if (colored)
                metal.colorFunction = [] { return Color::fromHtml("#336699"); };
            metal.setRect({10, 20, 300, 200});
            // The layout is placed directly to give it a rectangle of its own, the same as the
            // widget's.
            layout->setRect({10, 20, 300, 200});
            Painter p;
            metal.draw(p, {0, 0, 300, 200});
            std::vector<testsupport::RecordingPainter::Call> panels;
            // Picks out only the inner panel by its colour; the metal look may draw rounded
            // rectangles of its own.
            for (const auto& call : p.calls)
                if (call.op == "fillRoundedRect" && call.color == Color::fromHtml("#336699"))
                    panels.push_back(call);
            if (!colored) {
                EXPECT_TRUE(panels.empty());
            } else {
                ASSERT_EQ(panels.size(), 1u);
                const float m = float(margin);
                // The panel is in widget coordinates, so the 10,20 of the widget does not appear.
                // A margin of 12 gives 12,12 with a size of 276 by 176.
                EXPECT_EQ(panels[0].rect, (ui::Rect{m, m, 300 - 2 * m, 200 - 2 * m}));
            }
            metal.setWidgetLayout(nullptr);
            delete layout;
        }
    }
}

// The play cursor follows the voice from the timer thread; a repaint it
// posted never reaches a widget destroyed before the GUI ran it.
TEST_F(WaveEditorTest, PlayCursorRepaintAfterDestruction)
{
    // Held by pointer so that it can be destroyed in the middle of the test, before the queued
    // tasks run.
    auto ed = std::make_unique<WaveEditor>(window, false);
    ed->setAudioWave(pcm(1000), 60, 0, 0, 0, 1000);
    // The position is stored before the playing flag, so a timer that sees the voice playing finds
    // 123 and not an older position.
    ed->source.osc.position.store(123.0);
    ed->source.playing.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Only yields and runs no GUI tasks, so a repaint posted meanwhile stays in the queue. The
    // deadline turns a cursor that never moves into a failure instead of a hang.
    while (ed->playPosition() != 123 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(ed->playPosition(), 123);
    ed->source.playing.store(false);
    ed.reset();
    // Runs whatever was queued while the editor lived. A repaint that still reached for it would
    // touch freed memory here.
    CoreApp::runPendingTasks();
}
