// The generic editor window on a fake instrument: launch arguments, opened
// files, patch selection and the receive timer, panel navigation by keys,
// the connection life cycle with its settings, and what the window does with
// the MIDI traffic (status bar, clipboard, keyboard dialog, mode question).
#include "tests/editor/window/EditorWindowFixture.h"

#include "core/BufferT.h"
#include "core/Paths.h"
#include "core/Startup.h"
#include "editor/PianoCtrl.h"
#include "tests/support/ScopedArgs.h"
#include "ui/RichLabel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace edwin;

namespace {

using Log = std::vector<std::string>;

// Joins the text of the pane's blocks, so comparisons ignore how the text is split and formatted.
// The index is not checked and must name an existing pane.
std::string paneText(const StatusBar& bar, int pane)
{
    std::string text;
    for (const RichText::Block& b : bar.panes[size_t(pane)]->richText().blocks())
        text += b.text;
    return text;
}

// Builds one complete bulk dump message with four data bytes. Tests use the same bytes as file
// content and as the expected MIDI output, so a whole vector comparison shows that nothing was
// added or lost on the way.
std::vector<uint8_t> bulkFile()
{
    Sysex message;
    message.createBulkDump(0x300000, std::vector<uint8_t>{1, 2, 3, 4});
    return {message.bytes().begin(), message.bytes().end()};
}

using testsupport::ScopedArgs;

} // namespace

TEST(EditorWindowArguments, UpdatePartEditAndPatchEdit)
{
    EXPECT_TRUE(MidiEditorWindow::isUpdate("--update"));
    // Only the whole argument: such a file can be opened.
    for (const char* other : {"a--update.syx", "/x/--update", "--updates", ""})
        EXPECT_FALSE(MidiEditorWindow::isUpdate(other)) << other;
    // The option must stand at the start of the argument. What follows it may be missing, but a
    // character in front of it makes the argument something else.
    EXPECT_TRUE(MidiEditorWindow::isPartEdit("-partedit 3"));
    EXPECT_TRUE(MidiEditorWindow::isPartEdit("-partedit"));
    EXPECT_FALSE(MidiEditorWindow::isPartEdit("x-partedit"));

    struct Case
    {
        const char* path;
        bool patchEdit;
        uint32_t patch;
    };
    // The number counts when a dot, another underscore or the end of the name follows it: "7_b"
    // gives 7, but "12a" gives 0. No digits, or a number outside the 32-bit range, also give 0
    // while the name still counts as a patch edit. The match is case sensitive and looks at the
    // file name, not at its directory.
    const Case cases[] = {
        {"/x/patchedit_4096.syx", true, 4096},
        {"patchedit_12a", true, 0},
        {"patchedit_7_b.syx", true, 7},
        {"patchedit_.syx", true, 0},
        {"patchedit_99999999999", true, 0},
        {"patchedit_-99999999999", true, 0},
        {"patchedit_-1.syx", true, Patch::none},
        {"patchedit", false, 0},
        {"Patchedit_5", false, 0},
        {"other_5", false, 0},
        {"/patchedit_3/file.syx", false, 0},
    };
    for (const Case& c : cases) {
        // Starts with a value that no row expects, so a recognized path that leaves the patch
        // untouched fails the comparison below.
        Patch patch(0x123);
        EXPECT_EQ(MidiEditorWindow::isPatchEdit(c.path, patch), c.patchEdit) << c.path;
        if (c.patchEdit) {
            EXPECT_EQ(patch.value, c.patch) << c.path;
        }
    }
}

