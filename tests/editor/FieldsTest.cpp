// The string, patch and file fields on the fake device.
#include "core/CoreApp.h"
#include "editor/MidiEdit.h"
#include "editor/MidiFileEdit.h"
#include "editor/MidiPatchEdit.h"
#include "editor/MidiString.h"
#include "editor/ParamSearch.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Clipboard.h"
#include "ui/InlineEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

using namespace ctrltest;

namespace {

// Fixture for the field tests: it puts a clock under the test's control in place of the edit
// clock, and its helpers turn what the fake device was sent into plain lists that can be compared.
class FieldsTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The lambda reads the member on every call, so adding to it moves time on for fields that
        // already exist. The call hands back the clock it replaced.
        oldClock = SetEditClock([this] { return now; });
    }
    void TearDown() override
    {
        // The installed lambda holds this fixture's address, so the old clock has to be back
        // before the fixture is destroyed. The base is torn down last, mirroring SetUp.
        SetEditClock(std::move(oldClock));
        ControlTest::TearDown();
    }
    // Takes the last data byte of each change message in sending order and skips requests and
    // messages without data. For a one-byte parameter change that byte is the value.
    std::vector<int> changedChars() const
    {
        std::vector<int> out;
        for (const auto& m : device.sent)
            if (m.kind == "change" && !m.data.empty())
                out.push_back(m.data.back());
        return out;
    }
    // Builds the expected bytes for an n-character field: chars("A", 3) gives 0x41, 0x20, 0x20,
    // and text beyond n is cut. The cast keeps bytes above 0x7F positive, so they compare properly
    // as int.
    static std::vector<int> chars(const std::string& text, int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(i < int(text.size()) ? static_cast<unsigned char>(text[std::size_t(i)]) : 0x20);
        return out;
    }
    // The characters take one address each from 0x100000 on, so the default ten end at 0x100009.
    StringInfo name(int count = 10)
    {
        StringInfo s;
        s.param = addressed(0x100000);
        s.chars = count;
        return s;
    }

    // Stands still unless a test adds to it, so two calls in a row happen at the same instant.
    int64_t now = 1'000'000'000;
    EditClock oldClock;
};

TEST_F(FieldsTest, TypingOpensTheEditorAndACommitSendsThePaddedName)
{
    FakePanel& panel = makePanel();
    MidiString field(*window, &panel, name());
    field.setRect({0, 0, 100, 20});
    CharEvent a;
    a.ch = 'A';
    field.onChar(a);
    ASSERT_NE(field.editor(), nullptr);
    EXPECT_EQ(field.editor()->text(), "A");
    EXPECT_EQ(field.editor()->native()->selection(), (std::pair<int, int>{-1, -1})) << "the cursor at the end";
    field.editor()->dismiss(true);
    // The commit leaves posted work behind. The editor pointer and the sent messages are checked
    // once that has run.
    drain();
    EXPECT_EQ(field.editor(), nullptr);
    EXPECT_EQ(field.text(), "A");
    // Ten changes, one per character, and then ten requests: resize keeps the first ten entries
    // and fills the rest.
    std::vector<std::string> expected(10, "change");
    expected.resize(20, "request");
    EXPECT_EQ(device.kinds(), expected);
    EXPECT_EQ(changedChars(), chars("A", 10));

    // Shown and sent text differ on purpose. Trailing spaces are dropped from the shown text,
    // while a character outside ASCII stays visible but goes out as a single '?'. The two bytes C3
    // A9 give one '?', and so does a lone C3 that is cut off.
    const struct
    {
        std::string typed;
        std::string shown;
        std::string sent;
    } table[] = {{"Hello   ", "Hello", "Hello"}, {"caf\xC3\xA9", "caf\xC3\xA9", "caf?"}, {"ab\xC3", "ab\xC3", "ab?"},
                 {"", "", ""}};
    for (const auto& row : table) {
        device.sent.clear();
        field.changeText(row.typed);
        EXPECT_EQ(field.text(), row.shown);
        EXPECT_EQ(changedChars(), chars(row.sent, 10)) << row.sent;
    }
    device.sent.clear();
    // The last row left the text empty, yet Delete still sends ten spaces: the whole name goes
    // out, not just the characters that differ.
    field.onKeyDown(key(Key::Delete));
    EXPECT_EQ(changedChars(), chars("", 10));

    // A received control character shows as a space; trailing ones never.
    MidiInPort in(nullptr);
    Sysex reply;
    ParamInfo second = field.info.param;
    second.address += 1;
    reply.createParamChange(second, 0x07);
    // With letters at 0 and 2, the received character at index 1 lies between them, so its space
    // is not trailing and stays in the text.
    field.setChar(0, 'X');
    field.setChar(2, 'Y');
    field.onReceive(in, reply);
    EXPECT_EQ(field.text(), "X Y");
}

