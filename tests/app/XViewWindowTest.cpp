// The document view in a real window under Xvfb: the played part of the
// wave in its colour, the keyboard's key classes, Alt+2, the voice leaving
// the mixer on close, and typing into the keybank panel.
#include "tests/app/ExportedFiles.h"
#include "tests/app/XViewFixtures.h"

#include "app/AppDelegate.h"
#include "editor/MidiEdit.h"
#include "editor/MidiRange.h"
#include "platform/CairoPainter.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TestDocuments.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/Image.h"
#include "ui/TextMeasure.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace viewtest;

namespace {

struct Rgb
{
    int r, g, b;
};

Rgb rgb(unsigned p) { return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}; }

bool near(unsigned pixel, Rgb want, int tolerance)
{
    const Rgb p = rgb(pixel);
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}

class XViewWindowTest : public XViewTest
{
protected:
    void SetUp() override
    {
        saved.emplace();
        painter = ui::SetPainterBackend({});
        text = ui::SetTextMeasureBackend({});
        images = ui::SetImageBackend({});
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        ui::InstallPainterBackends();
        // The program's delegate owns the mixer; the test's MIDI object,
        // made after it, is theMidiApp().
        application.emplace();
        application->installDelegate(std::make_unique<AppDelegate>());
        XViewTest::SetUp();
    }
    void TearDown() override
    {
        XViewTest::TearDown();
        application.reset();
        CoreApp::runPendingTasks();
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        saved.reset();
    }

    std::optional<uitest::SavedBackends> saved;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    std::optional<Application> application;
};

} // namespace

TEST_F(XViewWindowTest, WaveKeyboardPagesAndClose)
{
    TestView& v = open(3);
    XS_Wave* wave = addWave(v, 1, 0, "Pad", {{48, 59, 64}, {60, 71, 64}});
    XS_Keybank* second = wave->data.keybanks[1];
    second->start_point = 500;
    second->loop_point = 800;
    second->end_point = 1500;
    v.refresh();
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    v.selectWaveRow(0);
    v.selectKeybankRow(1);
    ASSERT_EQ(v.boundKeybank(), second);
    GtkWidget* top = pt::toplevelOf(v);
    pt::pump(std::chrono::milliseconds(300));
    pt::screenshot(top, "document-view");

    // The played part of the wave, between the start and end markers.
    WaveEditor& ed = *v.waveEditor;
    const ui::Rect wr = ed.waveRect();
    const ui::Rect at = ed.rect();
    const int x0 = ed.pixelOf(500), x1 = ed.pixelOf(1500);
    ASSERT_LT(x0 + 4, x1);
    int inside = 0, outside = 0;
    for (int x = int(wr.x); x < int(wr.x + wr.width); ++x)
        for (int y = int(wr.y); y < int(wr.y + wr.height); y += 5) {
            const bool amber = near(pt::pixelAt(top, int(at.x) + x, int(at.y) + y), {255, 192, 0}, 24);
            if (x > x0 + 1 && x < x1 - 1)
                inside += amber;
            else if (x < x0 - 2 || x > x1 + 2)
                outside += amber;
        }
    EXPECT_GT(inside, 8);
    EXPECT_EQ(outside, 0);

    {
        PianoCtrl* keys = v.keyboard();
        ASSERT_NE(keys, nullptr);
        const ui::Rect kr = keys->rect();
        auto keyPixel = [&](int key) {
            const ui::Rect r = keys->piano.keyRect({0, 0, kr.width, kr.height}, key);
            return pt::pixelAt(top, int(kr.x + r.x + r.width / 2), int(kr.y + r.y + r.height - 5));
        };
        for (int key : {60, 62, 65, 67, 69, 71})
            EXPECT_TRUE(near(keyPixel(key), {255, 220, 67}, 2)) << key;
        for (int key : {48, 50, 52, 53, 55, 57, 59})
            EXPECT_TRUE(near(keyPixel(key), {255, 255, 224}, 2)) << key;
        for (int key : {36, 43, 72, 84})
            EXPECT_TRUE(near(keyPixel(key), {212, 212, 206}, 2)) << key;
        EXPECT_TRUE(near(keyPixel(64), {224, 16, 8}, 2));
    }

    // Alt+2: the second page, its list shown and the others hidden.
    pt::sendKey(top, GDK_KEY_2, GDK_MOD1_MASK);
    ASSERT_TRUE(pt::pumpUntil([&] { return v.arpPage->isVisible(); }, std::chrono::seconds(5)));
    pt::pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(v.arpList->isVisible());
    EXPECT_FALSE(v.waveList->isVisible());
    EXPECT_FALSE(v.perfList->isVisible());
    pt::screenshot(top, "document-view-arpeggios");

    // Closing takes the wave display's voice out of the mixer.
    AppDelegate* delegate = TheAppDelegate();
    ASSERT_NE(delegate, nullptr);
    IAudioSource* voice = &v.waveEditor->source;
    const auto& slots = delegate->m_mixer.slots();
    EXPECT_NE(std::find(slots.begin(), slots.end(), voice), slots.end());
    v.setDocumentModified(false);
    EXPECT_TRUE(v.onCloseWindow());
    EXPECT_EQ(std::find(slots.begin(), slots.end(), voice), slots.end());
}