TEST_F(EditorWindowTest, OpenFileSendsSystemExclusiveFilesOnly)
{
    TestEditorWindow& w = makeWindow();
    connect(w);
    const std::vector<uint8_t> bulk = bulkFile();
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // The content decides, not the extension: yamaha.bin is accepted and roland.syx is refused. A
    // lone F0 byte is enough, an empty file is not. The name with --update inside is opened like
    // any other file, because the option has to be the whole argument.
    const std::vector<Case> cases = {
        {"bulk.syx", bulk, true},
        {"a--update.syx", bulk, true},
        {"yamaha.bin", {0x00, 0x43, 0x10}, true},
        {"one.syx", {0xF0}, true},
        {"roland.syx", {0x41}, false},
        {"empty.syx", {}, false},
        {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, false},
    };
    for (const Case& c : cases) {
        const std::string path = writeFile(c.name, c.bytes);
        // Connecting and the previous row leave entries behind. The exact comparisons below need
        // all three records empty at the start of a row.
        journal.take();
        takeSent();
        boxes.clear();
        EXPECT_EQ(w.openFile(path), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(journal.take(), (Log{"prepare", "address 7F00", "receive -1"})) << c.name;
            EXPECT_TRUE(boxes.empty()) << c.name;
        } else {
            // A refused file is turned down before the window prepares anything, so the journal
            // stays empty and the message box is the only trace.
            EXPECT_EQ(journal.take(), Log{}) << c.name;
            EXPECT_EQ(boxes, Log{"Illegal file\n\n" + GetCompactPath(path)}) << c.name;
        }
    }
    // The bulk file's message went to the instrument as it is.
    ASSERT_TRUE(w.openFile(writeFile("again.syx", bulk)));
    // Nothing is cleared before this open. The last row of the loop was refused, so a count of
    // exactly one also shows that the refused file sent nothing.
    const std::vector<MidiBytes> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], bulk);

    boxes.clear();
    const std::string missing = (files.path() / "missing.syx").string();
    EXPECT_FALSE(w.openFile(missing));
    EXPECT_EQ(boxes, Log{"File not found!\n\nmissing.syx"});
    // A path that exists but is a directory is refused as well.
    EXPECT_FALSE(w.openFile(files.path().string()));
}

TEST_F(EditorWindowTest, OpenFileNeedsAPathAndAVerifiedConnection)
{
    TestEditorWindow& w = makeWindow();
    connect(w);
    const std::string path = writeFile("bulk.syx", bulkFile());
    (*backend)->clearSent();
    EXPECT_FALSE(w.openFile(""));
    // An empty path returns before any traffic, so not even a request to the instrument may be on
    // the output.
    EXPECT_TRUE((*backend)->packets(synthOut).empty());

    // The window was connected a moment ago and still believes so. With the instrument now silent,
    // openFile has to find out by asking again, and it leaves the device marked as disconnected.
    answering = false;
    EXPECT_FALSE(w.openFile(path));
    EXPECT_EQ(journal.take(), Log{});
    // Other messages may have gone out while the connection was checked, so the test looks for the
    // file's bytes among them instead of expecting no output.
    for (const MidiBytes& sent : takeSent())
        EXPECT_NE(sent, bulkFile());
    ASSERT_EQ(qvBoxes.boxes().size(), 1u);
    EXPECT_EQ(qvBoxes.boxes()[0].text, "Zodover is not connected!");
    EXPECT_FALSE(w.synth().isConnected());
}

