// The sample editor: the effect dialogs and their remembered values, the
// wave editor's commands, operations and context menu, and the sample editor
// dialog (working copy, undo, point fields, keys, idle, commit), in real
// windows under Xvfb.
#include "app/EffectDialogs.h"
#include "app/LoopEditDlg.h"
#include "app/WaveEditorUI.h"
#include "audio/Effects.h"
#include "instrument/XS_Keybank.h"
#include "core/ResourceBuffer.h"
#include "core/ScopeGuard.h"
#include "platform/RsvgDocument.h"
#include "ui/SVG_Document.h"
#include "tests/app/KeybankFixture.h"
#include "tests/editor/MenuOutline.h"
#include "tests/support/EventLimit.h"
#include "tests/support/PixelScreenshot.h"
#include "ui/Button.h"
#include "ui/Clipboard.h"
#include "ui/Command.h"
#include "ui/InputState.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/Slider.h"
#include "ui/ToolBar.h"
#include "ui/ValueEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;

namespace {

using pt::pumpTasksUntil;

// Modifier keys held while it lives.
class HeldKeys
{
public:
    // Swaps in a backend whose first callback reports the fixed bit mask and leaves the second one
    // empty; the backend in force before is kept in m_old. Nested instances have to be destroyed
    // in reverse order of construction, or an older mask would be put back last.
    explicit HeldKeys(int keys) { m_old = SetInputStateBackend({[keys] { return keys; }, {}}); }
    ~HeldKeys() { SetInputStateBackend(std::move(m_old)); }

private:
    InputStateBackend m_old;
};

// The three modifiers are separate bits, so a chord of several is their sum, for example
// Ctrl+Shift is 1 | 4 = 5.
constexpr int kCtrl = 1;
constexpr int kAlt = 2;
constexpr int kShift = 4;

// A 16-bit keybank of a 441 Hz sine: left at `peak`, right (stereo) at half.
std::unique_ptr<XS_Keybank> sineKeybank(int frames, int channels, double peak, int start, int loop, int end)
{
    // At 44100 frames a second a 441 Hz sine repeats every 100 frames, so frame 25 falls right on
    // the crest and the wave really reaches its amplitude. With `peak` 0.5 that frame holds
    // lround(16383.5) = 16384, which is why the normalize test can expect a nearly exact peak. The
    // three points are frame numbers and are stored without being checked against `frames`.
    auto k = std::make_unique<XS_Keybank>();
    k->audio.rate = 44100;
    k->audio.bits = 16;
    k->audio.channels = channels;
    auto fill = [frames](Buffer& b, double amplitude) {
        // Two bytes per frame and per channel; the size is widened to long long before the
        // multiplication so that a large frame count does not overflow an int.
        b.resize(static_cast<long long>(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            const int v = static_cast<int>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 441 * i / 44100.0)));
            // The low byte goes first. Masking after the shift keeps the two's complement pattern
            // of negative values: -2 is stored as FE FF.
            b[size_t(2 * i)] = static_cast<unsigned char>(v & 0xFF);
            b[size_t(2 * i + 1)] = static_cast<unsigned char>((v >> 8) & 0xFF);
        }
    };
    fill(k->audio.left, peak);
    // A mono keybank keeps an empty right buffer.
    if (channels == 2)
        fill(k->audio.right, peak / 2);
    k->start_point = static_cast<uint32_t>(start);
    k->loop_point = static_cast<uint32_t>(loop);
    k->end_point = static_cast<uint32_t>(end);
    k->note_center = 60;
    return k;
}

// A 16-bit mono wave of constant value 0.5.
AudioWave constantWave(int frames)
{
    // Each frame gets the bytes 00 40, which is 0x4000 = 16384, or 0.5 of the full scale 32768.
    // The format fields are not set here, so the wave relies on AudioWave's defaults. Being
    // constant, it shows a fade by any sample that differs from its neighbours.
    AudioWave w;
    w.left.resize(static_cast<long long>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        w.left[size_t(2 * i)] = 0x00;
        w.left[size_t(2 * i + 1)] = 0x40;
    }
    return w;
}

double peakOf(const Wave::Samples& s)
{
    // Starts from 0, so an empty channel has peak 0; the absolute value makes a negative crest
    // count as much as a positive one.
    double p = 0;
    for (double v : s)
        p = std::max(p, std::abs(v));
    return p;
}

std::string labelText(const ui::Label* l) { return l->text(); }

// Watches rectangles of the screen from a thread of its own, through a
// connection to the X server of its own, so that watching sends the program
// no event and wakes none of its loops. Each rectangle counts as changed once
// its pixels differ from those it showed when the watch began.
class ScreenWatch
{
public:
    // The flags are sized from `areas` before the body moves that vector into the thread, so the
    // order of the two matters. The thread writes m_changed through `this`; the object therefore
    // must stay in place until the thread has been joined.
    ScreenWatch(std::vector<GdkRectangle> areas, std::chrono::milliseconds limit, std::function<void()> then)
        : m_changed(areas.size(), false)
    {
        m_thread = std::thread([this, areas = std::move(areas), limit, then = std::move(then)] {
            // When no connection can be opened, nothing is marked as changed, but `then` still
            // runs further down. A caller that relies on `then` to end a dialog is not left
            // waiting.
            if (::Display* x = XOpenDisplay(nullptr)) {
                auto grab = [x](const GdkRectangle& r) {
                    // Reads the rectangle from the root window, so the result is what the screen
                    // shows there, including whatever lies on top of the program's window. An
                    // image that cannot be had gives an empty list.
                    std::vector<unsigned long> out;
                    if (XImage* image = XGetImage(x, DefaultRootWindow(x), r.x, r.y, unsigned(r.width),
                                                  unsigned(r.height), AllPlanes, ZPixmap)) {
                        for (int y = 0; y < r.height; ++y)
                            for (int px = 0; px < r.width; ++px)
                                out.push_back(XGetPixel(image, px, y));
                        XDestroyImage(image);
                    }
                    return out;
                };
                // The reference pictures are taken once, at the start of the thread. Anything
                // drawn before this point belongs to the reference and does not count as a change.
                std::vector<std::vector<unsigned long>> first;
                for (const GdkRectangle& r : areas)
                    first.push_back(grab(r));
                const auto end = std::chrono::steady_clock::now() + limit;
                bool all = false;
                // Polls about every 20 ms and stops early once all rectangles have changed;
                // otherwise it goes on until the limit.
                while (!all && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(20ms);
                    all = true;
                    for (size_t i = 0; i < areas.size(); ++i) {
                        // A flag stays set once raised, and its rectangle is not read again. A
                        // change that is later undone on the screen still counts, provided a poll
                        // caught it.
                        if (!m_changed[i] && grab(areas[i]) != first[i])
                            m_changed[i] = true;
                        all = all && m_changed[i];
                    }
                }
                XCloseDisplay(x);
            }
            // Runs on the watching thread, not on the thread of the GTK loop, and after the X
            // connection is closed. The callback must therefore keep away from widgets; the redraw
            // test starts xdotool here instead.
            then();
        });
    }
    ~ScreenWatch() { join(); }
    void join()
    {
        // The check makes a second call harmless, so a test can join by itself and the destructor
        // can do it again. Destroying a std::thread that is still joinable would end the program.
        if (m_thread.joinable())
            m_thread.join();
    }
    // After join().
    bool changed(size_t area) const { return m_changed[area]; }

private:
    // Not guarded by a lock: the thread writes it while it runs, and only the join makes reading
    // it from the test well defined.
    std::vector<bool> m_changed;
    std::thread m_thread;
};

