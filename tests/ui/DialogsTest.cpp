// Message boxes, the progress dialog and the file prompts, drawn in real
// windows under Xvfb and driven by synthetic events.
#include "core/CoreApp.h"
#include "core/MessageBoxes.h"
#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "platform/FileDialogs.h"
#include "platform/ResourcePath.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogFixture.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Icon.h"
#include "ui/TextMeasure.h"
#include "ui/FilePrompts.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/ProgressBar.h"
#include "ui/ProgressDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using dialogtest::chr;
using dialogtest::key;
using dialogtest::pumpTasksUntil;
using dialogtest::saveShot;
namespace fs = std::filesystem;

// Opens message boxes, progress dialogs and file prompts and checks their results, captions and
// texts. Drawn boxes block their caller in a loop of their own, so a test first hands its actions
// to onNextBox and then makes the call that opens the box. Background progress runs work on
// another thread while the test pumps the GUI thread; atomics carry the dialog pointer and the
// go-ahead between the two. Rule tests and file prompts use recording backends in place of the
// real ones, and each test puts the earlier backend back at its end.
class DialogsTest : public dialogtest::DialogFixture
{
};

} // namespace

// ---- Wording, order, extensions ---------------------------------------------------------

TEST(MessageBoxRulesTest, IconFollowsTheWording)
{
    // The cases pin how case counts: "ERROR" and "Load Failed" match in an ASCII title, but after
    // non-ASCII bytes only the lower-case "error" does. In the message "file not found" matches
    // and "File Not Found" does not.
    struct Case
    {
        const char* title;
        const char* message;
        MBIcon icon;
    } cases[] = {
        {"Load Failed", "", MBIconError},          {"ERROR", "", MBIconError},
        {"Warning", "", MBIconWarning},            {"\xCE\xA3\xCF\x86\xCE\xAC\xCE\xBB\xCE\xBC\xCE\xB1 Error", "", MBIconNone},
        {"\xCE\xA3\xCF\x86\xCE\xAC\xCE\xBB\xCE\xBC\xCE\xB1 error", "", MBIconError},
        {"Open", "file not found", MBIconWarning}, {"Open", "File Not Found", MBIconNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconFromWording(c.title, c.message), c.icon) << c.title << " / " << c.message;
}

TEST(MessageBoxRulesTest, ButtonsReadCancelAndNoFirst)
{
    // Joins the button texts in the order they are returned, so one string checks both choice and
    // order. The set is a sum of result numbers: 3 is OK 1 plus Cancel 2, 12 is Yes 4 plus No 8,
    // and 14 is Cancel, Yes and No.
    auto texts = [](std::optional<int> set, const std::vector<MBButton>& extra) {
        std::string out;
        for (const MBButton& b : MessageBoxButtons(set, extra))
            out += "[" + b.text + "]";
        return out;
    };
    EXPECT_EQ(texts(3, {}), "[Cancel][OK]");
    EXPECT_EQ(texts(12, {}), "[No][Yes]");
    EXPECT_EQ(texts(14, {}), "[Cancel][No][Yes]");
    // The buttons are given as Save, Don't Save, Cancel, and still come back with Cancel first and
    // Save last.
    EXPECT_EQ(texts(std::nullopt, {{4, "Save"}, {8, "Don't Save"}, {2, "Cancel"}}), "[Cancel][Don't Save][Save]");
}

TEST(MessageBoxRulesTest, ScriptedBoxesAnswerTheFunctions)
{
    std::vector<std::string> seen;
    int answer = 1;
    // Answers both forms of a box: with a completion the answer goes to it and 0 is returned,
    // without one the answer is the return value.
    const MessageBoxShow old = SetMessageBoxBackend([&](const MessageBoxRequest& r, MessageCompletion c) {
        seen.push_back(r.title + "|" + r.message + "|" + std::to_string(r.icon));
        if (c)
            c(answer);
        return c ? 0 : answer;
    });
    EXPECT_TRUE(okCancel("go?", "Q"));
    answer = 2;
    EXPECT_FALSE(okCancel("go?", "Q"));
    // Choices are numbered from 10, so 11 means index 1, which is "B".
    answer = 11;
    EXPECT_EQ(choice("pick", "T", {"A", "B"}), "B");
    seen.clear();
    // With nothing to choose from, the result is empty and no box is asked for, as the empty list
    // below shows.
    EXPECT_EQ(choice("pick", "T", {}), "");
    EXPECT_TRUE(seen.empty());
    answer = 8;
    EXPECT_EQ(promptSave("/x/Song.X7U"), 8);
    // The path is cut to its file name, the extension stays, and the title is empty.
    EXPECT_EQ(seen.back(), "|Save changes to Song.X7U?\nYour changes will be lost if you don't save.|2");
    int got = 0;
    answer = 1;
    // The reference to a local is harmless only because the scripted backend calls the completion
    // before okCancel returns.
    okCancel("go?", [&](int r) { got = r; }, "Q");
    EXPECT_EQ(got, 1);
    // The framework's boxes reach the same backend.
    ToolkitMessageBoxes toolkit;
    qv::IMessageBoxes* previous = qv::SetMessageBoxes(&toolkit);
    qv::error("disk gone", "Save Failed");
    qv::warning("careful", "Note");
    // The framework must let go of the local toolkit object before the test leaves its scope.
    qv::SetMessageBoxes(previous);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "Save Failed|disk gone|3");
    EXPECT_EQ(seen.back(), "Note|careful|2");
    SetMessageBoxBackend(old);
}

TEST(FilePromptRulesTest, FirstExtensionIsAddedUnlessOneMatches)
{
    const qv::vector<std::string> ext{"X7U", "X7L"};
    // Without a matching extension the first of the list is appended. Case is ignored and any
    // entry may match, so "song.x7l" stays as it is, while "song.txt" matches neither and grows to
    // "song.txt.X7U".
    EXPECT_EQ(add_first_ext("song", ext), "song.X7U");
    EXPECT_EQ(add_first_ext("song.x7l", ext), "song.x7l");
    EXPECT_EQ(add_first_ext("song.txt", ext), "song.txt.X7U");
    // An empty name stays empty rather than turning into a bare extension.
    EXPECT_EQ(add_first_ext("", ext), "");
    EXPECT_EQ(add_first_ext("song", {}), "song");
    // A point at the end is where the extension goes.
    EXPECT_EQ(add_first_ext("/d/song.", ext), "/d/song.X7U");
    // Only the last point is taken as the place for the extension, so the first one stays in the
    // name.
    EXPECT_EQ(add_first_ext("song..", ext), "song..X7U");
}

// ---- The drawn box ------------------------------------------------------------------------