TEST_F(EditorWindowTest, LaunchArgumentsUpdatePartEditAndPatchEdit)
{
    TestEditorWindow& w = makeWindow();
    connect(w);
    // Gives the field a patch first, so that the reset to an empty patch by --update can be seen.
    w.fields[0]->setPatch(Patch(1, 0, 5));
    journal.take();
    EXPECT_TRUE(w.openFile("--update"));
    EXPECT_EQ(w.fields[0]->patch(), Patch());
    EXPECT_EQ(journal.take(), Log{"receive -1"});

    // The part edit argument leads to the edit action alone: there is no preparation and no read.
    EXPECT_TRUE(w.openFile("-partedit 3"));
    EXPECT_EQ(journal.take(), Log{"edit"});

    // The patch's bank mode first, then the patch selected silently, then
    // the file.
    w.synth().bankModes[0x0010] = 1;
    takeSent();
    const std::vector<uint8_t> bulk = bulkFile();
    EXPECT_TRUE(w.openFile(writeFile("patchedit_4096.syx", bulk)));
    EXPECT_EQ(journal.take(), (Log{"mode 1", "send patch 1", "prepare", "address 7F00", "receive -1"}));
    EXPECT_EQ(w.selectedPatch(), Patch(4096));
    // 4096 is 0x1000, which is bank 0x0010 with program 0. That gives bank select 0x00 and 0x10,
    // then program change 0, and it is why the mode was entered under bank 0x0010. The file's
    // message has to come last, after its patch is selected.
    EXPECT_EQ(takeSent(), (std::vector<MidiBytes>{{0xB0, 0x00, 0x00}, {0xB0, 0x20, 0x10}, {0xC0, 0x00}, bulk}));

    // A patch number of -1 is no patch: nothing is selected.
    EXPECT_TRUE(w.openFile(writeFile("patchedit_-1.syx", bulk)));
    EXPECT_EQ(journal.take(), (Log{"prepare", "address 7F00", "receive -1"}));
    EXPECT_EQ(w.selectedPatch(), Patch(4096));
}

TEST_F(EditorWindowTest, OpeningAFileStopsTheKeyboardPhrase)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    w.showKeyboard();
    ASSERT_TRUE(w.keyboardDlg);
    // Arming the recording is enough to make the session active, so no phrase has to be played or
    // recorded here.
    w.keyboardDlg->recordArmed = true;
    ASSERT_TRUE(w.keyboardDlg->isSessionActive());
    EXPECT_TRUE(w.openFile(writeFile("bulk.syx", bulkFile())));
    EXPECT_FALSE(w.keyboardDlg->isSessionActive());
}

TEST_F(EditorWindowTest, SilentAndDelayedPatchSelection)
{
    TestEditorWindow& w = makeWindow();
    connect(w);
    BankSet set;
    // Bank 0x0102 is the bank of Patch(1, 2, n), and n is the index into these four names. The
    // name stored further down depends on this match.
    w.synth().addBank(set, 0x0102, "User", {"a", "b", "c", "d"});
    takeSent();
    journal.take();
    w.silentSelectPatch(Patch(1, 2, 3));
    EXPECT_EQ(takeSent(), (std::vector<MidiBytes>{{0xB0, 0x00, 0x01}, {0xB0, 0x20, 0x02}, {0xC0, 0x03}}));
    EXPECT_EQ(journal.take(), Log{"send patch 1"});
    EXPECT_EQ(w.selectedPatch(), Patch(1, 2, 3));

    // Without a patch request the patch is only shown.
    w.selectPatch(Patch(1, 2, 0), 0);
    EXPECT_EQ(w.selectedPatch(), Patch(1, 2, 0));
    EXPECT_FALSE(readsWithin(100ms));

    // A request text that is not empty turns reading on for the selections that follow.
    w.synth().requestText = "F0 43 20 7F 1C 02 0E 01 00 F7";
    // While the window is busy a selection is dropped entirely: the shown patch stays at program 0
    // and no read is left waiting for later.
    w.busy = true;
    w.selectPatch(Patch(1, 2, 1), 0);
    EXPECT_EQ(w.selectedPatch(), Patch(1, 2, 0));
    w.busy = false;
    // Selecting the patch that is already shown starts no read, although a request is set and the
    // window is no longer busy.
    w.selectPatch(Patch(1, 2, 0), 0);
    EXPECT_FALSE(readsWithin(100ms));

    // The shot empties the dump, reads the patch, then stores its name.
    w.patchDump = testsupport::namedPatch(w.synth(), 5, "Old");
    w.receivedName = "Fresh";
    journal.take();
    w.selectPatch(Patch(1, 2, 2), 10);
    EXPECT_EQ(w.selectedPatch(), Patch(1, 2, 2));
    // The patch is shown at once, but the read waits for the timer, which needs the event loop.
    // Therefore the journal is checked after pumping.
    EXPECT_TRUE(w.receiveTimer.isRunning());
    ASSERT_TRUE(realwin::pumpUntil([&] { return !journal.peek().empty(); }, 5s));
    EXPECT_EQ(journal.take(), Log{"receive 0"});
    // The name goes to the entry of the shown patch, program 2, and its neighbour keeps the old
    // one. "Fresh" instead of "Old" shows that the name was taken after the read.
    EXPECT_EQ(w.synth().getBank(0x0102)->names[2], "Fresh");
    EXPECT_EQ(w.synth().getBank(0x0102)->names[1], "b");

    // Without a delay the device's bulk request delay counts.
    w.synth().requestDelay = 60000;
    // With a delay of a minute the 150 ms of pumping must pass without a read. A read here would
    // mean that the device's delay was ignored.
    w.initiateMidiReceive();
    EXPECT_TRUE(w.receiveTimer.isRunning());
    realwin::pumpFor(150ms);
    EXPECT_EQ(journal.take(), Log{});
    // An explicit delay replaces the shot that is still waiting. Without that the read would come
    // a minute later and the wait below would run out.
    w.initiateMidiReceive(5);
    ASSERT_TRUE(realwin::pumpUntil([&] { return !journal.peek().empty(); }, 5s));
    EXPECT_EQ(journal.take(), Log{"receive 0"});

    // Without a request text even an explicit delay leads to no read.
    w.synth().requestText.clear();
    w.initiateMidiReceive(5);
    EXPECT_FALSE(readsWithin(100ms));
}