namespace {

std::atomic<int> g_samplesBuilt{0};

SynthSample countingBuilder(const XS_Keybank& keybank)
{
    ++g_samplesBuilt;
    return XS_Wave::BuildSynthSample(keybank);
}

// Counts in g_samplesBuilt the preview samples built while it lives.
struct CountedBuilds
{
    const XS_Wave::SynthSampleBuilder previous = XS_Wave::synthSampleBuilder;
    CountedBuilds() { XS_Wave::synthSampleBuilder = &countingBuilder; }
    ~CountedBuilds() { XS_Wave::synthSampleBuilder = previous; }
};

// Brings a window to the front through the X server, as a click on it would.
bool focusWindow(ui::Window& w)
{
    GtkWidget* top = pt::toplevelOf(w);
    return top && pt::xdotool({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top)))})
        && pt::pumpUntil([&] { return w.isWindowActivated(); }, testsupport::kEventLimit);
}

// The texts of the message boxes shown while it lives, or until restore(),
// each answered with OK.
class ShownTexts
{
public:
    ShownTexts() = default;
    ShownTexts(const ShownTexts&) = delete;
    ShownTexts& operator=(const ShownTexts&) = delete;
    ~ShownTexts() { restore(); }

    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        SetMessageBoxBackend(m_previous);
    }

    std::vector<std::string> texts;

private:
    bool m_restored = false;
    MessageBoxShow m_previous = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion done) {
        texts.push_back(r.message);
        if (done) {
            done(ui::ResultOK);
            return 0;
        }
        return int(ui::ResultOK);
    });
};

std::string screenArg(float v) { return std::to_string(int(std::lround(v))); }

// The centre of a widget on the screen, as xdotool arguments.
std::vector<std::string> centreOnScreen(const ui::Widget& w)
{
    const ui::Rect r = w.toScreen(ui::Rect{0, 0, w.rect().width, w.rect().height});
    return {screenArg(r.x + r.width / 2), screenArg(r.y + r.height / 2)};
}

// The centre of a list row on the screen.
std::vector<std::string> rowOnScreen(const NListView& list, GtkWidget* top, int row)
{
    const GdkRectangle cell = pt::listCellOnToplevel(list, top, row, 1);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return {std::to_string(ox + cell.x + cell.width / 2), std::to_string(oy + cell.y + cell.height / 2)};
}

} // namespace

