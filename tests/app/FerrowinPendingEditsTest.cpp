// Edits still on their way in the main window, under Xvfb with keys and the
// window manager's close message: a burst of keybank panel changes and
// digits still being typed are in the document, marked modified and
// recorded as one undo step before Undo, Save and every way of closing the
// window or quitting; Escape drops typed digits and an arrow key steps from
// them.
#include "app/Ferrowin.h"
#include "app/WaveListView.h"
#include "editor/MidiKnob.h"
#include "editor/Panel.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/XViewFixtures.h"
#include "tests/support/EventLimit.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;

namespace {

// Longer than the panel's burst (500 ms) and the typing pause (750 ms)
// together: whatever was still on its way has landed after it.
constexpr auto kSettle = 1500ms;

// Records the questions; answers Cancel unless told otherwise.
struct Questions
{
    Questions()
    {
        previous = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion done) {
            asked.push_back(r.message);
            int answer = ui::ResultCancel;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (done) {
                done(answer);
                return 0;
            }
            return answer;
        });
    }
    ~Questions() { SetMessageBoxBackend(previous); }
    std::vector<std::string> asked;
    std::deque<int> answers;
    MessageBoxShow previous;
};

bool alive(const DocumentWindow* w)
{
    const auto& all = DocumentWindow::m_windows;
    return std::find(all.begin(), all.end(), w) != all.end();
}

XS_Keybank* firstKeybank(X7_Document* doc)
{
    XS_Bank<XS_Wave>* bank = doc ? doc->waves.findBank(1) : nullptr;
    XS_Wave* wave = bank && !bank->items.empty() ? bank->items[0] : nullptr;
    return wave && !wave->data.keybanks.empty() ? wave->data.keybanks[0] : nullptr;
}

// The level of the first keybank in the window's document, -1 without one.
int level(Ferrowin& w)
{
    const XS_Keybank* k = firstKeybank(w.xdoc());
    return k ? k->volume : -1;
}

// The level of the first keybank as the file on disk holds it.
int levelOnDisk(const std::filesystem::path& path)
{
    X7_Document doc;
    if (!doc.fromFile(path.string()))
        return -1;
    const XS_Keybank* k = firstKeybank(&doc);
    return k ? k->volume : -1;
}

std::vector<std::string> centreOf(const ui::Widget& widget)
{
    const ui::Rect r = widget.toScreen(ui::Rect{0, 0, widget.rect().width, widget.rect().height});
    return {std::to_string(std::lround(r.x + r.width / 2)), std::to_string(std::lround(r.y + r.height / 2))};
}

std::vector<std::string> keys(std::vector<std::string> names)
{
    names.insert(names.begin(), "key");
    return names;
}

class PendingEdits : public FerrowinFixture
{
protected:
    void SetUp() override
    {
        FerrowinFixture::SetUp();
        // The instrument description that gives the keybank panel its
        // controls (the delegate's own device is made when the program
        // starts).
        if (!IsSkipped())
            m_midi = std::make_unique<viewtest::TestApp>();
    }
    void TearDown() override
    {
        if (m_window && alive(m_window)) {
            m_window->setDocumentModified(false);
            std::unique_ptr<Ferrowin> owned(m_window);
            ferrotest::closeWindow(owned);
        }
        m_midi.reset();
        FerrowinFixture::TearDown();
    }

    // A window showing a user file of one waveform with one keybank, its
    // row chosen with a click, so that the keybank panel shows the keybank.
    Ferrowin* openWindow()
    {
        path = home().path() / "Pending.X7U";
        if (ferrotest::makeUserFile(path, {"Pad"}).empty())
            return nullptr;
        auto w = ferrotest::showFileWindow(path);
        if (!w)
            return nullptr;
        m_window = w.release();
        m_window->setWindowRect({0, 0, 1100, 800});
        xdotool({"windowfocus", "--sync", ferrotest::xidOf(*m_window)});
        pumpUntil([&] { return m_window->isWindowActivated(); }, 3s);
        const auto [x, y] = ferrotest::cellCentre(*m_window->waveList->native(), 0, 1);
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        if (!pumpUntil([&] { return m_window->boundKeybank() == firstKeybank(m_window->xdoc()); },
                       testsupport::kEventLimit))
            return nullptr;
        return m_window;
    }