TEST_F(EditorWindowTest, PatchDumpNameIsStoredOnlyForAShownPatchWithData)
{
    TestEditorWindow& w = makeWindow();
    BankSet set;
    w.synth().addBank(set, 0x0100, "User", {"a", "b"});
    struct Case
    {
        Patch shown;
        int dump; // 0 none, 1 empty, 2 with data
        std::string stored;
    };
    // Patch(1, 0, 0) is the first entry of bank 0x0100. The name changes in the last row alone,
    // where a patch is shown and the dump holds data.
    const Case cases[] = {
        {Patch(), 2, "a"},
        {Patch(1, 0, 0), 0, "a"},
        {Patch(1, 0, 0), 1, "a"},
        {Patch(1, 0, 0), 2, "Dumped"},
    };
    for (const Case& c : cases) {
        // Every row starts from the same name, so a name stored by an earlier row cannot pass for
        // the result of this one.
        w.synth().getBank(0x0100)->names[0] = "a";
        w.fields[0]->setPatch(c.shown);
        w.patchDump = c.dump == 0 ? nullptr : testsupport::namedPatch(w.synth(), 5, "Dumped");
        if (c.dump == 1)
            w.patchDump->clear();
        w.storePatchDumpName();
        EXPECT_EQ(w.synth().getBank(0x0100)->names[0], c.stored) << c.dump;
    }
    closeWindow();

    // This window reports no selected patch even though its field holds one. Storing then has no
    // target, and it must not create the bank either: getBank still returns null.
    TestEditorWindow& bare = makeWindow(false);
    bare.fields[0]->setPatch(Patch(1, 0, 0));
    EXPECT_EQ(bare.selectedPatch(), Patch());
    bare.patchDump = testsupport::namedPatch(bare.synth(), 5, "Dumped");
    bare.storePatchDumpName();
    EXPECT_EQ(bare.synth().getBank(0x0100), nullptr);
}

