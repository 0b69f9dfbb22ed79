// The Zodover model against a simulated instrument: identity, firmware
// version, connection set-up and restore, locations and framing, bank kinds
// and texts, live-set slots, solo and mute, part types and pacing.
#include "core/MessageBoxes.h"
#include "midi/DeviceBank.h"
#include "midi/PatchDump.h"
#include "tests/midi/ZodoverTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace zodovertest;
using devicetest::ScopedCoreApp;
using testsupport::ScopedMidiBackend;

namespace {

using ZodoverTest = ZodoverFixture;

// Builds a message from literal bytes, so that a comparison can pin the encoding without going
// through Sysex.
MidiBytes reply(std::initializer_list<uint8_t> bytes)
{
    return MidiBytes(bytes);
}

} // namespace

TEST_F(ZodoverTest, ConstructionNamesAndDescription)
{
    EXPECT_EQ(device.maker(), "Yamaha");
    EXPECT_EQ(device.model(), "Zodover");
    EXPECT_EQ(device.receiveType(), 1);
    EXPECT_EQ(device.printData(1, "CATEGORIES"), "Piano");
    EXPECT_TRUE(device.validModel("MODX"));
    EXPECT_TRUE(device.validModel("Zodover M"));
    EXPECT_FALSE(device.validModel("zodover"));
    EXPECT_EQ(device.bulkRequestDelay(), 800);
    EXPECT_TRUE(device.hasRec8());
    EXPECT_FALSE(device.hasSecondaryPorts());
    ASSERT_TRUE(device.deviceIdTestParam().has_value());
    EXPECT_EQ(device.deviceIdTestParam()->address, 0x000009);
}

// Runs without the fixture, because checkId works on the bytes handed to it and needs no open port
// or simulated instrument.
TEST(ZodoverIdentity, CheckIdNamesTheFamilyMember)
{
    Zodover device;
    const MidiBytes seven = SimulatedZodover::defaultIdentity();
    EXPECT_EQ(device.checkId(seven), "ZODOVER 7");
    MidiBytes six = seven;
    // The byte at index 8 tells the family members apart: 0x4E is the 6, 0x4F in the default
    // identity the 7, and 0x50 the 8.
    six[8] = 0x4E;
    EXPECT_EQ(device.checkId(six), "ZODOVER 6");
    MidiBytes eight = seven;
    eight[8] = 0x50;
    EXPECT_EQ(device.checkId(eight), "ZODOVER 8");
    MidiBytes other = seven;
    // Index 5 holds the maker's byte, 0x43 in the default identity. Another value there gives an
    // empty name although the model byte still fits.
    other[5] = 0x41;
    EXPECT_EQ(device.checkId(other), "");
    // Nine bytes still include the model byte at index 8, so it is the short length that makes
    // checkId return an empty name.
    EXPECT_EQ(device.checkId(MidiBytes(seven.begin(), seven.begin() + 9)), "");
    // The identity reply yields no version text. The version comes from the separate parameter
    // reads of syncReadVersion.
    EXPECT_EQ(device.checkVersion(seven), "");
}