TEST_F(FieldsTest, ReadonlyAndSmallFields)
{
    FakePanel& panel = makePanel();
    StringInfo ro = name();
    ro.readonly = true;
    MidiString locked(*window, &panel, ro);
    CharEvent a;
    a.ch = 'A';
    // Typing, Delete and a click are tried in turn. None may open the editor or send a message.
    locked.onChar(a);
    locked.onKeyDown(key(Key::Delete));
    locked.onMouseDown(mouse(MouseButton::Left, 1, 1));
    EXPECT_EQ(locked.editor(), nullptr);
    EXPECT_TRUE(device.sent.empty());

    StringInfo sm = name();
    sm.small = true;
    MidiString small(*window, &panel, sm);
    // Drops whatever building the fields wrote, so the comparison below sees the two clicks alone.
    journal.clear();
    small.onMouseDown(mouse(MouseButton::Left, 1, 1));
    small.onMouseDown(mouse(MouseButton::Right, 1, 1));
    EXPECT_EQ(small.editor(), nullptr);
    EXPECT_EQ(journal, (Journal{"changed 0 1", "changed 0 1"}));
    EXPECT_FALSE(small.isTabStop());
}

// Feeds random text and random dumps to three kinds of field on one panel. No values are checked;
// the test passes by reaching its end. The fixed seed makes each run repeat the same sequence.
TEST_F(FieldsTest, CutTextsAndRandomMessagesNeverOverrun)
{
    FakePanel& panel = makePanel();
    MidiString field(*window, &panel, name());
    PatchEditInfo pi;
    pi.param = addressed(0x110000);
    MidiPatchEdit patch(*window, &panel, pi);
    EditInfo ei;
    // This address falls inside the string's ten, so one dump can reach both fields.
    ei.param = addressed(0x100004, 0, 127);
    ei.param.bit = 2;
    ei.param.bits = 3;
    MidiEdit edit(*window, &panel, ei);
    std::mt19937 rng(53);
    for (int k = 0; k < 1000; ++k) {
        // Lengths run from 0 to 13, past the ten characters of the field. The bytes cover 0 to
        // 255, so NULs and broken UTF-8 occur too.
        std::string text(std::size_t(rng() % 14), '\0');
        for (char& c : text)
            c = char(rng() % 256);
        field.changeText(text);
        std::vector<uint8_t> data(std::size_t(rng() % 24));
        // Sysex data bytes have the top bit clear, hence values up to 127 only.
        for (uint8_t& b : data)
            b = uint8_t(rng() % 128);
        Sysex message;
        // The start lies between 0x100000 and 0x11FFFF, a range that holds the string and edit
        // addresses as well as the patch address.
        message.createBulkDump(0x100000 + (rng() % 0x20000), data);
        panel.onReceive(device.mainInPort(), message);
        device.sent.clear();
    }
    SUCCEED();
}

TEST_F(FieldsTest, PatchTextTipAndAllowOff)
{
    FakePanel& panel = makePanel();
    PatchEditInfo info;
    info.param = addressed(0x110000);
    info.allow_off = true;
    MidiPatchEdit field(*window, &panel, info);
    // Bank 0x3F00 is the one that Patch(0x3F, 0, n) selects, with n as the index into the names.
    // The second name is left empty for the fallback below.
    device.addBank(field.bankSet(), 0x3F00, "Preset", {"Grand", "", "Strings"});
    field.setPatch(Patch(0x3F, 0, 0));
    EXPECT_EQ(field.text(), device.printBank(0x3F00) + ":Grand");
    field.setPatch(Patch(0x3F, 0, 1));
    // A program without a name shows the device's own program text after the bank.
    EXPECT_EQ(field.text(), device.printBank(0x3F00) + ":" + device.printProgram(Patch(0x3F, 0, 1)));
    // Both values leave the field blank when off is allowed, so the tip is what still tells which
    // patch is set.
    for (uint32_t off : {0u, 0x7F7F7Fu}) {
        field.setPatch(Patch(off));
        drain();
        EXPECT_EQ(field.text(), "");
        EXPECT_EQ(field.tip(), device.printPatch(Patch(off)));
    }
}