TEST_F(DialogsTest, KeysEndTheBoxWithTheirResults)
{
    struct Case
    {
        // Opens the box, waits for its end and turns a yes or no answer back into the button's
        // result number, so that all cases compare as integers.
        std::function<int()> show;
        std::function<void(ui::Dialog&)> act;
        // The result numbers are 1 for OK, 2 for Cancel, 4 for Yes and 8 for No.
        int expected;
    };
    auto escape = [](ui::Dialog& d) { key(d, Key::Escape); };
    auto enter = [](ui::Dialog& d) { key(d, Key::Return); };
    const std::vector<Case> cases = {
        {[] { info("Hello", "T"); return 2; }, escape, 2},
        {[] { return yesNo("Go?", "T") ? 4 : 8; }, enter, 4},
        {[] { return okCancel("Go?", "T") ? 1 : 2; }, enter, 1},
        {[] { return yesNo("Go?", "T") ? 4 : 8; }, [](ui::Dialog& d) { chr(d, 'y'); }, 4},
        {[] { return promptSave("/a/b.X7U"); }, [](ui::Dialog& d) { chr(d, 'n'); }, 8},
        // Escape in yesNo and "N" in promptSave do nothing; the next key ends it.
        {[] { return yesNo("Go?", "T") ? 4 : 8; }, [](ui::Dialog& d) { key(d, Key::Escape); EXPECT_TRUE(d.isWindowVisible()); chr(d, 'n'); }, 8},
        {[] { return promptSave("/a/b.X7U"); }, [](ui::Dialog& d) { chr(d, 'N'); EXPECT_TRUE(d.isWindowVisible()); key(d, Key::Escape); }, 2},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // This has to be in place before show() is called, since show() does not return until the
        // box has been answered.
        onNextBox(cases[i].act);
        EXPECT_EQ(cases[i].show(), cases[i].expected) << "case " << i;
    }
}

TEST_F(DialogsTest, CtrlCCopiesHeadingBodyAndButtons)
{
    std::string copied;
    auto oldClip = SetMessageBoxClipboard([&](const std::string& t) { copied = t; });
    InputStateBackend ctrl;
    // Makes the keyboard state read as Ctrl held, so the plain C key sent below counts as Ctrl+C.
    ctrl.keyboard = [] { return 1; };
    SetInputStateBackend(ctrl);
    onNextBox([](ui::Dialog& d) {
        key(d, 'C');
        // Copying leaves the box open, so a second key is needed to end it.
        key(d, Key::Escape);
    });
    // The first line of the message becomes the heading and the rest the body; the title "T" does
    // not appear in the copied text.
    EXPECT_EQ(yesNoCancel("Head\nBody", "T"), 2);
    EXPECT_EQ(copied, "[Title]\nHead\n\n[Message]\nBody\n\n[Cancel] [No] [Yes]");
    // The backends hold references to this test's locals or state, so they are taken out before
    // the test ends.
    SetInputStateBackend({});
    SetMessageBoxClipboard(oldClip);
}

TEST_F(DialogsTest, ChoiceEndsOnlyByAButton)
{
    onNextBox([](ui::Dialog& d) {
        // None of these three keys may end a choice: it has neither a cancel nor a default answer
        // to give.
        key(d, Key::Escape);
        key(d, Key::Return);
        chr(d, 'y');
        EXPECT_TRUE(d.isWindowVisible());
        // The doubled ampersand is shown as a single one, but the call still returns the string as
        // it was passed, "A&&B".
        EXPECT_EQ(MessageDlgClipboardText(d), "[Title]\nT\n\n[Message]\npick\n\n[A] [A&B]");
        // Ends the box with the number of the second choice, 10 + 1.
        d.endDialog(11);
    });
    EXPECT_EQ(choice("pick", "T", {"A", "A&&B"}), "A&&B");
}

TEST_F(DialogsTest, BoxLayoutAndScreenshot)
{
    int widthWithIcon = 0, widthWithout = 0;
    std::string headed;
    onNextBox([&](ui::Dialog& d) {
        // Taking the shot runs the loop and needs an open window, so everything is read before the
        // key that closes the box.
        saveShot(d, "message-box");
        widthWithIcon = d.clientSize().width;
        headed = MessageDlgClipboardText(d);
        // Cancel is the leftmost button.
        auto* cancel = d.getButton(ui::ResultCancel);
        (void)cancel;
        key(d, Key::Escape);
    });
    // The title's wording brings an icon. The blank lines between heading and body are dropped
    // from the text, as the expected string shows.
    yesNoCancel("Replace the bank?\n\n\nAll 128 voices of the bank will be overwritten.", "Load Failed");
    EXPECT_GE(widthWithIcon, 363);
    EXPECT_EQ(headed, "[Title]\nReplace the bank?\n\n[Message]\nAll 128 voices of the bank will be overwritten.\n\n"
                      "[Cancel] [No] [Yes]");
    onNextBox([&](ui::Dialog& d) {
        widthWithout = d.clientSize().width;
        headed = MessageDlgClipboardText(d);
        key(d, Key::Return);
    });
    // A message of one line has no heading of its own, so the title takes that place in the copied
    // text.
    okCancel("One line", "Neutral");
    EXPECT_GE(widthWithout, 315);
    EXPECT_EQ(headed, "[Title]\nNeutral\n\n[Message]\nOne line\n\n[Cancel] [OK]");
}

TEST_F(DialogsTest, BoxIconsShowTheirPictures)
{
    using Rgb = std::function<bool(int, int, int)>;
    struct Case
    {
        std::function<void()> show;
        // The icon's expected edge length: 48 for the message icons and 32 for the application's
        // own.
        int size;
        Rgb colour; // the picture's main colour
    };
    // The colour tests are loose ranges rather than exact values, so smoothed edges and shading
    // inside a picture still count.
    const Rgb red = [](int r, int g, int b) { return r > 180 && g < 110 && b < 110; };
    const Rgb amber = [](int r, int g, int b) { return r > 180 && g > 120 && b < 90; };
    const Rgb blue = [](int r, int, int b) { return b > 170 && r < 120; };
    const Rgb slate = [](int r, int g, int b) { return r < 90 && g < 90 && b > r + 10 && b < 120; };
    // The last two cases choose their icon by the title alone: "Load Failed" gets the error
    // picture, and the application's title gets the application icon.
    const std::vector<Case> cases = {
        {[] { error("Disk gone", "Save"); }, 48, red},
        {[] { warning("Careful", "Note"); }, 48, amber},
        {[] { info("Done", "Note"); }, 48, blue},
        {[] { okCancel("Go on?", "Load Failed"); }, 48, red},
        {[] { okCancel("Go on?", AppTitle()); }, 32, slate},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // If no icon is found, these start values stay: the size of 0 and the share of -1 then
        // fail the checks below.
        double share = -1, elsewhere = -1;
        int size = 0;
        onNextBox([&](ui::Dialog& d) {
            ui::Icon* icon = nullptr;
            for (ui::Widget* w : d.widgets())
                if (auto* found = dynamic_cast<ui::Icon*>(w))
                    icon = found;
            if (icon) {
                size = icon->iconSize();
                GdkPixbuf* shot = dialogtest::grabWindow(d);
                // The screenshot starts at the client area's corner, so the widget's rect can be
                // used on its pixels as it is.
                const ui::Rect r = icon->rect();
                share = dialogtest::pixelShare(shot, r, cases[i].colour);
                // The same colour is not the background of the box.
                elsewhere = dialogtest::pixelShare(shot, ui::Rect{r.x + r.width + 40, r.y, r.width, r.height},
                                                   cases[i].colour);
                // grabWindow hands over ownership of the picture, so it is released here.
                g_object_unref(shot);
                if (i == 4)
                    saveShot(d, "message-box-app-icon");
            }
            key(d, Key::Escape);
        });
        cases[i].show();
        EXPECT_EQ(size, cases[i].size) << "case " << i;
        // More than a quarter of the icon's area must have its main colour, while an area of equal
        // size 40 pixels to its right may have less than a fiftieth.
        EXPECT_GT(share, 0.25) << "case " << i;
        EXPECT_LT(elsewhere, 0.02) << "case " << i;
    }
}