TEST_F(ZodoverTest, FirmwareVersionWarnsOnlyBelowTheMinimumAndOnlyOnce)
{
    struct Case
    {
        // One decimal digit per parameter, from 0x0B0000 to 0x0B0003. The text joins them as
        // a.bc.d, so {4, 1, 2, 0} reads "4.12.0".
        std::array<int, 4> version;
        const char* text;
        bool warns;
    };
    const Case cases[] = {
        {{3, 0, 0, 0}, "3.00.0", true},
        {{3, 0, 0, 1}, "3.00.1", false},
        {{2, 9, 9, 9}, "2.99.9", true},
        {{4, 1, 2, 0}, "4.12.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new recorder for each case, so that the box count below starts from zero.
        qv::ScopedRecordingMessageBoxes boxes;
        // The flag lives outside the device and outlasts a read. Without this reset the first case
        // would use up the comparison and the 2.99.9 case would show no warning.
        g_version_checked = false;
        setVersion(c.version[0], c.version[1], c.version[2], c.version[3]);
        EXPECT_EQ(device.syncReadVersion(), c.text);
        EXPECT_TRUE(boxes.boxes().empty()); // posted, not shown from inside the read
        // Running the event loop delivers the posted box. The cases that expect none wait just as
        // long, so a late box would be noticed.
        CoreApp::repeatProcessEvents(400);
        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(shown[0].text,
                      "This program requires Zodover version 3.00.1 and above!\n\nPlease, update Zodover firmware!");
            EXPECT_EQ(shown[0].title, "");
            EXPECT_EQ(shown[0].kind, qv::MessageBoxKind::Warning);
        }
    }
    // Only the run's first comparison can warn.
    qv::ScopedRecordingMessageBoxes boxes;
    // The flag is still set by the last case, 4.12.0, which did not warn. The comparison itself
    // uses up the one chance, whether or not a box was shown, so even 2.00.0 passes quietly here.
    setVersion(2, 0, 0, 0);
    EXPECT_EQ(device.syncReadVersion(), "2.00.0");
    CoreApp::repeatProcessEvents(400);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ZodoverTest, UnansweredVersionReadRetriesOnceThenGivesUp)
{
    setVersion(3, 0, 0, 1);
    // Removes the third digit while the others still answer. The result must then be empty, not a
    // version put together from the digits that did arrive.
    sim.erase(0x0B0002);
    EXPECT_EQ(device.syncReadVersion(), "");
    // TestZodover records the pause instead of sleeping. The single entry is the wait between the
    // first attempt and the retry.
    EXPECT_EQ(device.takePauses(), std::vector<int>{250});
    int asked = 0;
    for (const MidiBytes& m : all())
        asked += m == paramRequestBytes(0x0B0002);
    EXPECT_EQ(asked, 2);
    // A failed read leaves the flag clear, so a later successful read can still compare the
    // version and warn.
    EXPECT_FALSE(g_version_checked);
}

TEST_F(ZodoverTest, ConnectionSavesSetsAndRestoresTheInstrumentSettings)
{
    setVersion(3, 0, 0, 1);
    // Three different values, so that a mix-up between the saved entries or their addresses would
    // show. Entries 0, 1 and 2 belong to 0x17, 0x19 and 0x30.
    sim.set(0x000017, 5);
    sim.set(0x000019, 6);
    sim.set(0x000030, 7);
    device.deviceConnect();
    CoreApp::runPendingTasks();
    ASSERT_EQ(device.connectionStatus(), "ZODOVER 7 v3.00.1 connected");
    EXPECT_EQ(device.savedConnectionValue(0), 5);
    EXPECT_EQ(device.savedConnectionValue(1), 6);
    EXPECT_EQ(device.savedConnectionValue(2), 7);

    // After the identity and version: the three reads, then the five settings.
    std::vector<MidiBytes> sent = all();
    // Skips the identity and version traffic, so that the comparison starts at the first settings
    // read. The reads must come before the changes, or the values saved would be the model's own
    // settings.
    const auto firstRead = std::find(sent.begin(), sent.end(), paramRequestBytes(0x000017));
    ASSERT_NE(firstRead, sent.end());
    const std::vector<MidiBytes> tail(firstRead, sent.end());
    const std::vector<MidiBytes> expected = {
        paramRequestBytes(0x000017), paramRequestBytes(0x000019), paramRequestBytes(0x000030),
        paramChangeBytes(0x14, 1),   paramChangeBytes(0x15, 1),   paramChangeBytes(0x17, 0),
        paramChangeBytes(0x19, 0),   paramChangeBytes(0x30, 0)};
    EXPECT_EQ(tail, expected);
    // paramChangeBytes uses the same Sysex class as the model, so an encoding error could cancel
    // out in the comparison above. The literal bytes fix the layout: the address 00 00 14, then
    // the value 01, then F7.
    EXPECT_EQ(expected[3], reply({0xF0, 0x43, 0x10, 0x7F, 0x1C, 0x02, 0x00, 0x00, 0x14, 0x01, 0xF7}));

    EXPECT_TRUE(device.verifyConnection());
    EXPECT_EQ(device.connectionStatus(), "ZODOVER 7 v3.00.1 connected");

    // Discards what has been sent so far, so that the next check sees just the messages of the
    // disconnect.
    all();
    // An empty model name disconnects and writes the saved values back, in the order 0x17, 0x30,
    // 0x19, which differs from the order of the reads. 0x14 and 0x15 were set but not read, so
    // they are not restored.
    device.connectModel("");
    EXPECT_EQ(sentChanges(), (std::vector<MidiBytes>{paramChangeBytes(0x17, 5), paramChangeBytes(0x30, 7),
                                                     paramChangeBytes(0x19, 6)}));

    // A later connection reads nothing and sets the five again.
    device.connectModel("ZODOVER 7");
    sent = all();
    for (const uint32_t a : {0x17u, 0x19u, 0x30u})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), paramRequestBytes(a)), 0);
    // The identity and version exchange may come first, so only the end of the list is compared
    // with the five changes from the first connection.
    const std::vector<MidiBytes> lastFive(sent.end() - 5, sent.end());
    EXPECT_EQ(lastFive, std::vector<MidiBytes>(expected.begin() + 3, expected.end()));
    device.connectModel("");
}

