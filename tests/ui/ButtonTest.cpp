// Push buttons and check boxes on headless windows: clicks through the GUI
// queue, keys, focus, wheel, the drop-down debounce, sizes and what they draw.
#include "tests/ui/WidgetFixture.h"

#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/ThemeList.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace themetest;
using namespace widgettest;

namespace {

using CheckBoxTest = WidgetFixture;

// Gives each test a "&Save" button on the headless window, spanning 10..110 by 10..32, and a
// counter fed by its clicked signal. The signal travels through the GUI queue, so a test has to
// call gui.pump() before it reads clicks.
class ButtonTest : public WidgetFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the button is built on the window it provides.
        WidgetFixture::SetUp();
        button = new ui::Button("&Save", *window);
        button->setRect({10, 10, 100, 22});
        button->clicked.connect([this] { ++clicks; });
    }
    void TearDown() override
    {
        // The button goes before the base tears down what it was built on. A test that has deleted
        // the button itself must set the pointer to null, which makes this delete a no-op.
        delete button;
        WidgetFixture::TearDown();
    }

    ui::Button* button = nullptr;
    int clicks = 0;
};

} // namespace

TEST(MnemonicTest, MarksAreRemoved)
{
    // One & is dropped, a doubled one becomes a literal &, and a trailing one stays because no
    // character follows it to be marked. The last case shows that all marks go, not just the
    // first.
    const std::pair<const char*, const char*> cases[] = {
        {"&Save", "Save"}, {"A&&B", "A&B"}, {"Save&", "Save&"}, {"", ""}, {"&&", "&"}, {"S&ave &As", "Save As"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ui::RemoveMnemonicMarkers(in), out) << in;
}

TEST_F(ButtonTest, TextsLoseTheirMarks)
{
    // SetUp passed "&Save" to the constructor, so that path strips marks just as setText() does.
    EXPECT_EQ(button->text(), "Save");
    button->setText("A&&B");
    EXPECT_EQ(button->text(), "A&B");
    button->setText("Save&");
    EXPECT_EQ(button->text(), "Save&");
}

TEST_F(ButtonTest, ClickIsPostedOnlyWhenReleasedInside)
{
    click(20, 20);
    EXPECT_EQ(clicks, 0); // never inside the handler
    gui.pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());

    // Press, drag out, release: nothing.
    window->onMouseDown(mouse(1, 20, 20));
    // x = 300 is far right of the button's edge at 110. Leaving with the mouse held drops both the
    // pressed look and the hover, and the release out there posts no click.
    window->onMouseMove(mouse(0, 300, 20));
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(window->hoverWidget(), nullptr);
    release(300, 20);
    gui.pump();
    EXPECT_EQ(clicks, 1);

    // Press, out, back in (the far edge counts as inside), release: one.
    window->onMouseDown(mouse(1, 20, 20));
    window->onMouseMove(mouse(0, 300, 20));
    // 110 is 10 + 100 and 32 is 10 + 22, so this is exactly the bottom right corner. Coming back
    // re-arms the press, and the release then counts as a click.
    window->onMouseMove(mouse(0, 110, 32));
    EXPECT_TRUE(button->isPressed());
    release(110, 32);
    gui.pump();
    EXPECT_EQ(clicks, 2);

    // Press, released outside with no motion taken in on the way (a busy
    // loop may read the release first): nothing.
    window->onMouseDown(mouse(1, 20, 20));
    // The button still looks pressed here since no move cleared it, so the release must test its
    // own position and not rely on the pressed flag alone.
    release(300, 20);
    gui.pump();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonTest, MovesWithoutTheCaptureChangeNothing)
{
    // No mouse button went down first, so the move updates the hover widget and leaves the pressed
    // state alone.
    window->onMouseMove(mouse(0, 20, 20));
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(window->hoverWidget(), button);
}

TEST_F(ButtonTest, DoubleClickDoesNothing)
{
    click(20, 20);
    // The second press of a double click arrives as its own event. Neither it nor the release
    // after it adds a click, so the count stays at the one from the first click.
    window->onMouseDoubleClick(mouse(1, 20, 20));
    release(20, 20);
    gui.pump();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ReturnClicksOnEveryRepeatWithoutToggling)
{
    // Checkable, so that a toggle by Return would show up in the last check.
    button->setCheckable(true);
    window->setFocusWidget(button);
    window->onKeyDown(key(Key::Return));
    // The repeat count in the event is not multiplied: three key-downs, one of them carrying 2,
    // give three clicks. The single key-up only ends the pressed look.
    window->onKeyDown(key(Key::Return, 2));
    window->onKeyDown(key(Key::Enter, 1));
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(clicks, 0);
    window->onKeyUp(key(Key::Return));
    EXPECT_FALSE(button->isPressed());
    gui.pump();
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(button->isChecked());
}