TEST_F(EditorWindowTest, PanelNavigationSkipsHiddenPanelsAndWraps)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(show(w));
    w.panels[1]->setVisible(false);
    // Without a focused widget there is no active panel, and the first step forward starts at
    // panel 0.
    w.setFocusWidget(nullptr);
    EXPECT_EQ(w.activePanel(), nullptr);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        order.push_back(w.nextPanel(false));
    order.push_back(w.nextPanel(true));
    // Forward goes to 0, skips the hidden panel 1 to reach 2 and wraps to 0. The step back from 0
    // wraps to 2.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(w.activePanel(), w.panels[2]);
    EXPECT_EQ(w.focusWidget(), w.fields[2]);

    // Keys: Ctrl+Tab forward, Ctrl+Shift+Tab and Ctrl+Backtab back.
    HeldKeys held;
    struct Case
    {
        int modifiers;
        int key;
        int panel;
    };
    // The rows build on each other. The steps above ended on panel 2, so the active panel runs 0,
    // 2, 0, 2, 0. Modifier 1 is Ctrl and 5 is Ctrl with Shift.
    const Case cases[] = {{1, Key::Tab, 0}, {1, Key::Tab, 2}, {5, Key::Tab, 0}, {1, Key::Backtab, 2}, {5, Key::Backtab, 0}};
    for (const Case& c : cases) {
        held.keys = c.modifiers;
        // A fresh event for every row, so that a handled flag left by the previous key cannot
        // satisfy the check.
        KeyEvent e;
        e.key = c.key;
        w.onKeyDown(e);
        EXPECT_TRUE(e.handled);
        EXPECT_EQ(w.activePanel(), w.panels[size_t(c.panel)]) << c.modifiers << " " << c.key;
    }

    // A key without modifiers reaches every panel, hidden ones too.
    held.keys = 0;
    journal.take();
    KeyEvent plain;
    plain.key = 'A';
    w.onKeyDown(plain);
    EXPECT_EQ(journal.take(), (Log{"panel 0 key 41", "panel 1 key 41", "panel 2 key 41"}));
    // With a modifier held the same key is kept from the panels.
    held.keys = 2;
    w.onKeyDown(plain);
    EXPECT_EQ(journal.take(), Log{});

    for (AbstractPanel* p : w.panels)
        p->setVisible(false);
    // With no visible panel the search has to end with -1 instead of going round forever.
    EXPECT_EQ(w.nextPanel(false), -1);
}

TEST_F(EditorWindowTest, ConstructionReadsTheSettingsAndShowsNotConnected)
{
    // Keeps the instrument silent, so that showing the window cannot lead to a connection. The
    // status text and the empty journal depend on it.
    answerIdentity(false);
    TestEditorWindow& w = makeWindow();
    EXPECT_EQ(w.synth().mainOutPort().name, "Synth");
    EXPECT_EQ(w.synth().mainInPort().name, "Synth");
    EXPECT_TRUE(w.isDragDropEnabled());
    EXPECT_TRUE(w.dragAcceptsFiles({"/a/b.syx"}));
    EXPECT_FALSE(w.dragAcceptsFiles({}));
    EXPECT_EQ(w.windowTitle(), AppTitle());
    ASSERT_EQ(w.statusBar->panes.size(), 2u);
    ASSERT_TRUE(show(w));
    EXPECT_EQ(paneText(*w.statusBar, 0), "Not connected");
    EXPECT_EQ(journal.take(), Log{});
    EXPECT_FALSE(w.keyboardDlg);
}

TEST_F(EditorWindowTest, ConnectingPreparesAndReadsOrOpensTheLaunchFile)
{
    {
        // The first connection: prepared and read.
        TestEditorWindow& w = makeWindow();
        ASSERT_TRUE(show(w));
        // The connection is made while events are pumped. The wait ends at four entries, and the
        // exact comparison then checks their order too.
        ASSERT_TRUE(realwin::pumpUntil([&] { return journal.peek().size() >= 4; }, 5s));
        EXPECT_EQ(journal.take(), (Log{"connecting 1", "connected 1", "prepare", "receive -1"}));
        EXPECT_EQ(paneText(*w.statusBar, 0), "Zodover connected");
        EXPECT_FALSE(w.busy);

        // A later one alike; a patch selected while it is handled is ignored.
        w.duringPrepare = [&] { w.selectPatch(Patch(1, 0, 9), 0); };
        w.onConnect(true, false);
        EXPECT_EQ(journal.take(), (Log{"connecting 0", "connected 0", "prepare", "receive -1"}));
        EXPECT_EQ(w.selectedPatch(), Patch());
        EXPECT_FALSE(w.busy);
        // Losing the connection neither prepares nor reads anything.
        w.onConnect(false, false);
        EXPECT_EQ(journal.take(), Log{});
        closeWindow();
    }
    // Launched with a file that opens: it is sent instead.
    MidiDevice::resetFirstConnect();
    // The arguments must be in place before the connection is made and stay until the end of the
    // test, because the file is opened during the connection handling. The first one stands for
    // the program name.
    const ScopedArgs args({"ferrowin", writeFile("launch.syx", bulkFile())});
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(show(w));
    ASSERT_TRUE(realwin::pumpUntil([&] { return journal.peek().size() >= 4; }, 5s));
    EXPECT_EQ(journal.take(), (Log{"connecting 1", "prepare", "address 7F00", "receive -1"}));
}

