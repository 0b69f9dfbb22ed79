// The program's start-up with the services of the other libraries installed.
#include "app/Network.h"
#include "app/QMain.h"
#include "app/Resources.h"
#include "app/StartupServices.h"
#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/ResourceBuffer.h"
#include "core/Startup.h"
#include "midi/MidiInit.h"
#include "platform/Fonts.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SavedStartupServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "core/StaticTables.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageCache.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"
#include "core/UndoList.h"
#include "midi/MidiDevice.h"
#include "midi/DeviceBank.h"
#include "instrument/X7_DeviceNames.h"
#include "ui/Dialog.h"
#include "ui/ItemPrompts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Every test leaves the services as it found them.
class StartupServicesTest : public testing::Test
{
    // As a fixture member it is built before the test body and destroyed after it, so the services
    // return even when an ASSERT or a skip leaves the body early.
    apptest::SavedStartupServices m_saved;
};

// Replaces each stage of the start-up with a recorder and compares the whole sequence, so a
// missing, repeated or misplaced call fails as well.
TEST_F(StartupServicesTest, StartAndShutDownInOrder)
{
    std::vector<std::string> calls;
    // Install first and replace afterwards: the recorders below then stand in for whatever was
    // installed, and the values saved beside them are the installed ones.
    InstallStartupServices();
    // The recorder also logs AppArg(0), which shows that the arguments are already set when MIDI
    // starts. Returning 0 lets the start-up go on.
    const auto oldMidi = SetMidiInitBackend({[&] {
                                                 calls.push_back("MIDI_Init " + AppArg(0));
                                                 return 0;
                                             },
                                             [&] { calls.push_back("MIDI_Shutdown"); }});
    const auto oldRes = res::setLoadResourcesBackend([&] { calls.push_back("load_resources"); });
    const auto oldCurl = SetCurlGlobalBackend({[&] {
                                                   calls.push_back("curlInit");
                                                   return 0;
                                               },
                                               [&] { calls.push_back("curlShutdown"); }});
    const auto oldMain = SetQMainBackend([&] {
        calls.push_back(std::string("qmain ") + AppTitle());
        return 0;
    });
    const auto oldCache = SetClearImageCacheBackend([&] { calls.push_back("ClearImageCache"); });

    // The arguments need writable storage because main takes char*, hence named strings and
    // data(). The array ends with a null that argc does not count.
    std::string a0 = "prog", a1 = "-psn_0_1", a2 = "song.bin";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    EXPECT_EQ(qv_main(3, argv), 0);
    // AppArg(0) is song.bin, so neither the program name nor the -psn_ argument is counted. After
    // qmain the image cache is cleared first, then curl and MIDI shut down in the reverse of their
    // start order.
    EXPECT_EQ(calls, (std::vector<std::string>{"MIDI_Init song.bin", "load_resources", "curlInit",
                                               "qmain Ferrowin", "ClearImageCache", "curlShutdown",
                                               "MIDI_Shutdown"}));

    // SavedStartupServices::restore() names none of these five backends, so the test puts them
    // back itself. The recorders refer to the local calls vector and must not stay installed after
    // it is gone.
    SetMidiInitBackend(oldMidi);
    res::setLoadResourcesBackend(oldRes);
    SetCurlGlobalBackend(oldCurl);
    SetQMainBackend(oldMain);
    SetClearImageCacheBackend(oldCache);
}

// Checks the installed hook by its effect: true must show the wait cursor and the matching false
// must restore it.
TEST_F(StartupServicesTest, DeviceCheckShowsTheWaitCursor)
{
    InstallStartupServices();
    std::vector<std::string> calls;
    const auto old = WaitCursor::setBackend({[&] { calls.push_back("show"); }, [&] { calls.push_back("restore"); }});
    ASSERT_NE(MidiDevice::busyCursor, nullptr);
    MidiDevice::busyCursor(true);
    MidiDevice::busyCursor(false);
    // A second false without a true before it must do nothing; the expected list holds a single
    // restore.
    MidiDevice::busyCursor(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "restore"}));
    WaitCursor::setBackend(old);
}