TEST_F(FieldsTest, PatchKeysSendOnReleaseAndTheCacheWraps)
{
    FakePanel& panel = makePanel();
    PatchEditInfo info;
    info.param = addressed(0x110000);
    info.group_cache = 4;
    info.request = 4;
    MidiPatchEdit field(*window, &panel, info);
    device.addBank(field.bankSet(), 0x3F00, "Preset", {"A", "B", "C", "D", "E", "F", "G"});
    field.setPatch(Patch(0x3F, 0, 0));
    journal.clear();
    // Four of the five events carry a repeat count of 2, yet the program goes from 0 to 5: each
    // event is one step, whatever its count.
    for (int repeat = 0; repeat < 5; ++repeat) {
        KeyEvent down = key(Key::Down);
        down.repeat = repeat ? 2 : 1;
        field.onKeyDown(down);
    }
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 5));
    EXPECT_TRUE(device.sent.empty()) << "nothing before the release";
    // The release sends the final patch only, as three changes and then three requests. The bytes
    // sit at consecutive addresses, with 0x3F at 0x110000 and program 5 at 0x110002; the steps in
    // between are never sent.
    field.onKeyUp(key(Key::Down));
    ASSERT_EQ(device.kinds(), (std::vector<std::string>{"change", "change", "change", "request", "request", "request"}));
    EXPECT_EQ(device.sent[0].address, 0x110000);
    EXPECT_EQ(device.sent[0].data.back(), 0x3F);
    EXPECT_EQ(device.sent[2].address, 0x110002);
    EXPECT_EQ(device.sent[2].data.back(), 5);
    drain();
    EXPECT_EQ(journal.back(), "requestGroup 4") << "the posted restore, then the group";

    // Reverse: the program's parameter sits at the address.
    PatchEditInfo rev = info;
    rev.param.reverse = true;
    MidiPatchEdit reversed(*window, &panel, rev);
    EXPECT_EQ(reversed.programParam().address, 0x110000);
    EXPECT_EQ(reversed.msbParam().address, 0x110002);

    // Buttons 8 and 16 send at once.
    device.sent.clear();
    field.onMouseDown(mouse(MouseButton::Fourth, 1, 1));
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 6));
    field.onMouseDown(mouse(MouseButton::Fifth, 1, 1));
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 5));
    // Two presses, each with three changes and three requests, make 12 messages without any
    // release.
    EXPECT_EQ(device.kinds().size(), 12u);

    // Ctrl+C copies the name part.
    std::string copied;
    // Catches the copied text in a local. The old backend must return before that local goes out
    // of scope, because the lambda refers to it.
    auto oldClip = ui::SetClipboardBackend({[&](const std::string& t) { copied = t; }, nullptr});
    input.keys = 1;
    field.onKeyDown(key('C'));
    input.keys = 0;
    ui::SetClipboardBackend(std::move(oldClip));
    // Program 5 is the sixth name in the bank. The bank part of the shown text is left out.
    EXPECT_EQ(copied, "F");
}