TEST_F(EditorWindowTest, KeyboardSettingAndCloseStoreTheState)
{
    // Written before the window exists, because the window takes it from the settings as it comes
    // up.
    app->writeProfileInt("", "ShowKeyboard", 1);
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(show(w));
    ASSERT_TRUE(w.keyboardDlg);
    EXPECT_TRUE(w.keyboardDlg->isWindowVisible());
    const Log seen = journal.peek();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "tempo"), seen.end());
    // The check mark of the command follows the dialog in the idle handler, so it is stale until
    // onIdle has run.
    w.onIdle();
    EXPECT_TRUE(w.keyboardCommand->isChecked());

    // Closing disconnects and stores the ports and the keyboard's visibility.
    ASSERT_TRUE(realwin::pumpUntil([&] { return w.synth().isConnected(); }, 5s));
    // Changed after the settings were read, so the stored value can only come from the device's
    // current port.
    w.synth().mainOutPort().name = "Other";
    EXPECT_TRUE(w.onCloseWindow());
    EXPECT_FALSE(w.synth().isConnected());
    EXPECT_EQ(app->readProfileString("", "MidiOut", ""), "Other");
    EXPECT_EQ(app->readProfileInt("", "ShowKeyboard", -1), 1);

    // A second call takes the keyboard away again, as showKeyboard works as a toggle.
    w.showKeyboard();
    EXPECT_FALSE(w.keyboardDlg);
    w.onIdle();
    EXPECT_FALSE(w.keyboardCommand->isChecked());
    EXPECT_TRUE(w.onCloseWindow());
    // The default of -1 tells a stored 0 from an entry that was never written.
    EXPECT_EQ(app->readProfileInt("", "ShowKeyboard", -1), 0);
}

TEST_F(EditorWindowTest, SentSysexAndNrpnShowInTheStatusBarAndCopy)
{
    TestEditorWindow& w = makeWindow();
    connect(w);
    Sysex message;
    message.createBulkRequest(0x0102);
    ASSERT_TRUE(w.synth().sendSysexMain(message, SendNormal));
    const std::string hex = PrintBuffer(message.bytes());
    EXPECT_EQ(w.lastSysexText, hex);
    // The pane adds a space after the text. The stored text and the clipboard are without it.
    EXPECT_EQ(paneText(*w.statusBar, 1), hex + " ");
    w.copySysexToClipboard();
    EXPECT_EQ(clipboard, hex);

    // From another thread the window takes it on the GUI thread.
    Sysex other;
    other.createBulkRequest(0x0203);
    // The thread is joined at once, so the message is out by then, but the window learns of it
    // through the event loop and has to be waited for.
    std::thread([&] { w.synth().sendSysexMain(other, SendNormal); }).join();
    ASSERT_TRUE(realwin::pumpUntil([&] { return w.lastSysexText == PrintBuffer(other.bytes()); }, 5s));

    const NrpnMessage nrpn(1, 2, 3, 4);
    ASSERT_TRUE(w.synth().mainOutPort().sendNrpn(nrpn, 4, SendNormal));
    EXPECT_EQ(w.lastSysexText, nrpn.toDataString(4));
    EXPECT_EQ(paneText(*w.statusBar, 1), nrpn.toDataString(4) + " ");

    // Other ports leave the pane alone.
    w.synth().auxOutPort().sendNrpn(NrpnMessage(9, 9, 9, 9), 0, SendNormal);
    EXPECT_EQ(w.lastSysexText, nrpn.toDataString(4));
}