    MidiKnob* levelKnob()
    {
        return dynamic_cast<MidiKnob*>(m_window->keybankPanel->itemFromTitle("Level", int(ItemType::Knob), 0));
    }

    // A click on the Level knob, which takes the keyboard focus.
    bool focusLevel()
    {
        MidiKnob* knob = levelKnob();
        if (!knob)
            return false;
        std::vector<std::string> args{"mousemove"};
        for (const std::string& a : centreOf(*knob))
            args.push_back(a);
        args.push_back("click");
        args.push_back("1");
        return xdotool(args) && pumpUntil([&] { return knob->isFocused(); }, testsupport::kEventLimit);
    }

    // Saved as it is now: unmodified, one snapshot.
    void saveNow()
    {
        ASSERT_TRUE(m_window->save());
        ASSERT_FALSE(m_window->isDocumentModified());
    }

    std::filesystem::path path;
    Ferrowin* m_window = nullptr;

private:
    std::unique_ptr<viewtest::TestApp> m_midi;
};

} // namespace

// A panel change followed at once by Undo, Redo and Save.
TEST_F(PendingEdits, PanelChangeThenUndoOrSaveAtOnce)
{
    Questions questions;
    Ferrowin* w = openWindow();
    ASSERT_TRUE(w);

    // Digits and Undo at once with no earlier step (the file just opened,
    // then just saved): the typed value is recorded and undone, as any
    // other change; Redo brings it back.
    const struct
    {
        const char* when;
        const char* typed[2];
    } fresh[] = {{"just opened", {"4", "0"}}, {"just saved", {"4", "1"}}};
    for (const auto& c : fresh) {
        SCOPED_TRACE(c.when);
        const int before = level(*w);
        const int typed = std::stoi(std::string(c.typed[0]) + c.typed[1]);
        ASSERT_NE(before, typed);
        ASSERT_FALSE(w->canUndo()) << "no earlier step";
        ASSERT_TRUE(focusLevel());
        ASSERT_TRUE(xdotool(keys({c.typed[0], c.typed[1], "ctrl+z"})));
        pumpUntil([] { return false; }, kSettle);
        EXPECT_EQ(level(*w), before) << "the typed value undone";
        EXPECT_FALSE(w->canUndo());
        EXPECT_TRUE(w->canRedo());
        ASSERT_TRUE(xdotool(keys({"ctrl+y"})));
        EXPECT_TRUE(pumpUntil([&] { return level(*w) == typed; }, 3s)) << "Redo brings it back";
        saveNow();
    }

    ASSERT_TRUE(focusLevel());

    const int initial = level(*w);
    ASSERT_NE(initial, 10);

    // The first change and Undo at once: Undo is there for it at once.
    ASSERT_TRUE(xdotool(keys({"1", "0", "Return", "ctrl+z"})));
    pumpUntil([] { return false; }, kSettle);
    EXPECT_EQ(level(*w), initial) << "the change undone";
    EXPECT_TRUE(w->canRedo());
    ASSERT_TRUE(xdotool(keys({"ctrl+y"})));
    ASSERT_TRUE(pumpUntil([&] { return level(*w) == 10; }, 3s)) << "Redo brings the change back";
    EXPECT_TRUE(w->isDocumentModified());
    ASSERT_EQ(w->undoList.undoList.size(), 2u);

    // Level 20 and Undo at once: one step undone, Redo intact.
    ASSERT_TRUE(focusLevel());
    ASSERT_TRUE(xdotool(keys({"2", "0", "Return", "ctrl+z"})));
    pumpUntil([] { return false; }, kSettle);
    EXPECT_EQ(level(*w), 10) << "one step undone";
    EXPECT_EQ(w->undoList.undoList.size(), 2u);
    EXPECT_TRUE(w->canRedo()) << "Redo intact";
    ASSERT_TRUE(xdotool(keys({"ctrl+y"})));
    EXPECT_TRUE(pumpUntil([&] { return level(*w) == 20; }, 3s)) << "Redo brings the change back";

    // A change is marked modified when it lands, before its undo step.
    saveNow();
    ASSERT_TRUE(focusLevel());
    ASSERT_TRUE(xdotool(keys({"3", "0", "Return"})));
    EXPECT_TRUE(w->isDocumentModified());
    pumpUntil([] { return false; }, kSettle);

    // Level 40 and Save at once: saved with it, and stays unmodified.
    ASSERT_TRUE(focusLevel());
    ASSERT_TRUE(xdotool(keys({"4", "0", "Return", "ctrl+s"})));
    ASSERT_TRUE(pumpUntil([&] { return !w->isDocumentModified(); }, 5s));
    pumpUntil([] { return false; }, kSettle);
    EXPECT_FALSE(w->isDocumentModified()) << "the saved document stays unmodified";
    EXPECT_FALSE(w->canUndo());
    EXPECT_EQ(levelOnDisk(path), 40);
    EXPECT_TRUE(questions.asked.empty());
}

