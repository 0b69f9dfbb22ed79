/*
 * Drives value combos directly through their event handlers and compares the resulting index, text
 * and signals. The shared fixture supplies the window, the driver and the event builders. Nothing
 * waits for real input: menus are replaced by a counter that returns at once, and the menu test
 * moves its own clock. Only type-ahead needs the driver to run, because its match comes some time
 * after the last character.
 */
#include "tests/ui/WidgetFixture.h"

#include "midi/MidiPort.h"
#include "ui/InputState.h"
#include "ui/Menu.h"
#include "ui/ValueCombo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

// Menus that count their pop-ups and choose nothing.
struct CountingMenus
{
    // Stands in for one native menu. Returning null from exec means no command was chosen, and as
    // exec does not wait, a menu closes at the same moment it opens.
    struct Fake : ui::MenuPrivate
    {
        explicit Fake(int& n) : shown(n) {}
        void populate() override {}
        ui::Command* exec(std::optional<ui::Point>) override
        {
            ++shown;
            return nullptr;
        }
        void* handle() const override { return nullptr; }
        // Refers to the counter of CountingMenus, so all menus add to one total. That object has
        // to outlive them, which is why the test declares it before the combo.
        int& shown;
    };
    CountingMenus()
    {
        previous = ui::SetMenuBackend([this](ui::Menu&) { return std::make_unique<Fake>(shown); });
    }
    ~CountingMenus() { ui::SetMenuBackend(std::move(previous)); }
    int shown = 0;
    ui::MenuBackend previous;
};

class ValueComboTest : public WidgetFixture
{
protected:
    // Each label is its own index, 0 to n - 1.
    static qv::vector<std::string> entries(int n)
    {
        qv::vector<std::string> v;
        for (int i = 0; i < n; ++i)
            v.push_back(std::to_string(i));
        return v;
    }
};

} // namespace

TEST_F(ValueComboTest, ArrowHomeEndAndPagingKeys)
{
    ui::ValueCombo combo(*window, false);
    combo.setItems({"a", "b", "c"});
    combo.setValue(2, "");
    struct Step
    {
        int32_t key;
        int expected;
        bool handled;
    };
    // Each step starts from the value the one before left. Up and Down count as handled even at
    // the ends, where the value stays put, while Home, End, Left and Right change the value but
    // leave the event unhandled.
    for (const Step s : {Step{Key::Down, 2, true}, Step{Key::Up, 1, true}, Step{Key::Home, 0, false},
                         Step{Key::Up, 0, true}, Step{Key::End, 2, false}, Step{Key::Left, 1, false},
                         Step{Key::Right, 2, false}}) {
        const KeyEvent e = key(s.key);
        combo.onKeyDown(e);
        EXPECT_EQ(combo.value(), s.expected) << s.key;
        EXPECT_EQ(e.handled, s.handled) << s.key;
    }

    // With 128 entries a page is 32. PageDown raises the index: 64 goes to 96, then 128 is cut to
    // the last index, 127. PageUp from 70 lands on the multiple 64 and not on 38.
    combo.setItems(entries(128));
    combo.setValue(64, "");
    combo.onKeyDown(key(Key::PageDown));
    EXPECT_EQ(combo.value(), 96);
    combo.onKeyDown(key(Key::PageDown));
    EXPECT_EQ(combo.value(), 127);
    combo.setValue(64, "");
    combo.onKeyDown(key(Key::PageUp));
    EXPECT_EQ(combo.value(), 32);
    combo.setValue(70, "");
    combo.onKeyDown(key(Key::PageUp));
    EXPECT_EQ(combo.value(), 64);

    // With no items there is nothing to step to, so each key has to leave the value at -1.
    ui::ValueCombo empty(*window, false);
    for (int32_t k : {Key::Up, Key::Down, Key::Home, Key::End, Key::PageUp, Key::PageDown})
        empty.onKeyDown(key(k));
    EXPECT_EQ(empty.value(), -1);
}

TEST_F(ValueComboTest, SignalsOnlyForChangesAndAlwaysForFreeText)
{
    ui::ValueCombo combo(*window, false);
    combo.setItems({"a", "b"});
    std::vector<int> indices;
    std::vector<std::string> texts;
    combo.indexChanged.connect([&](int i) { indices.push_back(i); });
    combo.textChanged.connect([&](std::string t) { texts.push_back(t); });
    combo.setValue(1, "");
    // Same index again, so neither signal fires.
    combo.setValue(1, "");
    EXPECT_EQ(indices, std::vector<int>{1});
    EXPECT_EQ(texts, std::vector<std::string>{"b"});
    // Index -1 stands for free text. Such a call signals each time, even when the text is the same
    // as before.
    combo.setValue(-1, "free");
    combo.setValue(-1, "free");
    EXPECT_EQ(indices, (std::vector<int>{1, -1, -1}));
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "", ""}));
    EXPECT_EQ(combo.text(), "free");
    // Changes the value without signalling, so the count stays at 3.
    combo.silentSetValue(0, "x");
    EXPECT_EQ(indices.size(), 3u);
    EXPECT_EQ(combo.text(), "");
    EXPECT_EQ(combo.accessibilityValue(), "a");
}

