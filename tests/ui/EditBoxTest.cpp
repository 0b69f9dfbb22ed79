// The edit box and its completer without a display: the pop-up's size and
// place, when it shows and hides, its keys, the commit of a choice and the
// buttons.
#include "tests/ui/HeadlessNatives.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/EditBox.h"
#include "ui/InputState.h"
#include "ui/StringListView.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

// Fixture for a box on a headless window with a scripted clock and scripted modifier keys, so no
// test here sleeps or needs a real keyboard.
class EditBoxTest : public WidgetFixture
{
protected:
    uitest::HeadlessNatives headless;
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // Every pop-up toggle is 100 ms after the one before.
        oldClock = ui::WindowPrivate::setClock([this] { return tick += 100ms; });
        InputStateBackend b;
        // The function reads the field at each call, so a test holds or releases modifier keys by
        // assigning to modifiers before it sends an event.
        b.keyboard = [this] { return modifiers; };
        oldInput = SetInputStateBackend(std::move(b));
        box.emplace(*window);
        box->setRect({10, 20, 200, 22});
    }
    void TearDown() override
    {
        // The box goes first, while the fake input and clock are still installed; those are then
        // put back in the reverse order of SetUp.
        box.reset();
        SetInputStateBackend(std::move(oldInput));
        ui::WindowPrivate::setClock(std::move(oldClock));
        WidgetFixture::TearDown();
    }

    // The list is copied into the data function, so the caller's vector may die. Entries that
    // begin with the text pass, by exact bytes or ignoring case, and an empty text lets every
    // entry through.
    void setEntries(std::vector<std::string> all)
    {
        box->setCompleterData([all](std::string_view text) {
            qv::vector<std::string> out;
            // The exact byte test comes before the caseless one because malformed text equals
            // nothing there; "ab\xC3" gets through by its bytes alone.
            for (const std::string& s : all)
                if (text.empty() || s.rfind(std::string(text), 0) == 0 ||
                    (s.size() >= text.size() && qv::l_iequals(std::string_view(s).substr(0, text.size()), text)))
                    out.push_back(s);
            return out;
        });
    }
    qv::vector<std::string> shown() const { return box->completer().list()->items; }
    bool popupVisible() const { return box->completer().isWindowVisible(); }
    int selected() const { return box->completer().list()->curSel(); }

    // Time moves only when the clock is read: the first reading gives 100 ms, the second 200 ms.
    ui::WindowPrivate::Clock::time_point tick{};
    std::function<ui::WindowPrivate::Clock::time_point()> oldClock;
    int modifiers = 0;
    InputStateBackend oldInput;
    // Optional, so that SetUp can build it after the fakes are in place and TearDown can destroy
    // it before they go.
    std::optional<ui::EditBox> box;
};

} // namespace

TEST_F(EditBoxTest, PopupSitsUnderTheFieldAndShowsAtMostTwentyRows)
{
    std::vector<std::string> many;
    for (int i = 0; i < 50; ++i)
        many.push_back("name" + std::to_string(i));
    setEntries(many);
    const int h = box->completer().list()->modelRowHeight();
    // The expected heights below are worked out with rows of 22 pixels, so another row height
    // stops the test here.
    ASSERT_EQ(h, 22);

    box->showCompleter("name1");
    ASSERT_TRUE(popupVisible());
    const ui::Rect r = box->completer().windowRect();
    // The field's left edge 10 and bottom edge 20 + 22 = 42 appear as 110 and 242, which puts the
    // window's origin at (100, 200). Eleven rows make 11 * 22 + 2 = 244.
    EXPECT_EQ(r, (ui::Rect{110, 242, 200, 11 * 22 + 2})); // name1, name10..name19
    box->showCompleter("");
    // All 50 names match, but the height stops at twenty rows, 442 pixels; the list still holds
    // the other thirty.
    EXPECT_EQ(box->completer().windowRect().height, 20 * 22 + 2);
    EXPECT_EQ(shown().size(), 50u);

    setEntries({"a", "b", "c"});
    box->showCompleter("");
    EXPECT_EQ(box->completer().windowRect().height, 3 * 22 + 2);

    // Nothing for the text: the open pop-up goes instead of showing empty.
    box->showCompleter("zzz");
    EXPECT_FALSE(popupVisible());
    // Without a data function nothing opens.
    box->setCompleterData({});
    box->showCompleter("");
    EXPECT_FALSE(popupVisible());
}