GdkRectangle onScreen(const ui::Widget& w, ui::Rect local)
{
    // Fractions are cut off, since both XGetImage and xdotool work in whole pixels.
    const ui::Rect r = w.toScreen(local);
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

class SampleEditorTest : public kbtest::DisplayTest
{
protected:
    // A skip in the base class's SetUp only returns from that function, so it has to be asked for
    // here before going on. Error boxes are diverted into `errors`, because a real one would wait
    // for a user.
    void SetUp() override
    {
        kbtest::DisplayTest::SetUp();
        if (IsSkipped())
            return;
        oldErrors = SetErrorBoxBackend([this](std::string_view message, std::string_view title, WindowId) {
            // Message and title are joined with a bar. A box without a title therefore reads
            // "Error: Out of memory|", with the bar at the end.
            errors.push_back(std::string(message) + "|" + std::string(title));
        });
    }
    void TearDown() override
    {
        // Both hooks are static and may hold lambdas that captured this fixture or a test's
        // locals. Left in place, they would be called in the next test with objects that are gone.
        WaveEditorUI::runDialog = {};
        WaveEditorUI::beforeAllocation = {};
        if (saved)
            SetErrorBoxBackend(std::move(oldErrors));
        kbtest::DisplayTest::TearDown();
    }

    // The parameter dialogs answer `result` after `adjust`; their titles are kept.
    void answerDialogs(int result, std::function<void(ui::Dialog&)> adjust = {})
    {
        // Replaces the step that would run a parameter dialog, so no window opens and no event
        // loop is entered. `result` and `adjust` are captured by copy and outlive this call; what
        // `adjust` itself refers to must live until the operation under test has run.
        WaveEditorUI::runDialog = [this, result, adjust](ui::Dialog& d) {
            dialogTitles.push_back(d.windowTitle());
            if (adjust)
                adjust(d);
            // Confirming goes through done(), so the dialog takes its values over as it would on a
            // real OK. For another result done() is not called, and only the return value tells
            // the operation that the user gave up.
            if (result == ui::ResultOK)
                d.done(ui::ResultOK);
            return result;
        };
    }

    // Runs the dialog modally and ends it with `result` from inside its loop.
    static int runEnding(ui::Dialog& d, int result)
    {
        // Posted before doModal(), because that call does not return until the dialog ends; the
        // task is picked up by the dialog's own loop. Capturing the dialog by reference is sound
        // since the loop is over before this function returns.
        CoreApp::post([&d, result] { d.endDialog(result); });
        return d.doModal();
    }

    // Texts of the error boxes in the order they were raised, each as "message|title".
    std::vector<std::string> errors;
    // Grows with each parameter dialog run through the hook. Tests that check one key or one
    // operation clear it first.
    std::vector<std::string> dialogTitles;
    MessageBoxBackend oldErrors;
};

// ---- Effect dialogs -------------------------------------------------------------------------

TEST_F(SampleEditorTest, EffectDialogsFirstUseTextsAndRememberOnlyOnOK)
{
    {
        // These checks need settings without entries of the dialogs, since the values shown are
        // the built-in ones: 98, 25, the linear rate and 33.
        NormalizeDlg n(nullptr);
        CrossfadeDlg x(nullptr);
        FadeInDlg fi(true, nullptr);
        FadeInDlg fo(false, nullptr);
        EXPECT_EQ(labelText(n.valueLabel), "Normalize Amount: 98%");
        EXPECT_EQ(labelText(x.valueLabel), "Starting Point: 25%");
        EXPECT_EQ(labelText(fi.rateLabel), "Fade Rate: Linear");
        EXPECT_EQ(labelText(fi.lengthLabel), "Fade Length: 33%");
        EXPECT_EQ(fi.windowTitle(), "Fade In");
        EXPECT_EQ(fo.windowTitle(), "Fade Out");
        EXPECT_EQ(n.slider->maximum(), 100);
        EXPECT_EQ(fi.rateSlider->maximum(), 127);
        // Cancel writes nothing.
        n.setRatio(50);
        x.setRatio(60);
        fi.setIntens(10);
        // The changed values exist only in the controls at this point. Ending with 2 must not
        // carry them to the settings, which the loop below checks.
        EXPECT_EQ(runEnding(n, 2), 2);
        EXPECT_EQ(runEnding(x, 2), 2);
        EXPECT_EQ(runEnding(fi, 2), 2);
    }
    // The default -1 is no value a slider can give, so reading it back proves that no entry was
    // written at all, not merely that the old value survived.
    for (const char* section : {"Normalize", "XFade", "FadeIn", "FadeOut"})
        EXPECT_EQ(app->readProfileInt(section, "Ratio", -1), -1) << section;

    {
        NormalizeDlg n(nullptr);
        CrossfadeDlg x(nullptr);
        FadeInDlg fi(true, nullptr);
        FadeInDlg fo(false, nullptr);
        n.setRatio(50);
        x.setRatio(60);
        fi.setIntens(10);
        fi.setRatio(70);
        fo.setIntens(100);
        fo.setRatio(20);
        // Ends each dialog with 1, the confirming result. The two fade dialogs share a class but
        // write under separate sections, so fade-in's 10 and 70 and fade-out's 100 and 20 must not
        // overwrite each other.
        for (ui::Dialog* d : std::initializer_list<ui::Dialog*>{&n, &x, &fi, &fo})
            EXPECT_EQ(runEnding(*d, 1), 1);
        EXPECT_EQ(n.ratio, 50);
        EXPECT_EQ(x.ratio, 60);
        EXPECT_EQ(fi.intensity, 10);
        EXPECT_EQ(fi.ratio, 70);
    }
    EXPECT_EQ(app->readProfileInt("Normalize", "Ratio", -1), 50);
    EXPECT_EQ(app->readProfileInt("XFade", "Ratio", -1), 60);
    EXPECT_EQ(app->readProfileInt("FadeIn", "Intensity", -1), 10);
    EXPECT_EQ(app->readProfileInt("FadeIn", "Ratio", -1), 70);
    EXPECT_EQ(app->readProfileInt("FadeOut", "Intensity", -1), 100);
    EXPECT_EQ(app->readProfileInt("FadeOut", "Ratio", -1), 20);

    // Remembered values show; "Default" restores the controls only.
    NormalizeDlg n(nullptr);
    CrossfadeDlg x(nullptr);
    FadeInDlg fi(true, nullptr);
    FadeInDlg fo(false, nullptr);
    // New dialogs read the stored values as they are constructed. The fade rate is shown relative
    // to the middle 64: the stored 100 reads 100 - 64 = 36 and the stored 10 reads 10 - 64 = -54.
    EXPECT_EQ(n.slider->value(), 50);
    EXPECT_EQ(labelText(fo.rateLabel), "Fade Rate: 36");
    EXPECT_EQ(labelText(fi.rateLabel), "Fade Rate: -54");
    n.onDefault();
    x.onDefault();
    fi.onDefault();
    EXPECT_EQ(n.slider->value(), 98);
    EXPECT_EQ(labelText(n.valueLabel), "Normalize Amount: 98%");
    EXPECT_EQ(x.slider->value(), 25);
    EXPECT_EQ(fi.rateSlider->value(), 64);
    EXPECT_EQ(fi.lengthSlider->value(), 33);
    // The defaults are in the controls by now, yet the settings still hold 50 and 10: they would
    // be replaced only by a later OK.
    EXPECT_EQ(app->readProfileInt("Normalize", "Ratio", -1), 50);
    EXPECT_EQ(app->readProfileInt("FadeIn", "Intensity", -1), 10);
}

TEST_F(SampleEditorTest, FadeRateLabels)
{
    // The ends of the range and its middle have words; other values show their distance from 64.
    // The row for 65 checks the step next to the middle, which must already read 1 and not
    // "Linear".
    const struct
    {
        int value;
        const char* text;
    } rows[] = {{0, "Fade Rate: Fast"}, {127, "Fade Rate: Slow"}, {64, "Fade Rate: Linear"},
                {10, "Fade Rate: -54"}, {100, "Fade Rate: 36"},   {65, "Fade Rate: 1"}};
    FadeInDlg d(false, nullptr);
    for (const auto& row : rows) {
        d.setIntens(row.value);
        EXPECT_EQ(labelText(d.rateLabel), row.text) << row.value;
    }
    // The slider's own moves update the label too.
    d.rateSlider->changeValue(0);
    EXPECT_EQ(labelText(d.rateLabel), "Fade Rate: Fast");
}

TEST_F(SampleEditorTest, EffectDialogScreenshots)
{
    NormalizeDlg n(nullptr);
    FadeInDlg f(true, nullptr);
    CrossfadeDlg x(nullptr);
    int i = 0;
    for (ui::Dialog* d : std::initializer_list<ui::Dialog*>{&n, &f, &x}) {
        const ui::Size size = d->clientSize();
        EXPECT_GT(size.width, 280);
        // Each dialog is placed 30 units further right than the one before, at the size it asks
        // for itself.
        ASSERT_TRUE(pt::showAt(*d, {40.0f + 30 * i, 40, size.width, size.height}));
        // The condition never holds, so this pumps events for the full 300 ms and gives the window
        // time to be laid out and painted before its pixels are read.
        pumpTasksUntil([] { return false; }, 300ms);
        GtkWidget* top = pt::toplevelOf(*d);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), 0, 0,
                                                     gtk_widget_get_allocated_width(top),
                                                     gtk_widget_get_allocated_height(top));
        ASSERT_NE(shot, nullptr);
        // The order has to match the dialog list of the loop, as `i` indexes both.
        const char* names[] = {"normalize-dialog", "fade-in-dialog", "crossfade-dialog"};
        testsupport::saveScreenshot(shot, names[i]);
        // gdk_pixbuf_get_from_window hands a new reference to the caller, which is given up here.
        g_object_unref(shot);
        d->showWindow(false);
        ++i;
    }
}

// ---- Wave editor commands ----------------------------------------------------------------------

class WaveEditorUITest : public SampleEditorTest
{
protected:
    void SetUp() override
    {
        SampleEditorTest::SetUp();
        if (IsSkipped())
            return;
        // Built here and not as a plain member, since a window can only be made once the base
        // SetUp has found a display.
        window.emplace();
        ed = new WaveEditorUI(*window, true);
        // Counts the waveChanged signals. Tests compare it to tell one edit from none or from
        // several, and set it back to 0 where an earlier step has already counted.
        ed->connect(ed->waveChanged, [this] { ++changes; });
    }
    void TearDown() override
    {
        // The editor was made on the window, so it goes first, and both go before the base class
        // takes the platform down. After a skipped SetUp the pointer is null and the optional
        // empty, and both lines do nothing.
        delete ed;
        window.reset();
        SampleEditorTest::TearDown();
    }

    // Loads a wave with its three points in frames and fixed values for the other arguments.
    // Loading is not an edit: the command test loads a wave and still expects `changes` to be 0
    // afterwards.
    void load(const AudioWave& w, int start, int loop, int end) { ed->setAudioWave(w, 60, 0, start, loop, end); }

    std::optional<ui::Window> window;
    WaveEditorUI* ed = nullptr;
    int changes = 0;
};