TEST_F(ZodoverTest, DeviceNumberTestParameterAnswersOnlyForItsNumber)
{
    // The stored value is 0, while the fallback passed below is -1, so an answer of zero can be
    // told from no answer.
    sim.set(0x000009, 0);
    const MidiParam test = *device.deviceIdTestParam();
    EXPECT_EQ(device.syncParamRequest(test, -1), 0);
    // Requests now carry number 3 in the low half of their third byte. The simulated instrument
    // still has number 0 and stays silent on this address, so the fallback comes back until its
    // number is changed too.
    device.setDeviceId(3);
    EXPECT_EQ(device.syncParamRequest(test, -1), -1);
    sim.deviceNumber = 3;
    EXPECT_EQ(device.syncParamRequest(test, -1), 0);
}

TEST(ZodoverLocations, PatchAddresses)
{
    Zodover device;
    // In bank 0x40 the location is the second bank byte followed by the program: 0x20 and 5 give
    // 0x2005. A program above 127 would not fit in seven bits and gives -1.
    EXPECT_EQ(device.getPatchAddress(Patch(0x40, 0x20, 5)), 0x2005);
    EXPECT_EQ(device.getPatchAddress(Patch(0x40, 0x4F, 127)), 0x4F7F);
    EXPECT_EQ(device.getPatchAddress(Patch(0x40, 0x00, 0)), 0x0000);
    // 0x2500 is the performance edit buffer, as getEditBuffer(0) shows below, so this bank byte
    // has no patch location.
    EXPECT_EQ(device.getPatchAddress(Patch(0x40, 0x25, 0)), -1);
    EXPECT_EQ(device.getPatchAddress(Patch(0x40, 0x20, 128)), -1);
    EXPECT_EQ(device.getPatchAddress(Patch(0x3F, 0x20, 0)), -1);
    EXPECT_EQ(device.getEditBuffer(0), 0x2500);
    // The argument is a dump kind: 0 performance, 1 part, 2 live set. A part has no edit buffer of
    // its own, which is reported as -1.
    EXPECT_EQ(device.getEditBuffer(1), -1);
    EXPECT_EQ(device.getEditBuffer(2), 0x5100);
}