// Focus-in and choosing the same waveform again leave the preview samples
// as they are; an edit rebuilds only the keybank it changed.
TEST_F(XViewWindowTest, PreviewSamplesAreRebuiltOnlyForChangedKeybanks)
{
    auto* synth = dynamic_cast<WaveSynth*>(app->SynthDeviceOwner::device.get());
    ASSERT_NE(synth, nullptr);
    CountedBuilds counted;

    TestView& v = open(3);
    XS_Wave* wave = addWave(v, 1, 0, "Pad", {{36, 47}, {48, 59}, {60, 71}});
    v.refresh();
    pt::RecordingWindow other;
    ASSERT_TRUE(pt::showAt(other, {1200, 40, 200, 200}));
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    ASSERT_TRUE(focusWindow(v));
    v.selectWaveRow(0);
    auto roots = [&] {
        std::vector<int> out;
        for (const SynthSample& s : synth->global.samples)
            out.push_back(s.zone.rootKey);
        return out;
    };
    ASSERT_EQ(roots(), (std::vector<int>{36, 48, 60}));
    const int built = g_samplesBuilt;
    EXPECT_GE(built, 3);

    // Away and back: nothing is decoded again.
    ASSERT_TRUE(focusWindow(other));
    ASSERT_TRUE(focusWindow(v));
    pt::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(g_samplesBuilt, built);
    v.selectWaveRow(0);
    EXPECT_EQ(g_samplesBuilt, built);
    EXPECT_EQ(roots(), (std::vector<int>{36, 48, 60}));

    // An edit of the second keybank: that one alone.
    wave->data.keybanks[1]->note_center = 50;
    v.onKeybankChanged();
    EXPECT_EQ(g_samplesBuilt, built + 1);
    EXPECT_EQ(roots(), (std::vector<int>{36, 50, 60}));
    ASSERT_TRUE(focusWindow(other));
    ASSERT_TRUE(focusWindow(v));
    pt::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(g_samplesBuilt, built + 1);
}

// A view closed keeps nothing in the preview synthesizer: the focus that
// comes back to it as its save question goes, and that it hears only once it
// is hidden, decodes none of its keybanks again (a long waveform's samples
// would be seconds of work and as much memory again, for nothing).
TEST_F(XViewWindowTest, AClosedViewLeavesNoPreviewSamples)
{
    auto* synth = dynamic_cast<WaveSynth*>(app->SynthDeviceOwner::device.get());
    ASSERT_NE(synth, nullptr);
    CountedBuilds counted;
    struct Restore
    {
        MessageBoxShow boxes;
        ~Restore()
        {
            if (boxes)
                SetMessageBoxBackend(boxes);
        }
    } restore;

    TestView& v = open(1);
    addWave(v, 1, 0, "Pad", {{36, 47}, {48, 59}});
    v.refresh();
    pt::RecordingWindow other;
    ASSERT_TRUE(pt::showAt(other, {1200, 40, 200, 200}));
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    ASSERT_TRUE(focusWindow(v));
    v.selectWaveRow(0);
    ASSERT_EQ(synth->global.samples.size(), 2u);
    ASSERT_TRUE(focusWindow(other));
    v.setDocumentModified(true);

    // While the question is up, the server gives the focus back to the view;
    // the notice waits in the queue until the close is done.
    GtkWidget* top = pt::toplevelOf(v);
    GdkWindow* native = gtk_widget_get_window(top);
    std::vector<std::string> questions;
    restore.boxes = SetMessageBoxBackend([&](const MessageBoxRequest& r, MessageCompletion done) {
        questions.push_back(r.message);
        ::Display* display = GDK_WINDOW_XDISPLAY(native);
        XSetInputFocus(display, GDK_WINDOW_XID(native), RevertToParent, CurrentTime);
        XSync(display, False);
        if (done) {
            done(ui::ResultNo);
            return 0;
        }
        return int(ui::ResultNo);
    });
    const int built = g_samplesBuilt;
    // Closed, the view deletes itself.
    const DocumentWindow* closing = view.release();
    gtk_window_close(GTK_WINDOW(top));
    ASSERT_TRUE(pt::pumpUntil([&] { return std::ranges::find(DocumentWindow::m_windows, closing) ==
                                           DocumentWindow::m_windows.end(); },
                              testsupport::kEventLimit));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Save changes to ", 0), 0u) << questions[0];
    // The other window's focus comes after the view's, which has then been
    // heard.
    ASSERT_TRUE(focusWindow(other));
    EXPECT_EQ(g_samplesBuilt, built);
    EXPECT_TRUE(synth->global.samples.empty());
}