TEST_F(WaveEditorUITest, CommandsTitlesIconsAndTriggers)
{
    const struct
    {
        ui::Command* command;
        const char* title;
        const char* icon;
    } rows[] = {
        {ed->zoomInCommand.get(), "Zoom In (Ctrl+Wheel Up)", "zoomin.png"},
        {ed->zoomOutCommand.get(), "Zoom Out (Ctrl+Wheel Down)", "zoomout.png"},
        {ed->fitCommand.get(), "Fit (Double Click)", "wave_fit.png"},
        {ed->normalizeCommand.get(), "Normalize (N)", "wave_norm.png"},
        {ed->fadeInCommand.get(), "Fade In (I)", "wave_fadein.png"},
        {ed->fadeOutCommand.get(), "Fade Out (O)", "wave_fadeout.png"},
        {ed->crossfadeCommand.get(), "Crossfade (X)", "wave_xfade.png"},
        {ed->pingpongCommand.get(), "Alternating Loop (A)", "wave_pp.png"},
        {ed->reverseCommand.get(), "Reverse (R)", "wave_reverse.png"},
        {ed->trimCommand.get(), "Trim (T)", "wave_trim.png"},
    };
    // The keys stand in the titles only. The commands carry no shortcut of their own, because the
    // dialog's key handler decides whether a letter is a command or belongs to a field.
    for (const auto& row : rows) {
        EXPECT_EQ(row.command->title(), row.title);
        EXPECT_EQ(row.command->iconName(), row.icon);
        EXPECT_TRUE(row.command->shortcut().empty()) << row.title;
    }

    ed->setRect({0, 0, 600, 300});
    load(constantWave(4000), 1000, 1000, 3000);
    ed->zoomInCommand->triggered();
    // The number of frames in view. The whole wave is 4000, so a smaller number shows that the
    // zoom took effect.
    const int zoomed = ed->lastFrame() - ed->firstFrame();
    EXPECT_LT(zoomed, 4000);
    ed->zoomOutCommand->triggered();
    EXPECT_GT(ed->lastFrame() - ed->firstFrame(), zoomed);
    ed->zoomInCommand->triggered();
    ed->fitCommand->triggered();
    EXPECT_EQ(ed->firstFrame(), 0);
    EXPECT_EQ(ed->lastFrame(), 4000);

    // The dialog commands open their dialogs (cancelled here).
    answerDialogs(ui::ResultCancel);
    // The order of this list is the order in which the titles are expected below.
    for (ui::Command* c : {ed->normalizeCommand.get(), ed->fadeInCommand.get(), ed->fadeOutCommand.get(),
                           ed->crossfadeCommand.get()})
        c->triggered();
    EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Normalize", "Fade In", "Fade Out", "Crossfade"}));
    EXPECT_EQ(changes, 0);
    ed->reverseCommand->triggered();
    EXPECT_EQ(changes, 1);
    // The loop runs from 1000 to 3000, so its 2000 frames are added once more: 4000 become 6000
    // and the end point moves to 5000.
    ed->pingpongCommand->triggered();
    EXPECT_EQ(ed->frameCount(), 6000);
    // Trimming keeps start to end, which after the alternating loop is 1000 to 5000, so 4000
    // frames remain. With the reverse and the loop this is the third edit counted.
    ed->trimCommand->triggered();
    EXPECT_EQ(ed->frameCount(), 4000);
    EXPECT_EQ(changes, 3);
}

TEST_F(WaveEditorUITest, EditOperationsOnA16BitWave)
{
    // Normalize at 98: the larger channel peak becomes 0.98.
    auto k = sineKeybank(4410, 2, 0.5, 0, 0, 4410);
    load(k->audio, 0, 0, 4410);
    answerDialogs(ui::ResultOK);
    // Only the flag is raised, no sound is started; the operation has to clear it, so that the
    // wave is not played while it is being changed.
    ed->source.playing.store(true);
    ed->normalize();
    EXPECT_FALSE(ed->source.playing.load());
    // The gain is found from the louder channel and used for both: 0.98 / 0.5 = 1.96, so the right
    // channel goes from 0.25 to 0.49 and the balance between the two is kept.
    EXPECT_NEAR(peakOf(ed->source.wave.left), 0.98, 1e-4);
    EXPECT_NEAR(peakOf(ed->source.wave.right), 0.49, 1e-3);
    EXPECT_EQ(changes, 1);

    // Fades of the given lengths over start 1000 .. end 3000 of a constant wave.
    struct FadeRow
    {
        bool in;
        int length;
        int firstChanged; // -1: nothing changes
        int lastChanged;
    };
    // The length is a percentage of the 2000 frames between start and end. A fade-in of 50 covers
    // the first half, 1000 to 1999, and a fade-out of 50 the second, 2000 to 2999; a length of 0
    // touches no sample.
    const FadeRow fades[] = {{true, 100, 1000, 2999}, {true, 0, -1, -1}, {false, 100, 1000, 2999},
                             {false, 50, 2000, 2999}, {true, 50, 1000, 1999}};
    for (const FadeRow& row : fades) {
        SCOPED_TRACE(std::to_string(row.in) + " " + std::to_string(row.length));
        load(constantWave(4000), 1000, 1000, 3000);
        const Wave::Samples before = ed->source.wave.left;
        answerDialogs(ui::ResultOK, [&row](ui::Dialog& d) {
            auto& f = dynamic_cast<FadeInDlg&>(d);
            f.setRatio(row.length);
            // 64 is the linear rate, so the curve changes its samples evenly along the fade.
            f.setIntens(64);
        });
        changes = 0;
        row.in ? ed->fadeIn() : ed->fadeOut();
        // Confirming counts as one edit even for the row of length 0, where no sample differs.
        EXPECT_EQ(changes, 1);
        const Wave::Samples& after = ed->source.wave.left;
        int first = -1, last = -1;
        for (int i = 0; i < 4000; ++i)
            if (after[size_t(i)] != before[size_t(i)]) {
                if (first < 0)
                    first = i;
                last = i;
            }
        // The row of length 0 ends here, without the check of the edges and the points.
        if (row.firstChanged < 0) {
            EXPECT_EQ(first, -1);
            continue;
        }
        // Allow the curve's unchanged end sample (gain 1 at one edge).
        EXPECT_GE(first, row.firstChanged);
        EXPECT_LE(first, row.firstChanged + 1);
        EXPECT_LE(last, row.lastChanged);
        EXPECT_GE(last, row.lastChanged - 1);
        EXPECT_EQ(ed->startPoint(), 1000);
        EXPECT_EQ(ed->endPoint(), 3000);
    }

    // Crossfade at starting point 25 crossfades with ratio 0.75.
    {
        auto s = sineKeybank(8000, 1, 0.5, 0, 4000, 8000);
        load(s->audio, 0, 4000, 8000);
        // A copy of the wave as loaded, taken before the edit. The same effect is applied to it
        // directly, so the comparison tests how the editor calls the effect, not the effect's
        // arithmetic.
        Wave expected = ed->source.wave;
        Effects::crossfade(expected, 0, 0.75, 4000, 8000);
        // The dialog holds the starting point in percent while the effect takes the part to be
        // faded: 1 - 25 / 100 = 0.75.
        answerDialogs(ui::ResultOK, [](ui::Dialog& d) { dynamic_cast<CrossfadeDlg&>(d).setRatio(25); });
        ed->crossfade();
        EXPECT_EQ(ed->source.wave.left, expected.left);
        EXPECT_EQ(ed->loopPoint(), 4000);
    }

    // Alternating loop: loop 1000, end 3000 adds 2000 frames, end 5000, view fitted.
    load(constantWave(4000), 0, 1000, 3000);
    ed->setRect({0, 0, 600, 300});
    // Without zooming in first the view would show the whole wave anyway, and the check of the
    // fitted view below would prove nothing.
    ed->zoomIn();
    changes = 0;
    ed->pingpong();
    EXPECT_EQ(ed->frameCount(), 6000);
    EXPECT_EQ(ed->endPoint(), 5000);
    EXPECT_EQ(ed->loopPoint(), 1000);
    EXPECT_EQ(ed->firstFrame(), 0);
    EXPECT_EQ(ed->lastFrame(), 6000);
    EXPECT_EQ(changes, 1);
}

TEST_F(WaveEditorUITest, CancelAndFailuresChangeNothing)
{
    auto k = sineKeybank(4000, 2, 0.5, 500, 1000, 3000);
    const std::function<void(WaveEditorUI&)> ops[] = {[](WaveEditorUI& e) { e.normalize(); },
                                                      [](WaveEditorUI& e) { e.fadeIn(); },
                                                      [](WaveEditorUI& e) { e.fadeOut(); },
                                                      [](WaveEditorUI& e) { e.crossfade(); }};
    for (const auto& op : ops) {
        load(k->audio, 500, 1000, 3000);
        const Wave before = ed->source.wave;
        answerDialogs(ui::ResultCancel);
        int moved = 0;
        // Declared after the counter it refers to, so it is destroyed first. Each round
        // disconnects its own listener; otherwise the next load would call one whose counter is
        // gone.
        qv::scoped_connection c(ed->pointsChanged.connect([&moved](int, int, int) { ++moved; }));
        changes = 0;
        op(*ed);
        EXPECT_EQ(ed->source.wave.left, before.left);
        EXPECT_EQ(ed->source.wave.right, before.right);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(ed->startPoint(), 500);
        EXPECT_EQ(ed->loopPoint(), 1000);
        EXPECT_EQ(ed->endPoint(), 3000);
    }

    // A fade over an empty start..end range opens no dialog.
    load(k->audio, 2000, 2000, 2000);
    // The cancelled dialogs above have left their titles here. OK is answered this time, so a
    // dialog opened by mistake would also go on to edit.
    dialogTitles.clear();
    answerDialogs(ui::ResultOK);
    ed->fadeIn();
    ed->fadeOut();
    EXPECT_TRUE(dialogTitles.empty());

    // Out of memory in the alternating loop: the box, no signal, nothing moved.
    load(k->audio, 500, 1000, 3000);
    // The hook stands for a failing allocation. The operation has to reserve its memory before it
    // touches the wave or the points, or the frame count and the end point checked below could
    // already have moved.
    WaveEditorUI::beforeAllocation = [] { throw std::bad_alloc(); };
    changes = 0;
    ed->pingpong();
    EXPECT_EQ(errors, (std::vector<std::string>{"Error: Out of memory|"}));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ed->frameCount(), 4000);
    EXPECT_EQ(ed->endPoint(), 3000);
    EXPECT_EQ(ed->loopPoint(), 1000);
}