TEST_F(DialogsTest, CompletionFormReturnsAtOnce)
{
    ui::Dialog* box = nullptr;
    // Here the hook only keeps the pointer. With a completion, okCancel returns while the box is
    // still open, so the test can send the key itself afterwards.
    SetMessageDlgOpened([&](ui::Dialog& d) { box = &d; });
    int got = 0;
    okCancel("Go?", [&](int r) { got = r; }, "T");
    ASSERT_NE(box, nullptr);
    // The box is open but unanswered, so the completion must not have run yet.
    EXPECT_EQ(got, 0);
    // The completion runs within this key press, with no pumping in between.
    key(*box, Key::Return);
    EXPECT_EQ(got, 1);
    CoreApp::runPendingTasks();  // the box deletes itself
}

TEST_F(DialogsTest, WorkerErrorShowsOnTheGuiThreadAndWaits)
{
    ToolkitMessageBoxes toolkit;
    qv::IMessageBoxes* previous = qv::SetMessageBoxes(&toolkit);
    // Written on one thread and read on the other, hence atomic.
    std::atomic<bool> resumed{false};
    std::atomic<bool> shownOnGui{false};
    onNextBox([&](ui::Dialog& d) {
        shownOnGui = CoreApp::isGuiThread();
        // The worker must still be held inside qv::error for as long as the box is open.
        EXPECT_FALSE(resumed.load());
        key(d, Key::Escape);
    });
    std::thread worker([&] {
        qv::error("disk gone", "Save Failed");
        resumed = true;
    });
    // The box is shown by this thread's loop, so the loop has to run before the join: joining
    // first would leave the worker waiting for a box that never opens.
    EXPECT_TRUE(pumpTasksUntil([&] { return resumed.load(); }));
    worker.join();
    EXPECT_TRUE(shownOnGui.load());
    qv::SetMessageBoxes(previous);
}

TEST_F(DialogsTest, WorkerBoxIsUndecoratedAndEscapeFromXdotoolAnswersIt)
{
    // Zero means not answered yet; the worker stores the result and this thread polls it.
    std::atomic<int> answer{0};
    bool decorated = true, closed = false;
    int width = 0;
    std::string leftmost;
    // Inside the box's own loop: look at it, then press Escape with xdotool.
    onNextBox([&](ui::Dialog& box) {
        GtkWidget* view = ContentViewOf(box);
        // Decorations, mapping and keyboard focus belong to the toplevel window, not to the
        // content view inside it.
        GtkWidget* top = gtk_widget_get_toplevel(view);
        ASSERT_TRUE(pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }));
        GdkWMDecoration decorations = GDK_DECOR_ALL;
        // GDK returns false when no decoration hint was set, which leaves the decorations to the
        // window manager. So only a hint that is present and zero counts as undecorated.
        decorated = !gdk_window_get_decorations(gtk_widget_get_window(top), &decorations) || decorations != 0;
        width = gtk_widget_get_allocated_width(view);
        // Starts beyond any real position, so the first button found replaces it and each later
        // one must lie further left.
        float left = 1e9f;
        for (ui::Widget* w : box.widgets())
            if (auto* b = dynamic_cast<ui::Button*>(w); b && b->rect().x < left) {
                left = b->rect().x;
                leftmost = b->text();
            }
        saveShot(box, "worker-message-box");
        // Nothing has been pressed so far, so the worker must still be waiting.
        EXPECT_EQ(answer.load(), 0);
        // A key sent while the focus is elsewhere is lost, so focus and key are repeated. Five
        // tries with two waits of 3 seconds come to at most 30 seconds of waiting, within the 60
        // given to the whole answer below.
        for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
            pt::setKeyboardFocus(top);
            pumpTasksUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(top)); }, std::chrono::seconds(3));
            ASSERT_TRUE(pt::xdotool({"key", "Escape"}));
            closed = pumpTasksUntil([&] { return !box.isWindowVisible(); }, std::chrono::seconds(3));
        }
    });
    std::thread worker(
        [&] { answer = yesNoCancel("Replace the bank?\nAll voices will be overwritten.", "Load Failed"); });
    // This loop both shows the box for the worker and lets the action above run, so it must come
    // before the join.
    const bool answered = pumpTasksUntil([&] { return answer.load() != 0; }, std::chrono::seconds(60));
    EXPECT_TRUE(answered);
    worker.join();
    EXPECT_TRUE(closed);
    // Escape gives the Cancel result, 2.
    EXPECT_EQ(answer.load(), 2);
    EXPECT_FALSE(decorated);
    EXPECT_GE(width, 363);
    EXPECT_EQ(leftmost, "Cancel");
    CoreApp::runPendingTasks();
}

// A name typed with an extension of its own stays as typed; one without,
// or whose last dot starts a version or a word, gets the filter's.
TEST_F(DialogsTest, TypedNameKeepsAnExtensionOfItsOwn)
{
    testsupport::TempDir tmp;
    const std::string t = tmp.path().string();
    std::string answer;
    FilePanels panels;
    // Stands in for the panel and returns the typed path as it is, ignoring the suggested name and
    // folder.
    panels.save = [&](WindowId, std::string_view, const std::string&, std::string_view) { return answer; };
    const FilePanels old = SetFilePanels(panels);
    const struct
    {
        const char* typed;
        const char* written;
    } cases[] = {
        {"cubase.xml", "cubase.xml"}, {"names", "names.txt"},     {"names.TXT", "names.TXT"},
        {"take.mp3", "take.mp3"},     {"Pad 1.0", "Pad 1.0.txt"}, {"Dr. Pad", "Dr. Pad.txt"},
    };
    // Unlike add_first_ext, which turns "song.txt" into "song.txt.X7U", the prompt leaves
    // "take.mp3" alone although the filter asks for txt. "Pad 1.0" becomes "Pad 1.0.txt", since
    // ".0" is not taken for an extension.
    for (const auto& c : cases) {
        answer = t + "/" + c.typed;
        EXPECT_EQ(PromptFileSave("Patch Script Files (*.txt)", "Save", "MODX", "typed"), t + "/" + c.written);
    }
    SetFilePanels(old);
}