TEST_F(FieldsTest, PatchIntakeNeedsAllThreeBytesFromTheDevicePort)
{
    FakePanel& panel = makePanel();
    PatchEditInfo info;
    info.param = addressed(0x110000);
    MidiPatchEdit field(*window, &panel, info);
    device.addBank(field.bankSet(), 0x3F00, "Preset", {"A", "B", "C"});
    MidiInPort other(nullptr);
    const auto send = [&](MidiInPort& port, const ParamInfo& p, int v) {
        Sysex m;
        m.createParamChange(p, v);
        field.onReceive(port, m);
    };
    // The program byte comes first and is remembered, but the patch stays at none until the other
    // two have arrived.
    send(device.mainInPort(), field.programParam(), 2);
    EXPECT_EQ(field.patch().value, Patch::none);
    // Had these two counted, the patch would be complete here, since the program byte is already
    // in.
    send(other, field.msbParam(), 0x3F);
    send(other, field.lsbParam(), 0);
    EXPECT_EQ(field.patch().value, Patch::none) << "another port";
    send(device.mainInPort(), field.msbParam(), 0x3F);
    send(device.mainInPort(), field.lsbParam(), 0);
    // The program 2 sent at the start completes the set, so the order of the three bytes does not
    // matter.
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 2));
    // A completed patch starts the collection afresh, so a single byte is not enough to change it.
    send(device.mainInPort(), field.programParam(), 1);
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 2)) << "all three again";

    PatchEditInfo byte = info;
    // With this set, once the patch is known a single byte is applied at once: the last message
    // alone moves program 2 to 1.
    byte.change_on_byte = true;
    MidiPatchEdit eager(*window, &panel, byte);
    Sysex m;
    for (const auto& [p, v] : {std::pair{eager.msbParam(), 0x3F}, {eager.lsbParam(), 0}, {eager.programParam(), 2},
                               {eager.programParam(), 1}}) {
        m.createParamChange(p, v);
        eager.onReceive(device.mainInPort(), m);
    }
    EXPECT_EQ(eager.patch(), Patch(0x3F, 0, 1));

    // Bank select and program change: only for the set's banks.
    PatchEditInfo plain;
    // Only a channel is given and no address, so this field is driven by whole patches through the
    // other onReceive overload.
    plain.param.channel = 0;
    MidiPatchEdit bare(*window, &panel, plain);
    device.addBank(bare.bankSet(), 0x3F00, "Preset", {"A", "B"});
    bare.onReceive(device.mainInPort(), Patch(0x3F, 0, 1), 0);
    EXPECT_EQ(bare.patch(), Patch(0x3F, 0, 1));
    // Bank 0x40 was not added to the set, so the patch is ignored and the old one stays.
    bare.onReceive(device.mainInPort(), Patch(0x40, 0, 1), 0);
    EXPECT_EQ(bare.patch(), Patch(0x3F, 0, 1));
    device.sent.clear();
    bare.changePatch(Patch(0x3F, 0, 0), SendMethod(0));
    EXPECT_TRUE(device.sent.empty()) << "the program change is posted";
}

TEST_F(FieldsTest, PatchMenuGuardAndBrowse)
{
    FakePanel& panel = makePanel();
    PatchEditInfo info;
    info.param = addressed(0x110000);
    MidiPatchEdit field(*window, &panel, info);
    device.addBank(field.bankSet(), 0x3F00, "Preset", {"A", "B", "C"});
    int menus = 0;
    // Answers at once with program 2 instead of showing a menu, and counts how often it was asked.
    auto old = MidiPatchEdit::setBankMenuRunner([&](ui::Point, MidiDevice&, BankSet&, Patch, bool) {
        ++menus;
        return Patch(0x3F, 0, 2);
    });
    field.dropDown(false);
    // The second call comes 30 million clock units after the first and opens nothing. The third,
    // 90 million after the first, opens the menu again.
    now += 30'000'000;
    field.dropDown(false);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(field.patch(), Patch(0x3F, 0, 2));
    now += 60'000'000;
    field.dropDown(true);
    EXPECT_EQ(menus, 2);
    MidiPatchEdit::setBankMenuRunner(std::move(old));

    std::vector<MidiPatchEdit*> searched;
    // Records which field asks for the search, so releasing the right button can be tied to this
    // one.
    auto oldSearch = SetParamSearchOpener([&](const ParamSearchRequest& r) { searched.push_back(r.patch); });
    field.onMouseUp(mouse(MouseButton::Right, 1, 1));
    EXPECT_EQ(searched, (std::vector<MidiPatchEdit*>{&field}));
    SetParamSearchOpener(std::move(oldSearch));
}

// Adds a folder with four wav files, one of them with an upper-case extension, plus a text file
// that the filter must pass over.
class FileFieldTest : public FieldsTest
{
protected:
    void SetUp() override
    {
        FieldsTest::SetUp();
        // Created out of order, so that stepping in sorted order cannot come from the order of
        // creation.
        for (const char* n : {"c.wav", "a.wav", "x.txt", "b.wav", "my_file.WAV"})
            std::ofstream(dir.file(n)) << "x";
        // Holds no wav file, for the case where there is nothing to step to.
        std::filesystem::create_directories(dir.path() / "empty");
        std::ofstream(dir.path() / "empty" / "y.txt") << "y";
    }
    // Each call makes a new panel. Passing false for wav leaves the extensions as the field itself
    // set them up, which the test of the stored settings relies on.
    std::unique_ptr<MidiFileEdit> field(const std::string& title = "Samples", bool wav = true)
    {
        FileEditInfo info;
        info.title = title;
        auto f = std::make_unique<MidiFileEdit>(*window, &makePanel(), info);
        if (wav)
            f->setExtensions({"wav"});
        return f;
    }
    testsupport::TempDir dir;
};