// ---- Sample editor dialog -----------------------------------------------------------------------

int snapshots(const LoopEditDlg& d) { return static_cast<int>(d.undoList.undoList.size()); }

TEST_F(SampleEditorTest, UndoRestoresTheOpeningStateAndRedoReapplies)
{
    auto k = sineKeybank(8000, 2, 0.5, 1000, 2000, 6000);
    LoopEditDlg d(nullptr, k.get());
    ASSERT_NE(d.keybank(), nullptr);
    // The dialog edits a copy of its own; the keybank passed in is written on OK only.
    EXPECT_NE(d.keybank(), k.get());
    // No event loop runs here, so the idle handler that enables and disables the commands is
    // called by hand. The same holds for the later calls in this test.
    d.onIdle();
    EXPECT_FALSE(d.undoCommand->isEnabled());
    EXPECT_FALSE(d.redoCommand->isEnabled());
    // The opening state is already one snapshot, so a single one means that there is nothing to
    // undo.
    EXPECT_EQ(snapshots(d), 1);

    // A typed point is no step of its own; it rides on the next snapshot.
    EXPECT_TRUE(d.startEdit->setValue(1500));
    EXPECT_EQ(d.keybank()->start_point, 1500u);
    EXPECT_EQ(snapshots(d), 1);

    answerDialogs(ui::ResultOK);
    d.editor->normalize();
    // The new snapshot holds the normalized samples and also the start point 1500 typed before it.
    EXPECT_EQ(snapshots(d), 2);
    const Buffer normalized = d.keybank()->audio.left;
    EXPECT_NE(normalized, k->audio.left);
    d.onIdle();
    EXPECT_TRUE(d.undoCommand->isEnabled());

    d.undo();
    EXPECT_EQ(d.keybank()->audio.left, k->audio.left);
    EXPECT_EQ(d.keybank()->audio.right, k->audio.right);
    // Undo goes back to the opening snapshot, where the start was 1000. The typed 1500 was never
    // recorded alone, so one undo takes both changes back and one redo brings both again.
    EXPECT_EQ(d.keybank()->start_point, 1000u);
    EXPECT_EQ(d.editor->startPoint(), 1000);
    EXPECT_EQ(d.startEdit->value(), 1000);
    d.onIdle();
    EXPECT_FALSE(d.undoCommand->isEnabled());
    EXPECT_TRUE(d.redoCommand->isEnabled());

    d.redo();
    EXPECT_EQ(d.keybank()->audio.left, normalized);
    EXPECT_EQ(d.keybank()->start_point, 1500u);

    // A released marker drag records one step.
    d.editor->setEndPoint(5000);
    EXPECT_EQ(snapshots(d), 2);
    // Raises the signal that ends a marker drag. Setting the point alone added nothing, so the
    // many positions passed during a drag give a single step.
    d.editor->pointDragged();
    EXPECT_EQ(snapshots(d), 3);
    // The document's keybank is untouched until OK.
    EXPECT_EQ(k->end_point, 6000u);
}

TEST_F(SampleEditorTest, CommitCopiesOnOKOnlyAndSurvivesOutOfMemory)
{
    auto k = sineKeybank(8000, 1, 0.5, 1000, 2000, 6000);
    // A separate copy to compare with, since `k` itself is the target of the commit.
    const XS_Keybank original = *k;
    answerDialogs(ui::ResultOK);
    {
        LoopEditDlg d(nullptr, k.get());
        d.editor->normalize();
        d.endEdit->setValue(7000);
        // Cancelling lets the dialog end, hence true, and drops the working copy with both edits.
        EXPECT_TRUE(d.done(ui::ResultCancel));
        EXPECT_EQ(k->audio.left, original.audio.left);
        EXPECT_EQ(k->end_point, 6000u);
    }
    {
        LoopEditDlg d(nullptr, k.get());
        d.editor->normalize();
        d.endEdit->setValue(7000);
        d.keybank()->note_lo = 30;
        d.keybank()->xk_fine = 70;
        // Set only after the edits are made, so the first allocation to fail is that of the
        // commit.
        WaveEditorUI::beforeAllocation = [] { throw std::bad_alloc(); };
        // False means that the dialog must not close. The working copy stays as it was and the
        // target is still whole, which lets the second try below succeed with the same edits.
        EXPECT_FALSE(d.done(ui::ResultOK));
        EXPECT_EQ(errors, (std::vector<std::string>{"Error: Out of memory|"}));
        EXPECT_EQ(k->audio.left, original.audio.left);
        WaveEditorUI::beforeAllocation = {};
        // Copied before done(), because a successful commit gives the working copy away and
        // keybank() is null from then on.
        const Buffer edited = d.keybank()->audio.left;
        EXPECT_TRUE(d.done(ui::ResultOK));
        EXPECT_EQ(k->audio.left, edited);
        EXPECT_EQ(k->end_point, 7000u);
        // Fields without an editor control in this test are carried over as well: the commit takes
        // over the whole keybank, not just samples and points.
        EXPECT_EQ(k->note_lo, 30);
        EXPECT_EQ(k->xk_fine, 70);
        EXPECT_EQ(k->audio.bits, 16);
        EXPECT_EQ(k->audio.channels, 1);
        EXPECT_EQ(k->audio.rate, 44100);
        EXPECT_EQ(d.keybank(), nullptr);
    }
}

TEST_F(SampleEditorTest, PointFieldsRangesAndPushes)
{
    auto k = sineKeybank(44100, 2, 0.5, 11025, 20000, 33075);
    LoopEditDlg d(nullptr, k.get());
    for (ui::ValueEdit* e : {d.startEdit, d.loopEdit, d.endEdit}) {
        EXPECT_EQ(e->minimum(), 0);
        EXPECT_EQ(e->maximum(), 44100);
    }
    // One frame past the end is refused, not clamped: setValue() returns false and the end point
    // stays at 33075.
    EXPECT_FALSE(d.endEdit->setValue(44101));
    EXPECT_EQ(d.editor->endPoint(), 33075);

    struct Row
    {
        int start, loop, end;
    };
    // A start beyond the loop point pushes it along, here from 20000 to 25000. The end at 33075 is
    // still behind both and does not move; the start of 40000 further down pushes both.
    EXPECT_TRUE(d.startEdit->setValue(25000));
    EXPECT_EQ(d.editor->loopPoint(), 25000);
    EXPECT_EQ(d.editor->endPoint(), 33075);
    EXPECT_TRUE(d.startEdit->setValue(40000));
    // The points live in three places: the wave editor, the working keybank and the fields. One
    // change has to reach all of them, so each is read back and compared.
    for (const Row& got : {Row{d.editor->startPoint(), d.editor->loopPoint(), d.editor->endPoint()},
                           Row{int(d.keybank()->start_point), int(d.keybank()->loop_point),
                               int(d.keybank()->end_point)},
                           Row{d.startEdit->value(), d.loopEdit->value(), d.endEdit->value()}}) {
        EXPECT_EQ(got.start, 40000);
        EXPECT_EQ(got.loop, 40000);
        EXPECT_EQ(got.end, 40000);
    }
}

TEST_F(SampleEditorTest, KeybankWithoutSampleWidthOpensEmpty)
{
    const struct
    {
        int channels;
        int bits;
    } rows[] = {{0, 16}, {1, 4}, {2, 0}};
    for (const auto& row : rows) {
        // The buffer holds 200 bytes in each row, so a frame count of 0 can only come from the
        // format: no channel, or less than one whole byte per sample. The end point 50 then lies
        // outside the empty wave, and the fields must still have the range 0 to 0.
        auto k = sineKeybank(100, 1, 0.5, 0, 0, 50);
        k->audio.channels = row.channels;
        k->audio.bits = row.bits;
        EXPECT_EQ(LoopEditDlg::framesOf(*k), 0);
        LoopEditDlg d(nullptr, k.get());
        EXPECT_EQ(d.editor->frameCount(), 0);
        EXPECT_EQ(d.startEdit->maximum(), 0);
        EXPECT_EQ(d.endEdit->maximum(), 0);
    }
}