namespace {

// Builds an unsent dump with one message per address. Headers (0x0E) and footers (0x0F) get no
// data, other blocks four bytes of 1, which is enough to give the checksum something to cover.
BulkDump dumpOf(MidiDevice* device, std::initializer_list<uint32_t> addresses)
{
    BulkDump dump(device);
    for (const uint32_t a : addresses) {
        Sysex s;
        s.createBulkDump(a, std::vector<uint8_t>(a >> 16 == 0x0E || a >> 16 == 0x0F ? 0 : 4, 1));
        dump.push_back(s);
    }
    return dump;
}

std::vector<int> addressesOf(const BulkDump& dump)
{
    std::vector<int> out;
    for (const Sysex& s : dump)
        out.push_back(s.address());
    return out;
}

// Every message's checksum makes the sum from the model byte on 0 (7 bits).
bool checksumsValid(const BulkDump& dump)
{
    for (const Sysex& s : dump) {
        unsigned sum = 0;
        // The last byte is F7 and the one before it the checksum, so stopping at size() - 2
        // includes the checksum but not the end mark. If the bytes before it add up to 0x25, a
        // checksum of 0x5B makes 0x80, whose low seven bits are 0.
        for (int i = s.checksumFrom(); i <= s.size() - 2; ++i)
            sum += s.byteAt(i);
        if ((sum & 0x7F) != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(ZodoverLocations, BulkFraming)
{
    Zodover device;
    BulkDump two = dumpOf(&device, {0x310000, 0x310100});
    // A dump without a frame gains a header and a footer that carry the location, while the data
    // blocks keep their addresses and order.
    ASSERT_TRUE(device.setBulkAddress(two, 0x2500));
    EXPECT_EQ(addressesOf(two), (std::vector<int>{0x0E2500, 0x310000, 0x310100, 0x0F2500}));
    EXPECT_TRUE(checksumsValid(two));

    BulkDump framed = dumpOf(&device, {0x0E2005, 0x310000, 0x0F2005});
    // An existing frame is readdressed in place from 0x2005 to 0x2500, with no second pair added.
    // The address bytes count towards the checksum, so it has to be recomputed along with them.
    ASSERT_TRUE(device.setBulkAddress(framed, 0x2500));
    EXPECT_EQ(addressesOf(framed), (std::vector<int>{0x0E2500, 0x310000, 0x0F2500}));
    EXPECT_TRUE(checksumsValid(framed));

    // Drum keys of parts 14 and 15 are data, not a header and a footer.
    BulkDump drums = dumpOf(&device, {0x5E0000, 0x5F0100});
    // The whole top byte decides. 0x5E and 0x5F share their low half with 0x0E and 0x0F, and a
    // test of that half alone would overwrite drum data and leave the dump unframed.
    ASSERT_TRUE(device.setBulkAddress(drums, 0x2500));
    EXPECT_EQ(addressesOf(drums), (std::vector<int>{0x0E2500, 0x5E0000, 0x5F0100, 0x0F2500}));

    BulkDump empty(&device);
    // With no data there is nothing to frame, so the call fails and does not leave a bare header
    // and footer behind.
    EXPECT_FALSE(device.setBulkAddress(empty, 0x2500));
    EXPECT_TRUE(empty.empty());
    // -1 is what getPatchAddress and getEditBuffer return for a place that does not exist. Passing
    // it on unchecked fails and adds no messages to the dump.
    EXPECT_FALSE(device.setBulkAddress(two, unsigned(-1)));
    EXPECT_EQ(two.size(), 4u);
}

TEST(ZodoverBanks, ClassificationAtTheEndsOfEachRange)
{
    Zodover d;
    struct Case
    {
        // The first bank byte in the high half, the second in the low half. Voice banks (0x3F) and
        // performance banks (0x40) are divided alike: presets 00 to 1F, user banks 20 to 24,
        // library banks 25 to 4F.
        uint16_t bank;
        // The columns are not exclusive. The live-set bank 0x7F70 counts as a user bank but not as
        // a user or library bank, so neither test can stand in for the other.
        bool preset, user, userOrLibrary, voice, performance, liveSet;
        // The index bankTypeName takes. Voice banks give -1 here, although index 1 has the name
        // "Parts".
        int type;
    };
    const Case cases[] = {
        {0x3EFF, false, false, false, false, false, false, -1},
        {0x3F00, true, false, false, true, false, false, -1},
        {0x3F1F, true, false, false, true, false, false, -1},
        {0x3F20, false, true, true, true, false, false, -1},
        {0x3F24, false, true, true, true, false, false, -1},
        {0x3F25, false, false, true, true, false, false, -1},
        {0x3F4F, false, false, true, true, false, false, -1},
        {0x3F50, false, false, false, false, false, false, -1},
        {0x4000, true, false, false, false, true, false, 0},
        {0x401F, true, false, false, false, true, false, 0},
        {0x4020, false, true, true, false, true, false, 0},
        {0x4025, false, false, true, false, true, false, 0},
        {0x404F, false, false, true, false, true, false, 0},
        {0x4050, false, false, false, false, false, false, -1},
        {0x7F70, false, true, false, false, false, true, 2},
    };
    for (const Case& c : cases) {
        // The trace prints the bank in decimal: 16160 is 0x3F20.
        SCOPED_TRACE(c.bank);
        EXPECT_EQ(d.isPresetBank(c.bank), c.preset);
        EXPECT_EQ(d.isUserBank(c.bank), c.user);
        EXPECT_EQ(Zodover::isUserOrLibraryBank(c.bank), c.userOrLibrary);
        EXPECT_EQ(Zodover::isVoiceBank(c.bank), c.voice);
        EXPECT_EQ(Zodover::isPerformanceBank(c.bank), c.performance);
        EXPECT_EQ(Zodover::isLiveSetBank(c.bank), c.liveSet);
        EXPECT_EQ(d.bankType(c.bank), c.type);
    }
    EXPECT_EQ(d.bankTypeName(0), "Performances");
    EXPECT_EQ(d.bankTypeName(1), "Parts");
    EXPECT_EQ(d.bankTypeName(2), "Live Sets");
    EXPECT_EQ(d.bankTypeName(3), "");
    EXPECT_EQ(Zodover::getTypeName(0), "AWM2");
    EXPECT_EQ(Zodover::getTypeName(1), "FM-X");
    EXPECT_EQ(Zodover::getTypeName(2), "Drums");
    EXPECT_EQ(Zodover::getTypeName(3), "");
    EXPECT_EQ(d.getMode(), 0);
}

TEST_F(ZodoverTest, DumpKindsFilesAndTexts)
{
    ASSERT_NE(device.createPatchDump(0), nullptr);
    EXPECT_EQ(device.createPatchDump(0)->type(), 0);
    EXPECT_EQ(device.createPatchDump(1)->type(), 1);
    EXPECT_EQ(device.createPatchDump(2)->type(), 2);
    EXPECT_EQ(device.createPatchDump(0)->device(), &device);
    // An unknown kind gives a null pointer, so a caller must check before using the dump.
    EXPECT_EQ(device.createPatchDump(3), nullptr);

    // A voice bank shares the file of the performance bank with the same second byte: 0x3F21 goes
    // to 4021.ini. 0x3F50 lies past the voice range and keeps its own number.
    const std::string file = device.getUserBankFile(0x3F21);
    EXPECT_EQ(std::filesystem::path(file).filename(), "4021.ini");
    EXPECT_EQ(std::filesystem::path(device.getUserBankFile(0x4003)).filename(), "4003.ini");
    EXPECT_EQ(std::filesystem::path(device.getUserBankFile(0x3F50)).filename(), "3F50.ini");

    EXPECT_EQ(device.printBankMidi(0x4020), "064/032");
    EXPECT_EQ(device.printBankMidi(0x7F70), "");
    // Bank bytes are printed in decimal, 0x40 as 064 and 0x20 as 032, and the program counts from
    // one, so 4 becomes 005. Live-set patches have no such text.
    EXPECT_EQ(device.printPatchMidi(Patch(0x40, 0x20, 4)), "064/032:005");
    EXPECT_EQ(device.printPatchMidi(Patch(0x7F, 0x70, 4)), "");
    EXPECT_EQ(device.printProgram(Patch(0x40, 0x00, 0)), "001");
    // Live-set slots also count from one but are printed without leading zeros.
    EXPECT_EQ(device.printProgram(Patch(0x7F, 0x70, 0)), "1");

    for (const char* name : {"--:Init Normal (AWM2)", "--:Init Normal (FM-X)", "--:Init Normal (AN-X)", "--:Init Drum"})
        EXPECT_TRUE(device.isNameIgnored(name)) << name;
    // The whole name has to match: leaving out the leading "--:" or the type in brackets is enough
    // for it to be kept.
    EXPECT_FALSE(device.isNameIgnored("Init Drum"));
    EXPECT_FALSE(device.isNameIgnored("--:Init Normal"));
    EXPECT_EQ(device.getIndexedAddress(0x310000, 3), 0x310007);
}

TEST_F(ZodoverTest, LiveSetPatchIsSelectedByParameterNotProgramChange)
{
    Patch live(0x7F, 0x70, 4);
    // False does not mean that nothing was sent. The slot goes out as a parameter change, counted
    // from one, so program 4 becomes the value 5.
    EXPECT_FALSE(device.mainOutPort().sendPatch(live, 0, SendNormal));
    EXPECT_EQ(all(), std::vector<MidiBytes>{paramChangeBytes(0x090000, 5)});
    Patch performance(0x40, 0x00, 2);
    EXPECT_TRUE(device.mainOutPort().sendPatch(performance, 0, SendSilent));
    // A performance takes the usual route: bank select high, bank select low, then the program
    // change.
    EXPECT_EQ(all(), (std::vector<MidiBytes>{{0xB0, 0x00, 0x40}, {0xB0, 0x20, 0x00}, {0xC0, 0x02}}));
}

TEST_F(ZodoverTest, ChangeLiveSetSlotPutsAPerformanceIntoTheSlot)
{
    BankSet banks(&device, "VOICES");
    // The bank must be available before the call, since its entry for program 5 is read at the
    // end.
    ASSERT_NE(device.getBank(0x4020), nullptr);
    // Padded with spaces to 20 characters, because the name is read as 20 separate parameters and
    // each of them needs an answer.
    sim.setText(0x304000, "Bright Grand        ");
    // Category 1 is "Piano", which is put before the stored name.
    sim.set(0x310014, 1);
    sim.set(0x304038, 100);

    device.changeLiveSetSlot(9, 3, Patch(0x40, 0x20, 5));
    const std::vector<MidiBytes> sent = all();
    // The slot is written first, then the performance is selected so that its name, category and
    // the value at 0x304038 can be read. Page 9, slot 3 has the address 0x0513xx and page 0, slot
    // 0 in the next test 0x0400xx. Both fit page * 16 + slot split into seven-bit halves on top of
    // 0x0400: 147 gives 1 and 0x13.
    std::vector<MidiBytes> expected = {
        paramChangeBytes(0x051315, 0x40), paramChangeBytes(0x051316, 0x20), paramChangeBytes(0x051317, 5),
        paramChangeBytes(0x051319, 1),    paramChangeBytes(0x05131A, 0),    {0xB0, 0x00, 0x40},
        {0xB0, 0x20, 0x20},               {0xC0, 0x05}};
    for (uint32_t i = 0; i < 20; ++i)
        expected.push_back(paramRequestBytes(0x304000 + i));
    // The 100 read from the performance is copied to the slot at 0x051318. The slot's fields are
    // then read back, and the slot is selected last, with page 9 as the low bank byte and slot 3
    // as the program.
    const std::vector<MidiBytes> rest = {
        paramRequestBytes(0x310014), paramRequestBytes(0x304038), paramChangeBytes(0x051318, 100),
        paramRequestBytes(0x051318), paramRequestBytes(0x051315), paramRequestBytes(0x051316),
        paramRequestBytes(0x051317), paramRequestBytes(0x051319), paramRequestBytes(0x05131A),
        {0xB0, 0x00, 0x3E},          {0xB0, 0x20, 0x09},          {0xC0, 0x03}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(device.takePauses(), std::vector<int>{800});

    const std::filesystem::path file = device.getUserBankFile(0x4020);
    ASSERT_EQ(file.filename(), "4020.ini");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Piano:Bright Grand"), std::string::npos) << text.str();
    // The name in memory must agree with the file. "Piano:" and "Bright Grand" make 18 characters,
    // and cutting there ignores whatever follows.
    EXPECT_EQ(device.getBank(0x4020)->names[5].substr(0, 18), "Piano:Bright Grand");
}

TEST_F(ZodoverTest, ChangeLiveSetSlotWithoutNameReplyStoresNothing)
{
    BankSet banks(&device, "VOICES");
    // Four of the 20 characters answer. A partly read name is not stored, but the slot is still
    // written and selected.
    sim.setText(0x304000, "Half");
    device.changeLiveSetSlot(0, 0, Patch(0x40, 0x20, 1));
    EXPECT_FALSE(std::filesystem::exists(device.getUserBankFile(0x4020)));
    const std::vector<MidiBytes> sent = all();
    // Page 0, slot 0; the last message selects it.
    EXPECT_EQ(sent.front(), paramChangeBytes(0x040015, 0x40));
    EXPECT_EQ(sent.back(), (MidiBytes{0xC0, 0x00}));
}

TEST_F(ZodoverTest, StoreLiveSets)
{
    device.storeLiveSets();
    EXPECT_EQ(all(), std::vector<MidiBytes>{paramChangeBytes(0x090001, 0)});
    EXPECT_EQ(device.takePauses(), std::vector<int>{100});
}

TEST_F(ZodoverTest, SoloingAnElementSilencesTheOthersAndCancellingRestoresThem)
{
    // Each element gets its own value, 10 to 17, so that a value restored to the wrong element
    // would show.
    for (uint32_t e = 0; e < 8; ++e)
        sim.set(0x410028 + e * 0x1000, int(10 + e));
    device.soloPart("elm", Iter(Iter(0), 2), true);
    std::vector<MidiBytes> expected;
    for (uint32_t e = 0; e < 8; ++e) {
        if (e == 2)
            continue;
        // The value is read before it is overwritten. In the other order the saved value would be
        // 0 and cancelling could not bring the element back.
        expected.push_back(paramRequestBytes(0x410028 + e * 0x1000));
        expected.push_back(paramChangeBytes(0x410028 + e * 0x1000, 0));
    }
    // Afterwards all eight elements are read again, including the soloed one, which was not
    // touched until then.
    for (uint32_t e = 0; e < 8; ++e)
        expected.push_back(paramRequestBytes(0x410028 + e * 0x1000));
    EXPECT_EQ(all(), expected);
    EXPECT_EQ(expected[0], paramRequestBytes(0x410028));
    EXPECT_EQ(expected[2], paramRequestBytes(0x411028));
    // Each silenced element takes two entries and element 2 is skipped, so index 4 is already
    // element 3.
    EXPECT_EQ(expected[4], paramRequestBytes(0x413028));

    device.cancelSoloMute("elm", Iter(Iter(0), 2));
    expected.clear();
    // The soloed element was not changed, so nothing is written back to it.
    for (uint32_t e = 0; e < 8; ++e)
        if (e != 2)
            expected.push_back(paramChangeBytes(0x410028 + e * 0x1000, int(10 + e)));
    EXPECT_EQ(sentChanges(), expected);
}

TEST_F(ZodoverTest, OperatorMuteOfPartFiveUsesItsAddress)
{
    // The middle byte 0x35 holds operator 3 in its high half and part 5 in its low half. Unmuting
    // must bring back this 3, not a fixed default.
    sim.set(0x49351A, 3);
    device.mutePart("op", Iter(Iter(5), 3), true);
    std::vector<MidiBytes> sent = sentChanges();
    EXPECT_EQ(sent, std::vector<MidiBytes>{paramChangeBytes(0x49351A, 0)});
    device.mutePart("op", Iter(Iter(5), 3), false);
    EXPECT_EQ(sentChanges(), std::vector<MidiBytes>{paramChangeBytes(0x49351A, 3)});
}

TEST_F(ZodoverTest, PartMuteAndSolo)
{
    device.mutePart("part", Iter(3), true);
    // A part has a mute switch of its own, so it is muted by writing 1 there, with no read
    // beforehand to save a level.
    EXPECT_EQ(all(), std::vector<MidiBytes>{paramChangeBytes(0x310318, 1)});
    device.mutePart("part", Iter(3), false);
    all();

    // Part 5's own mute has to outlast the solo below: the solo overrides it for a while but must
    // not forget it.
    device.mutePart("part", Iter(5), true);
    all();
    device.soloPart("part", Iter(3), true);
    std::vector<MidiBytes> expected;
    for (uint32_t p = 0; p < 16; ++p)
        expected.push_back(paramChangeBytes(0x310018 + p * 0x100, p == 3 ? 0 : 1));
    EXPECT_EQ(all(), expected);

    // No solo left: each part's own mute.
    device.soloPart("part", Iter(3), false);
    expected.clear();
    for (uint32_t p = 0; p < 16; ++p)
        expected.push_back(paramChangeBytes(0x310018 + p * 0x100, p == 5 ? 1 : 0));
    EXPECT_EQ(all(), expected);

    // For parts no index is needed: the switches of all 16 are cleared, including the mute of part
    // 5.
    device.cancelSoloMute("part", Iter());
    expected.clear();
    for (uint32_t p = 0; p < 16; ++p)
        expected.push_back(paramChangeBytes(0x310018 + p * 0x100, 0));
    EXPECT_EQ(all(), expected);
}

TEST_F(ZodoverTest, SoloMuteCommandsWithoutAValidUnitSendNothing)
{
    // The cases are a missing part, a part past 15, a missing element, an element past 7, a
    // negative part, an unknown unit and a cancel without an element. all() keeps requests too, so
    // not even a read may go out.
    device.mutePart("part", Iter(), true);
    device.soloPart("part", Iter(16), true);
    device.mutePart("elm", Iter(0), true);
    device.soloPart("elm", Iter(Iter(0), 8), true);
    device.soloPart("op", Iter(Iter(-1), 2), true);
    device.mutePart("voice", Iter(1), true);
    device.cancelSoloMute("elm", Iter());
    EXPECT_TRUE(all().empty());
}

// The probes go out at once and the first answer decides; the answers to
// the other probes of a call are let in before the next call, so that each
// call sees only its own.
TEST_F(ZodoverTest, PartTypeIsTheFirstProbeAnswered)
{
    auto partType = [this] {
        const int type = device.getPartType(3);
        backend->waitIdle();
        return type;
    };
    // The value 0 still counts as an answer: what decides is that the parameter exists, not what
    // it holds.
    sim.set(0x480300, 0);
    EXPECT_EQ(partType(), 1);
    const std::vector<MidiBytes> sent = all();
    // The probes follow the type numbers 0, 1 and 2. For part 3 the first two carry the part in
    // the middle byte, the drum probe in the top byte: 0x50 + 3.
    EXPECT_EQ(sent, (std::vector<MidiBytes>{paramRequestBytes(0x410300), paramRequestBytes(0x480300),
                                            paramRequestBytes(0x530000)}));
    // Two probes are now answered. Replies come in the order of the requests, so type 1 still wins
    // over type 2.
    sim.set(0x530000, 1);
    EXPECT_EQ(partType(), 1);
    sim.erase(0x480300);
    EXPECT_EQ(partType(), 2);
    sim.erase(0x530000);
    EXPECT_EQ(partType(), -1);
}

TEST_F(ZodoverTest, OnlyBulkDumpsArePacedAfterSending)
{
    device.setBulkInterval(10);
    Sysex bulk;
    // 147 data bytes and 13 bytes around them make 160, which divides evenly by 16 in the expected
    // sleep.
    bulk.createBulkDump(0x310000, std::vector<uint8_t>(147, 0));
    ASSERT_EQ(bulk.size(), 160);
    ASSERT_TRUE(device.sendSysexMain(bulk, SendNormal));
    Sysex change;
    change.createParamChange(MidiParam(0x310000, 1, false), 1);
    ASSERT_TRUE(device.sendSysexMain(change, SendNormal));
    Sysex request;
    request.createBulkRequest(0x2500);
    ASSERT_TRUE(device.sendSysexMain(request, SendNormal));
    // One entry, 10 + 100 = 110, belongs to the bulk dump. The parameter change and the bulk
    // request went through the same call and added none.
    EXPECT_EQ(g_sysexSleeps, std::vector<int>{160 / 16 + 100});
}

TEST_F(ZodoverTest, InitialPerformanceAndLiveSetGoToTheirEditBuffers)
{
    ASSERT_TRUE(device.initPerformance(Zodover::FMX));
    std::vector<MidiBytes> sent = all();
    // At least a header, one block and a footer. The check also guards front() and back() against
    // an empty list.
    ASSERT_GE(sent.size(), 3u);
    Sysex first(sent.front());
    Sysex last(sent.back());
    EXPECT_EQ(first.address(), 0x0E2500);
    EXPECT_EQ(last.address(), 0x0F2500);
    ASSERT_TRUE(device.initLiveSet());
    sent = all();
    ASSERT_GE(sent.size(), 3u);
    // 0x5100 is the live-set edit buffer that getEditBuffer(2) returns, so the frame must not
    // reuse the performance location 0x2500.
    EXPECT_EQ(Sysex(sent.front()).address(), 0x0E5100);
    EXPECT_EQ(Sysex(sent.back()).address(), 0x0F5100);
}