// Runs qv_main with the real application and no recorders, then checks what the run leaves behind:
// the settings file, an emptied image cache and no application object.
TEST_F(StartupServicesTest, DefaultRunWritesSettings)
{
    testsupport::TempDir dir;
    // Settings go below the temporary folder for the length of the test, which keeps the user's
    // own configuration out of it and makes the file count at the end exact.
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", dir.path().c_str());
    InstallStartupServices();
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    // The program's resources: the interface face among them.
    const std::string resources = std::filesystem::path(FERROWIN_PROGRAM).parent_path() / "resources";
    SetResourceFolder(resources);
    // The bytes of the font file on disk, to be compared during the run with the font resource the
    // program loaded.
    const std::vector<unsigned char> face = testsupport::readFile(std::filesystem::path(resources) / kUiFontFile);
    // The real application runs: once its main window maps, a posted quit
    // ends it.
    bool mapped = false;
    bool fontLoaded = false;
    bool cachedLoaded = false;
    // The callback returns false until the application exists and its main window is mapped, and
    // true once it has noted its findings and posted the quit. It writes to locals of this test,
    // which outlive the run because qv_main returns first.
    apptest::pollOnGuiThread([&] {
        Application* app = Application::instance();
        if (!app || !apptest::mappedMainWindow(*app))
            return false;
        mapped = true;
        fontLoaded = std::vector<unsigned char>(res::Inter_VariableFont_slnt_wght_ttf.begin(),
                                                res::Inter_VariableFont_slnt_wght_ttf.end()) == face;
        // A cached image of the run, marked by emptying it in place.
        if (ui::Image* cached = CacheImage("splash_MG.png")) {
            // The order matters: note that the image was loaded before unload() empties it. The
            // emptied image is the mark that the check after the run looks for.
            cachedLoaded = !cached->isEmpty();
            cached->unload();
        }
        // The quit is posted, not called, so this callback can finish and return true before the
        // application starts to end.
        CoreApp::post([] { Application::instance()->quit(); });
        return true;
    });
    std::string a0 = "prog";
    char* argv[] = {a0.data(), nullptr};
    EXPECT_EQ(qv_main(1, argv), 0);
    // The shut-down emptied the image cache: asked again, the image is a new
    // one, loaded afresh (the emptied one is gone).
    EXPECT_TRUE(cachedLoaded);
    // Had the cache survived the run, this would return the image emptied above and isEmpty()
    // would be true.
    const ui::Image* again = CacheImage("splash_MG.png");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEmpty());
    // The lookup above loaded an image after the program's own clean-up, so the test clears the
    // cache again before it resets the resource folder.
    ClearImageCache();
    SetResourceFolder("");
    EXPECT_TRUE(mapped);
    EXPECT_FALSE(face.empty());
    EXPECT_TRUE(fontLoaded);
    // Both instance pointers must be null after qv_main, so that a later test can create an
    // application of its own.
    EXPECT_EQ(CoreApp::instance(), nullptr);
    EXPECT_EQ(Application::instance(), nullptr);
    // Searches at any depth, since only the file name is fixed here. Exactly one config.txt is
    // expected: none means nothing was saved, two means it was saved in two places.
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        files += e.path().filename() == "config.txt";
    EXPECT_EQ(files, 1);
}

TEST_F(StartupServicesTest, AssetsAndDocumentErrorsReachTheirServices)
{
    InstallStartupServices();
    testsupport::TempDir dir;
    const std::string icon = dir.write("icon.svg", "<svg/>");
    SetResourceFolder(dir.path().string());
    EXPECT_EQ(GetAssetPath("icon.svg"), icon);
    // A missing asset gives an empty string and not the path where it would have been.
    EXPECT_EQ(GetAssetPath("missing.png"), "");
    SetResourceFolder("");

    std::string seen;
    // A parent window would add "|parent" to the text, so the comparison below also proves that
    // the box is shown without one.
    const auto old = SetErrorBoxBackend([&](std::string_view message, std::string_view title, WindowId__* parent) {
        seen = std::string(title) + "|" + std::string(message) + (parent ? "|parent" : "");
    });
    Document::errorBox("Error saving file", "Document Error");
    EXPECT_EQ(seen, "Document Error|Error saving file");
    SetErrorBoxBackend(old);
}

