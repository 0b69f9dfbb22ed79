// The MIDI controls in a real window under Xvfb: an envelope node dragged
// with the X pointer (hidden during the drag, put back on the node), the
// clipboard of the drawbars, and a screenshot of every kind.
#include "core/XmlElement.h"
#include "editor/ControlServices.h"
#include "editor/MidiButton.h"
#include "editor/MidiCaptionCtrl.h"
#include "editor/MidiDrawbarCtrl.h"
#include "editor/MidiEgCtrl.h"
#include "editor/MidiKnob.h"
#include "editor/MidiLabel.h"
#include "editor/MidiRange.h"
#include "editor/MidiEdit.h"
#include "editor/MidiString.h"
#include "editor/PianoCtrl.h"
#include "ui/TabCtrl.h"
#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "platform/SystemServices.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/platform/RealDisplay.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/EventLimit.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/ThemeList.h"
#include "ui/UserColorSettings.h"
#include "ui/ValueCombo.h"
#include "ui/ValueEdit.h"
#include "ui/WindowPrivate.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

using namespace ctrltest;

namespace {

using realwin::pumpFor;
using realwin::pumpUntil;
using realwin::toplevelOf;

// xdotool, then 30 ms of pumping for what it caused.
bool xdotool(const std::vector<std::string>& args)
{
    // The result is kept while the events are pumped, so callers can assert on it after the
    // application has handled the input. The pumping happens on failure too.
    const bool ok = realwin::xdotool(args);
    pumpFor(std::chrono::milliseconds(30));
    return ok;
}

// Saves the window's present picture under the given name. A window without a native view does
// nothing here, so a missing picture does not fail the test.
void screenshot(const ui::Window& w, const std::string& name)
{
    GtkWidget* view = ContentViewOf(w);
    if (view == nullptr || gtk_widget_get_window(view) == nullptr)
        return;
    // Gives pending paints time to reach the screen before the pixels are read.
    pumpFor(std::chrono::milliseconds(100));
    if (GdkPixbuf* pixbuf = realwin::grab(w)) {
        realwin::saveShot(pixbuf, name);
        // The grabbed pixbuf belongs to the caller and has to be released here.
        g_object_unref(pixbuf);
    }
}

// "Level" at 0x105000, shown as a number.
EditInfo levelInfo()
{
    // The address is the one thing the list variant changes besides the combo flag, so both fields
    // can sit on one panel without sharing a parameter.
    EditInfo info;
    info.param = addressed(0x105000);
    info.title = "Level";
    return info;
}

// The same field shown as a list of values, at 0x105001.
EditInfo levelListInfo()
{
    EditInfo info = levelInfo();
    info.combo = true;
    info.param.address = 0x105001;
    return info;
}

// Holds a real window with a recording panel and device. The optional members let SetUp create
// things in dependency order once a display is there, and let TearDown destroy them in a chosen
// order instead of the order of declaration.
class ControlWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once, with app still empty. TearDown uses that as the sign that
        // nothing was built.
        if (!display.start())
            GTEST_SKIP() << "no X display";
        app.emplace();
        synth.emplace(journal);
        // The tests read device.sent, so recording has to be on before a control can send
        // anything.
        device.spy = true;
        window.emplace();
        panel.emplace(*window, &device, ui::Vertical, journal);
    }
    // Takes things down from the inside out: controls refer to the panel and the window, the panel
    // refers to the window, and the windows need the application and the display. Changing the
    // order would leave references to destroyed objects.
    void TearDown() override
    {
        if (!app)
            return;
        controls.clear();
        panel.reset();
        if (window) {
            // Closing is finished by the event loop, so the window is pumped until it reports
            // itself dismissed, for two seconds at most, before it is destroyed.
            window->closeWindow();
            pumpUntil([&] { return window->isDismissed(); }, std::chrono::seconds(2));
        }
        window.reset();
        pumpFor(std::chrono::milliseconds(20));
        // An assertion that fails in the middle of a drag leaves the test with the pointer hidden;
        // this brings it back for the tests that follow.
        ShowMouse(true);
        synth.reset();
        app.reset();
        display.stop();
    }

    // Creates a control of type T, places it and registers it with the panel. The fixture keeps
    // ownership in controls, and the returned reference stays valid when that vector grows because
    // the control itself lives on the heap.
    template <class T, class Info>
    T& add(const Info& info, ui::Rect r)
    {
        auto c = std::make_unique<T>(*window, &*panel, info);
        T& ref = *c;
        ref.setRect(r);
        panel->addControl(&ref);
        controls.push_back(std::move(c));
        return ref;
    }
    // Returns true once GTK has mapped the toplevel and false after three seconds or if there is
    // none. Screen coordinates and pictures make sense only after that, so callers assert on the
    // result.
    bool show(ui::Rect frame)
    {
        window->setWindowRect(frame);
        window->showWindow(true);
        GtkWidget* top = toplevelOf(*window);
        return top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, std::chrono::seconds(3));
    }

    // Must be declared before the two references below it, which bind to this object and to its
    // settings folder.
    pt::RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const pt::RealDisplay& saved = display;
    std::optional<Application> app;
    Journal journal;
    std::optional<FakeSynthApp> synth;
    testsupport::FakeMidiDevice device;
    // A window whose colour set the test chooses (-1: the system colours).
    struct ColourWindow : ui::Window
    {
        // The constructor is written out so that window.emplace() can build this nested type
        // without arguments.
        ColourWindow() {}
        int colorSet = -1;
        int colorSettingsId() const override { return colorSet; }
    };
    std::optional<ColourWindow> window;
    std::optional<FakePanel> panel;
    // Index positions matter: a test may fetch a control by the order in which add was called.
    std::vector<std::unique_ptr<IMidiCtrl>> controls;
};

} // namespace