TEST_F(DialogsTest, RealSavePanelAsksBeforeTheAddedExtensionReplacesAFile)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    // The file has the extension while the typed name will not. The panel sees only "song", so the
    // clash first appears once the prompt has added ".X7U".
    std::ofstream(folder + "/song.X7U") << "old";
    // Stored under the prompt's id, so that the panel opens in the folder that holds the file.
    app->writeFileDialogPath("real", folder);
    const FilePanels old = SetFilePanels({Mac_PromptFileOpen, Mac_PromptFilesOpen, Mac_PromptFileSave, Mac_PromptDir});
    std::vector<std::string> questions;
    const MessageBoxShow oldBoxes = SetMessageBoxBackend([&](const MessageBoxRequest& r, MessageCompletion) {
        questions.push_back(r.message);
        // Refuses the replacement, which must make the whole prompt return an empty path.
        return int(ui::ResultCancel);
    });

    // Drives the panel from timers of its own loop: types "song" into the
    // name field with xdotool, then presses Return.
    struct Driver
    {
        // 0 before anything is typed, 1 while the name is awaited, 2 once Return has been sent.
        int state = 0;
        // Null until a mapped file chooser turns up among the toplevels.
        GtkWidget* panel = nullptr;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        // When the last text or key was sent; the repeats are timed from here.
        std::chrono::steady_clock::time_point typedAt;
        std::string typed;
        const std::vector<std::string>* questions = nullptr;
    } driver;
    driver.questions = &questions;
    // PromptFileSave blocks in the panel's loop, so the driving has to come from a timer that this
    // loop runs. GLib takes a plain function pointer, so the lambda captures nothing and gets its
    // state through the pointer to driver, which must outlive the timer.
    const guint timer = g_timeout_add(
        100,
        +[](gpointer p) -> gboolean {
            auto* d = static_cast<Driver*>(p);
            // Cancels the panel after 40 seconds, so that a run that got stuck returns instead of
            // hanging the test.
            if (std::chrono::steady_clock::now() - d->start > std::chrono::seconds(40)) {
                if (d->panel)
                    gtk_dialog_response(GTK_DIALOG(d->panel), GTK_RESPONSE_CANCEL);
                return G_SOURCE_REMOVE;
            }
            if (!d->panel) {
                GList* tops = gtk_window_list_toplevels();
                for (GList* l = tops; l; l = l->next)
                    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                        d->panel = GTK_WIDGET(l->data);
                // Frees the list only; the windows in it still belong to GTK.
                g_list_free(tops);
                return G_SOURCE_CONTINUE;
            }
            // Started without waiting: this callback runs inside the loop that has to receive the
            // keys, so waiting here would hold them up.
            auto spawn = [](const std::vector<std::string>& argv) { testsupport::startDetached(argv); };
            const auto now = std::chrono::steady_clock::now();
            if (d->state == 2) {
                // A Return lost under load leaves the panel waiting: press it
                // again until the question has been asked.
                if (d->questions->empty() && now - d->typedAt > std::chrono::seconds(3)) {
                    pt::setKeyboardFocus(d->panel);
                    spawn({"xdotool", "key", "Return"});
                    d->typedAt = now;
                }
                return G_SOURCE_CONTINUE;
            }
            // GTK returns a new string, which is copied and then freed.
            gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d->panel));
            d->typed = name ? name : "";
            g_free(name);
            // The name is typed again only while the field is still empty after 3 seconds. Typing
            // into a half-filled field would mix two copies, such as "sosong".
            if (d->state == 0 || (d->state == 1 && d->typed.empty() && now - d->typedAt > std::chrono::seconds(3))) {
                pt::setKeyboardFocus(d->panel);
                spawn({"xdotool", "type", "--delay", "40", "song"});
                d->state = 1;
                d->typedAt = now;
            } else if (d->state == 1 && d->typed == "song") {
                // Return waits for the complete name, so that the panel cannot accept a part of it
                // such as "so".
                spawn({"xdotool", "key", "Return"});
                d->state = 2;
                d->typedAt = now;
            }
            return G_SOURCE_CONTINUE;
        },
        &driver);
    // The last argument is the id under which the folder was stored above.
    const std::string chosen = PromptFileSave("Zodover User File (*.X7U)|", "Save Song", "", "real");
    g_source_remove(timer);
    EXPECT_EQ(driver.typed, "song");
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(questions, std::vector<std::string>{"song.X7U already exists.\nDo you want to replace it?"});
    // Nothing remembered: the folder stays the one stored before.
    EXPECT_EQ(app->readProfileString("FileDialog", "real", ""), folder);
    SetMessageBoxBackend(oldBoxes);
    SetFilePanels(old);
}

// ---- Progress ---------------------------------------------------------------------------------

TEST_F(DialogsTest, ProgressStartsOnlyWithSteps)
{
    bool called = false;
    // Neither the work nor the done function may be called for zero or negative step counts.
    RunProgress("T", 0, [&](ProgressDlg&) { called = true; }, [&](ProgressDlg&) { called = true; });
    RunProgress("T", -3, [&](ProgressDlg&) { called = true; }, [&](ProgressDlg&) { called = true; });
    // Runs what may have been queued, so that a late call would still be noticed by the check.
    CoreApp::runPendingTasks();
    EXPECT_FALSE(called);

    ProgressDlg dlg;
    // Three dots are added unless the title already ends with them: "Go..." stays the same. "ab"
    // and "X" are shorter than the three dots, so the test for the ending must cope with that.
    for (auto [title, caption] : std::vector<std::pair<std::string, std::string>>{
             {"Import Waveforms", "Import Waveforms..."}, {"Go...", "Go..."}, {"ab", "ab..."}, {"X", "X..."}}) {
        dlg.start(title, 10);
        EXPECT_EQ(dlg.caption(), caption);
        // Ends this run, so that the same dialog can be started again with the next title.
        dlg.closeProgress();
    }
}