TEST_F(ButtonTest, SpaceTogglesACheckableButton)
{
    button->setCheckable(true);
    window->setFocusWidget(button);
    // The event is kept in a variable because onKeyDown() reports back through its handled flag,
    // which is read afterwards.
    const KeyEvent down = key(' ');
    window->onKeyDown(down);
    EXPECT_TRUE(down.handled);
    EXPECT_TRUE(button->isPressed());
    EXPECT_FALSE(button->isChecked());
    // The toggle happens at once on key-up, while the clicked signal still waits for the pump. A
    // handler of clicked therefore sees the new checked state.
    window->onKeyUp(key(' '));
    EXPECT_TRUE(button->isChecked());
    gui.pump();
    EXPECT_EQ(clicks, 1);
    const KeyEvent other = key('A');
    window->onKeyDown(other);
    EXPECT_FALSE(other.handled);
}

TEST_F(ButtonTest, FocusChangeDropsThePressedState)
{
    window->setFocusWidget(button);
    window->onKeyDown(key(' '));
    ASSERT_TRUE(button->isPressed());
    // Losing the focus cancels the press. The key-up that follows finds no focus widget, so a
    // Space begun on this button cannot end as a click.
    window->setFocusWidget(nullptr);
    EXPECT_FALSE(button->isPressed());
    window->onKeyUp(key(' ')); // reaches nobody
    gui.pump();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, WheelChecksAndUnchecksACheckableButton)
{
    // The last argument is the wheel movement: 1 checks and -1 unchecks, but only once the button
    // is checkable. These changes post no click, which is why the pump at the end still finds
    // zero.
    window->onMouseWheel(mouse(0, 20, 20, 1));
    EXPECT_FALSE(button->isChecked()); // not checkable
    button->setCheckable(true);
    window->onMouseWheel(mouse(0, 20, 20, 1));
    EXPECT_TRUE(button->isChecked());
    window->onMouseWheel(mouse(0, 20, 20, -1));
    EXPECT_FALSE(button->isChecked());
    gui.pump();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, IconSizes)
{
    button->setIconWithSize("symbol:play", 24);
    EXPECT_EQ(button->iconSize(), 24);
    button->setIcon("symbol:play");
    EXPECT_EQ(button->iconSize(), 16);
    // Set to 24 again first, so that the 16 below must come from the zero and is not left over
    // from setIcon().
    button->setIconWithSize("symbol:play", 24);
    // A size of 0 selects the default of 16 and keeps the icon name.
    button->setIconWithSize("symbol:play", 0);
    EXPECT_EQ(button->iconSize(), 16);
    EXPECT_EQ(button->iconName(), "symbol:play");
}

TEST_F(ButtonTest, FlatButtonsAreNoTabStops)
{
    EXPECT_TRUE(button->isTabStop());
    button->setFlat(true);
    EXPECT_FALSE(button->isTabStop());
    button->setFlat(false);
    EXPECT_TRUE(button->isTabStop());
}

TEST_F(ButtonTest, SizesAndRoles)
{
    struct Case
    {
        float scale;
        bool outlined;
        int width, height;
    };
    // Width is cut, not rounded: 85 x 1.5 = 127.5 gives 127. The outline adds 3 to the height at
    // either scale, 22 + 3 = 25 and 33 + 3 = 36, so that extra is not scaled.
    for (const Case& c : {Case{1, false, 85, 22}, Case{1, true, 85, 25}, Case{1.5f, false, 127, 33},
                          Case{1.5f, true, 127, 36}}) {
        // The scale is written straight into the window's private data. It has to be put back to 1
        // before the check box is measured below.
        window->d_func()->uiScale = c.scale;
        button->setOutlined(c.outlined);
        EXPECT_EQ(button->defaultWidth(), c.width) << c.scale;
        EXPECT_EQ(button->defaultHeight(), c.height) << c.scale << c.outlined;
    }
    window->d_func()->uiScale = 1;
    ui::CheckBox box("&Check", *window);
    // Unlike a push button, a check box gains no height from the outline: it stays at 22, not 25.
    box.setOutlined(true);
    EXPECT_EQ(box.defaultHeight(), 22);
    EXPECT_EQ(box.defaultWidth(), 85);
    EXPECT_TRUE(box.isCheckable());
    EXPECT_EQ(box.text(), "Check");
    EXPECT_EQ(button->accessibilityId(), 5);
    EXPECT_EQ(box.accessibilityId(), 5);
}