TEST_F(FileFieldTest, StepsInNaturalOrderWithinTheFolder)
{
    auto f = field();
    std::vector<std::string> reported;
    f->fileChanged.connect([&](const std::string& p) { reported.push_back(p); });
    f->setFilename(dir.file("b.wav"));
    const struct
    {
        // The order is a, b, c, my_file. Down on the last file and Up on the first stay where they
        // are instead of wrapping round.
        int key;
        const char* file;
    } table[] = {{Key::Down, "c.wav"}, {Key::Down, "my_file.WAV"}, {Key::Down, "my_file.WAV"}, {Key::Home, "a.wav"},
                 {Key::Up, "a.wav"}, {Key::End, "my_file.WAV"}};
    for (const auto& row : table) {
        f->onKeyDown(key(row.key));
        EXPECT_EQ(std::filesystem::path(f->filename()).filename().string(), row.file);
    }
    // The shown text drops the extension and turns the underscore into a space.
    EXPECT_EQ(f->text(), "my file");
    // The fourth button steps back and the fifth forward here, the reverse of what they do to the
    // program number in the patch field.
    f->onMouseDown(mouse(MouseButton::Fourth, 1, 1));
    EXPECT_EQ(std::filesystem::path(f->filename()).filename().string(), "c.wav");
    f->onMouseDown(mouse(MouseButton::Fifth, 1, 1));
    EXPECT_EQ(std::filesystem::path(f->filename()).filename().string(), "my_file.WAV");

    f->setFilename(dir.file("gone.wav"));
    // The file does not exist, so there is no position to step from and the first file is taken,
    // not a neighbour by name.
    f->selectFile(SelectFile::Next);
    EXPECT_EQ(std::filesystem::path(f->filename()).filename().string(), "a.wav");

    reported.clear();
    f->setFilename((dir.path() / "empty" / "y.txt").string());
    // Drops any report from setting the name, so that only the two steps below are counted.
    reported.clear();
    f->selectFile(SelectFile::Next);
    f->selectFile(SelectFile::Next);
    EXPECT_EQ(f->filename(), "");
    // The first step empties the name and reports it. The second finds it already empty and stays
    // silent.
    EXPECT_EQ(reported, (std::vector<std::string>{""})) << "once only";
}

TEST_F(FileFieldTest, MenuGuardAndPersistedFolder)
{
    testsupport::TempDir config;
    // Sends the settings to a temporary folder. It must be in place before the application object
    // is made, and it outlives that object because it is declared outside the block.
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    {
        // Makes an application object only if none exists yet; one made here ends with the block.
        std::optional<CoreApp> core;
        if (CoreApp::instance() == nullptr)
            core.emplace();
        {
            // This field is gone before the next one is built, so the second can get the folder
            // and extensions only from what was stored under the shared title.
            auto f = field("Persist");
            f->setFolder(dir.path().string());
            f->setExtensions({"wav", "aif"});
        }
        auto g = field("Persist", false);
        EXPECT_EQ(g->folder(), dir.path().string());
        EXPECT_EQ(g->extensions(), (qv::vector<std::string>{"wav", "aif"}));
        EXPECT_EQ(g->tip(), dir.path().string());

        int menus = 0;
        // Checks that the menu starts at the restored folder, then picks a file at once.
        auto oldMenu = MidiFileEdit::setFolderMenuRunner(
            [&](ui::Point, const std::string& root, const qv::vector<std::string>&, const std::string&) {
                ++menus;
                EXPECT_EQ(root, dir.path().string());
                return dir.file("a.wav");
            });
        g->dropDown(true);
        // Only 10 million units later, so the second call is refused and the count stays at 1.
        now += 10'000'000;
        g->dropDown(true);
        EXPECT_EQ(menus, 1);
        EXPECT_EQ(g->filename(), dir.file("a.wav"));
        MidiFileEdit::setFolderMenuRunner(std::move(oldMenu));
        g.reset();
    }
}

} // namespace