TEST_F(EditorWindowTest, KeyboardLightsBeforeThePanelsAndPatchesUnlight)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    w.showKeyboard();
    ASSERT_TRUE(w.keyboardDlg);
    const auto lit = [&](int key) { return w.keyboardDlg->keyboard->piano.keyVelocity(key) > 0; };
    Log heard;
    // Notes the state of the key at the moment the panel gets the message. "lit" in the log
    // therefore proves that the keyboard was served first.
    w.testPanels[0]->heard = [&](MidiMessage m) {
        heard.push_back(qv::sprintf("%02X %d %s", m.status(), m.data1(), lit(m.data1()) ? "lit" : "dark"));
    };
    // One note is sent and one comes in from the instrument, so the order is checked for both
    // directions.
    ASSERT_TRUE(w.synth().mainOutPort().sendNote(true, 60, MidiValue(0.8), 0));
    (*backend)->input(synthIn, {{0x90, 64, 100}});
    ASSERT_TRUE(realwin::pumpUntil([&] { return heard.size() >= 2; }, 5s));
    EXPECT_EQ(heard, (Log{"90 60 lit", "90 64 lit"}));

    // Sending a patch unlights the keys and goes out.
    takeSent();
    Patch patch(0, 0, 7);
    ASSERT_TRUE(w.synth().mainOutPort().sendPatch(patch, -1, SendNormal));
    EXPECT_FALSE(lit(60));
    EXPECT_FALSE(lit(64));
    // A patch goes out as three messages: two bank selects and the program change.
    EXPECT_EQ(takeSent().size(), 3u);
    // The callback refers to locals of this test, while the window lives on until the fixture
    // takes it down. It must be gone before they are.
    w.testPanels[0]->heard = nullptr;
}

TEST_F(EditorWindowTest, KeyboardRecordsEachPlayedNoteOnce)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    w.showKeyboard();
    ASSERT_TRUE(w.keyboardDlg);
    w.keyboardDlg->record();
    ASSERT_TRUE(w.keyboardDlg->recordArmed);
    ASSERT_TRUE(w.synth().mainOutPort().sendNote(true, 60, MidiValue(0.8), 0));
    ASSERT_TRUE(w.synth().mainOutPort().sendNote(false, 60, MidiValue(0.0), 0));
    // Gives a second delivery of the same notes time to arrive before they are counted.
    realwin::pumpFor(50ms);
    const int track = w.keyboardDlg->phrase.recordTrack();
    ASSERT_NE(track, -1);
    int notes = 0;
    // The mask drops the channel, so 0x93 counts as a note on like 0x90. The one note played gives
    // an on and an off, and recording it twice would give four.
    for (const MidiEvent& e : w.keyboardDlg->phrase.tracks[size_t(track)].recorded)
        notes += (e.status & 0xF0) == 0x90 || (e.status & 0xF0) == 0x80 ? 1 : 0;
    EXPECT_EQ(notes, 2);
}

TEST_F(EditorWindowTest, ModeSwitchIsAskedFirst)
{
    TestEditorWindow& w = makeWindow();
    journal.take();
    boxAnswer = 1;
    EXPECT_TRUE(w.askToSwitch(1));
    EXPECT_EQ(boxes, Log{"Switch to Performance mode?"});
    EXPECT_EQ(journal.take(), Log{"prepare"});
    // Any refusal must end the switch before it prepares anything. The boxes were not cleared, so
    // the new question is the last one.
    boxAnswer = 2;
    EXPECT_FALSE(w.askToSwitch(0));
    EXPECT_EQ(boxes.back(), "Switch to Voice mode?");
    EXPECT_EQ(journal.take(), Log{});
}