TEST_F(DialogsTest, SynchronousRunProcessesEventsOnEveryStepAndShowsTheEnd)
{
    int nativeSteps = 0;
    std::vector<int> slices;
    CoreApp::NativeEventsStep previous;
    // The new hook counts and then calls the one it replaced, so native events are still handled.
    // It reads previous by reference, which is why the variable is declared before the call that
    // fills it.
    previous = CoreApp::setNativeEventsStep([&] {
        ++nativeSteps;
        if (previous)
            previous();
    });
    // Notes each slice of waiting and then really sleeps, so the timing stays as it would be
    // without the hook.
    const CoreApp::Sleeper oldSleeper = CoreApp::setSleeper([&](std::chrono::milliseconds d) {
        slices.push_back(static_cast<int>(d.count()));
        std::this_thread::sleep_for(d);
    });
    ProgressDlg dlg;
    dlg.start("Count", 10);
    std::vector<int> perStep;
    // Nine of the ten steps; the tenth ends the run and is checked on its own.
    for (int i = 0; i < 9; ++i) {
        const int before = nativeSteps;
        dlg.step("Step " + std::to_string(i));
        perStep.push_back(nativeSteps - before);
    }
    EXPECT_TRUE(slices.empty()); // no waiting while the steps run
    // Every step must handle native events at least once, or the dialog would not repaint or take
    // a Cancel while the caller is busy.
    for (int n : perStep)
        EXPECT_GE(n, 1);
    dlg.step(); // the last step ends the run and shows "Done!" for 650 ms
    EXPECT_EQ(dlg.caption(), "Done!");
    int waited = 0;
    for (int s : slices)
        waited += s;
    // The wait may be cut into slices of any size, but they must add up to exactly 650.
    EXPECT_EQ(waited, 650);
    // Both hooks refer to locals of this test, so they are replaced before it returns.
    CoreApp::setSleeper(oldSleeper);
    CoreApp::setNativeEventsStep(previous);
}

TEST_F(DialogsTest, BackgroundRunEndsAfterTheLastStep)
{
    int closedCount = 0, doneCount = 0, doneData = 0;
    bool doneOnGui = false;
    // Set by the worker and polled here; not null means the work has begun and the dialog can be
    // used.
    std::atomic<ProgressDlg*> seen{nullptr};
    // The work takes its steps once the test has watched the open dialog:
    // the run ends (and deletes the dialog) only after that.
    std::promise<void> watched;
    // The work takes a copy of this future and blocks on it until the test gives the promise its
    // value.
    std::shared_future<void> go = watched.get_future().share();
    std::string finalCaption;
    RunProgress(
        "Import Waveforms", 100000,
        [&, go](ProgressDlg& d) {
            seen = &d;
            // Carried with the dialog from the work to the done function, where the cast must name
            // the same type, int.
            d.data = 42;
            go.wait();
            // Exactly as many steps as announced, so the last pass through the loop ends the run.
            for (int i = 0; i < 100000; ++i)
                d.step();
        },
        [&](ProgressDlg& d) {
            ++doneCount;
            doneOnGui = CoreApp::isGuiThread();
            doneData = std::any_cast<int>(d.data);
            finalCaption = d.caption();
            EXPECT_EQ(d.bar()->value(), 100000);
        });
    ASSERT_TRUE(pumpTasksUntil([&] { return seen != nullptr; }));
    // Connected while the worker is still held, so the single closing cannot be missed.
    seen.load()->closed.connect([&] { ++closedCount; });
    // Keeps the screenshot to once per process, also when the test is repeated.
    static bool shot = false;
    if (!shot) {
        shot = true;
        saveShot(*seen.load(), "progress-dialog");
    }
    // From here on the dialog may be deleted at any time, so seen is not used again.
    watched.set_value();
    EXPECT_TRUE(pumpTasksUntil([&] { return doneCount == 1; }));
    // Gives a second done or closed call the chance to run before the counts are checked.
    CoreApp::runPendingTasks();
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(closedCount, 1);
    EXPECT_TRUE(doneOnGui);
    EXPECT_EQ(doneData, 42);
    EXPECT_EQ(finalCaption, "Done!");
}

TEST_F(DialogsTest, CancelWaitsForTheWorkAndStillRunsDone)
{
    std::atomic<bool> canceledSeen{false};
    std::atomic<bool> pressed{false};
    std::atomic<ProgressDlg*> dialog{nullptr};
    std::string caption;
    bool done = false;
    RunProgress(
        "Work", 10,
        [&](ProgressDlg& d) {
            dialog = &d;
            d.message("busy");
            // The work does not look at the cancel flag here, so the dialog has to stay in its
            // cancelled state until the test lets the work go on.
            while (!pressed.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            canceledSeen = d.wasCanceled();
        },
        [&](ProgressDlg& d) {
            caption = d.caption();
            done = true;
        });
    pumpTasksUntil([&] { return dialog != nullptr; });
    ASSERT_NE(dialog.load(), nullptr);
    // The caption is set from the worker's call, so it is waited for rather than read at once.
    pumpTasksUntil([&] { return dialog.load()->caption() == "busy"; });
    key(*dialog.load(), Key::Escape);
    // After the Cancel a further key must not close the dialog either: the work still uses it.
    key(*dialog.load(), Key::Return);
    EXPECT_TRUE(dialog.load()->isWindowVisible());
    // The greyed button is the visible sign that the Cancel has been taken.
    EXPECT_FALSE(dialog.load()->getButton(ui::ResultCancel)->isEnabled());
    pressed = true;
    EXPECT_TRUE(pumpTasksUntil([&] { return done; }));
    EXPECT_TRUE(canceledSeen.load());
    // A cancelled run keeps its last message and never shows "Done!".
    EXPECT_EQ(caption, "busy");
}

// Ctrl+W in a dialog without a title bar takes the path of its close box,
// as the window manager's close does: the progress dialog of a background
// run takes it as its Cancel and stays until its work has returned, and a
// message box ends as its close box ends it. Hidden instead, either would
// leave its work or its caller waiting behind a window nobody sees.
TEST_F(DialogsTest, CtrlWInADialogWithoutTitleBarIsItsCloseBox)
{
    const auto ctrlW = [](ui::Dialog& d) {
        GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(d));
        // xdotool sends the keys to whatever has the focus, so the dialog must be mapped and
        // active first.
        EXPECT_TRUE(pt::focusUntilActive(top, [&] { return gtk_widget_get_mapped(top) && d.isWindowActivated(); }));
        EXPECT_TRUE(pt::xdotool({"key", "ctrl+w"}));
    };
    {
        SCOPED_TRACE("the progress of a background run");
        std::atomic<bool> release{false}, canceledSeen{false};
        std::atomic<ProgressDlg*> dialog{nullptr};
        bool done = false;
        RunProgress(
            "Work", 10,
            [&](ProgressDlg& d) {
                dialog = &d;
                d.message("busy");
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                canceledSeen = d.wasCanceled();
            },
            [&](ProgressDlg&) { done = true; });
        // Both the pointer and the caption are awaited, since the worker sets the pointer before
        // it sends the message.
        ASSERT_TRUE(pumpTasksUntil([&] { return dialog.load() && dialog.load()->caption() == "busy"; }));
        ProgressDlg& d = *dialog.load();
        ctrlW(d);
        // The key comes through the X server, so its effect arrives only while the loop runs.
        EXPECT_TRUE(pumpTasksUntil([&] { return !d.getButton(ui::ResultCancel)->isEnabled(); }))
            << "Ctrl+W did not cancel the run";
        EXPECT_TRUE(d.isWindowVisible()) << "the dialog went while its work runs";
        // Lets the work return; only then may the done function run.
        release = true;
        EXPECT_TRUE(pumpTasksUntil([&] { return done; }));
        EXPECT_TRUE(canceledSeen.load());
    }
    {
        SCOPED_TRACE("a message box");
        onNextBox([&](ui::Dialog& box) {
            ctrlW(box);
            pumpTasksUntil([&] { return box.isDismissed() || !box.isWindowVisible(); });
            // Hidden without an answer, the box would keep its caller
            // waiting for good: it is ended here so that the test goes on.
            if (!box.isDismissed())
                box.endModal(99);
        });
        // Ctrl+W must give the Cancel result 2; the fallback's 99 would make this check fail.
        EXPECT_EQ(yesNoCancel("Replace the bank?", "T"), 2);
    }
}