TEST_F(SampleEditorTest, KeysOfTheDialog)
{
    auto k = sineKeybank(44100, 1, 0.5, 11025, 22050, 33075);
    LoopEditDlg d(nullptr, k.get());
    // The view needs a size before zooming and centring have a meaning, and this dialog is not
    // shown in a window.
    d.editor->setRect({0, 0, 700, 300});
    answerDialogs(ui::ResultCancel);

    // The key comes with the event, but the modifiers are read from the input state, so the held
    // mask is in force just while onKeyDown() runs. The result tells whether the dialog claimed
    // the key.
    auto press = [&d](int key, int modifiers) {
        HeldKeys held(modifiers);
        KeyEvent e;
        e.key = key;
        d.onKeyDown(e);
        return e.handled;
    };
    // Dialog keys: the dialog titles opened and whether the key is handled.
    // The letters are commands only without Ctrl or Alt; a Ctrl chord is
    // handled all the same (it never ends the dialog).
    const struct
    {
        int key;
        int modifiers;
        const char* dialog;
        bool handled;
    } rows[] = {{'N', 0, "Normalize", true},  {'N', kCtrl, nullptr, true},   {'I', 0, "Fade In", true},
                {'O', kCtrl, nullptr, true},    {'X', 0, "Crossfade", true}, {'X', kCtrl, nullptr, true},
                {'X', kAlt, nullptr, false},    {'Q', 0, nullptr, false},    {'Q', kCtrl, nullptr, true},
                {'Z', 0, nullptr, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, char(row.key)) + std::to_string(row.modifiers));
        // Cleared for each row, so that a title can only come from this key press.
        dialogTitles.clear();
        EXPECT_EQ(press(row.key, row.modifiers), row.handled);
        if (row.dialog) {
            EXPECT_EQ(dialogTitles, std::vector<std::string>{row.dialog});
        } else {
            EXPECT_TRUE(dialogTitles.empty());
        }
    }

    // S, L, E centre (not handled); with Shift they zoom to the point.
    struct View
    {
        int first, last;
    };
    auto view = [&d] { return View{d.editor->firstFrame(), d.editor->lastFrame()}; };
    // The Shift chord is compared with a direct zoomTo() from the same fitted view. The plain
    // letter then starts from the zoomed view, where the point could well be out of sight, and has
    // to bring it in.
    for (const auto& [key, point] : {std::pair{'S', 11025}, std::pair{'L', 22050}, std::pair{'E', 33075}}) {
        d.editor->fit();
        // The return value is false although the view has moved: these letters act but are not
        // claimed.
        EXPECT_FALSE(press(key, kShift));
        const View zoomed = view();
        d.editor->fit();
        d.editor->zoomTo(point);
        EXPECT_EQ(zoomed.first, view().first);
        EXPECT_EQ(zoomed.last, view().last);
        EXPECT_FALSE(press(key, 0));
        EXPECT_LE(view().first, point);
        EXPECT_GE(view().last, point);
    }

    // A, R, T edit; Ctrl+Z and Ctrl+Y undo and redo them. Ctrl+A is no
    // command.
    EXPECT_TRUE(press('A', kCtrl));
    EXPECT_EQ(d.editor->frameCount(), 44100);
    // The loop is 22050 to 33075, so 11025 frames are added and the end point moves to 44100.
    EXPECT_TRUE(press('A', 0));
    EXPECT_EQ(d.editor->frameCount(), 44100 + 11025);
    EXPECT_TRUE(press('Z', kCtrl));
    EXPECT_EQ(d.editor->frameCount(), 44100);
    EXPECT_TRUE(press('Y', kCtrl));
    EXPECT_EQ(d.editor->frameCount(), 44100 + 11025);
    // Trims to 11025 up to the end point 44100, which the redo has brought back, and so leaves
    // 33075 frames.
    EXPECT_TRUE(press('T', 0));
    EXPECT_EQ(d.editor->frameCount(), 33075);
    // Ctrl+R is claimed but edits nothing, so the number of snapshots must stay; the plain R then
    // adds exactly one.
    const int snaps = snapshots(d);
    EXPECT_TRUE(press('R', kCtrl));
    EXPECT_EQ(snapshots(d), snaps);
    EXPECT_TRUE(press('R', 0));
    EXPECT_EQ(snapshots(d), snaps + 1);

    // Escape while the preview plays stops it and is handled.
    d.editor->source.playing.store(true);
    EXPECT_TRUE(press(Key::Escape, 0));
    EXPECT_FALSE(d.editor->source.playing.load());
}

// The dialog in a real window: its size, its look and synthetic input.
class SampleEditorWindowTest : public SampleEditorTest
{
protected:
    void SetUp() override
    {
        SampleEditorTest::SetUp();
        // The tool bar's pictures are read from the source tree, and drawing the SVG ones needs a
        // backend. Both are global and are put back in TearDown.
        SetResourceBufferFolder(FERROWIN_SOURCE_DIR "/resources");
        oldSvg = SVG_Document::setBackend(ui::CreateRsvgDocument);
    }
    void TearDown() override
    {
        SetResourceBufferFolder({});
        SVG_Document::setBackend(std::move(oldSvg));
        SampleEditorTest::TearDown();
    }
    SVG_Document::Backend oldSvg;
    static GtkWidget* viewOf(const ui::Window& w)
    {
        // The cast is to a reference, so a window of another platform backend throws here and does
        // not yield a null widget.
        return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native).view();
    }
    static GdkPixbuf* shot(ui::Window& w)
    {
        // Reads the whole top-level window, so pixel positions are relative to its corner. The
        // caller owns the picture.
        GtkWidget* top = pt::toplevelOf(w);
        return gdk_pixbuf_get_from_window(gtk_widget_get_window(top), 0, 0, gtk_widget_get_allocated_width(top),
                                          gtk_widget_get_allocated_height(top));
    }
    // The window's pixels once `drawn` holds for them; the last ones read
    // when it does not within the limit.
    static GdkPixbuf* shotWhen(ui::Window& w, const std::function<bool(GdkPixbuf*)>& drawn)
    {
        GdkPixbuf* p = nullptr;
        pumpTasksUntil(
            [&] {
                // Each try gives up the picture of the one before, so just the last one is left,
                // and it belongs to the caller. It is null when no picture could be taken.
                if (p)
                    g_object_unref(p);
                p = shot(w);
                return p && drawn(p);
            },
            5s);
        return p;
    }
    static unsigned pixel(GdkPixbuf* p, int x, int y)
    {
        // Rows may be padded and pixels may have three or four bytes, so both distances are asked
        // for. The result is packed as 0xRRGGBB without alpha; the position is not checked against
        // the size.
        const guchar* q = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                          x * gdk_pixbuf_get_n_channels(p);
        return (unsigned(q[0]) << 16) | (unsigned(q[1]) << 8) | q[2];
    }
    static bool isOutline(unsigned c)
    {
        // Allows each channel to be off by 24, so slightly blended edges still count: red from
        // 231, green from 168 to 216, blue up to 24.
        auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
        return near(int(c >> 16), 0xFF) && near(int((c >> 8) & 0xFF), 0xC0) && near(int(c & 0xFF), 0x00);
    }
    // Columns and the height (rows) covered by outline pixels in the wave area.
    struct Outline
    {
        // The starting values are out of order on purpose: any real column replaces both, and
        // `rows` stays 0 when no outline pixel was found.
        int minX = 1 << 30, maxX = -1, rows = 0;
    };
    static Outline outline(GdkPixbuf* p, ui::Rect area)
    {
        Outline o;
        for (int y = int(area.y); y < int(area.y + area.height); ++y) {
            bool row = false;
            for (int x = int(area.x); x < int(area.x + area.width); ++x)
                if (isOutline(pixel(p, x, y))) {
                    o.minX = std::min(o.minX, x);
                    o.maxX = std::max(o.maxX, x);
                    row = true;
                }
            // A row counts once however many outline pixels it has, which makes the sum a measure
            // of the wave's height.
            o.rows += row ? 1 : 0;
        }
        return o;
    }
};