TEST_F(ControlWindowTest, EnvelopeNodeDraggedWithTheHiddenPointer)
{
    EgInfo info;
    info.title = "Amp EG";
    // Nodes are separated by bars and their fields by semicolons, with the time parameter third
    // and the level fourth. The middle node sends its time to 102012 and its level as NRPN 77. The
    // last one has no time parameter, which makes its time fixed.
    info.nodes = "a;ATK;address=102010;address=102011|d;DEC;address=102012;nrpn=77 max=127|s;SUS;;address=102013";
    MidiEgCtrl& eg = add<MidiEgCtrl>(info, {20, 20, 360, 180});
    auto& n = eg.nodes();
    // The start values are written straight into the nodes, so nothing is sent for them.
    n[0].time.value = 20;
    n[0].level.value = 100;
    n[1].time.value = 60;
    n[1].level.value = 40;
    n[2].level.value = 90;
    ASSERT_TRUE(show({120, 120, 400, 240}));
    eg.invalidate();
    pumpFor(std::chrono::milliseconds(100));

    // Converted after the window is mapped, since the screen position depends on where the window
    // ended up.
    const ui::Point node = eg.toScreen(eg.getDrawPoint(1));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(int(node.x)), std::to_string(int(node.y))}));
    // Cleared after the pointer has arrived, so that what is recorded from here on belongs to the
    // drag.
    device.sent.clear();
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // X events arrive asynchronously; checking the selection straight after the click could read
    // the state before it.
    ASSERT_TRUE(pumpUntil([&] { return eg.isDragging(); }, testsupport::kEventLimit));
    EXPECT_EQ(eg.selected(), 1);
    EXPECT_FALSE(IsMouseVisible());
    // Moves change both values of the node, requesting nothing.
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", "25", "-15"}));
    ASSERT_TRUE(pumpUntil([&] { return !device.sent.empty(); }, testsupport::kEventLimit));
    for (const auto& m : device.sent)
        EXPECT_NE(m.kind, "request");
    // The two values leave by different routes: the time as a change at its address, the level as
    // an NRPN message whose second byte is the number 77. Both must appear, as the pointer moved
    // along both axes.
    bool timeSent = false, levelSent = false;
    for (const auto& m : device.sent) {
        timeSent = timeSent || (m.kind == "change" && m.address == 0x102012);
        levelSent = levelSent || (m.kind == "nrpn" && m.bytes[1] == 77);
    }
    EXPECT_TRUE(timeSent);
    EXPECT_TRUE(levelSent);
    screenshot(*window, "midi-eg-drag");

    // Drops the changes of the drag, so the requests counted below stem from the release.
    device.sent.clear();
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !eg.isDragging(); }, testsupport::kEventLimit));
    ASSERT_TRUE(pumpUntil([] { return IsMouseVisible(); }, testsupport::kEventLimit));
    // The point is computed again because the drag moved the node. The pointer must reappear
    // there, with a pixel of tolerance for rounding.
    const ui::Point back = eg.toScreen(eg.getDrawPoint(1));
    const ui::Point at = GetMousePos();
    EXPECT_NEAR(at.x, back.x, 1);
    EXPECT_NEAR(at.y, back.y, 1);
    // Every addressed value is asked for again.
    int requests = 0;
    for (const auto& m : device.sent)
        requests += m.kind == "request" ? 1 : 0;
    // The addresses are 102010, 102011, 102012 and 102013. The level on NRPN 77 has no address and
    // cannot be requested, so five parameters give four requests.
    EXPECT_EQ(requests, 4);

    // A node with a fixed time moves on the level only.
    const int timeBefore = n[2].time.value;
    const ui::Point third = eg.toScreen(eg.getDrawPoint(2));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(int(third.x)), std::to_string(int(third.y))}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return eg.isDragging(); }, testsupport::kEventLimit));
    // The movement has a horizontal part on purpose: the time must stay the same although the
    // pointer went 80 pixels to the right.
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "40", "30"}));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "40", "30"}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !eg.isDragging(); }, testsupport::kEventLimit));
    EXPECT_EQ(n[2].time.value, timeBefore);
    EXPECT_TRUE(pumpUntil([] { return IsMouseVisible(); }, testsupport::kEventLimit));
}