// The call that ends a run lets the dialog close while the work still runs:
// a work that leaves its result in `data` only after that (here once the
// dialog has closed) must still hand it to the done function, which runs
// once, after the work has returned, however the run ended.
TEST_F(DialogsTest, DoneWaitsForTheWorkThatWritesAfterItsRunEnded)
{
    struct Case
    {
        const char* name;
        bool cancel; // the user cancels before the work ends its run
        void (*end)(ProgressDlg&);
        // The caption the done function must find; for the cancelled run it is the last message,
        // not an ending text.
        const char* caption;
    } cases[] = {
        {"last step", false, [](ProgressDlg& d) { d.step(); }, "Done!"},
        {"complete", false, [](ProgressDlg& d) { d.complete("Written"); }, "Written"},
        {"abort", false, [](ProgressDlg& d) { d.abort("Failed"); }, "Failed"},
        {"cancel", true, [](ProgressDlg& d) { EXPECT_TRUE(d.wasCanceled()); }, "busy"},
    };
    // The worker waits for what the GUI thread does; the limit only keeps a
    // run that goes wrong from hanging the test.
    const auto waitFor = [](const std::atomic<bool>& flag) {
        // The result is the flag itself, not whether the wait ended, so a wait that runs out of
        // time reports false and shows up in the checks.
        const auto limit = std::chrono::steady_clock::now() + testsupport::kEventLimit;
        while (!flag.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<ProgressDlg*> dialog{nullptr};
        std::atomic<bool> go{false}, closed{false}, closedBeforeWrite{false};
        int doneCount = 0, doneData = -1;
        std::string caption;
        // The run has a single step, so one step() call is already the last.
        RunProgress(
            "Work", 1,
            [&](ProgressDlg& d) {
                d.message("busy");
                // Published after the message was sent and before the wait, so the test can
                // connect to the dialog before the run is ended.
                dialog = &d;
                waitFor(go);
                c.end(d);
                // The dialog closes without waiting for the work.
                closedBeforeWrite = waitFor(closed);
                // Written after the dialog has closed. The done function must still read 7, which
                // it can only do if it waits for the work to return.
                d.data = 7;
            },
            [&](ProgressDlg& d) {
                ++doneCount;
                // This form of the cast gives null when the value is absent or of another type, so
                // a lost write shows as -1 instead of a throw.
                const int* data = std::any_cast<int>(&d.data);
                doneData = data ? *data : -1;
                caption = d.caption();
            });
        ASSERT_TRUE(pumpTasksUntil([&] { return dialog != nullptr && dialog.load()->caption() == "busy"; }));
        // Connected before go is set; the worker is waiting for this signal and would otherwise
        // run into its time limit.
        dialog.load()->closed.connect([&] { closed = true; });
        if (c.cancel) {
            key(*dialog.load(), Key::Escape);
            // Cancel alone must not close the dialog: the work has not asked for the flag yet.
            EXPECT_TRUE(dialog.load()->isWindowVisible());
        }
        go = true;
        EXPECT_TRUE(pumpTasksUntil([&] { return doneCount > 0; }));
        CoreApp::runPendingTasks();
        EXPECT_TRUE(closedBeforeWrite.load());
        EXPECT_EQ(doneCount, 1);
        EXPECT_EQ(doneData, 7);
        EXPECT_EQ(caption, c.caption);
    }
}

namespace {

// Cancel as a user gives it, through the X server: a click on the progress
// dialog's Cancel button, or Escape with the dialog focused. True once the
// dialog has taken it (its Cancel greys).
bool pressCancel(ProgressDlg& d, bool click)
{
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(d));
    // An unmapped window takes neither clicks nor keys, so the press counts as failed.
    if (!pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }))
        return false;
    ui::Button* cancel = d.getButton(ui::ResultCancel);
    const auto taken = [cancel] { return !cancel->isEnabled(); };
    // A press may come before the dialog has seen the pointer, and the focus
    // may still be on where the last dialog was: the click or the key is
    // given again while the dialog has not taken it.
    if (click) {
        for (int attempt = 0; attempt < 5 && !taken(); ++attempt) {
            // Position and size are read anew for each try, in case the window has moved. The
            // point is the button's middle in its own coordinates: a button of 80 by 24 is clicked
            // at 40, 12, which toScreen then shifts.
            const ui::Rect r = cancel->rect();
            const ui::Point p = cancel->toScreen(ui::Point{r.width / 2, r.height / 2});
            const std::string x = std::to_string(int(p.x)), y = std::to_string(int(p.y));
            // The short sleep lets the dialog notice the pointer before the button goes down.
            pt::xdotool({"mousemove", x, y, "sleep", "0.1", "click", "1"});
            pumpTasksUntil(taken, std::chrono::seconds(3));
        }
        return taken();
    }
    // The loop also stops as soon as the Cancel is taken, so no spare Escape reaches a dialog that
    // has already greyed its button.
    for (int attempt = 0; attempt < 5 && !taken(); ++attempt) {
        pt::setKeyboardFocus(top);
        pumpTasksUntil([top] { return gtk_window_has_toplevel_focus(GTK_WINDOW(top)); }, std::chrono::seconds(3));
        pt::xdotool({"key", "Escape"});
        pumpTasksUntil(taken, std::chrono::seconds(3));
    }
    return taken();
}

// Sets the flag as the work function leaves, also when it leaves by a throw.
struct LeaveMark
{
    std::atomic<bool>& left;
    ~LeaveMark() { left = true; }
};

} // namespace