TEST_F(SampleEditorWindowTest, RealWindowSizeLookKeysAndMenu)
{
    auto k = sineKeybank(44100, 2, 0.5, 11025, 11025, 33075);
    // The expected sizes are given unscaled, so the scale of this display is read from a window
    // that is never shown.
    const float s0 = [] {
        ui::Window probe;
        return probe.scaleUIX();
    }();
    {
        LoopEditDlg d(nullptr, k.get());
        EXPECT_NEAR(d.clientSize().width, 760 * s0, 1.5);
        EXPECT_NEAR(d.clientSize().height, 530 * s0, 1.5);
        ASSERT_TRUE(pt::showAt(d, {20, 20, 800 * s0, 560 * s0}));
        // Waits until the new size has reached the dialog. It is destroyed at the end of this
        // block, and the dialog made next has to open 800 wide, the size the first one was left
        // at.
        pumpTasksUntil([&d, s0] { return d.clientSize().width >= 799 * s0; }, 3s);
    }
    LoopEditDlg d(nullptr, k.get());
    EXPECT_NEAR(d.clientSize().width, 800 * s0, 1.5);
    EXPECT_EQ(d.windowTitle(), "Sample Editor");
    EXPECT_EQ(d.toolBar->buttons.size(), 13u);
    ASSERT_TRUE(pt::showAt(d, {20, 20, 760 * s0, 530 * s0}));

    ui::Rect er, wr, area;
    // The rectangles are read again at every try, since the layout may still change until the
    // first drawing. After this call they hold the values that go with the returned picture.
    GdkPixbuf* first = shotWhen(d, [&](GdkPixbuf* p) {
        er = d.editor->rect();
        wr = d.editor->waveRect();
        area = ui::Rect{er.x + wr.x, er.y + wr.y, wr.width, wr.height};
        return outline(p, area).rows > 0;
    });
    ASSERT_NE(first, nullptr);
    testsupport::saveScreenshot(first, "sample-editor");
    const Outline o1 = outline(first, area);
    ASSERT_GT(o1.rows, 0);
    // The outline covers start to end only. pixelOf() counts from the editor's left edge, so the
    // editor's own offset in the window is added; one pixel of slack allows for rounding.
    EXPECT_GE(o1.minX, int(er.x) + d.editor->pixelOf(11025) - 1);
    EXPECT_LE(o1.maxX, int(er.x) + d.editor->pixelOf(33075) + 1);

    // N opens "Normalize"; Return there confirms; the outline grows.
    GtkWidget* top = pt::toplevelOf(d);
    // Here the parameter dialog really runs. The task that presses Return is posted before
    // doModal(), waits in the dialog's loop until the window is mapped and only then sends the
    // key, which would otherwise have no window to go to.
    WaveEditorUI::runDialog = [this](ui::Dialog& dialog) {
        dialogTitles.push_back(dialog.windowTitle());
        CoreApp::post([&dialog] {
            pumpTasksUntil([&dialog] {
                GtkWidget* t = pt::toplevelOf(dialog);
                return t && gtk_widget_get_mapped(t);
            }, 3s);
            pt::sendKey(pt::toplevelOf(dialog), GDK_KEY_Return);
        });
        return dialog.doModal();
    };
    pt::sendKey(top, GDK_KEY_n);
    EXPECT_EQ(dialogTitles, std::vector<std::string>{"Normalize"});
    // The peak goes from 0.5 to 0.98, so the outline becomes nearly twice as high and the margin
    // of ten rows is easily passed.
    GdkPixbuf* second = shotWhen(d, [&](GdkPixbuf* p) { return outline(p, area).rows > o1.rows + 10; });
    ASSERT_NE(second, nullptr);
    testsupport::saveScreenshot(second, "sample-editor-normalized");
    EXPECT_GT(outline(second, area).rows, o1.rows + 10);
    g_object_unref(second);

    // Ctrl+Z restores the first picture of the wave.
    pt::sendKey(top, GDK_KEY_z, GDK_CONTROL_MASK);
    // Lives outside the lambda so that the check after the wait sees the count of the last try;
    // each try starts again from 0.
    int differing = 0;
    GdkPixbuf* third = shotWhen(d, [&](GdkPixbuf* p) {
        differing = 0;
        for (int y = int(area.y); y < int(area.y + area.height); ++y)
            for (int x = int(area.x); x < int(area.x + area.width); ++x)
                differing += pixel(first, x, y) != pixel(p, x, y) ? 1 : 0;
        // A few pixels may differ, so the wait ends below 20 and does not ask for identical
        // pictures.
        return differing < 20;
    });
    ASSERT_NE(third, nullptr);
    EXPECT_LT(differing, 20);
    g_object_unref(third);
    g_object_unref(first);

    // The context menu: ten items, only inside the wave area.
    std::vector<std::string> titles;
    {
        // Without a title to choose, the scripted menu picks nothing; it just counts how often a
        // menu is run and passes it to the callback, which notes titles and shortcuts.
        menutest::ScriptedMenus menus(std::nullopt, [&titles](ui::Menu& m) {
            for (ui::Command* c : menutest::commands(m, false))
                titles.push_back(c->title() + (c->shortcut().empty() ? "" : "=" + c->shortcut()));
        });
        GdkWindow* view = gtk_widget_get_window(viewOf(d));
        // The event goes to the window's view, so it takes `area`, which includes the editor's
        // offset. The events built by hand further down go straight to the editor and use `wr`,
        // which is relative to it.
        pt::sendPress(view, 3, area.x + area.width / 2, area.y + area.height / 2, GDK_CURRENT_TIME);
        pt::sendRelease(view, 3, area.x + area.width / 2, area.y + area.height / 2, GDK_CURRENT_TIME);
        pumpTasksUntil([&menus] { return menus.execs > 0; }, testsupport::kEventLimit);
        EXPECT_EQ(menus.execs, 1);
        // Over the status line and over the scroll bar: nothing.
        MouseEvent e;
        e.buttons = 2;
        e.x = int(wr.x + 10);
        // Four units above the wave and, below, six units under it: both are inside the editor but
        // outside the wave.
        e.y = int(wr.y - 4);
        d.editor->onContextMenu(e);
        e.y = int(wr.y + wr.height + 6);
        d.editor->onContextMenu(e);
        EXPECT_EQ(menus.execs, 1);
    }
    const std::vector<std::string> expected = {
        "Set Start Point Here", "Set Loop Point Here", "Set End Point Here", "",
        "View Start Point", "View Loop Point", "View End Point", "",
        "Zoom Here", "Zoom To Start Point=Shift+S", "Zoom To Loop Point=Shift+L", "Zoom To End Point=Shift+E"};
    // The list has twelve entries because the two separators show up as empty titles.
    EXPECT_EQ(titles, expected);

    // "Set Loop Point Here" at a frame sets the loop there and records a step.
    {
        menutest::ScriptedMenus menus(std::string("Set Loop Point Here"));
        MouseEvent e;
        e.buttons = 2;
        // At 0.4 of the width the frame is about 17640, between the start at 11025 and the end at
        // 33075, so the loop point can be set there without pushing another point.
        e.x = int(wr.x + wr.width * 0.4f);
        e.y = int(wr.y + wr.height / 2);
        const int frame = d.editor->frameAt(float(e.x));
        // Counted before the menu runs, so the comparison shows that the command recorded exactly
        // one step.
        const int before = snapshots(d);
        d.editor->onContextMenu(e);
        EXPECT_EQ(d.editor->loopPoint(), frame);
        EXPECT_EQ(int(d.keybank()->loop_point), frame);
        EXPECT_EQ(snapshots(d), before + 1);
    }
    {
        menutest::ScriptedMenus menus(std::string("Zoom To End Point"));
        d.editor->fit();
        MouseEvent e;
        e.buttons = 2;
        e.x = int(wr.x + 5);
        e.y = int(wr.y + 5);
        d.editor->onContextMenu(e);
        const int first = d.editor->firstFrame(), last = d.editor->lastFrame();
        // The reference is made from the same fitted view as the menu command, so both zooms begin
        // alike and must end in the same range.
        d.editor->fit();
        d.editor->zoomTo(d.editor->endPoint());
        EXPECT_EQ(first, d.editor->firstFrame());
        EXPECT_EQ(last, d.editor->lastFrame());
    }
}

// A point typed into its field and confirmed at once, with Return or a
// click on OK, reaches the document's keybank; typed with its thousands
// marked, as the program writes frame counts, it is the same point.
TEST_F(SampleEditorWindowTest, TypedPointConfirmedAtOnceIsKept)
{
    const struct
    {
        int field; // 0 start, 1 loop, 2 end
        const char* typed;
        bool byReturn;
        uint32_t point;
    } rows[] = {{0, "5000", true, 5000},      {1, "20000", true, 20000},   {2, "30000", false, 30000},
                {0, "7000", false, 7000},     {2, "44,100", true, 44100},  {1, "22.050", false, 22050},
                {0, "1,000", true, 1000}};
    auto screenCentre = [](const ui::Widget& w) {
        const ui::Rect r = w.toScreen(ui::Rect{0, 0, w.rect().width, w.rect().height});
        const int x = int(r.x + r.width / 2), y = int(r.y + r.height / 2);
        return std::vector<std::string>{std::to_string(x), std::to_string(y)};
    };
    for (const auto& row : rows) {
        // 88200 frames leave room for the largest typed value, 44100. The values are chosen so
        // that no point passes another: the starts stay below the loop point 11025, and the loop
        // and end values above the point before them.
        auto k = sineKeybank(88200, 1, 0.5, 0, 11025, 88200);
        LoopEditDlg d(nullptr, k.get());
        ui::ValueEdit* field = row.field == 0 ? d.startEdit : row.field == 1 ? d.loopEdit : d.endEdit;
        bool sent = false;
        CoreApp::post([&] {
            GtkWidget* top = nullptr;
            pumpTasksUntil([&] {
                top = pt::toplevelOf(d);
                return top && gtk_widget_get_mapped(top);
            }, 5s);
            // Input from xdotool goes to the window that has the focus, so nothing is sent until
            // the dialog is active.
            pt::focusUntilActive(top, [&] { return d.isWindowActivated(); });
            // Click, digits and confirmation are put into one xdotool call. That way Return or the
            // click on OK follows the last digit at once, before the field has applied the number
            // by itself.
            std::vector<std::string> args{"mousemove"};
            for (const std::string& a : screenCentre(*field))
                args.push_back(a);
            // Keys, not "type", which would take the rest of the chain as text.
            for (const char* a : {"click", "1", "key"})
                args.push_back(a);
            for (const char* c = row.typed; *c; ++c)
                args.push_back(*c == ',' ? "comma" : *c == '.' ? "period" : std::string(1, *c));
            if (row.byReturn) {
                args.push_back("key");
                args.push_back("Return");
            } else {
                args.push_back("mousemove");
                for (const std::string& a : screenCentre(*d.getButton(ui::ResultOK)))
                    args.push_back(a);
                args.push_back("click");
                args.push_back("1");
            }
            sent = pt::xdotool(args);
            // A dialog the input did not end is ended here, unconfirmed.
            if (!pumpTasksUntil([&] { return !d.isWindowVisible(); }, 10s))
                d.endModal(0);
        });
        EXPECT_EQ(d.doModal(), ui::ResultOK) << row.typed;
        EXPECT_TRUE(sent);
        // Read from the document's keybank and not from the dialog's copy, so the value has gone
        // through the commit.
        const uint32_t point = row.field == 0 ? k->start_point : row.field == 1 ? k->loop_point : k->end_point;
        EXPECT_EQ(point, row.point) << row.typed << (row.byReturn ? " with Return" : " with OK");
    }
}