TEST_F(StartupServicesTest, UndoBusyCursorIsTheWaitCursor)
{
    InstallStartupServices();
    std::vector<std::string> calls;
    const auto old = WaitCursor::setBackend({[&] { calls.push_back("show"); }, [&] { calls.push_back("restore"); }});
    // Stops the test before the calls below, since calling an empty hook would throw or crash.
    ASSERT_NE(UndoList::busyCursor, nullptr);
    UndoList::busyCursor(true);
    UndoList::busyCursor(false);
    // The extra false has no show to undo and must leave the list as it is.
    UndoList::busyCursor(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "restore"}));
    WaitCursor::setBackend(old);
}

TEST_F(StartupServicesTest, BundledFaceBecomesTheDefaultFace)
{
    // The default face is shared by the whole process, so it is kept here and set again at the
    // end.
    const std::string before = ui::Font::defaultFace();
    testsupport::TempDir empty;
    SetResourceBufferFolder(empty.path().string());
    // A made-up name that no registration would set, so an unchanged default can be told from one
    // that was set again.
    ui::Font::setDefaultFace("Before");
    EXPECT_EQ(RegisterUiFont(), ""); // no font file: the default face stays
    EXPECT_EQ(ui::Font::defaultFace(), "Before");

    // The environment of the test run must name the build folder. Without it the test fails here
    // instead of building a string from a null pointer.
    const char* bin = std::getenv("FERROWIN_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    SetResourceBufferFolder(std::string(bin) + "/resources");
    EXPECT_EQ(RegisterUiFont(), "Inter");
    EXPECT_EQ(ui::Font::defaultFace(), "Inter");
    // Text of the default font is set in the registered family.
    const ui::FontDescription d = ui::to_ns(ui::Font());
    EXPECT_STREQ(pango_font_description_get_family(d.get()), "Inter");

    SetResourceBufferFolder("");
    ui::Font::setDefaultFace(before);
}

// Drives the three engine prompts through their installed hooks. Each dialog is accepted
// untouched, so the results show what is selected at the start.
TEST_F(StartupServicesTest, EngineChoicesShowTheItemPrompts)
{
    InstallStartupServices();
    std::vector<std::string> titles;
    // Each prompt is accepted with OK as soon as its loop runs.
    SetItemPromptOpened([&](ui::Dialog& d) {
        titles.push_back(d.windowTitle());
        // The task runs after this callback has returned, so it gets its own copy of the pointer.
        // The dialog is still alive then, because its loop is what runs the task.
        ui::Dialog* dialog = &d;
        CoreApp::post([dialog] { dialog->endDialog(ui::ResultOK); });
    });
    // No Application is created here, so the test itself marks its thread as the GUI thread before
    // it posts tasks and opens dialogs.
    CoreApp::markGuiThread();
    const std::vector<std::string> models{"MODX", "Zodover"};
    EXPECT_EQ(MidiDevice::promptItem("Select model", "Instrument model:", models), "MODX");
    // The multiple-choice prompts return indices, not texts. With nothing changed both entries
    // count as chosen, hence 0 and 1.
    EXPECT_EQ(ImportNamesPrompts::promptItems("", {"Performances", "Waveforms"}, "Import User Names", "Names:", true,
                                              "StartupImportNames"),
              (std::vector<int>{0, 1}));
    EXPECT_EQ(BankSet::promptPathItems("Select Banks", {{"User", "Bank 1"}, {"User", "Bank 2"}}, "Banks:",
                                       "StartupSelectBanks", true, false),
              (std::vector<int>{0, 1}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Select model", "Import User Names", "Select Banks"}));
    // The callback refers to the local titles vector, so it is removed before the vector goes;
    // then the tasks still queued are run.
    SetItemPromptOpened({});
    CoreApp::runPendingTasks();
}