// Export File Waveforms writes on the worker pool under the progress dialog:
// the command returns at once, and the summary follows the last file.
TEST_F(XViewWindowTest, ExportFileWaveformsWritesOffTheGuiThread)
{
    TestView& v = open(3);
    v.filePath = root() + "/Song.X7A";
    for (int slot = 0; slot < 12; ++slot)
        addWave(v, 1, slot, "Wave" + std::to_string(slot), {{0, 63}, {64, 127}});
    v.refresh();
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    const std::string target = root() + "/out";
    std::filesystem::create_directories(target);
    FilePanels panels;
    panels.dir = [&](WindowId, std::string_view, const std::string&) { return target; };
    const FilePanels previous = SetFilePanels(panels);

    ShownTexts shown;

    v.exportFileWaveforms();
    EXPECT_TRUE(shown.texts.empty()) << "the files were written on the GUI thread, inside the call";
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return !shown.texts.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(shown.texts, std::vector<std::string>{"12 Waveforms saved\n" + target + "/Song"});
    EXPECT_TRUE(boxes.boxes().empty());
    shown.restore();
    EXPECT_EQ(countEntries(target + "/Song/USER"), 12);
    EXPECT_EQ(countFiles(target + "/Song/USER/1 Wave0"), 2);
    SetFilePanels(previous);
}