TEST_F(ControlWindowTest, EveryKindInOneWindow)
{
    device.setTable("Waves", std::vector<std::string>{"Sine", "Saw", "Square"});
    LabelInfo header;
    header.title = "Filter";
    header.header = true;
    add<MidiLabel>(header, {10, 10, 200, 22});

    KnobInfo k;
    k.title = "Cutoff";
    k.param = addressed(0x102001);
    MidiKnob& knob = add<MidiKnob>(k, {10, 40, 90, 90});
    knob.setValue(90);
    KnobInfo pan = k;
    pan.title = "Pan";
    pan.param.offset = -64;
    MidiKnob& panKnob = add<MidiKnob>(pan, {110, 40, 90, 90});
    panKnob.setValue(30);

    CheckInfo c;
    c.title = "Enable";
    c.param = addressed(0x102002);
    add<MidiCheckBox>(c, {10, 140, 120, 22}).setValue(1);
    CheckInfo solo = c;
    solo.title = "Solo";
    solo.solo = true;
    add<MidiCheckBox>(solo, {140, 140, 100, 22}).setValue(1);
    ButtonInfo b;
    b.title = "Send";
    b.param = addressed(0x102003);
    add<MidiButton>(b, {250, 140, 85, 22});

    RangeInfo r;
    r.low = addressed(0x102004);
    r.high = addressed(0x102005);
    r.low.note = true;
    r.piano = true;
    // Added with width 0 because the default width can be asked only of an existing control; the
    // next line then gives it that width.
    MidiRange& range = add<MidiRange>(r, {10, 170, 0, 26});
    range.setRect({10, 170, float(range.defaultWidth()), 26});
    range.setValue(true, 36);
    range.setValue(false, 84);

    DrawbarInfo d;
    d.param = addressed(0x102010);
    // This list is not what the bars start with: the copy further down yields 888000000, not these
    // nine digits.
    d.setDrawbarValues("0;1;2;3;4;5;6;7;8");
    add<MidiDrawbarCtrl>(d, {350, 10, 300, 160});

    EgInfo e;
    e.nodes = "a;ATK;nrpn=1;nrpn=2|d;DEC;nrpn=3;nrpn=4|s;SUS;nrpn=5;nrpn=6|r;REL;nrpn=7;nrpn=8";
    MidiEgCtrl& eg = add<MidiEgCtrl>(e, {350, 180, 300, 160});
    // Time and level pairs for the four nodes, set directly as in the drag test. The equal levels
    // of the second and third node draw a flat stretch.
    const int t[] = {10, 40, 64, 90}, l[] = {127, 80, 80, 0};
    for (int i = 0; i < 4; ++i) {
        eg.nodes()[std::size_t(i)].time.value = t[i];
        eg.nodes()[std::size_t(i)].level.value = l[i];
    }
    // A local outside controls. It is destroyed when the test body ends, before TearDown removes
    // the panel it refers to.
    MidiCaptionCtrl caption(&*panel);
    caption.setText("Voice 1");
    caption.setRect({10, 210, 200, 25});

    ASSERT_TRUE(show({60, 60, 670, 360}));
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(200));
    screenshot(*window, "midi-controls");

    // The drawbar registration through the system clipboard.
    auto* bars = dynamic_cast<MidiDrawbarCtrl*>(controls[7].get());
    // Index 7 is the drawbar control, counted from 0 in the order of the add calls above: label,
    // two knobs, two check boxes, button, range, drawbars. Adding a control before it shifts the
    // index, and the failed cast is caught here.
    ASSERT_NE(bars, nullptr);
    bars->copy();
    // The clipboard belongs to the X server's clients, so its content has to be waited for. The
    // registration is written as one digit per bar.
    ASSERT_TRUE(pumpUntil([] { return PasteFromClipboard() == "888000000"; }, std::chrono::seconds(3)));
    CopyToClipboard("6 5 4 3");
    // Pasting before the new text can be read back could still deliver the old registration.
    ASSERT_TRUE(pumpUntil([] { return PasteFromClipboard() == "6 5 4 3"; }, std::chrono::seconds(3)));
    bars->paste();
    EXPECT_EQ(bars->position(0), 6);
    EXPECT_EQ(bars->position(3), 3);
    // Four numbers separated by blanks fill the first four bars; the bars without a number stand
    // at 0.
    EXPECT_EQ(bars->position(4), 0);
}