// A point typed into a field of a sample editor opened by a menu command
// (a queued task) is applied and shown 750 ms later with no further input:
// the field's number and the loop marker in the wave redraw on their own.
TEST_F(SampleEditorWindowTest, TypedPointRedrawsWithoutFurtherInput)
{
    auto k = sineKeybank(44100, 1, 0.5, 0, 11025, 44100);
    LoopEditDlg d(nullptr, k.get());
    std::optional<ScreenWatch> watch;
    // The timeout callback is a plain C function and cannot capture, so what it needs travels
    // through this struct. The struct holds references to the dialog and the watch and has to
    // outlive the callback.
    struct Step
    {
        LoopEditDlg& dialog;
        std::optional<ScreenWatch>& watch;
        bool typed = false;
    } step{d, watch};
    // Inside the dialog's loop: types the loop point once the dialog shows,
    // then watches the screen and ends the dialog with Escape.
    g_timeout_add(
        50,
        +[](gpointer data) -> gboolean {
            auto& s = *static_cast<Step*>(data);
            GtkWidget* top = pt::toplevelOf(s.dialog);
            // Tries again every 50 ms until the dialog is on the screen; once it has done its
            // work, the callback removes itself.
            if (!top || !gtk_widget_get_mapped(top))
                return G_SOURCE_CONTINUE;
            pt::focusUntilActive(top, [&] { return s.dialog.isWindowActivated(); });
            ui::ValueEdit& field = *s.dialog.loopEdit;
            const GdkRectangle box = onScreen(field, {0, 0, field.rect().width, field.rect().height});
            s.typed = pt::xdotool({"mousemove", std::to_string(box.x + box.width / 2),
                                   std::to_string(box.y + box.height / 2), "click", "1", "key", "2", "0", "0", "0",
                                   "0"});
            // Long enough for the five digits to be handled and drawn, yet well short of the 750
            // ms after which the number is applied. The watch thus starts from a picture of the
            // typed digits with the old marker.
            pt::pump(200ms);
            const GdkRectangle wave = onScreen(*s.dialog.editor, s.dialog.editor->waveRect());
            s.watch.emplace(std::vector<GdkRectangle>{box, wave}, 3s,
                            [] {
                                // Ends the dialog from outside through the X server, since this
                                // runs on the watching thread. It comes after the watch is over,
                                // because the key itself would wake the loop and could cause the
                                // very redraw that is being tested.
                                const int ended = std::system("xdotool key Escape");
                                (void)ended;
                            });
            return G_SOURCE_REMOVE;
        },
        &step);
    // As a menu command does: the dialog runs inside the drain of the queue.
    bool ran = false;
    CoreApp::post([&] {
        d.doModal();
        ran = true;
    });
    // Returns once the dialog has been ended by the Escape key and the posted task has run to its
    // end.
    ASSERT_TRUE(pt::pumpUntil([&] { return ran; }, 30s));
    ASSERT_TRUE(step.typed);
    ASSERT_TRUE(watch.has_value());
    // The flags may be read only after the thread has finished.
    watch->join();
    EXPECT_TRUE(watch->changed(0)) << "the field shows the typed point";
    EXPECT_TRUE(watch->changed(1)) << "the loop marker moved";
}

// Control held with the left button in the wave, clicked through the X
// server: the press sets the loop point and the drag the end point, and no
// menu is asked for (Control with the left button is no right click).
TEST_F(SampleEditorWindowTest, ControlDragMarksALoopAndAsksForNoMenu)
{
    auto k = sineKeybank(44100, 1, 0.5, 0, 0, 44100);
    ui::Window w;
    // The plain wave editor, without the commands and menu of its derived class: a request for a
    // menu shows up as the contextMenu signal.
    auto* ed = new WaveEditor(w, true);
    w.setWidget(ed);
    ASSERT_TRUE(pt::showAt(w, {40, 40, 800, 320}));
    ed->setAudioWave(k->audio, 60, 0, 0, 0, 44100);
    int menus = 0;
    qv::scoped_connection menu = ed->contextMenu.connect([&] { ++menus; });
    int releases = 0;
    qv::scoped_connection released = ed->pointDragged.connect([&] { ++releases; });
    GtkWidget* top = pt::toplevelOf(w);
    ASSERT_TRUE(pt::focusUntilActive(top, [&] { return w.isWindowActivated(); }));
    const ui::Rect area = ed->waveRect();
    // Press at 30 and release at 60 percent of the width, so the loop point should land near frame
    // 13230 and the end point near 26460.
    const float fromX = area.x + area.width * 0.3f, toX = area.x + area.width * 0.6f;
    const ui::Point from = ed->toScreen(ui::Point{fromX, area.y + area.height / 2});
    const ui::Point to = ed->toScreen(ui::Point{toX, area.y + area.height / 2});
    const auto text = [](float v) { return std::to_string(int(v)); };
    // The pauses and the stop halfway give the program separate motion events to follow. Ctrl is
    // released at the end of the same call, or it would stay held for whatever comes next on this
    // display.
    ASSERT_TRUE(pt::xdotool({"mousemove", text(from.x), text(from.y), "keydown", "ctrl", "mousedown", "1", "sleep",
                             "0.1", "mousemove", text((from.x + to.x) / 2), text(to.y), "sleep", "0.1", "mousemove",
                             text(to.x), text(to.y), "sleep", "0.1", "mouseup", "1", "keyup", "ctrl"}));
    // The points reach the press and the last move, then the release ends
    // the drag; a menu would have been asked for by then.
    const int loop = ed->frameAt(fromX), end = ed->frameAt(toX);
    // One percent of the wave is 441 frames. With about 55 frames to a pixel in a window 800 wide,
    // this allows some eight pixels.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 44100 / 100; };
    pumpTasksUntil([&] { return near(ed->loopPoint(), loop) && near(ed->endPoint(), end) && releases > 0; }, 60s);
    EXPECT_EQ(releases, 1) << "the release did not end the drag";
    EXPECT_NEAR(ed->loopPoint(), loop, 44100 / 100) << "the press set the loop point";
    EXPECT_NEAR(ed->endPoint(), end, 44100 / 100) << "the drag moved the end point";
    EXPECT_EQ(menus, 0) << "a menu was asked for";
}