TEST_F(EditBoxTest, ASingleCandidateEqualToTheTextIgnoringCaseHidesThePopup)
{
    // Copied into a string, because a later setlocale call may overwrite the buffer the pointer
    // refers to.
    const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
    // With the C locale set, the non-ASCII rows show that the comparison does not depend on a
    // UTF-8 locale.
    std::setlocale(LC_CTYPE, "C");
    struct Case
    {
        std::vector<std::string> candidates;
        std::string typed;
        bool visible;
    };
    const Case cases[] = {
        {{"ABC"}, "abc", false},
        {{"ABC", "abcd"}, "abc", true},
        {{"\xC3\x84rger"}, "\xC3\x84rger", false}, // Ärger under the C locale
        {{"\xC3\x84rger"}, "\xC3\x84rg", true},
        {{"ab\xC3"}, "ab\xC3", true}, // malformed text equals nothing
    };
    for (const Case& c : cases) {
        setEntries(c.candidates);
        // Each case starts from an open pop-up with all its candidates, so a hidden one afterwards
        // is the work of the typed text.
        box->showCompleter("");
        ASSERT_TRUE(popupVisible());
        box->showCompleter(c.typed);
        EXPECT_EQ(popupVisible(), c.visible) << c.typed;
        if (c.visible) {
            // In the second case both "ABC" and "abcd" begin with the text, so an equal entry does
            // not hide the pop-up while another is left.
            EXPECT_EQ(shown().size(), c.candidates.size());
        }
    }
    std::setlocale(LC_CTYPE, oldLocale.c_str());
}

TEST_F(EditBoxTest, KeysMoveTheSelectionAndOnlyUnmodifiedKeysReachThePopup)
{
    setEntries({"one", "two", "three"});
    box->showCompleter("");
    ASSERT_TRUE(popupVisible());
    struct Step
    {
        int32_t key;
        int mods;
        int selection;
        bool handled;
    };
    // The steps share one selection, so their order matters. Up moves from row 2 to 1, Down from
    // row 2 wraps to 0 and Up from row 0 wraps back to 2. The steps with a modifier, and the plain
    // Left, leave row 2 selected and the key untaken.
    const Step steps[] = {
        {Key::Up, 0, 2, true},      {Key::Up, 0, 1, true},        {Key::Down, 0, 2, true},
        {Key::Down, 0, 0, true},    {Key::Up, 0, 2, true},        {Key::Up, 4, 2, false},
        {Key::Down, 2, 2, false},   {Key::Return, 4, 2, false},   {Key::Escape, 1, 2, false},
        {Key::Left, 0, 2, false},   {Key::Enter, 4, 2, false},
    };
    for (const Step& s : steps) {
        modifiers = s.mods;
        const KeyEvent e = key(s.key);
        box->onKeyDown(e);
        EXPECT_EQ(selected(), s.selection) << s.key << " " << s.mods;
        // The handler answers through the event itself: handled is read back from the same object
        // after the call.
        EXPECT_EQ(e.handled, s.handled) << s.key << " " << s.mods;
        EXPECT_TRUE(popupVisible());
    }
    modifiers = 0;
    // Down from no selection selects the first row.
    box->showCompleter("");
    box->completer().list()->setCurSel(-1, {});
    box->onKeyDown(key(Key::Down));
    EXPECT_EQ(selected(), 0);
    // Return without a selection keeps pop-up and text and takes the key.
    box->setText("t");
    box->completer().list()->setCurSel(-1, {});
    const KeyEvent ret = key(Key::Return);
    box->onKeyDown(ret);
    EXPECT_TRUE(ret.handled);
    EXPECT_TRUE(popupVisible());
    // A commit is carried out by a queued task, so the text proves nothing until the queue has
    // run.
    gui.pump();
    EXPECT_EQ(box->text(), "t");
    // Escape hides and is taken.
    const KeyEvent esc = key(Key::Escape);
    box->onKeyDown(esc);
    EXPECT_TRUE(esc.handled);
    EXPECT_FALSE(popupVisible());
    // Hidden: Alt+Down opens every entry, a plain Down is left alone.
    const KeyEvent down = key(Key::Down);
    box->onKeyDown(down);
    EXPECT_FALSE(down.handled);
    EXPECT_FALSE(popupVisible());
    modifiers = 2;
    const KeyEvent altDown = key(Key::Down);
    box->onKeyDown(altDown);
    EXPECT_TRUE(altDown.handled);
    EXPECT_TRUE(popupVisible());
    EXPECT_EQ(shown().size(), 3u);
    modifiers = 0;
    // A press in the field hides it, a double click opens all entries.
    box->onMouseDown(mouse(1, 5, 5));
    EXPECT_FALSE(popupVisible());
    box->onMouseDoubleClick(mouse(1, 5, 5));
    EXPECT_TRUE(popupVisible());
    // Over an empty list Up and Down are not taken.
    setEntries({});
    // The completer is called directly, since the box's own showCompleter hides the pop-up when
    // there are no candidates.
    box->completer().showCompleter({}, {0, 0}, 100);
    ASSERT_TRUE(popupVisible());
    const KeyEvent up = key(Key::Up);
    box->onKeyDown(up);
    EXPECT_FALSE(up.handled);
}