// ---- Drop-down ------------------------------------------------------------------------

namespace {

// Menus that record where they were shown and choose nothing.
struct ScriptedMenus
{
    // One menu of the fake backend. exec() notes the position, runs the hook as if the menu were
    // open at that moment, and returns at once with no command.
    struct Native final : ui::MenuPrivate
    {
        explicit Native(std::vector<ui::Point>* shown) : shown(shown) {}
        void populate() override {}
        ui::Command* exec(std::optional<ui::Point> at) override
        {
            // A menu run without a position is recorded as -1,-1, so each run leaves exactly one
            // entry.
            shown->push_back(at.value_or(ui::Point{-1, -1}));
            if (during)
                during();
            return nullptr;
        }
        void* handle() const override { return nullptr; }
        std::vector<ui::Point>* shown;
        std::function<void()> during;
    };

    ScriptedMenus()
    {
        // The factory captures this, so the object has to stay alive and in place for as long as
        // the backend is installed.
        previous = ui::SetMenuBackend([this](ui::Menu&) {
            auto n = std::make_unique<Native>(&shown);
            // Looks up the outer hook only when the menu runs, so a test can set or change during
            // after the menu object has been made.
            n->during = [this] {
                if (during)
                    during();
            };
            return n;
        });
    }
    // Puts the former backend back, since the installed one points into this object.
    ~ScriptedMenus() { ui::SetMenuBackend(std::move(previous)); }

    std::vector<ui::Point> shown;
    std::function<void()> during;
    ui::MenuBackend previous;
};

// A steady clock that moves only when told.
struct FakeClock
{
    FakeClock()
    {
        // The clock is shared by all buttons and captures this, so the destructor has to restore
        // the previous one.
        previous = ui::Button::setClock([this] { return now; });
    }
    ~FakeClock() { ui::Button::setClock(std::move(previous)); }
    void advance(int ms) { now += std::chrono::milliseconds(ms); }

    ui::Button::Clock::time_point now = ui::Button::Clock::time_point(std::chrono::seconds(1000));
    std::function<ui::Button::Clock::time_point()> previous;
};

} // namespace

TEST_F(ButtonTest, DropDownDebounce)
{
    ScriptedMenus menus;
    FakeClock clock;
    ui::Menu menu;
    button->setDropDownMenu(&menu);
    bool pressedDuringMenu = false;
    // The hook runs inside exec(), the one moment at which the pressed look of an open menu can be
    // sampled.
    menus.during = [&] { pressedDuringMenu = button->isPressed(); };

    // The first press opens the menu at the button's top-left corner on the screen.
    window->onMouseDown(mouse(1, 20, 20));
    EXPECT_TRUE(menus.shown.empty()); // posted, not run in the handler
    gui.pump();
    ASSERT_EQ(menus.shown.size(), 1u);
    // The button's corner 10,10 in the window plus the window's 100,200 on the screen.
    EXPECT_EQ(menus.shown[0], (ui::Point{110, 210}));
    EXPECT_TRUE(pressedDuringMenu);
    EXPECT_FALSE(button->isPressed());
    // The menu has ended the mouse capture, so the release that follows finds no press to
    // complete.
    EXPECT_EQ(window->dragWidget(), nullptr);
    release(20, 20);

    // 100 ms after the menu closed: nothing, and the 150 ms start again.
    clock.advance(100);
    click(20, 20);
    gui.pump();
    EXPECT_EQ(menus.shown.size(), 1u);
    // This press comes 200 ms after the menu closed but only 100 ms after the last ignored press.
    // It is ignored too, because each ignored press restarts the wait.
    clock.advance(100);
    click(20, 20);
    gui.pump();
    EXPECT_EQ(menus.shown.size(), 1u);
    // Exactly 150 ms after the last ignored press is enough, so the limit itself already opens the
    // menu.
    clock.advance(150);
    click(20, 20);
    gui.pump();
    EXPECT_EQ(menus.shown.size(), 2u);
    EXPECT_FALSE(button->isPressed());
    gui.pump();
    EXPECT_EQ(clicks, 0); // a button with a drop-down never clicks from the mouse
}