// Every way of closing the window or quitting, right after a panel change
// (digits and Return) or with digits still being typed: the change is in
// the document as one undo step and the save question comes.
TEST_F(PendingEdits, ClosingAndQuittingRecordTheChangeFirst)
{
    Questions questions;
    using Closer = std::function<bool(Ferrowin&)>;
    const Closer closeBox = [](Ferrowin& w) {
        return ferrotest::askToClose(ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(w.windowId()))));
    };
    const Closer ctrlW = [](Ferrowin&) { return xdotool(keys({"ctrl+w"})); };
    const Closer ctrlQ = [](Ferrowin&) { return xdotool(keys({"ctrl+q"})); };
    // Ctrl+Q in another main window (an untouched one, which the quit
    // closes), which has the keyboard focus then.
    Ferrowin* other = nullptr;
    const Closer ctrlQElsewhere = [&other](Ferrowin&) {
        return xdotool({"windowfocus", "--sync", ferrotest::xidOf(*other), "key", "ctrl+q"});
    };
    const struct
    {
        const char* name;
        std::vector<std::string> typed;
        const Closer& close;
        bool secondWindow;
    } cases[] = {
        {"Return, Ctrl+W", {"1", "Return"}, ctrlW, false},
        {"digits, Ctrl+W", {"2"}, ctrlW, false},
        {"Return, close box", {"3", "Return"}, closeBox, false},
        {"digits, close box", {"4"}, closeBox, false},
        {"Return, Ctrl+Q", {"5", "Return"}, ctrlQ, false},
        {"digits, Ctrl+Q", {"6"}, ctrlQ, false},
        {"digits, Ctrl+Q in a second window", {"7"}, ctrlQElsewhere, true},
    };
    Ferrowin* w = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window that closed in the case before is opened again.
        if (!w || !alive(w))
            w = openWindow();
        ASSERT_TRUE(w);
        saveNow();
        if (c.secondWindow) {
            other = ferrotest::shownWindow<Ferrowin>().release();
            ASSERT_TRUE(other);
            xdotool({"windowraise", ferrotest::xidOf(*w), "windowfocus", "--sync", ferrotest::xidOf(*w)});
            ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, 3s));
        }
        ASSERT_TRUE(focusLevel());
        questions.asked.clear();
        // One digit: two would land as the second alone wherever a loaded
        // machine holds them apart longer than the typing pause.
        const int typed = std::stoi(c.typed[0]);
        ASSERT_TRUE(xdotool(keys(c.typed)));
        ASSERT_TRUE(c.close(*w));
        ASSERT_TRUE(pumpUntil([&] { return !questions.asked.empty() || !alive(w); }, 5s))
            << "neither asked nor closed";
        if (c.secondWindow) {
            EXPECT_TRUE(pumpUntil([&] { return !alive(other); }, 5s)) << "the untouched window closed";
            if (alive(other)) {
                std::unique_ptr<Ferrowin> owned(other);
                ferrotest::closeWindow(owned);
            }
        }
        if (!alive(w)) {
            ADD_FAILURE() << "closed without a question: the change was lost";
            continue;
        }
        ASSERT_EQ(questions.asked.size(), 1u);
        EXPECT_EQ(questions.asked[0], "Save changes to Pending.X7U?\nYour changes will be lost if you don't save.");
        pumpUntil([] { return false; }, kSettle);
        EXPECT_EQ(level(*w), typed);
        EXPECT_TRUE(w->isDocumentModified());
        EXPECT_FALSE(w->changeTimer.isRunning());
        EXPECT_EQ(w->undoList.undoList.size(), 2u) << "one undo step for the change";
        EXPECT_EQ(questions.asked.size(), 1u);
    }
}