// Cancel pressed while the work is in its last unit: however the work then
// ends its run (its last step, complete, abort, a throw, a plain return or a
// poll of the flag), the dialog closes at once with the caption it had, and
// the done function runs exactly once, after the work has returned.
TEST_F(DialogsTest, ARunCanceledInItsLastUnitAlwaysEnds)
{
    struct Case
    {
        const char* name;
        bool click; // the Cancel button clicked, else Escape
        void (*end)(ProgressDlg&);
    } cases[] = {
        {"last step", true, [](ProgressDlg& d) { d.step(); }},
        {"last step, Escape", false, [](ProgressDlg& d) { d.step(); }},
        {"last step, then a throw", true,
         [](ProgressDlg& d) {
             // The step ends the run before the throw leaves the work, so this case checks that
             // two endings still give one done call.
             d.step();
             throw std::runtime_error("disk gone");
         }},
        {"complete", false, [](ProgressDlg& d) { d.complete("Written"); }},
        {"abort", true, [](ProgressDlg& d) { d.abort("Failed"); }},
        {"throw", false, [](ProgressDlg&) { throw std::runtime_error("disk gone"); }},
        {"return", true, [](ProgressDlg&) {}},
        {"poll", false, [](ProgressDlg& d) { EXPECT_TRUE(d.wasCanceled()); }},
    };
    // The worker waits for the test's Cancel; the limit only keeps a run that
    // goes wrong from hanging the test.
    const auto waitFor = [](const std::atomic<bool>& flag) {
        // The worker has to outwait all the tries of pressCancel, hence three times the usual
        // limit.
        const auto limit = std::chrono::steady_clock::now() + 3 * testsupport::kEventLimit;
        while (!flag.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<ProgressDlg*> dialog{nullptr};
        std::atomic<bool> go{false}, left{false};
        int doneCount = 0, closedCount = 0;
        bool leftBeforeDone = false, shownAtDone = true;
        std::string caption;
        // Three steps are announced and two taken before the wait, so the Cancel arrives in the
        // last unit.
        RunProgress(
            "Work", 3,
            [&](ProgressDlg& d) {
                // Declared first, so it is destroyed after everything else in the work, also when
                // end() throws.
                const LeaveMark mark{left};
                d.step();
                d.step();
                d.message("busy");
                dialog = &d;
                waitFor(go);
                c.end(d);
            },
            [&](ProgressDlg& d) {
                ++doneCount;
                // Read at the start of the done function: true only if the work has already been
                // left.
                leftBeforeDone = left.load();
                shownAtDone = d.isWindowVisible();
                caption = d.caption();
            });
        ASSERT_TRUE(pumpTasksUntil([&] { return dialog != nullptr && dialog.load()->caption() == "busy"; }));
        ProgressDlg& d = *dialog.load();
        // The worker still waits for go, so the connection is made before anything can close the
        // dialog.
        d.closed.connect([&] { ++closedCount; });
        EXPECT_TRUE(pressCancel(d, c.click)) << "the dialog did not take the Cancel";
        // The button is greyed, but the window must stay until the work reports back.
        EXPECT_TRUE(d.isWindowVisible()) << "Cancel closed the dialog before the work saw it";
        go = true;
        const bool ended = pumpTasksUntil([&] { return doneCount > 0; });
        EXPECT_TRUE(ended) << "the run did not end";
        if (!ended) {
            // Ends the stuck run, so that the next case starts afresh.
            d.closeProgress();
            pumpTasksUntil([&] { return doneCount > 0; });
        }
        // Lets any further queued call run, so that "exactly once" is really tested.
        CoreApp::runPendingTasks();
        EXPECT_EQ(doneCount, 1);
        EXPECT_EQ(closedCount, 1);
        EXPECT_TRUE(leftBeforeDone) << "the done function ran before the work returned";
        EXPECT_FALSE(shownAtDone);
        // Neither "Done!", "Written", "Failed" nor the exception's text may replace the caption
        // after a Cancel.
        EXPECT_EQ(caption, "busy");
    }
}

// The same on the GUI thread, the dialog used synchronously: the report that
// ends the run after a Cancel closes the dialog before it returns.
TEST_F(DialogsTest, ASynchronousRunCanceledInItsLastUnitClosesAtItsEnd)
{
    struct Case
    {
        const char* name;
        bool click;
        void (*end)(ProgressDlg&);
    } cases[] = {
        {"last step", true, [](ProgressDlg& d) { d.step(); }},
        {"last step, Escape", false, [](ProgressDlg& d) { d.step(); }},
        {"complete", true, [](ProgressDlg& d) { d.complete("Written"); }},
        {"abort", false, [](ProgressDlg& d) { d.abort("Failed"); }},
        {"poll", true, [](ProgressDlg& d) { EXPECT_TRUE(d.wasCanceled()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int closedCount = 0;
        // Here the test owns the dialog and no worker exists, so it plays both parts in turn: the
        // user who cancels and the work that ends the run.
        ProgressDlg d;
        d.closed.connect([&] { ++closedCount; });
        d.start("Work", 3);
        d.step();
        d.step();
        d.message("busy");
        // The waits inside pressCancel run the loop, which is how the click or key reaches the
        // dialog between two steps.
        ASSERT_TRUE(pressCancel(d, c.click)) << "the dialog did not take the Cancel";
        EXPECT_TRUE(d.isRunning());
        // Nothing is pumped after this call, so the checks below hold only if the dialog has
        // closed before it returned.
        c.end(d);
        EXPECT_FALSE(d.isRunning()) << "the dialog still runs";
        EXPECT_FALSE(d.isWindowVisible());
        EXPECT_EQ(closedCount, 1);
        EXPECT_EQ(d.caption(), "busy");
    }
}

TEST_F(DialogsTest, ThrowingOrForgetfulWorkStillEndsTheRun)
{
    std::string caption;
    int done = 0;
    // The exception must not escape the worker: its text becomes the caption and the done function
    // still runs.
    RunProgress("Work", 5, [](ProgressDlg&) { throw std::runtime_error("disk gone"); },
                [&](ProgressDlg& d) {
                    caption = d.caption();
                    ++done;
                });
    EXPECT_TRUE(pumpTasksUntil([&] { return done == 1; }));
    EXPECT_EQ(caption, "disk gone");
    // Only one of five steps is taken, so here the plain return of the work has to end the run.
    RunProgress("Work", 5, [](ProgressDlg& d) { d.step(); }, [&](ProgressDlg&) { ++done; });
    EXPECT_TRUE(pumpTasksUntil([&] { return done == 2; }));
}

TEST_F(DialogsTest, CompleteAfterCloseNeitherWaitsNorEmits)
{
    ProgressDlg dlg;
    int closed = 0;
    dlg.closed.connect([&] { ++closed; });
    // The third argument is the text that complete() shows when it is called without one of its
    // own.
    dlg.start("Sync", 3, "All written");
    dlg.step();
    EXPECT_EQ(dlg.caption(), "Sync...");
    dlg.complete();
    EXPECT_EQ(dlg.caption(), "All written");
    EXPECT_EQ(closed, 1);
    // The run is already over, so the new text is ignored and closed is not emitted a second time;
    // the same goes for closeProgress.
    dlg.complete("late");
    dlg.closeProgress();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dlg.caption(), "All written");
}

// ---- File prompts -----------------------------------------------------------------------------

TEST_F(DialogsTest, PromptsRememberFoldersPerId)
{
    testsupport::TempDir tmp;
    const std::string t = tmp.path().string();
    fs::create_directories(t + "/d");
    fs::create_directories(t + "/s");
    std::ofstream(t + "/s/song.X7U") << "x";
    std::vector<std::string> folders;
    std::string answer;
    qv::vector<std::string> many;
    std::string seenFilter;
    FilePanels panels;
    // Each fake panel notes the folder or path it was offered and returns the prepared answer, so
    // a test line can check what an earlier prompt has left behind.
    panels.open = [&](WindowId, std::string_view, const std::string& folder, std::string_view filter) {
        folders.push_back(folder);
        seenFilter = std::string(filter);
        return answer;
    };
    panels.openMany = [&](WindowId, std::string_view, const std::string& folder, std::string_view) {
        folders.push_back(folder);
        return many;
    };
    panels.save = [&](WindowId, std::string_view, const std::string& path, std::string_view filter) {
        folders.push_back(path);
        seenFilter = std::string(filter);
        return answer;
    };
    panels.dir = [&](WindowId, std::string_view, const std::string& folder) {
        folders.push_back(folder);
        return answer;
    };
    const FilePanels old = SetFilePanels(panels);
    // The folder given for an id that has stored nothing; it is the expected fallback further
    // down.
    const std::string desktop = app->readFileDialogPath("nothing-yet");

    answer = t + "/d/f.X7U";
    EXPECT_EQ(PromptFileOpen("Zodover User File (*.X7U)|", "Open", "a"), answer);
    // The bar at the end of the filter is removed before the panel sees it.
    EXPECT_EQ(seenFilter, "Zodover User File (*.X7U)");
    // An empty answer means the user cancelled. The folder remembered before must survive this, as
    // the later prompts rely on it.
    answer = "";
    PromptFileOpen("", "Open", "a");
    EXPECT_EQ(folders.back(), t + "/d");
    PromptFileOpen("", "Open", "b");
    // Ids do not share folders: "b" still gets the default after "a" has stored one.
    EXPECT_EQ(folders.back(), desktop);
    answer = t + "/s/x.X7U";
    PromptFileOpen("", "Open", "");
    answer = "";
    PromptFileOpen("", "Open", "other-not-app");
    EXPECT_EQ(folders.back(), desktop);
    PromptDir("Folder", "");  // "" shares "app"
    EXPECT_EQ(folders.back(), t + "/s");
    fs::remove_all(t + "/d");
    PromptFileOpen("", "Open", "a");
    // The remembered folder has been deleted, so this id goes back to the default.
    EXPECT_EQ(folders.back(), desktop);

    // A folder chosen by PromptDir falls back to its parent when deleted.
    fs::create_directories(t + "/p/q");
    answer = t + "/p/q";
    PromptDir("Folder", "dir");
    fs::remove_all(t + "/p/q");
    answer = "";
    PromptDir("Folder", "dir");
    EXPECT_EQ(folders.back(), t + "/p");

    // Saving: the filter's extension, the remembered folder, a full path.
    answer = t + "/s/y.X7U";
    PromptFileSave("Zodover User File (*.X7U)|", "Save", "", "s");
    answer = t + "/x";
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "song", "s"), t + "/x.X7U");
    // The suggested path is put together from the folder remembered by the save before, the given
    // name and the filter's extension.
    EXPECT_EQ(folders.back(), t + "/s/song.X7U");
    EXPECT_EQ(seenFilter, "Zodover User File (*.X7U)");
    answer = t + "/x.x7u";
    // "x.x7u" matches the filter without regard to case, so nothing is appended.
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "/elsewhere/n.X7U", "s"), t + "/x.x7u");
    // A suggestion that is already a full path is passed on unchanged, without the remembered
    // folder in front.
    EXPECT_EQ(folders.back(), "/elsewhere/n.X7U");
    answer = t + "/plain";
    // This filter names no extension, so the chosen path is returned as typed.
    EXPECT_EQ(PromptFileSave("All files|", "Save", "n", "s"), t + "/plain");

    // Several files come back in natural order; the first returned is kept.
    fs::create_directories(t + "/m");
    many = {t + "/m/f10", t + "/m/f2"};
    // Natural order compares the numbers by value, so f2 comes before f10, where plain text order
    // would put f10 first.
    EXPECT_EQ(PromptFilesOpen("", "Open", "m"), (qv::vector<std::string>{t + "/m/f2", t + "/m/f10"}));
    many = {};
    PromptFilesOpen("", "Open", "m");
    // Cancelling the second prompt changes nothing, and the folder of the first one is offered
    // again.
    EXPECT_EQ(folders.back(), t + "/m");

    SetFilePanels(old);
}