TEST_F(ButtonTest, ReleaseBeforeTheDropDownRunsPostsNoClick)
{
    ScriptedMenus menus;
    FakeClock clock;
    ui::Menu menu;
    button->setDropDownMenu(&menu);
    window->onMouseDown(mouse(1, 20, 20));
    // Press and release are both handled while the drop-down call is still queued. The menu must
    // still open once, and the early release must not turn into a click.
    release(20, 20); // before the queue drains
    gui.pump();
    // A second pump delivers whatever the first one may have posted, so a late click would be
    // counted.
    gui.pump();
    EXPECT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonTest, QueuedDropDownOfADeletedButtonDoesNothing)
{
    ScriptedMenus menus;
    ui::Menu menu;
    button->setDropDownMenu(&menu);
    window->onMouseDown(mouse(1, 20, 20));
    // The press has already queued the drop-down call. That call must notice that its button is
    // gone instead of using it.
    delete button;
    // Keeps TearDown() from deleting the button a second time.
    button = nullptr;
    gui.pump();
    EXPECT_TRUE(menus.shown.empty());
}

// ---- Painting ------------------------------------------------------------------------

TEST_F(ButtonTest, FlatBackgroundByState)
{
    theme(ui::RoundedTheme);
    button->setFlat(true);
    // Returns the first rounded fill of a fresh drawing, or an empty string if there was none. The
    // rectangle is passed in, so the button's own position plays no part.
    const auto background = [&] {
        TracePainter p;
        button->draw(p, {0, 0, 100, 22});
        const auto fills = p.only("fillRoundedRect");
        return fills.empty() ? std::string() : fills[0];
    };
    EXPECT_EQ(background(), "");
    window->setHoverWidget(button);
    EXPECT_EQ(background(), "fillRoundedRect 0,0,100,22 r=4 " + hex(HoverColor(true)));
    // States pile up from here on, which shows their rank: pressed beats hovered, checked beats
    // both, and disabled removes the background altogether.
    button->setPressed(true);
    EXPECT_EQ(background(), "fillRoundedRect 0,0,100,22 r=4 " + hex(PressedColor()));
    button->setCheckable(true);
    button->setChecked(true);
    EXPECT_EQ(background(), "fillRoundedRect 0,0,100,22 r=4 " + hex(CheckedColor()));
    EXPECT_EQ(CheckedColor().alpha(), 21);
    EXPECT_EQ(PressedColor().alpha(), 27);
    EXPECT_EQ(HoverColor(true).alpha(), 16);
    button->setEnabled(false);
    EXPECT_EQ(background(), "");
    theme(ui::FlatTheme);
    button->setEnabled(true);
    // Flat uses the same checked colour and differs only in its square corners, r=0 instead of 4.
    EXPECT_EQ(background(), "fillRoundedRect 0,0,100,22 r=0 " + hex(CheckedColor()));
}

TEST_F(ButtonTest, IconAndTextPlacement)
{
    button->setIcon("symbol:play");
    const auto trace = [&] {
        auto p = std::make_unique<TracePainter>();
        button->draw(*p, {0, 0, 100, 22});
        return p;
    };
    auto normal = trace();
    ASSERT_EQ(normal->only("image ").size(), 1u);
    // The icon is centred in the height, (22 - 16) / 2 = 3. The text starts at 6 + 16 + 6 = 28 and
    // takes the remaining 72.
    EXPECT_EQ(normal->only("image ")[0], "image 6,3,16,16 o=1");
    const Color text = ColorSettings::defaultSettings().buttonTextColor();
    EXPECT_EQ(normal->only("text ")[0], "text 'Save' 28,0,72,22 a=1 pen=" + hex(text));

    button->setFlat(true);
    // A flat button starts its icon at 4 instead of 6.
    EXPECT_EQ(trace()->only("image ")[0], "image 4,3,16,16 o=1");

    // Pressed content moves by trunc(scale).
    button->setFlat(false);
    button->setPressed(true);
    window->d_func()->uiScale = 1.5f;
    auto pressed = trace();
    EXPECT_EQ(pressed->only("image ")[0], "image 10,1,24,22 o=1"); // 1 + 9, 24 wide, cut to the height
    window->d_func()->uiScale = 1;
    button->setPressed(false);

    // Without text the icon is centred; disabled text at alpha 128.
    button->setText("");
    // Centred both ways: (100 - 16) / 2 = 42 and (22 - 16) / 2 = 3.
    EXPECT_EQ(trace()->only("image ")[0], "image 42,3,16,16 o=1");
    EXPECT_TRUE(trace()->only("text ").empty());
    button->setText("Save");
    // An empty name removes the icon, so the text gets the whole rectangle again.
    button->setIconWithSize("", 0);
    button->setEnabled(false);
    const std::string t = trace()->only("text ")[0];
    EXPECT_EQ(t, "text 'Save' 0,0,100,22 a=2 pen=" + hex(WithAlphaFactor(text, 128.0f / 255.0f)));
    // The trace ends in eight hex digits with alpha first, so this picks out the alpha byte: 128
    // is 80 in hex.
    EXPECT_EQ(t.substr(t.size() - 8, 2), "80");
}