// A file whose keybanks' sample data (its "DWIM" id damaged) or whose
// keybank records ("DWFM") cannot be found, with a keybank imported into
// its first waveform and a waveform imported beside them, exported by the
// three commands. What the file lost is written nowhere: a waveform with
// nothing else to write gets no folder, nor does a bank or a file with no
// such waveform; what holds data is written, and the note every export ends
// with names what was left out and why, or says that nothing was saved.
TEST_F(XViewWindowTest, ExportsOfADamagedFileLeaveOutWhatItLostAndSaySo)
{
    struct Case
    {
        const char* damaged;
        bool keybankIntoKick; // a keybank imported into "Kick" (keybank 2)
        bool saw;             // a waveform "Saw" imported into slot 3
        const char* command;  // "keybanks", "waveforms" or "file"
        std::vector<int> rows; // of the keybank list of "Kick", or "Snare" when
                               // the first is negative; of the waveform list
        const char* folder;   // the folder made in the chosen one, "" for none
        const char* note;     // "%s" for that folder's path
        std::vector<std::string> written; // under it, each file without its note name
    };
    const Case cases[] = {
        {"DWIM", true, true, "keybanks", {0, 1}, "1 Kick",
         "1 Keybank saved\n%s\n\nLeft out because this file is damaged: keybank 1 of USER:1 Kick, whose sample data "
         "was lost",
         {"Kick #2"}},
        {"DWIM", true, true, "keybanks", {-1, 0, 1}, "",
         "No keybanks saved\n\nLeft out because this file is damaged: keybanks 1 and 2 of USER:2 Snare, whose "
         "sample data was lost",
         {}},
        {"DWIM", true, true, "waveforms", {0, 1, 2}, "USER",
         "2 Waveforms saved\n%s\n\nLeft out because this file is damaged: keybank 1 of USER:1 Kick and USER:2 "
         "Snare, whose sample data was lost",
         {"1 Kick/Kick #2", "3 Saw/Saw #1"}},
        {"DWIM", true, true, "waveforms", {1}, "",
         "No waveforms saved\n\nLeft out because this file is damaged: USER:2 Snare, whose sample data was lost", {}},
        {"DWIM", true, true, "file", {}, "Damaged",
         "2 Waveforms saved\n%s\n\nLeft out because this file is damaged: keybank 1 of USER:1 Kick and USER:2 "
         "Snare, whose sample data was lost",
         {"USER/1 Kick/Kick #2", "USER/3 Saw/Saw #1"}},
        {"DWIM", false, false, "file", {}, "",
         "No waveforms saved\n\nLeft out because this file is damaged: USER:1 Kick and USER:2 Snare, whose sample "
         "data was lost",
         {}},
        {"DWFM", false, true, "waveforms", {0, 1, 2}, "USER",
         "1 Waveform saved\n%s\n\nLeft out because this file is damaged: the sample data of USER:1 Kick and USER:2 "
         "Snare, whose keybanks were lost",
         {"3 Saw/Saw #1"}},
        {"DWFM", false, false, "file", {}, "",
         "No waveforms saved\n\nLeft out because this file is damaged: the sample data of USER:1 Kick and USER:2 "
         "Snare, whose keybanks were lost",
         {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damaged) + " " + c.command + " #" + std::to_string(index));
        TestView& v = open(1);
        addWave(v, 1, 0, "Kick", {{0, 127}});
        addWave(v, 1, 1, "Snare", {{0, 63}, {64, 127}});
        const Buffer file = testsupport::withChunkIdsDamaged(testsupport::storedBytes(*v.xdoc()), {c.damaged});
        {
            // The load's word of the damage is the load's business.
            const auto program = std::exchange(X7_Document::warningBox, [](std::string_view, std::string_view) {});
            v.resetView();
            const bool loaded = v.xdoc()->fromBuffer(file);
            X7_Document::warningBox = program;
            ASSERT_TRUE(loaded);
        }
        v.filePath = root() + "/Damaged.X7U";
        XS_Wave* kick = v.xdoc()->waves.findBank(1)->items[0];
        ASSERT_TRUE(kick->dataMissing());
        if (c.keybankIntoKick)
            kick->addKeybank(makeKeybank(0, 127, 60));
        if (c.saw)
            addWave(v, 1, 2, "Saw", {{0, 127}});
        v.refresh();
        ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));

        const std::string out = root() + "/out" + std::to_string(index++);
        std::filesystem::create_directories(out);
        FilePanels panels;
        panels.dir = [&](WindowId, std::string_view, const std::string&) { return out; };
        const FilePanels previous = SetFilePanels(panels);
        ShownTexts shown;
        const std::string command = c.command;
        if (command == "keybanks") {
            const bool snare = !c.rows.empty() && c.rows[0] < 0;
            v.selectWaveRow(snare ? 1 : 0);
            const qv::vector<int> rows(c.rows.begin() + (snare ? 1 : 0), c.rows.end());
            v.keybanks()->setCurSel(rows[0], rows);
            v.keybanks()->flushSelectionChanged();
            v.keybanks()->exportKeybanks();
        } else if (command == "waveforms") {
            v.waves()->setCurSel(c.rows[0], qv::vector<int>(c.rows.begin(), c.rows.end()));
            v.waves()->flushSelectionChanged();
            v.waves()->exportWaveforms();
        } else {
            v.exportFileWaveforms();
        }
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return !shown.texts.empty(); }, std::chrono::seconds(20))) << "no note";
        pt::pump(std::chrono::milliseconds(100));
        shown.restore();
        SetFilePanels(previous);

        const std::string made = *c.folder ? out + "/" + c.folder : std::string();
        std::string note = c.note;
        if (const size_t at = note.find("%s"); at != std::string::npos)
            note.replace(at, 2, made);
        EXPECT_EQ(shown.texts, std::vector<std::string>{note});
        EXPECT_TRUE(boxes.boxes().empty());
        // Nothing but the folder made, no empty folder in it, and the files
        // of what holds data.
        EXPECT_EQ(apptest::exportedFiles(out, made), c.written);
        close();
    }
}