TEST_F(DialogsTest, AddedExtensionAsksBeforeReplacing)
{
    testsupport::TempDir tmp;
    const std::string t = tmp.path().string();
    // The prompt turns the answer "song" into this existing file, a name the panel itself never
    // returned.
    std::ofstream(t + "/song.X7U") << "x";
    std::string answer = t + "/song";
    FilePanels panels;
    panels.save = [&](WindowId, std::string_view, const std::string&, std::string_view) { return answer; };
    const FilePanels old = SetFilePanels(panels);
    std::vector<std::string> asked;
    int reply = 2;
    const MessageBoxShow oldBoxes = SetMessageBoxBackend([&](const MessageBoxRequest& r, MessageCompletion) {
        asked.push_back(r.message);
        return reply;
    });
    const std::string before = app->readFileDialogPath("q");
    // A refusal returns an empty path and also leaves the remembered folder as it was.
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "", "q"), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "song.X7U already exists.\nDo you want to replace it?");
    EXPECT_EQ(app->readFileDialogPath("q"), before);
    reply = 1;
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "", "q"), t + "/song.X7U");
    answer = t + "/new";
    // "new.X7U" does not exist, so the extension is added without a question.
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "", "q"), t + "/new.X7U");
    answer = t + "/song.X7U";
    // The panel returned the full name itself, so nothing was added and the prompt does not ask,
    // although the file exists.
    EXPECT_EQ(PromptFileSave("Zodover User File (*.X7U)|", "Save", "", "q"), t + "/song.X7U");
    // Four saves, two questions: only the two in which the added extension led to an existing
    // file.
    EXPECT_EQ(asked.size(), 2u);
    SetMessageBoxBackend(oldBoxes);
    SetFilePanels(old);
}