TEST_F(EditBoxTest, ACommitReplacesAndSelectsTheTextAfterOneTurnOfTheQueue)
{
    setEntries({"alpha", "beta"});
    std::vector<std::string> completed, changed;
    box->completed.connect([&](const std::string& s) { completed.push_back(s); });
    // Connected before setText, so the list of changes starts with "b".
    box->textChanged.connect([&](const std::string& s) { changed.push_back(s); });
    box->setText("b");
    box->showCompleter("b");
    ASSERT_EQ(shown(), (qv::vector<std::string>{"beta"}));
    // No row is chosen by opening the pop-up for "b"; Down selects row 0, "beta", and Return then
    // has something to commit.
    box->onKeyDown(key(Key::Down));
    box->onKeyDown(key(Key::Return));
    EXPECT_FALSE(popupVisible());
    // Return hides the pop-up at once but only queues the commit: text and signal are unchanged
    // until the pump below.
    EXPECT_EQ(box->text(), "b");
    EXPECT_TRUE(completed.empty());
    gui.pump();
    EXPECT_EQ(box->text(), "beta");
    // The new text is selected from its start to its end, which the pair writes as 0 and -1.
    EXPECT_EQ(box->native()->native()->selection(), (std::pair<int, int>{0, -1}));
    EXPECT_EQ(completed, (std::vector<std::string>{"beta"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"b", "beta"}));
    EXPECT_EQ(box->completer().chosenText(), "beta");
    // A click below the last row changes nothing.
    box->showCompleter("");
    box->completer().list()->itemClicked(-1, 0);
    // The queue runs before the check, so that a commit wrongly queued by the click would show.
    gui.pump();
    EXPECT_TRUE(popupVisible());
    box->completer().list()->itemClicked(0, 0);
    gui.pump();
    EXPECT_EQ(box->text(), "alpha");
    EXPECT_EQ(completed, (std::vector<std::string>{"beta", "alpha"}));
}

TEST_F(EditBoxTest, ButtonsFollowTheTextAndTheReadOnlyState)
{
    setEntries({"x", "y"});
    EXPECT_FALSE(box->clearButton()->isVisible());
    EXPECT_FALSE(box->arrowButton()->isVisible());
    box->showClearButton(true);
    EXPECT_TRUE(box->clearButton()->isVisible());
    EXPECT_FALSE(box->clearButton()->isEnabled());
    box->setText("abc");
    EXPECT_TRUE(box->clearButton()->isEnabled());
    // The field shrinks by the button's column.
    EXPECT_LT(box->native()->rect().width, 200 - 2 * 2 - 2 - 18 + 1);

    box->showArrowButton(true);
    box->setReadOnly(true);
    EXPECT_FALSE(box->hasCursor());
    EXPECT_FALSE(box->clearButton()->isVisible());
    EXPECT_FALSE(box->arrowButton()->isVisible());
    // Switched off while read-only hides both buttons. Leaving that state must bring back the
    // arrow alone, so what was asked for is remembered apart from what is visible.
    box->showClearButton(false);
    box->setReadOnly(false);
    EXPECT_TRUE(box->hasCursor());
    EXPECT_FALSE(box->clearButton()->isVisible());
    EXPECT_TRUE(box->arrowButton()->isVisible());

    box->arrowButton()->clicked();
    EXPECT_TRUE(popupVisible());
    // The text is still "abc", which matches neither entry; the arrow therefore lists everything
    // instead of filtering by the text.
    EXPECT_EQ(shown().size(), 2u);
    box->clearButton()->clicked();
    EXPECT_EQ(box->text(), "");
    EXPECT_FALSE(box->clearButton()->isEnabled());
    EXPECT_EQ(box->defaultHeight(), int(22 * box->scaleUIX()));
}