// Digits typed into the panel's Root field and another keybank clicked at
// once: the number goes to the keybank it was typed for, never to the one
// the field shows next.
TEST_F(XViewWindowTest, TypedRootLandsOnTheKeybankItWasTypedFor)
{
    TestView& v = open(3);
    XS_Wave* wave = addWave(v, 1, 0, "Pad", {{48, 59, 48}, {60, 71, 60}});
    v.refresh();
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    v.selectWaveRow(0);
    v.selectKeybankRow(0);
    auto* root = dynamic_cast<MidiEdit*>(v.keybankPanel->itemFromTitle("Root", int(ItemType::Edit), 0));
    ASSERT_NE(root, nullptr);
    GtkWidget* top = pt::toplevelOf(v);
    ASSERT_TRUE(pt::focusUntilActive(top, [&] { return v.isWindowActivated(); }));
    // The root key shows as a note name, as in the keybank list.
    EXPECT_EQ(root->text(), "C2");

    std::vector<std::string> args{"mousemove"};
    for (const std::string& a : centreOnScreen(*root))
        args.push_back(a);
    // Keys, not "type", which would take the rest of the chain as text.
    for (const char* a : {"click", "1", "key", "7", "2", "mousemove"})
        args.push_back(a);
    for (const std::string& a : rowOnScreen(*v.keybanks(), top, 1))
        args.push_back(a);
    args.push_back("click");
    args.push_back("1");
    ASSERT_TRUE(pt::xdotool(args));
    ASSERT_TRUE(
        pt::pumpTasksUntil([&] { return v.boundKeybank() == wave->data.keybanks[1]; }, testsupport::kEventLimit))
        << "the click selected the second keybank";

    EXPECT_TRUE(pt::pumpTasksUntil([&] { return wave->data.keybanks[0]->note_center == 72; }, testsupport::kEventLimit))
        << "the typed root reached the first keybank";
    EXPECT_FALSE(root->isTyping());
    EXPECT_EQ(wave->data.keybanks[1]->note_center, 60) << "the second keybank keeps its root";
    EXPECT_EQ(root->value(), 60);
    EXPECT_EQ(root->text(), "C3");
}

// The wheel over the panel's Key Range, through the X server (button 4 up,
// 5 down), changes the end it is over: the low end at the left, the high
// end at the right.
TEST_F(XViewWindowTest, WheelOverKeyRangeChangesTheEndUnderThePointer)
{
    TestView& v = open(3);
    XS_Wave* wave = addWave(v, 1, 0, "Pad", {{48, 59, 48}});
    v.refresh();
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    v.selectWaveRow(0);
    v.selectKeybankRow(0);
    auto* range = dynamic_cast<MidiRange*>(v.keybankPanel->itemFromTitle("Key Range", int(ItemType::Range), 0));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(pt::focusUntilActive(pt::toplevelOf(v), [&] { return v.isWindowActivated(); }));
    const XS_Keybank* k = wave->data.keybanks[0];
    const struct
    {
        const char* where;
        float fraction;
        const char* button;
        int low, high;
    } cases[] = {{"high end", 0.9f, "4", 48, 60}, {"high end", 0.9f, "5", 48, 59},
                 {"low end", 0.1f, "4", 49, 59},  {"low end", 0.1f, "5", 48, 59}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("button ") + c.button + " over the " + c.where);
        const ui::Point p = range->toScreen(ui::Point{range->rect().width * c.fraction, range->rect().height / 2});
        ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", c.button}));
        EXPECT_TRUE(
            pt::pumpTasksUntil([&] { return k->note_lo == c.low && k->note_hi == c.high; }, testsupport::kEventLimit));
        EXPECT_EQ(std::pair(int(k->note_lo), int(k->note_hi)), std::pair(c.low, c.high));
    }
}

// The panel's Key Range shows the ends as note names, as Root and the
// keybank list's Key Range column do.
TEST_F(XViewWindowTest, KeyRangeShowsNoteNamesAsTheKeybankListDoes)
{
    TestView& v = open(3);
    addWave(v, 1, 0, "Pad", {{0, 62, 60}, {48, 59, 48}, {61, 61, 61}, {127, 127, 127}});
    v.refresh();
    ASSERT_TRUE(pt::showAt(v, {40, 40, 1100, 800}));
    v.selectWaveRow(0);
    auto* keys = dynamic_cast<MidiRange*>(v.keybankPanel->itemFromTitle("Key Range", int(ItemType::Range), 0));
    ASSERT_NE(keys, nullptr);
    const struct
    {
        int row;
        const char* shown;
        const char* listed;
    } cases[] = {{0, "C-2|D3", "C-2 - D3"}, {1, "C2|B2", "C2 - B2"}, {2, "C#3|C#3", "C#3 - C#3"}, {3, "G8|G8", "G8 - G8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        v.selectKeybankRow(c.row);
        EXPECT_EQ(keys->text(), c.shown);
        EXPECT_EQ(v.keybanks()->itemText(c.row, 4), c.listed);
    }
}