TEST_F(ButtonTest, NoTextInARectNoTallerThanALine)
{
    TracePainter p;
    button->draw(p, {0, 0, 100, 1});
    EXPECT_TRUE(p.only("text ").empty());
    button->draw(p, {0, 0, 100, 2});
    // The painter still holds the trace of the first draw, so a count of one also confirms that
    // the first draw added no text.
    EXPECT_EQ(p.only("text ").size(), 1u);
}

TEST_F(CheckBoxTest, Painting)
{
    ui::CheckBox box("Check", *window);
    const auto trace = [&](ui::Rect r) {
        auto p = std::make_unique<TracePainter>();
        box.draw(*p, r);
        return p;
    };
    // 16 px box centred vertically, text after a gap of 2 + 1 + 2.
    auto plain = trace({0, 0, 100, 22});
    // The text starts at 16 + 5 = 21 and keeps 100 - 21 = 79. rfind() at position 0 is a
    // starts-with check, so the pen colour is left open.
    EXPECT_TRUE(plain->only("text ")[0].rfind("text 'Check' 21,0,79,22 a=1", 0) == 0) << plain->text();
    EXPECT_TRUE(plain->only("drawPath").empty()); // no mark

    // 10 px wide: a 10 px box and no text.
    auto narrow = trace({0, 0, 10, 22});
    EXPECT_TRUE(narrow->only("text ").empty());
    // The box shrinks to the 10 px available and is centred at (22 - 10) / 2 = 6. The outline runs
    // half a pixel further in, hence 6.5 and a side of 9.
    EXPECT_NE(narrow->text().find("drawRoundedRect 0.5,6.5,9,9 "), std::string::npos) << narrow->text(); // 10 px, half a line in

    // Checked: a mark; disabled: the mark at half alpha.
    box.setChecked(true);
    const ColorSettings& cs = ColorSettings::defaultSettings();
    const Color ct = cs.controlTextColor();
    // A control text colour brighter than 735 is used for the mark as it is; a darker one is mixed
    // with the control colour first.
    const Color mark = Brightness(ct) > 735 ? ct : MergeColors(cs.controlColor(), ct, 0.54f);
    auto checked = trace({0, 0, 100, 22});
    ASSERT_FALSE(checked->only("drawPath").empty()) << checked->text();
    EXPECT_NE(checked->only("drawPath").back().find("pen=" + hex(mark)), std::string::npos);
    box.setEnabled(false);
    auto disabled = trace({0, 0, 100, 22});
    EXPECT_NE(disabled->only("drawPath").back().find("pen=" + hex(WithAlphaFactor(mark, 0.5f))), std::string::npos);
    const Color dark = cs.darkColor();
    // Disabled text switches to the dark colour at alpha 128, whereas the mark keeps its own
    // colour and only fades.
    EXPECT_NE(disabled->only("text ")[0].find("pen=" + hex(WithAlphaFactor(dark, 128.0f / 255.0f))),
              std::string::npos);
}

TEST_F(CheckBoxTest, ClickTogglesAfterTheQueue)
{
    auto* box = new ui::CheckBox("Check", *window);
    box->setRect({0, 0, 100, 22});
    int clicks = 0;
    box->clicked.connect([&] { ++clicks; });
    click(5, 5);
    // The toggle is done when the release is handled; only the signal waits for the queue.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clicks, 0);
    gui.pump();
    EXPECT_EQ(clicks, 1);
    click(5, 5);
    // The queue is not pumped again, since this step checks only the toggle back.
    EXPECT_FALSE(box->isChecked());
    delete box;
}