// Escape drops digits still being typed; an arrow key applies them first
// and steps from the typed value.
TEST_F(PendingEdits, EscapeDropsTypedDigitsAndArrowsStepFromThem)
{
    Questions questions;
    Ferrowin* w = openWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(focusLevel());
    ASSERT_TRUE(xdotool(keys({"5", "0", "Return"})));
    ASSERT_TRUE(pumpUntil([&] { return level(*w) == 50; }, 3s));
    saveNow();
    const struct
    {
        const char* key;
        int level;
        bool modified;
    } cases[] = {{"Escape", 50, false}, {"Up", 78, true}, {"Down", 76, true}, {"Escape", 76, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(xdotool(keys({"7", "7", c.key})));
        pumpUntil([] { return false; }, kSettle);
        EXPECT_EQ(level(*w), c.level);
        EXPECT_EQ(w->isDocumentModified(), c.modified);
        EXPECT_EQ(levelKnob()->value(), c.level);
        EXPECT_FALSE(levelKnob()->isTyping());
    }
    EXPECT_TRUE(questions.asked.empty());
}

// A waveform's new name still being typed in its row when the window's close
// box is clicked: the name is in the document, as an edit, before the save
// question; answered Don't Save, the window goes with its editor.
TEST_F(PendingEdits, ARenameBeingTypedLandsBeforeTheCloseQuestion)
{
    Questions questions;
    Ferrowin* w = openWindow();
    ASSERT_TRUE(w);
    const auto closeBox = [w] { return ferrotest::askToClose(ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(w->windowId())))); };
    saveNow();
    // The waveform's row chosen with a click on its number, the list in the
    // keyboard focus.
    NListView& list = *w->waveList->native();
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    const auto [x, y] = ferrotest::cellCentre(list, 0, 0);
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return list.isFocused() && list.curSel() == 0; }, testsupport::kEventLimit));
    ASSERT_TRUE(xdotool(keys({"F2"})));
    GtkWindow* top = GtkWindowOf(w->windowId());
    ASSERT_TRUE(pumpUntil(
        [&] {
            GtkWidget* focus = gtk_window_get_focus(top);
            return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
        },
        5s))
        << "an in-place editor opened on the waveform's name";
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lead"}));
    ASSERT_TRUE(closeBox());
    ASSERT_TRUE(pumpUntil([&] { return !questions.asked.empty() || !alive(w); }, 5s)) << "neither asked nor closed";
    ASSERT_TRUE(alive(w)) << "closed without a question: the new name was lost";
    EXPECT_EQ(w->xdoc()->waves.findBank(1)->items[0]->name(), "Lead");
    EXPECT_TRUE(w->isDocumentModified());
    EXPECT_EQ(w->undoList.undoList.size(), 2u) << "one undo step for the rename";

    // Renaming again, then closing without saving.
    ASSERT_TRUE(xdotool(keys({"F2"})));
    ASSERT_TRUE(pumpUntil(
        [&] {
            GtkWidget* focus = gtk_window_get_focus(top);
            return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
        },
        5s));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Bass"}));
    questions.asked.clear();
    questions.answers = {ui::ResultNo};
    ASSERT_TRUE(closeBox());
    EXPECT_TRUE(pumpUntil([&] { return !alive(w); }, 5s));
    EXPECT_EQ(questions.asked.size(), 1u);
    m_window = nullptr;
    // Whatever the closed window's editor still had queued runs now.
    pumpUntil([] { return false; }, 500ms);
}