TEST_F(ControlWindowTest, LoadedPanelShowsItsColumnsSideBySide)
{
    // The two col elements split the section into three columns: knob and check, the framed Amp
    // section, and the range with its label. The last column also covers a separator.
    device.xml().addString(R"(<root>
      <section name="Voice" title="Voice">
        <knob title="Cutoff" address="103000"/><check title="Filter" address="103001"/>
        <col/><section title="Amp"><knob title="Level" address="103002"/><knob title="Pan" address="103003"/></section>
        <col/><range title="Keys" low="103004" high="103005"/><sep/><label title="Tail"/>
      </section></root>)");
    ASSERT_TRUE(panel->loadSection("Voice", Iter(), ""));
    panel->onLoad();
    // The default size is known only after loading, since it comes from the controls that the
    // section produced.
    const int w = panel->defaultWidth(), h = panel->defaultHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    panel->setRect({0, 0, float(w), float(h)});
    ASSERT_NE(panel->rowLayout, nullptr);
    const auto& columns = panel->rowLayout->children();
    ASSERT_EQ(columns.size(), 3u);
    // The columns must share one top edge and run from left to right in document order.
    for (std::size_t k = 1; k < columns.size(); ++k) {
        EXPECT_EQ(columns[k]->rect().y, columns[0]->rect().y);
        EXPECT_GT(columns[k]->rect().x, columns[k - 1]->rect().x);
    }
    ASSERT_TRUE(show({80, 80, float(w + 20), float(h + 20)}));
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(200));
    screenshot(*window, "panel-loaded");
    // These controls came from the description and not from add, so emptying controls in TearDown
    // would not remove them. They are cleared while the window still exists.
    panel->clear();
}

namespace {
// The colour of a pixel of the window's content, read back from X.
std::optional<std::array<int, 3>> pixelAt(const ui::Window& w, int x, int y)
{
    // The result is empty if there is no native view, no GDK window or no picture, and callers
    // have to check it before use.
    GtkWidget* view = ContentViewOf(w);
    GdkWindow* gw = view ? gtk_widget_get_window(view) : nullptr;
    if (gw == nullptr)
        return std::nullopt;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
    if (pixbuf == nullptr)
        return std::nullopt;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    // The pixel pointer refers to memory of the pixbuf, so the three values are copied out before
    // the release.
    std::array<int, 3> out{p[0], p[1], p[2]};
    g_object_unref(pixbuf);
    return out;
}

// The anchors make the title match as a whole, so a window whose title merely contains it is not
// picked. xdotool reads the text as a regular expression, %1 is the first match, and --sync waits
// until it has the focus.
bool focusByTitle(const std::string& title)
{
    return xdotool({"search", "--name", "^" + title + "$", "windowfocus", "--sync", "%1"});
}
} // namespace

TEST_F(ControlWindowTest, PanelDialogsWidenNarrowPanelsAndShowTheirSection)
{
    device.xml().addString(R"(<root>
      <section name="Narrow" title="Narrow"><knob title="K" address="104000" width="40"/></section>
      <section name="Wide" title="Wide"><knob title="A" address="104001" width="200"/>
        <knob title="B" address="104002" width="200"/></section>
      <section name="Framed" title="Framed"><section title="Inner"><knob title="I" address="104003"/></section>
        <col/><knob title="J" address="104004"/></section>
    </root>)");
    // The dialog takes its MIDI device from the application, which therefore has to hand out the
    // one holding these sections before a dialog is built.
    synth->midiDevice = &device;
    for (const char* name : {"Narrow", "Wide", "Framed"}) {
        LaunchInfo l;
        l.section = name;
        PanelDlg dlg(window->windowId(), l, unsigned(-1), false);
        ASSERT_NE(dlg.panel, nullptr) << name;
        const int natural = dlg.windowLayout->defaultWidth();
        // A layout narrower than 200 gets half its width on top, rounded down: 101 gives 151. From
        // 200 upwards the natural width stays.
        const int expected = natural < 200 ? int(1.5 * natural) : natural;
        EXPECT_EQ(int(dlg.clientSize().width), expected) << name;
        GtkWidget* top = toplevelOf(dlg);
        ASSERT_TRUE(top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, std::chrono::seconds(3)));
        dlg.invalidateWindow();
        pumpFor(std::chrono::milliseconds(150));
        screenshot(dlg, std::string("panel-dialog-") + name);
        // The dialog is a local of the loop body, so it is closed and pumped until dismissed
        // before its destructor runs.
        dlg.closeWindow();
        pumpUntil([&] { return dlg.isDismissed(); }, std::chrono::seconds(2));
    }
    // Returns the application to its own device now that the last dialog is gone.
    synth->midiDevice = nullptr;
}