TEST_F(ValueComboTest, TypeAheadMatchesTheCompactPrefix)
{
    ui::ValueCombo combo(*window, false);
    combo.setItems({"Blue", "Green Tea", "green"});
    // The control character and the space are dropped, leaving Gre. Compared without case or
    // spaces, it begins both Green Tea and green, and the earlier entry wins.
    for (char c : {'G', 'r', '\x01', 'e', ' '}) {
        CharEvent e;
        e.ch = static_cast<unsigned char>(c);
        combo.onChar(e);
    }
    // Nothing is selected while typing; the match is made later, while the driver runs.
    EXPECT_EQ(combo.value(), -1);
    gui.runUntil([&] { return combo.value() != -1; }, 2000ms);
    EXPECT_EQ(combo.value(), 1);
    // An entry named exactly so comes before one that begins with it.
    for (char c : std::string("GREEN")) {
        // The text typed before has been used up by its match; if it were kept, the prefix would
        // be greGREEN and match nothing.
        CharEvent e;
        e.ch = static_cast<unsigned char>(c);
        combo.onChar(e);
    }
    gui.runUntil([&] { return combo.value() != 1; }, 2000ms);
    EXPECT_EQ(combo.value(), 2);
}

TEST_F(ValueComboTest, MidiPortTemplatesUseTheCombo)
{
    ui::ValueCombo combo(*window, false);
    struct ListedPort : MidiPort
    {
        // Only Keys is present, so the name Synth set below is not found among the ports.
        MidiPortList ports() const override { return {MidiPortInfo{0, "Keys"}}; }
        bool open() override { return true; }
        void close() override {}
    } port;
    port.name = "Synth";
    InitMidiPortCombo(combo, port);
    // A missing port is shown as free text with index -1. Item 0 is the entry for no port, which
    // puts Keys at index 1.
    EXPECT_EQ(combo.value(), -1);
    EXPECT_EQ(combo.text(), "Synth (not present)");
    EXPECT_EQ(combo.itemText(0), MIDI_NO_PORT);
    // With the combo still on the missing port the name is kept, so an unplugged device is not
    // forgotten. Once Keys is selected, the same call writes the new name to the port.
    ValidateMidiPortCombo(combo, port);
    EXPECT_EQ(port.name, "Synth");
    combo.selectText("Keys", "x");
    EXPECT_EQ(combo.value(), 1);
    ValidateMidiPortCombo(combo, port);
    EXPECT_EQ(port.name, "Keys");
}

TEST_F(ValueComboTest, ASecondClickRightAfterTheMenuClosedOpensNoMenu)
{
    CountingMenus menus;
    ui::ValueCombo combo(*window, false);
    combo.setItems({"a", "b"});
    auto t = ui::ValueCombo::Clock::time_point{} + 10s;
    // The combo reads t by reference, so time stands still until the test adds to it.
    combo.now = [&] { return t; };
    combo.setRect({0, 0, 200, 24});
    combo.onMouseDown(mouse(1, 20, 10));
    EXPECT_EQ(menus.shown, 1);
    // 30 ms after the menu closed a click is swallowed; 200 ms later, at 230 ms, a click opens the
    // menu again.
    t += 30ms;
    combo.onMouseDown(mouse(1, 20, 10));
    EXPECT_EQ(menus.shown, 1);
    t += 200ms;
    combo.onMouseDown(mouse(1, 20, 10));
    EXPECT_EQ(menus.shown, 2);

    // The arrows step instead of dropping the menu.
    combo.setValue(0, "");
    // Near the right edge the lower half steps forward and the upper half back. Time has not moved
    // since the last menu closed, so the pause after closing does not hold back the arrows.
    combo.onMouseDown(mouse(1, 195, 20));
    EXPECT_EQ(combo.value(), 1);
    combo.onMouseDown(mouse(1, 195, 2));
    EXPECT_EQ(combo.value(), 0);
    EXPECT_EQ(menus.shown, 2);
}

TEST_F(ValueComboTest, RadioLayoutSpaceWheelAndClicks)
{
    ui::ValueCombo radio(*window, true);
    radio.setItems({"a", "b", "c"});
    radio.setValue(2, "");
    // Space moves to the next entry and wraps round from the last, 2, to 0.
    radio.onKeyDown(key(' '));
    EXPECT_EQ(radio.value(), 0);
    radio.setValue(1, "");
    // The same wheel turn moves the radio layout forward, 1 to 2, and the drop-down back, 1 to 0.
    // A turn of 1.6 makes one step.
    radio.onMouseWheel(mouse(0, 0, 0, 1.6f));
    EXPECT_EQ(radio.value(), 2);

    ui::ValueCombo normal(*window, false);
    normal.setItems({"a", "b", "c"});
    normal.setValue(1, "");
    normal.onMouseWheel(mouse(0, 0, 0, 1.6f));
    EXPECT_EQ(normal.value(), 0);

    radio.setRect({0, 0, 92, 20});
    // This painter measures text at a fixed width per byte, so the positions of the entries do not
    // depend on fonts.
    themetest::TracePainter p;
    radio.draw(p, {0, 0, 92, 20});
    EXPECT_EQ(radio.radioHitTest({5, 10}), 0);
    EXPECT_EQ(radio.radioHitTest({85, 10}), 2);
    // An entry is chosen when press and release both fall on it; here x 40 is the middle one.
    radio.onMouseDown(mouse(1, 40, 10));
    radio.onMouseUp(mouse(1, 40, 10));
    EXPECT_EQ(radio.value(), 1);
    radio.onMouseDown(mouse(1, 5, 10));
    radio.onMouseMove(mouse(1, 85, 10)); // off the pressed entry: cancelled
    // The release is back on the pressed entry, yet nothing is chosen, because the move had
    // already cancelled the press.
    radio.onMouseUp(mouse(1, 5, 10));
    EXPECT_EQ(radio.value(), 1);
}