// In a point field Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V edit the field's number
// and run nothing on the sample; the command letters leave a field alone and
// act in the wave, as keys a user presses.
TEST_F(SampleEditorWindowTest, PointFieldTakesItsChordsAndLeavesTheLetters)
{
    auto k = sineKeybank(12968, 1, 0.5, 0, 1000, 12968);
    LoopEditDlg d(nullptr, k.get());
    answerDialogs(ui::ResultCancel);
    // Filled in by the task inside the dialog's loop and checked after doModal() has returned. The
    // numbers start at -1 and the flags mostly at false, so a step that was never reached fails
    // its check.
    struct Seen
    {
        bool shown = false;
        int framesAfterCtrlA = -1;
        bool selected = false;
        int selectionPixels = 0;
        std::string copied;
        int framesAfterCtrlX = -1;
        bool cut = false;
        int cutPixels = 0;
        int typedLoop = -1;
        int pastedLoop = -1;
        int framesAfterLetterInField = -1;
        std::vector<std::string> dialogsFromTheField;
        std::vector<std::string> dialogsFromTheWave;
        int framesAfterLetterInWave = -1;
        bool keysSent = true;
    } seen;
    auto fieldPixels = [&d] {
        std::vector<unsigned> out;
        if (GdkPixbuf* p = shot(d)) {
            const ui::Rect r = d.loopEdit->rect();
            // Leaves out two pixels on each side, so a change of the field's border does not count
            // as a change of its text. Without a picture the list is empty, nothing differs, and
            // the checks for more than 20 pixels fail.
            for (int y = int(r.y) + 2; y < int(r.y + r.height) - 2; ++y)
                for (int x = int(r.x) + 2; x < int(r.x + r.width) - 2; ++x)
                    out.push_back(pixel(p, x, y));
            g_object_unref(p);
        }
        return out;
    };
    auto differing = [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
        int n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    };
    CoreApp::post([&] {
        GtkWidget* top = nullptr;
        seen.shown = pumpTasksUntil(
            [&] {
                top = pt::toplevelOf(d);
                return top && gtk_widget_get_mapped(top);
            },
            5s);
        pt::focusUntilActive(top, [&] { return d.isWindowActivated(); });
        auto key = [&](const char* chord) {
            // xdotool stands first in the condition, so a key is still sent after an earlier one
            // has failed, and one failure keeps the flag false to the end.
            seen.keysSent = pt::xdotool({"key", chord}) && seen.keysSent;
            pumpTasksUntil([] { return false; }, 300ms);
        };
        auto clickAt = [&](const ui::Widget& w, float fx, float fy) {
            const ui::Point p = w.toScreen(ui::Point{w.rect().width * fx, w.rect().height * fy});
            seen.keysSent = pt::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click",
                                         "1"}) &&
                            seen.keysSent;
            pumpTasksUntil([] { return false; }, 300ms);
        };

        // Ctrl+A in the Loop Point field: its number selected, the sample as it was.
        clickAt(*d.loopEdit, 0.5f, 0.5f);
        // Taken after the click, so the focus mark and the caret are already in the picture and
        // the later differences come from the selection and the cut.
        const std::vector<unsigned> plain = fieldPixels();
        key("ctrl+a");
        seen.framesAfterCtrlA = d.editor->frameCount();
        seen.selected = d.loopEdit->isTextSelected();
        seen.selectionPixels = differing(plain, fieldPixels());
        // Ctrl+C copies the number.
        ui::CopyTextToClipboard("none");
        // The clipboard held "none" just before, so reading "1000" afterwards can only come from
        // this chord. It may arrive late, hence the wait.
        key("ctrl+c");
        pumpTasksUntil([&] { return ui::PasteTextFromClipboard() == "1000"; }, 2s);
        seen.copied = ui::PasteTextFromClipboard();
        // Ctrl+X cuts it (no Crossfade); digits typed then replace it.
        key("ctrl+x");
        seen.framesAfterCtrlX = d.editor->frameCount();
        seen.cut = d.loopEdit->isTextCut();
        seen.cutPixels = differing(plain, fieldPixels());
        key("2");
        key("0");
        key("0");
        key("0");
        // The number is applied a moment after the last digit, so this waits for 2000 to reach the
        // working copy.
        pumpTasksUntil([&] { return int(d.keybank()->loop_point) == 2000; }, 3s);
        seen.typedLoop = int(d.keybank()->loop_point);
        // Ctrl+V takes the number back.
        key("ctrl+v");
        // The clipboard still holds the 1000 that was copied and cut, so the loop point goes from
        // 2000 back to it.
        seen.pastedLoop = int(d.keybank()->loop_point);
        // A command letter in the field does nothing.
        key("a");
        key("n");
        seen.framesAfterLetterInField = d.editor->frameCount();
        seen.dialogsFromTheField = dialogTitles;
        // In the wave the letters are commands.
        dialogTitles.clear();
        // Clicking the wave takes the focus from the field; the same two letters then reach the
        // dialog as commands.
        clickAt(*d.editor, 0.5f, 0.5f);
        key("n");
        key("a");
        seen.dialogsFromTheWave = dialogTitles;
        seen.framesAfterLetterInWave = d.editor->frameCount();
        key("Escape");
        if (!pumpTasksUntil([&] { return !d.isWindowVisible(); }, 5s))
            d.endModal(0);
    });
    EXPECT_EQ(d.doModal(), ui::ResultCancel);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.keysSent);
    EXPECT_EQ(seen.framesAfterCtrlA, 12968) << "Ctrl+A in the field edited the sample";
    EXPECT_TRUE(seen.selected);
    EXPECT_GT(seen.selectionPixels, 20) << "the selected number looks as before";
    EXPECT_EQ(seen.copied, "1000");
    EXPECT_EQ(seen.framesAfterCtrlX, 12968);
    EXPECT_TRUE(seen.cut);
    EXPECT_GT(seen.cutPixels, 20) << "the cut number still shows";
    EXPECT_EQ(seen.typedLoop, 2000);
    EXPECT_EQ(seen.pastedLoop, 1000);
    EXPECT_EQ(seen.framesAfterLetterInField, 12968);
    EXPECT_EQ(seen.dialogsFromTheField, std::vector<std::string>{}) << "a chord or a letter in the field opened a dialog";
    EXPECT_EQ(seen.dialogsFromTheWave, std::vector<std::string>{"Normalize"});
    // Only more frames than before are asked for and no exact number, because the click in the
    // wave may have had an effect on the points.
    EXPECT_GT(seen.framesAfterLetterInWave, 12968) << "A in the wave made no alternating loop";
    EXPECT_EQ(k->loop_point, 1000u) << "Cancel kept the keybank";
}

// The texts of the labels under a GTK widget.
void labelsUnder(GtkWidget* widget, std::vector<std::string>& out)
{
    if (GTK_IS_LABEL(widget))
        out.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
        // The list belongs to the caller and is freed after the walk, but the widgets in it stay
        // with their container. Labels are added in the order of the tree, and the output list is
        // not cleared first.
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next)
            labelsUnder(GTK_WIDGET(l->data), out);
        g_list_free(children);
    }
}

// Resting the pointer on a tool button shows its title as a tool tip.
TEST_F(SampleEditorWindowTest, ToolButtonsShowTheirTitlesAsTips)
{
    auto k = sineKeybank(4410, 1, 0.5, 0, 0, 4410);
    LoopEditDlg d(nullptr, k.get());
    ASSERT_TRUE(pt::showAt(d, {20, 20, 760 * d.scaleUIX(), 530 * d.scaleUIX()}));
    pumpTasksUntil([&d] { return gtk_widget_get_mapped(pt::toplevelOf(d)); }, 3s);
    // How often GTK asked the window for a tip (it asks once the pointer has
    // rested), for the message when none shows.
    int asked = 0;
    // A hook on the signal sees the emissions for all widgets without being connected to each of
    // them. Returning TRUE keeps it installed.
    const guint query = g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(
        query, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return TRUE;
        },
        &asked, nullptr);
    // The hook writes to the local counter, so it has to be gone before this function is left,
    // also when an ASSERT returns early.
    const qv::scope_guard unhook([&] { g_signal_remove_emission_hook(query, hook); });
    for (ui::Command* c : {d.editor->normalizeCommand.get(), d.editor->reverseCommand.get()}) {
        SCOPED_TRACE(c->title());
        ui::Button* b = d.toolBar->getButton(c);
        ASSERT_NE(b, nullptr);
        const ui::Point p = b->toScreen(ui::Point{b->rect().width / 2, b->rect().height / 2});
        const std::string x = std::to_string(int(p.x)), y = std::to_string(int(p.y));
        std::vector<std::string> shown;
        // Collects the labels of all pop-up windows on show, because a tool tip is a top-level
        // window of its own and not a child of the dialog. It starts from an empty list at each
        // call.
        auto popups = [&shown] {
            shown.clear();
            GList* tops = gtk_window_list_toplevels();
            for (GList* l = tops; l; l = l->next)
                if (gtk_widget_get_mapped(GTK_WIDGET(l->data))
                    && gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_POPUP)
                    labelsUnder(GTK_WIDGET(l->data), shown);
            g_list_free(tops);
        };
        // From outside the window, as a tip shows for the first control met.
        pt::xdotool({"mousemove", "0", "0"});
        // The tip of the button before must have gone first, or it could be taken for an answer to
        // this one. The message may use front(), as it is evaluated only when the wait has failed
        // and the list is not empty.
        ASSERT_TRUE(pumpTasksUntil(
            [&] {
                popups();
                return shown.empty();
            },
            testsupport::kEventLimit))
            << "a pop-up stays with the pointer off the window: " << shown.front();
        asked = 0;
        // Two moves three pixels apart, so the pointer enters the button and then moves once more
        // on it before it rests.
        pt::xdotool({"mousemove", x, std::to_string(int(p.y) - 3), "mousemove", x, y});
        const bool tip = pumpTasksUntil(
            [&] {
                popups();
                return std::find(shown.begin(), shown.end(), c->title()) != shown.end();
            },
            testsupport::kEventLimit);
        EXPECT_TRUE(tip) << "no tip; asked for one " << asked << " times; popups show: "
                         << (shown.empty() ? std::string() : shown.front());
    }
}

TEST_F(SampleEditorWindowTest, IdleFollowsThePreviewAndEscapeReturnEnd)
{
    auto k = sineKeybank(4410, 1, 0.5, 0, 0, 4410);
    // Each row ends its own dialog by the key and gives the result doModal() must return; the
    // check of the play command is made in the Escape row only.
    const struct
    {
        guint key;
        int result;
    } rows[] = {{GDK_KEY_Escape, ui::ResultCancel}, {GDK_KEY_Return, ui::ResultOK}};
    for (const auto& row : rows) {
        LoopEditDlg d(nullptr, k.get());
        bool checked = false;
        CoreApp::post([&] {
            GtkWidget* top = nullptr;
            pumpTasksUntil([&] {
                top = pt::toplevelOf(d);
                return top && gtk_widget_get_mapped(top);
            }, 3s);
            if (row.key == GDK_KEY_Escape) {
                // A start shows Stop; a stop made outside the dialog shows Play again.
                d.editor->source.playing.store(true);
                EXPECT_TRUE(pumpTasksUntil([&] { return d.playCommand->title() == "Stop (Space)"; }, 3s));
                EXPECT_EQ(d.playCommand->iconName(), "symbol:stop");
                d.editor->source.playing.store(false);
                EXPECT_TRUE(pumpTasksUntil(
                    [&] { return d.playCommand->title() == "Play (Space) / Loop Play (Shift+Space)"; }, 3s));
                EXPECT_EQ(d.playCommand->iconName(), "symbol:play");
                // Escape while playing stops and keeps the dialog open.
                d.editor->source.playing.store(true);
                // The first Escape only stops the preview. The dialog has to survive it, since the
                // same key is sent again below and must then end the dialog with ResultCancel.
                pt::sendKey(top, GDK_KEY_Escape);
                EXPECT_FALSE(d.editor->source.playing.load());
            }
            // Set before the last key, which ends the dialog; the check after the loop shows that
            // the task ran this far.
            checked = true;
            pt::sendKey(top, row.key);
        });
        EXPECT_EQ(d.doModal(), row.result);
        EXPECT_TRUE(checked);
    }
}

} // namespace