TEST_F(ControlWindowTest, PianoSelectorKeyClickedInTheWindow)
{
    // The xx in title and address stands for the selected key's index. The piano element is the
    // selector that changes it.
    device.xml().addString(R"(<root><section name="Drums" title="Key xx" type="DrumKey" iter="0">
      <knob title="Vol" address="31xx00"/><piano/></section></root>)");
    ASSERT_TRUE(panel->loadSection("Drums", Iter(), ""));
    const int w = panel->defaultWidth(), h = panel->defaultHeight();
    panel->setRect({0, 0, float(w), float(h)});
    ASSERT_TRUE(show({60, 60, float(w + 10), float(h + 10)}));
    auto* piano = dynamic_cast<PianoCtrl*>(panel->selector);
    ASSERT_NE(piano, nullptr);
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(150));
    const ui::Rect area = piano->rect();
    // The rectangle starts at 0, 0, so the key is found in the control's own coordinates.
    const ui::Rect key31 = piano->piano.keyRect(ui::Rect{0, 0, area.width, area.height}, 31);
    // Key 31 is a G. At 85 percent of the height the point lies on the white key below the black
    // ones, so no neighbour can take the click.
    const ui::Point local{key31.x + key31.width / 2, key31.y + key31.height * 0.85f};
    // One point in two more systems: relative to the window's content for reading the pixel, and
    // relative to the screen for the X pointer.
    const ui::Point inside{area.x + local.x, area.y + local.y};
    const ui::Point screen = piano->toScreen(local);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(int(screen.x)), std::to_string(int(screen.y))}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    // Key 31 is index 7, which puts index 0 at key 24. The title counts from 1 and therefore says
    // "Key 8".
    ASSERT_TRUE(pumpUntil([&] { return panel->iter.indices.back() == 7; }, testsupport::kEventLimit));
    EXPECT_EQ(panel->title(), "Key 8 - Drum Key G0");
    EXPECT_EQ(piano->piano.keyData(31, 0), 1);
    // The mark must sit on the selected key alone, so key 24 with index 0 may not carry one.
    EXPECT_EQ(piano->piano.keyData(24, 0), 0);
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(200));
    const auto colour = pixelAt(*window, int(inside.x), int(inside.y));
    ASSERT_TRUE(colour);
    // The selected key is drawn in a light cyan; the tolerance of 6 per channel allows for small
    // differences in drawing.
    EXPECT_NEAR((*colour)[0], 165, 6);
    EXPECT_NEAR((*colour)[1], 255, 6);
    EXPECT_NEAR((*colour)[2], 255, 6);
    screenshot(*window, "panel-piano-selector");
    panel->clear();
}

TEST_F(ControlWindowTest, ControlShiftDigitMovesTheFocusBetweenStackedPanels)
{
    // Sixteen parts share one description, and each part has two tabs of its own. The test needs
    // both levels: one shortcut moves between parts, the other between tabs.
    device.xml().addString(R"(<root><section name="Parts" title="Part" tab_count="16">
      <section title="Part xx"><knob title="Lvl" address="31xx00"/><knob title="Pan" address="31xx01"/>
        <tab title="Osc"><knob title="Osc" address="31xx02"/></tab>
        <tab title="Filter"><knob title="Cut" address="31xx03"/></tab></section></section></root>)");
    window->setWindowTitle("Stacked panels");
    auto* tabs = new TabPanel(*window);
    tabs->device = &device;
    ASSERT_TRUE(tabs->loadSection("Parts", Iter(), ""));
    auto* root = new ui::VLayout(*window);
    // The cast names the ui::Widget base of the tab panel as the row's content.
    root->addRow(static_cast<ui::Widget*>(tabs));
    window->setWindowLayout(root);
    const int w = tabs->defaultWidth(), h = tabs->defaultHeight();
    ASSERT_TRUE(show({40, 40, float(w + 20), float(h + 20)}));
    window->updateLayout();
    // Puts the selection into the first part, so the shortcut has a defined place to start from.
    tabs->panels[0]->selectFirstItem(0, 0);
    // Key events go to the window that has the X focus, so it is fetched by title before any key
    // is sent.
    ASSERT_TRUE(focusByTitle("Stacked panels"));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+3"}));
    EXPECT_TRUE(pumpUntil([&] { return tabs->focusedIndex() == 12; }, std::chrono::seconds(3)));
    ASSERT_TRUE(xdotool({"key", "alt+2"}));
    // The digit counts tabs from 1 and selectedTab from 0, so alt+2 gives index 1, the Filter tab,
    // which the panel title then names.
    EXPECT_TRUE(pumpUntil([&] { return tabs->tabCtrl->selectedTab() == 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(tabs->title(), "Part - Filter");
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(150));
    screenshot(*window, "tab-panel");
}

TEST_F(ControlWindowTest, EditFieldsInTheWindow)
{
    const EditInfo num = levelInfo();
    MidiEdit& level = add<MidiEdit>(num, {20, 20, 140, 30});
    EditInfo combo = levelListInfo();
    combo.param.max = 10;
    MidiEdit& list = add<MidiEdit>(combo, {20, 60, 140, 26});
    EditInfo piano = num;
    piano.piano = true;
    piano.param.address = 0x105002;
    piano.param.note = true;
    MidiEdit& note = add<MidiEdit>(piano, {20, 100, float(0), 30});
    // As a note field with a keyboard its width is decided by the control, so it is asked for
    // after creation.
    note.setRect({20, 100, float(note.defaultWidth()), 30});
    StringInfo name;
    name.param = addressed(0x106000);
    name.chars = 10;
    MidiString& text = add<MidiString>(name, {200, 20, 140, 24});
    level.setValue(10);
    list.setValue(3);
    note.setValue(60);
    text.changeText("Grand");
    // Forgets whatever the initial values caused, so that the first recorded message below is the
    // one from the click.
    device.sent.clear();
    window->setWindowTitle("Edit fields");
    ASSERT_TRUE(show({100, 100, 420, 180}));
    window->invalidateWindow();
    pumpFor(std::chrono::milliseconds(150));
    screenshot(*window, "edit-fields");

    const ui::Rect s = level.sliderRect();
    // The middle of the slider stands for half of 0 to 127, that is 63.5, and the value drops the
    // fraction. The same 63 must be the last data byte sent.
    const ui::Point mid = level.toScreen(ui::Point{s.x + s.width / 2, s.y + s.height / 2});
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(int(mid.x)), std::to_string(int(mid.y))}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return level.value() == 63; }, testsupport::kEventLimit));
    ASSERT_FALSE(device.sent.empty());
    EXPECT_EQ(device.sent.front().data.back(), 63);

    ASSERT_TRUE(focusByTitle("Edit fields"));
    level.setFocused();
    ASSERT_TRUE(xdotool({"type", "12"}));
    // The two digits arrive as separate key presses, so the wait is for the complete number and
    // not for the first change.
    EXPECT_TRUE(pumpUntil([&] { return level.value() == 12; }, std::chrono::seconds(4)));

    text.setFocused();
    ASSERT_TRUE(xdotool({"type", "A"}));
    // The field has no editor until a key is typed into it; the letter both opens the editor and
    // becomes its text.
    ASSERT_TRUE(pumpUntil([&] { return text.editor() != nullptr; }, std::chrono::seconds(3)));
    bool entry = false;
    if (GtkWidget* top = toplevelOf(*window)) {
        // A std::function, because the lambda has to call itself to descend through nested
        // containers.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* wdg) {
            entry = entry || GTK_IS_ENTRY(wdg);
            if (GTK_IS_CONTAINER(wdg)) {
                GList* kids = gtk_container_get_children(GTK_CONTAINER(wdg));
                for (GList* k = kids; k; k = k->next)
                    walk(GTK_WIDGET(k->data));
                // Frees the list alone; the widgets in it still belong to their containers.
                g_list_free(kids);
            }
        };
        walk(top);
    }
    EXPECT_TRUE(entry) << "a GtkEntry over the field";
    // Cleared after typing, so the messages counted next are those sent when Return commits the
    // text.
    device.sent.clear();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The commit must give at least twice as many messages as the ten characters the name can
    // hold, so the whole name is sent even though one letter was typed.
    EXPECT_TRUE(pumpUntil([&] { return device.sent.size() >= 20; }, std::chrono::seconds(3)));
    // The typed letter replaces "Grand" instead of being added to it.
    EXPECT_EQ(text.text(), "A");
}

// ---- Value field text ----------------------------------------------------------------------

namespace {

using Rgb = std::array<int, 3>;

Rgb rgbOf(Color c) { return {c.red(), c.green(), c.blue()}; }

// The sum of the three channel differences, from 0 for equal colours to 765 between black and
// white.
int distance(const Rgb& a, const Rgb& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrast(const Rgb& a, const Rgb& b)
{
    auto lum = [](const Rgb& c) {
        double l = 0;
        const double w[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double v = c[size_t(i)] / 255.0;
            // Undoes the sRGB gamma of a channel and weights it by how bright the eye sees it; the
            // weights add up to 1.
            l += w[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return l;
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A field's text as drawn: where the field with its text differs from the
// same field drawn without it. The box is the extent of the clear ink (at
// least a quarter of the strongest difference); `core` is the pixel that
// differs most, with the fill it covers.
struct Ink
{
    // The limits start inside out, with top far above bottom. If no pixel counts they stay that
    // way, which callers can test with bottom < top.
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    Rgb core{}, fill{};
};

// Needs two passes, because the threshold for clear ink depends on the strongest difference, which
// is known only after the whole field has been read. Both pictures must show the same window state
// apart from the text.
Ink inkOf(GdkPixbuf* withText, GdkPixbuf* without, ui::Rect field)
{
    Ink ink;
    int strongest = 0;
    const int x0 = int(field.x), y0 = int(field.y), x1 = int(field.x + field.width), y1 = int(field.y + field.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb a = realwin::pixelOf(withText, x, y), b = realwin::pixelOf(without, x, y);
            // Equal differences keep the pixel found first, going row by row from the top.
            if (distance(a, b) > strongest) {
                strongest = distance(a, b);
                ink.core = a;
                ink.fill = b;
            }
        }
    // With a strongest difference of 400, pixels from 100 upwards count and fainter antialiased
    // edges do not widen the box. Without the check for strongest > 0, two equal pictures would
    // count the whole field as ink.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (strongest > 0 &&
                4 * distance(realwin::pixelOf(withText, x, y), realwin::pixelOf(without, x, y)) >= strongest) {
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

} // namespace

// Every kind of value field draws its text inside the box, clear of the
// frame and the value bar, centred in the space left (within a pixel), in
// the control text colour against the box's fill, and in the inactive
// colour when disabled: on each theme and colour scheme the appearance
// dialog offers.
TEST_F(ControlWindowTest, ValueFieldTextSitsCentredInsideTheBox)
{
    MidiEdit& number = add<MidiEdit>(levelInfo(), {20, 20, 120, 0});
    MidiEdit& list = add<MidiEdit>(levelListInfo(), {160, 20, 120, 0});
    StringInfo name;
    name.param = addressed(0x106000);
    MidiString& text = add<MidiString>(name, {300, 20, 120, 0});
    // The fields are added with height 0 and get their own default height here, so the text is
    // measured in the box the control would choose.
    for (ui::Widget* w : std::initializer_list<ui::Widget*>{&number, &list, &text})
        w->setRect({w->rect().x, w->rect().y, w->rect().width, float(w->defaultHeight())});
    list.setItems("loop|one shot|reverse", 0, -1);
    number.setValue(72);
    list.setValue(1);
    ui::ValueEdit point(*window);
    point.setRange(0, 1000, {});
    point.setValue(500);
    point.setRect({20, 80, 80, 22});
    ui::ValueEdit off(*window);
    off.setRange(0, 1000, {});
    off.setValue(300);
    // The disabled field keeps a value, so its text must still be drawn, in the inactive colour.
    off.setEnabled(false);
    off.setRect({120, 80, 80, 22});
    ui::ValueCombo choice(*window, false);
    choice.setItems({"Hold", "Loop"});
    choice.setRect({220, 80, 120, 22});
    // The texts shown, and taken away again for the picture without them.
    auto showTexts = [&](bool shown) {
        if (shown) {
            number.updateDisplay();
            list.updateDisplay();
            point.updateDisplay();
            off.updateDisplay();
        } else {
            // Clears the displayed text without touching the value, so the value bar stays in both
            // pictures and cancels out. Calling updateDisplay later brings the text back from the
            // value.
            for (ui::Widget* w : std::initializer_list<ui::Widget*>{&number, &list, &point, &off})
                w->setText("");
        }
        text.setText(shown ? "Bravo" : "");
        // Index -1 selects nothing, which leaves the combo box without text.
        choice.setValue(shown ? 0 : -1, {});
    };
    ASSERT_TRUE(show({80, 80, 440, 130}));
    // The window starts at 80, 80, so the corner of the screen is outside it and no field is drawn
    // highlighted.
    ASSERT_TRUE(xdotool({"mousemove", "0", "0"})) << "nothing hovered";

    // One user colour set has to exist, since the loop loads the schemes into set 0. The lambda
    // builds the vector step by step because an initializer list cannot hold move-only pointers.
    app->setUserColors([] {
        std::vector<std::unique_ptr<ColorSettings>> sets;
        sets.push_back(std::make_unique<UserColorSettings>());
        return sets;
    }());
    struct Field
    {
        const ui::Widget* widget;
        const char* name;
        // The value bar in window coordinates, or nothing for fields without one. It sets the
        // lower limit for the text.
        std::optional<ui::Rect> bar;
    };
    // The slider rectangle is relative to its widget while the pictures show the whole window, so
    // it is shifted by the widget's position.
    auto inWindow = [](const ui::Widget& w, ui::Rect r) {
        return ui::Rect{w.rect().x + r.x, w.rect().y + r.y, r.width, r.height};
    };
    const Field fields[] = {
        {&number, "number", inWindow(number, number.sliderRect())},
        {&list, "list", std::nullopt},
        {&text, "name", std::nullopt},
        {&point, "point", inWindow(point, point.sliderRect())},
        {&off, "disabled point", inWindow(off, off.sliderRect())},
        {&choice, "choice", std::nullopt},
    };
    // Redraws the whole client area before grabbing, so the picture shows the latest theme,
    // colours and texts. The caller releases the result.
    auto picture = [&] {
        window->redrawRect({0, 0, window->clientSize().width, window->clientSize().height});
        return realwin::grab(*window);
    };

    const std::vector<ui::Theme> themes = ui::ThemeList();
    // The number is fixed on purpose: adding or removing a theme must be noticed here.
    ASSERT_EQ(themes.size(), 4u);
    for (ui::Theme theme : themes)
        for (int scheme = -1; scheme < ui::ColorScheme::Count; ++scheme) {
            app->setTheme(theme);
            // Scheme -1 stands for the system colours, which the window selects with colour set
            // -1. The other rounds use set 0, refilled with the scheme in turn.
            window->colorSet = scheme < 0 ? -1 : 0;
            if (scheme >= 0)
                app->userColorSet(0)->loadColors(0, scheme);
            showTexts(false);
            // Both pictures are taken after the theme and colours are set; otherwise their change
            // would count as ink.
            GdkPixbuf* blank = picture();
            showTexts(true);
            GdkPixbuf* shot = picture();
            ASSERT_NE(blank, nullptr);
            ASSERT_NE(shot, nullptr);
            if (theme == ui::RoundedTheme && scheme <= 0)
                realwin::saveShot(shot, scheme < 0 ? "value-fields-system" : "value-fields-scheme0");
            const ColorSettings& cs = window->colorSettings();
            for (const Field& f : fields) {
                const std::string where = ui::ThemeName(theme) + ", scheme " + std::to_string(scheme) + ", " + f.name;
                const ui::Rect r = f.widget->rect();
                const float lw = float(f.widget->lineWidth());
                // Two line widths are kept free on each side, so with a line of 1 a box 22 high
                // leaves 18 for the text.
                const ui::Rect inner{r.x + 2 * lw, r.y + 2 * lw, r.width - 4 * lw, r.height - 4 * lw};
                // If the bar begins above the inner edge, the text space ends there. With an inner
                // box from 82 to 100 and a bar at 98, the band is 82 to 98.
                const float bandBottom = f.bar ? std::min(inner.y + inner.height, f.bar->y) : inner.y + inner.height;
                const Ink ink = inkOf(shot, blank, r);
                ASSERT_GE(ink.bottom, ink.top) << where << ": no text drawn";
                EXPECT_GE(ink.top, int(inner.y)) << where;
                // The ink's bottom is the last row that has ink, while the band's bottom is the
                // first row after it: a band ending at 98 allows row 97.
                EXPECT_LE(ink.bottom, int(std::ceil(bandBottom)) - 1) << where;
                EXPECT_GE(ink.left, int(inner.x)) << where;
                EXPECT_LE(ink.right, int(inner.x + inner.width) - 1) << where;
                // The 1 turns the last row into its lower edge. Ink in rows 85 to 94 has its
                // centre at 90, the middle of a band from 82 to 98.
                const float centre = float(ink.top + ink.bottom + 1) / 2;
                EXPECT_NEAR(centre, (inner.y + bandBottom) / 2, 1.0) << where;
                const bool enabled = f.widget->isEnabled();
                const Rgb pen = rgbOf(enabled ? cs.controlTextColor() : cs.inactiveColor());
                // The darkest pixel of thin strokes may not reach the full pen colour because of
                // antialiasing, so a distance of 48 out of 765 is accepted.
                EXPECT_LE(distance(ink.core, pen), 48) << where << ": drawn in the "
                                                       << (enabled ? "control text" : "inactive") << " colour";
                if (enabled) {
                    // Disabled text is left out of this check, since the inactive colour is
                    // allowed to be faint.
                    EXPECT_GE(contrast(ink.core, ink.fill), 3.0) << where;
                }
            }
            // Both pictures are released in each round, or they would pile up over all themes and
            // schemes.
            g_object_unref(shot);
            g_object_unref(blank);
        }
}
