// The instrument's dumps: the block map, moving parts and pages, reducing a
// performance to its active parts, the information shown about it, the
// transfers with a simulated instrument, translation, the initial dumps and
// the smart-morph picture.
#include "core/BufferT.h"
#include "midi/zodover/Zodover_Dump.h"
#include "tests/midi/ZodoverTestSupport.h"
#include "tools/zodover_init/ZodoverInitBuilder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace zodovertest;

namespace {

using ZodoverDumps = ZodoverFixture;

// An empty data list still makes a complete message, which is how the tests build the header at
// 0x0Exxxx and the footer at 0x0Fxxxx that frame a dump.
Sysex block(uint32_t address, std::vector<uint8_t> data)
{
    Sysex s;
    s.createBulkDump(address, data);
    return s;
}

// Offsets the caller does not list stay zero, and an offset must be below n, because operator[]
// does not check it. sized(64, {{0x16, 1}}) gives 64 bytes with a 1 at offset 22.
std::vector<uint8_t> sized(std::size_t n, std::initializer_list<std::pair<std::size_t, uint8_t>> bytes)
{
    std::vector<uint8_t> data(n, 0);
    for (const auto& [i, v] : bytes)
        data[i] = v;
    return data;
}

// Order and duplicates are kept, so comparing the result with a list also proves the order of the
// blocks.
std::vector<int> addressesOf(const BulkDump& dump)
{
    std::vector<int> out;
    for (const Sysex& s : dump)
        out.push_back(s.address());
    return out;
}

// A part common block: active or not.
Sysex partCommon(int part, bool active)
{
    // The part number goes into the middle address byte, so part 4 becomes 0x310400. Data offset
    // 0x16 holds the flag that isPartActive() depends on.
    return block(0x310000 + uint32_t(part) * 0x100, sized(64, {{0x16, uint8_t(active ? 1 : 0)}}));
}

} // namespace

TEST(ZodoverDumpMap, PrintAddress)
{
    // The index digits come from different places. In 0x412300 the middle byte 0x23 gives part 3
    // and element 2; in 0x532400 the low digit of the first byte is part 3 and the whole middle
    // byte 0x24 is key 36. Addresses outside the map come back as eight hex digits: key 73
    // (0x5F4900), operator 8 (0x498000), or a low byte that is not zero (0x304001).
    const std::pair<uint32_t, const char*> cases[] = {
        {0x312300, "PERF_PART_INSA 3"},
        {0x412300, "VOICE_ELEMENT1 3 2"},
        {0x532400, "DRUM_KEY 3 36"},
        {0x304B00, "PERF_SUPERKNOB"},
        {0x307100, "00307100"},
        {0x304000, "PERF_COMMON"},
        {0x305200, "PERF_CTRL_SET2"},
        {0x300500, "PERF_AD_LANE1_SEQ 5"},
        {0x306F00, "PERF_SUPERKNOB_SEQ 15"},
        {0x366100, "PERF_PART_SCENES 1 6"},
        {0x381400, "PERF_PART_CTRL_SET2 4"},
        {0x424F00, "VOICE_ELEMENT2 15 4"},
        {0x480700, "FMX_COMMON 7"},
        {0x497C00, "FMX_OPERATOR 12 7"},
        {0x5F4800, "DRUM_KEY 15 72"},
        {0x5F4900, "005F4900"},
        {0x498000, "00498000"},
        {0x304001, "00304001"},
        {0x0E2500, "000E2500"},
    };
    for (const auto& [address, text] : cases)
        EXPECT_EQ(Zodover_Dump::printAddress(address), text) << std::hex << address;
}

TEST(ZodoverDumpMap, PartAndPageAddresses)
{
    // Where the part number sits depends on the area: the low digit of the middle byte in
    // 0x412300, but the low digit of the first byte in the drum block 0x532400, whose middle byte
    // is the key. A common block such as 0x304000 has no part and comes back unchanged.
    EXPECT_EQ(Zodover_Dump::changePartAddress(0x412300, 5), 0x412500u);
    EXPECT_EQ(Zodover_Dump::changePartAddress(0x532400, 5), 0x552400u);
    EXPECT_EQ(Zodover_Dump::changePartAddress(0x304000, 5), 0x304000u);
    EXPECT_EQ(Zodover_Dump::changePartAddress(0x301200, 9), 0x301900u);
    // Part 16 does not fit in one hex digit, so the address is returned as it was instead of
    // spilling into the next digit.
    EXPECT_EQ(Zodover_Dump::changePartAddress(0x310300, 16), 0x310300u);
    EXPECT_TRUE(Zodover_Dump::isPartAddress(0x301200, 2));
    // The low digit of the middle byte is 0 here, yet this is a common block and must not count as
    // part 0; shrinking and moving parts would otherwise touch it.
    EXPECT_FALSE(Zodover_Dump::isPartAddress(0x304000, 0));
    EXPECT_TRUE(Zodover_Dump::isPartAddress(0x5F2400, 15));
    EXPECT_FALSE(Zodover_Dump::isPartAddress(0x5F2400, 14));
    EXPECT_TRUE(Zodover_Dump::isPartAddress(0x497C00, 12));

    // Slot blocks split the sixteen pages over two first bytes: 0x04 for pages 0-7 and 0x05 for
    // pages 8-15. The high digit of the middle byte is the page within that half and the low digit
    // is the slot. Page 9 is 8 + 1, so slot 3 moves from 0x0413 to 0x0513.
    EXPECT_EQ(Page_Dump::changePageAddress(0x041300, 9), 0x051300u);
    // The page's own block keeps the page number in the low digit of the middle byte, with no
    // split into halves.
    EXPECT_EQ(Page_Dump::changePageAddress(0x030300, 9), 0x030900u);
    // A low byte that is not zero does not name the start of a block, so the address stays as it
    // is.
    EXPECT_EQ(Page_Dump::changePageAddress(0x041318, 9), 0x041318u);
    EXPECT_EQ(Page_Dump::changePageAddress(0x05F200, 2), 0x042200u);
    EXPECT_EQ(Page_Dump::changePageAddress(0x304000, 2), 0x304000u);
    EXPECT_TRUE(Page_Dump::isPageAddress(0x030900, 9));
    EXPECT_TRUE(Page_Dump::isPageAddress(0x051300, 9));
    // 0x0413 is slot 3 of page 1. The first byte has to be compared as well, or pages 1 and 9
    // would be confused.
    EXPECT_FALSE(Page_Dump::isPageAddress(0x041300, 9));
    EXPECT_TRUE(Page_Dump::isPageAddress(0x041F00, 1));
}

TEST(ZodoverDumpContent, ShrinkKeepsTheCommonBlocksAndTheActiveParts)
{
    // The kept list grows beside the dump in the same order, so the final comparison shows both
    // which blocks survive and that shrink() leaves their order alone.
    Performance_Dump perf(nullptr);
    perf.push_back(block(0x0E2500, {}));
    std::vector<int> kept = {0x0E2500};
    // These are the nineteen common blocks 0x304000 to 0x305200. The shift binds tighter than the
    // |, so m = 0x40 gives 0x304000.
    for (uint32_t m = 0x40; m <= 0x52; ++m) {
        perf.push_back(block(0x300000 | m << 8, {0}));
        kept.push_back(int(0x300000 | m << 8));
    }
    for (int p = 0; p < 16; ++p) {
        perf.push_back(partCommon(p, p < 2));
        if (p < 2)
            kept.push_back(0x310000 + p * 0x100);
    }
    // Blocks of the active part 1 (0x410100, 0x512400, 0x300100) are mixed with blocks of the
    // inactive parts 2, 5 and 15. 0x512400 and 0x5F2400 carry their part in the first byte, so a
    // filter that looked at the middle byte alone would decide wrongly.
    for (const uint32_t a : {0x310500u, 0x413200u, 0x5F2400u, 0x410100u, 0x512400u, 0x300100u, 0x300500u}) {
        perf.push_back(block(a, {1, 0}));
        if (a == 0x410100 || a == 0x512400 || a == 0x300100)
            kept.push_back(int(a));
    }
    perf.push_back(block(0x0F2500, {}));
    kept.push_back(0x0F2500);
    EXPECT_TRUE(perf.isPartActive(1));
    EXPECT_FALSE(perf.isPartActive(2));
    EXPECT_EQ(perf.activeParts(), 2);
    perf.shrink();
    EXPECT_EQ(addressesOf(perf), kept);
}

TEST(ZodoverDumpContent, WaveformKindsOfTheActiveParts)
{
    Performance_Dump perf(nullptr);
    perf.push_back(partCommon(0, true));
    perf.push_back(partCommon(1, true));
    perf.push_back(partCommon(2, false));
    // Part 0: drum keys 0-10 with user waveforms, key 11 switched off.
    for (uint32_t k = 0; k <= 11; ++k)
        perf.push_back(block(0x500000 | k << 8, {uint8_t(k == 11 ? 0 : 1), 1}));
    // Part 1: AWM2 elements 0 (library), 1 (off), 2 (preset), then a gap.
    perf.push_back(block(0x410100, {1, 3}));
    // The second byte names the user kind, but the first byte switches the element off, so it adds
    // nothing to the counts.
    perf.push_back(block(0x411100, {0, 1}));
    perf.push_back(block(0x412100, {1, 0}));
    // Element 3 has no block, and the count stops there. Without that rule this user element would
    // raise the first number from 11 to 12.
    perf.push_back(block(0x414100, {1, 1}));
    // Part 2 is not active.
    perf.push_back(block(0x410200, {1, 1}));
    // Drum keys 0-10 make 11 user waveforms and element 0 of part 1 makes one library waveform.
    // The preset element appears in neither number.
    EXPECT_EQ(perf.waveformInfo(), std::make_pair(11, 1));
    EXPECT_EQ(print_waveforms(perf), "User, Library");
    EXPECT_EQ(perf.typeInfo(), std::make_pair(true, false));

    // A part with only an FMX_COMMON block has no waveforms to count and sets the second flag of
    // typeInfo() instead of the first.
    Performance_Dump fm(nullptr);
    fm.push_back(partCommon(4, true));
    fm.push_back(block(0x480400, {0}));
    EXPECT_EQ(fm.waveformInfo(), std::make_pair(0, 0));
    EXPECT_EQ(print_waveforms(fm), "");
    EXPECT_EQ(fm.typeInfo(), std::make_pair(false, true));
}

TEST(ZodoverDumpContent, LiveSetSlotPatches)
{
    LiveSet_Dump live(nullptr);
    // Page 8, slot 2: 05 02 xx.
    live.push_back(block(0x050200, sized(32, {{0x15, 0x40}, {0x16, 0x21}, {0x17, 9}, {0x19, 1}})));
    // The flag at offset 0x19 is 0 here, so slot 131 yields no address although its patch bytes
    // begin like those of slot 130.
    live.push_back(block(0x050300, sized(32, {{0x15, 0x40}, {0x19, 0}})));
    // Slot 130 is 8 * 16 + 2, so page 8, slot 2. Page 8 opens the second half at 0x050000, which
    // leads to block 0x050200 and the patch at offset 0x15.
    const MidiParam p = live.paramPatch(130);
    EXPECT_EQ(p.address, 0x050215);
    EXPECT_EQ(live.getParameterPatch(p), Patch(0x40, 0x21, 9));
    EXPECT_FALSE(live.paramPatch(131).hasAddress());
    // No message holds the flag: counted as set.
    EXPECT_EQ(live.paramPatch(0).address, 0x040015);
    // Sixteen pages of sixteen slots end at index 255.
    EXPECT_FALSE(live.paramPatch(256).hasAddress());
    EXPECT_EQ(live.partCount(), 256);
}

TEST(ZodoverDumpContent, DumpInfoAndTempo)
{
    Performance_Dump perf(nullptr);
    // The tempo takes two bytes of seven bits: 1 * 128 + 16 = 144, which is 0x90. The volume is a
    // single byte at offset 0x38.
    perf.push_back(block(0x304000, sized(64, {{0x2C, 0x01}, {0x2D, 0x10}, {0x38, 90}})));
    EXPECT_EQ(perf.tempo(), 0x90);
    EXPECT_EQ(perf.volume(), 90);
    const std::string info = perf.dumpInfo();
    // rfind() with position 0 can match nowhere but at the start, which makes it a prefix test.
    EXPECT_EQ(info.rfind("Performance_Dump\n", 0), 0u);
    EXPECT_NE(info.find("total size: "), std::string::npos);
    // The tail is 11 characters long, counting the newline, so the tempo must be the last line.
    EXPECT_EQ(info.substr(info.size() - 11), "Tempo: 144\n");
}

TEST(ZodoverDumpContent, SetPartDumpReplacesByAddressAndInsertsBeforeTheFooter)
{
    Performance_Dump perf(nullptr);
    perf.push_back(block(0x0E2500, {}));
    perf.push_back(block(0x304000, {1}));
    perf.push_back(block(0x310300, {1}));
    perf.push_back(block(0x0F2500, {}));
    // The part brings its own header and footer, 0x0E5203 and 0x0F5203. They must not enter the
    // performance, which already has its frame. 0x310300 exists there and is replaced in place;
    // 0x410300 is new and goes in front of the footer 0x0F2500.
    Part_Dump part(nullptr);
    part.push_back(block(0x0E5203, {}));
    part.push_back(block(0x310300, {7}));
    part.push_back(block(0x410300, {8}));
    part.push_back(block(0x0F5203, {}));
    perf.setPartDump(std::move(part));
    EXPECT_EQ(addressesOf(perf), (std::vector<int>{0x0E2500, 0x304000, 0x310300, 0x410300, 0x0F2500}));
    EXPECT_EQ(perf[2].dataAt(0), 7);
    EXPECT_EQ(perf[3].dataAt(0), 8);

    // With no footer to insert before, the block is simply appended.
    Performance_Dump empty(nullptr);
    Part_Dump other(nullptr);
    other.push_back(block(0x310000, {1}));
    empty.setPartDump(std::move(other));
    EXPECT_EQ(addressesOf(empty), std::vector<int>{0x310000});
}

TEST(ZodoverDumpContent, TranslationRebuildsForThisModel)
{
    Zodover device;
    Performance_Dump source(&device);
    Sysex modx = block(0x304000, {1, 2, 3});
    // Only the model byte changes, so the message keeps its address and data but reads as coming
    // from the other model. The ASSERT below makes sure of that before the translation is judged.
    modx.setSysexByte(7, 0x07); // model byte of another model
    ASSERT_EQ(modx.model(), "MODX");
    source.push_back(block(0x0E2500, {}));
    source.push_back(modx);
    Performance_Dump target(&device);
    EXPECT_TRUE(target.beforeTranslation(source, "MODX", "Zodover"));
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[1].byteAt(7), 0x02);
    EXPECT_EQ(target[1].dataAt(2), 3);
    EXPECT_EQ(target[1].bytes().size(), modx.bytes().size());
    // Comparing whole messages includes the checksum, which covers the model byte. Changing 0x07
    // to 0x02 without computing the checksum again would fail here.
    EXPECT_EQ(toBytes(target[1]), toBytes(block(0x304000, {1, 2, 3})));
}

TEST(ZodoverDumpInit, CheckedInDumpsAreTheBuildersOutput)
{
    for (const char* name : zodover_init::kNames) {
        SCOPED_TRACE(name);
        // Binary mode keeps the bytes from being altered by newline conversion on platforms that
        // do it.
        std::ifstream in(std::string(FERROWIN_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
        ASSERT_TRUE(in.good());
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The comparison is byte for byte, so a change to the builder needs the stored files
        // written again.
        EXPECT_EQ(stored, zodover_init::build(name));
        BulkDump dump(nullptr);
        dump.fromBuffer(stored);
        // A usable dump has at least a header, one block and a footer.
        ASSERT_GE(dump.size(), 3u);
        for (const Sysex& s : dump)
            EXPECT_TRUE(s.isValidBulk());
        EXPECT_EQ(dump.front().address() >> 16, 0x0E);
        EXPECT_TRUE(dump.back().isLastOfBulk());
    }
    EXPECT_TRUE(zodover_init::build("init_MG.none").empty());
}

TEST_F(ZodoverDumps, InitialDumpsLoadAsTheirKinds)
{
    Performance_Dump perf(&device);
    // Asking for Drums still gives the AWM2 performance; the type matters for the parts below, not
    // here.
    perf.init(Zodover::Drums);
    EXPECT_EQ(perf.fullName(), "--:Init Normal (AWM2)");
    // The initial name is on the device's ignore list, which is what lets fromPatch() drop
    // untouched performances.
    EXPECT_TRUE(device.isNameIgnored(perf.fullName()));
    EXPECT_EQ(perf.category(false), 0);
    EXPECT_EQ(perf.tempo(), 120);
    EXPECT_EQ(perf.activeParts(), 1);

    const std::pair<int, const char*> parts[] = {{0, "Init Normal (AWM2)"}, {1, "Init Normal (FM-X)"}, {2, "Init Drum"}};
    for (const auto& [type, name] : parts) {
        Part_Dump part(&device);
        // A leftover part number must not survive init(): the loaded blocks are addressed for part
        // 0, and part has to agree with them.
        part.part = 4;
        part.init(type);
        EXPECT_EQ(part.part, 0);
        EXPECT_EQ(part.getType(), type);
        EXPECT_EQ(part.name(), name);
        EXPECT_TRUE(part.isActive());
    }
    Part_Dump none(&device);
    // Types 0 to 2 have an initial dump; for 3 the dump stays empty.
    none.init(3);
    EXPECT_TRUE(none.empty());

    LiveSet_Dump live(&device);
    live.initAs("Zodover");
    EXPECT_EQ(live.name(), "Init Live Set");
    // The probes are the first slot, one in the second half of the pages and the last one. A slot
    // without a block counts as set, so the initial live set must carry the blocks with the flag
    // cleared.
    for (int i : {0, 130, 255})
        EXPECT_FALSE(live.paramPatch(i).hasAddress()) << i;
    Page_Dump page(&device);
    page.page = 5;
    page.initAs("Zodover");
    EXPECT_EQ(page.page, 0);
    EXPECT_EQ(page.name(), "Page 1");
}

TEST_F(ZodoverDumps, PartDumpMovesToItsPart)
{
    // One number lies below 8 and one does not, because the byte at offset 0x17 of the part common
    // block becomes 1 for parts 0-7 and 0 for the others.
    for (const int number : {3, 9}) {
        SCOPED_TRACE(number);
        Part_Dump part(&device);
        part.init(Zodover::AWM2);
        ASSERT_TRUE(part.toPart(number));
        const std::vector<MidiBytes> sent = all();
        ASSERT_EQ(sent.size(), part.size());
        // The header and footer hold the part number in their low byte (0x0E5209 for part 9),
        // while the part common block holds it in the middle byte (0x310900).
        EXPECT_EQ(Sysex(sent.front()).address(), 0x0E5200 + number);
        EXPECT_EQ(Sysex(sent.back()).address(), 0x0F5200 + number);
        const Sysex common(sent[1]);
        EXPECT_EQ(common.address(), 0x310000 + number * 0x100);
        EXPECT_EQ(common.dataAt(0x17), number < 8 ? 1 : 0);
        EXPECT_EQ(Sysex(sent[2]).address(), 0x410000 + number * 0x100);
        // This reads from the dump itself, so moving the part rewrites the stored blocks as well
        // as the sent bytes.
        EXPECT_EQ(part.getParameterData(MidiParam(0x310017 + number * 0x100, 1, false)), number < 8 ? 1 : 0);
    }
}

TEST_F(ZodoverDumps, PageDumpMovesToItsPage)
{
    Page_Dump page(&device);
    page.initAs("Zodover");
    ASSERT_TRUE(page.toPage(9));
    const std::vector<MidiBytes> sent = all();
    // Header, page block, sixteen slots and footer make 19 messages. Page 9 puts its slots at
    // 0x051000 to 0x051F00, at indices 2 to 17.
    ASSERT_EQ(sent.size(), 19u);
    EXPECT_EQ(Sysex(sent[0]).address(), 0x0E5409);
    EXPECT_EQ(Sysex(sent[1]).address(), 0x030900);
    EXPECT_EQ(Sysex(sent[2]).address(), 0x051000);
    EXPECT_EQ(Sysex(sent[17]).address(), 0x051F00);
    EXPECT_EQ(Sysex(sent[18]).address(), 0x0F5409);
}

TEST_F(ZodoverDumps, FromEditBufferReceivesAndShrinks)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks = {{0x304000, sized(64, {})}};
    for (int p = 0; p < 4; ++p) {
        const Sysex c = partCommon(p, p == 1);
        // framedDump() takes bare data, so the frame is cut off: 11 bytes in front (five fixed,
        // two of byte count, the model, three of address) and the checksum and F7 behind.
        blocks.emplace_back(0x310000 + p * 0x100, std::vector<uint8_t>(c.bytes().begin() + 11, c.bytes().end() - 2));
        blocks.emplace_back(0x410000 + p * 0x100, std::vector<uint8_t>{1, 0});
    }
    sim.setBulk(0x2500, framedDump(0x2500, blocks));
    Performance_Dump perf(&device);
    ASSERT_TRUE(perf.fromEditBuffer(false));
    // Only part 1 is active, so the blocks of parts 0, 2 and 3 were received but shrunk away.
    EXPECT_EQ(addressesOf(perf), (std::vector<int>{0x0E2500, 0x304000, 0x310100, 0x410100, 0x0F2500}));
    EXPECT_EQ(all(), std::vector<MidiBytes>{toBytes([] {
                  Sysex s;
                  s.createBulkRequest(0x2500);
                  return s;
              }())});

    // No reply: false, the dump unchanged.
    sim.setBulk(0x2500, {});
    EXPECT_FALSE(perf.fromEditBuffer(false));
    EXPECT_EQ(perf.size(), 5u);
}

TEST_F(ZodoverDumps, FromPatchWithoutWholeReadsNameAndCategory)
{
    sim.setText(0x304000, "Velvet Strings      ");
    // The category lies at offset 0x14, which is why it is found at data index 20 further down.
    sim.set(0x310014, 4);
    Performance_Dump perf(&device);
    perf.push_back(block(0x304000, {1}));
    ASSERT_TRUE(perf.fromPatch(Patch(0x40, 0x21, 7), false));
    const std::vector<MidiBytes> sent = all();
    ASSERT_GE(sent.size(), 4u);
    // The parameter change has to go out before the patch is selected. Bank high, bank low and
    // program then follow in that order, since a program change acts on the bank set before it.
    EXPECT_EQ(sent[0], paramChangeBytes(0x310040, 127));
    EXPECT_EQ(sent[1], (MidiBytes{0xB0, 0x00, 0x40}));
    EXPECT_EQ(sent[2], (MidiBytes{0xB0, 0x20, 0x21}));
    EXPECT_EQ(sent[3], (MidiBytes{0xC0, 0x07}));
    EXPECT_EQ(device.takePauses(), std::vector<int>{800});

    ASSERT_EQ(perf.size(), 2u);
    EXPECT_EQ(perf[0].address(), 0x304000);
    EXPECT_EQ(perf[1].address(), 0x310000);
    // Both messages have the same 39 bytes of data: the 20 characters of the name fill 0-19 of the
    // first, and the rest stays zero.
    EXPECT_EQ(perf[0].dataSize(), 39);
    EXPECT_EQ(perf[1].dataSize(), 39);
    // The name covers the seven 0x42 bytes of the first message.
    for (int i = 20; i < 39; ++i)
        EXPECT_EQ(perf[0].dataAt(i), 0) << i;
    // No text is written over this message, so its seven filler bytes remain visible and the
    // category follows at index 20.
    EXPECT_EQ(perf[1].dataAt(0), 0x42);
    EXPECT_EQ(perf[1].dataAt(6), 0x42);
    EXPECT_EQ(perf[1].dataAt(7), 0);
    EXPECT_EQ(perf[1].dataAt(20), 4);
    EXPECT_EQ(perf.name(), "Velvet Strings");
    EXPECT_EQ(perf.category(false), 4);

    // An unanswered category read keeps the name message and fails.
    sim.erase(0x310014);
    EXPECT_FALSE(perf.fromPatch(Patch(0x40, 0x21, 7), false));
    EXPECT_EQ(perf.size(), 1u);
    // An unanswered name read fails with nothing added.
    sim.erase(0x304005);
    EXPECT_FALSE(perf.fromPatch(Patch(0x40, 0x21, 7), false));
    EXPECT_TRUE(perf.empty());
}

TEST_F(ZodoverDumps, FromPatchWholeReceivesTheEditBufferAndDropsInitialPerformances)
{
    Performance_Dump init(&device);
    init.init(0);
    // Writing the dump to a buffer and reading it back splits it into the single messages that the
    // simulated instrument will answer with.
    Buffer bytes;
    init.toBuffer(bytes);
    BulkDump framed(&device);
    framed.fromBuffer(bytes);
    std::vector<MidiBytes> messages;
    for (const Sysex& s : framed)
        messages.push_back(toBytes(s));
    sim.setBulk(0x2500, messages);
    Performance_Dump perf(&device);
    // The transfer itself succeeded, so the result is true; the dump is empty because the received
    // name is one the device ignores.
    EXPECT_TRUE(perf.fromPatch(Patch(0x40, 0x20, 0), true));
    EXPECT_TRUE(perf.empty());

    // A bulk time-out is a failure.
    sim.setBulk(0x2500, {});
    perf.push_back(block(0x304000, {1}));
    EXPECT_FALSE(perf.fromPatch(Patch(0x40, 0x20, 0), true));
    EXPECT_EQ(perf.size(), 1u);
}

TEST_F(ZodoverDumps, LiveSetTransfers)
{
    LiveSet_Dump live(&device);
    live.initAs("Zodover");
    ASSERT_TRUE(live.toPatch(Patch(0x7F, 0x70, 2)));
    std::vector<MidiBytes> sent = all();
    ASSERT_EQ(sent.size(), live.size() + 2);
    // Program 2 is announced as 3, since the live set parameter counts from 1; program 0 gives 1
    // below. The two parameter changes around the dump explain the size() + 2.
    EXPECT_EQ(sent.front(), paramChangeBytes(0x090000, 3));
    EXPECT_EQ(Sysex(sent[1]).address(), 0x0E5100);
    EXPECT_EQ(Sysex(sent[sent.size() - 2]).address(), 0x0F5100);
    EXPECT_EQ(sent.back(), paramChangeBytes(0x090001, 0));
    EXPECT_EQ(device.takePauses(), (std::vector<int>{10, 100}));

    sim.setBulk(0x5100, framedDump(0x5100, {{0x020000, sized(32, {{0, 'L'}})}}));
    LiveSet_Dump received(&device);
    ASSERT_TRUE(received.fromPatch(Patch(0x7F, 0x70, 0), true));
    EXPECT_EQ(received.name(), "L");
    // all() hands over what was sent since the last call, so front() is now the first message of
    // the receive.
    sent = all();
    EXPECT_EQ(sent.front(), paramChangeBytes(0x090000, 1));
}

TEST_F(ZodoverDumps, PerformanceToPatchWaitsThenSendsToItsLocation)
{
    Performance_Dump perf(&device);
    perf.init(0);
    ASSERT_TRUE(perf.toPatch(Patch(0x40, 0x22, 3)));
    EXPECT_EQ(device.takePauses(), std::vector<int>{800});
    const std::vector<MidiBytes> sent = all();
    // The bank's low byte and the program form the address: 0x22 and 3 give 0x0E2203.
    EXPECT_EQ(Sysex(sent.front()).address(), 0x0E2203);
    EXPECT_EQ(Sysex(sent.back()).address(), 0x0F2203);
    // A bank low byte of 0x26 is not a place that can be written, so the call is refused.
    EXPECT_FALSE(perf.toPatch(Patch(0x40, 0x26, 3)));
}

namespace {

// The 76 bytes do not divide by seven, so packing them also exercises the padding of the last
// group.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x13, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x0C, 0x81, 0x34, 0x08, 0x34, 0x00, 0x00, 0x49,
    0x49, 0x09, 0x78, 0x9C, 0x51, 0x17, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// 7-in-8 packing as the instrument stores the picture, after 4 leading bytes.
std::vector<uint8_t> packMorph(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out = {0, 1, 2, 3};
    for (std::size_t g = 0; g < bytes.size(); g += 7) {
        uint8_t top = 0;
        std::vector<uint8_t> low;
        for (std::size_t j = 0; j < 7; ++j) {
            // Past the end the group is filled with zeros: 76 bytes make 11 groups, the last with
            // one zero, and 4 + 11 * 8 = 92 packed bytes.
            const uint8_t b = g + j < bytes.size() ? bytes[g + j] : 0;
            // The top bit of byte j moves to bit 6 - j, so the first byte of a group owns 0x40 and
            // the seventh owns 0x01.
            top |= uint8_t((b >> 7) << (6 - j));
            low.push_back(b & 0x7F);
        }
        out.push_back(top);
        out.insert(out.end(), low.begin(), low.end());
    }
    return out;
}

// The comparison of floats is exact, which works because the expected positions are whole numbers.
struct FakeRect
{
    float x, y, width, height;
    bool operator==(const FakeRect&) const = default;
};

struct FakeImage
{
    bool loadBuffer(std::span<const unsigned char> b)
    {
        bytes.assign(b.begin(), b.end());
        // The length is tested first so that the comparison cannot read past a short buffer.
        return bytes.size() >= 8 && std::equal(kPng.begin(), kPng.begin() + 8, bytes.begin());
    }
    std::vector<uint8_t> bytes;
};

struct FakePainter
{
    float scaleUIX() const { return scale; }
    // The bytes are copied so that the picture can be compared after the drawing call has
    // returned.
    void drawImage(FakeRect r, const FakeImage& image, float opacity)
    {
        drawn.push_back(r);
        images.push_back(image.bytes);
        opacities.push_back(opacity);
    }
    float scale = 1;
    std::vector<FakeRect> drawn;
    std::vector<std::vector<uint8_t>> images;
    std::vector<float> opacities;
};

} // namespace

TEST(ZodoverMorph, UnpacksTheSevenInEightPicture)
{
    const std::vector<uint8_t> packed = packMorph(kPng);
    const std::vector<uint8_t> unpacked = UnpackMorph(packed);
    ASSERT_GE(unpacked.size(), kPng.size());
    // Unpacking yields whole groups of seven, so up to six padding zeros may follow the picture;
    // here 77 bytes come back for 76.
    EXPECT_LE(unpacked.size(), kPng.size() + 6);
    EXPECT_TRUE(std::equal(kPng.begin(), kPng.end(), unpacked.begin()));
    EXPECT_TRUE(UnpackMorph(std::vector<uint8_t>(4, 0)).empty());
    // Seven bytes after the four leading ones are one short of a group, and an incomplete group
    // gives nothing.
    EXPECT_TRUE(UnpackMorph(std::vector<uint8_t>(11, 0)).empty());
    // 0x7F sets all seven top bits, turning 1 into 0x81; with 0x40 below, just the first byte gets
    // its bit back.
    EXPECT_EQ(UnpackMorph(std::vector<uint8_t>{0, 0, 0, 0, 0x7F, 1, 2, 3, 4, 5, 6, 7}),
              (std::vector<uint8_t>{0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}));
    EXPECT_EQ(UnpackMorph(std::vector<uint8_t>{0, 0, 0, 0, 0x40, 1, 2, 3, 4, 5, 6, 7}),
              (std::vector<uint8_t>{0x81, 2, 3, 4, 5, 6, 7}));
}

TEST(ZodoverMorph, DrawsASixteenPixelSquareCentredInTheCell)
{
    Performance_Dump perf(nullptr);
    perf.push_back(block(0x307100, packMorph(kPng)));
    FakePainter painter;
    draw_morph<FakeImage>(painter, FakeRect{0, 0, 40, 20}, perf);
    ASSERT_EQ(painter.drawn.size(), 1u);
    // The side is 16, so the margins are (40 - 16) / 2 = 12 and (20 - 16) / 2 = 2.
    EXPECT_EQ(painter.drawn[0], (FakeRect{12, 2, 16, 16}));
    EXPECT_EQ(painter.opacities[0], 1.0f);
    EXPECT_TRUE(std::equal(kPng.begin(), kPng.end(), painter.images[0].begin()));

    painter.scale = 1.5f;
    draw_morph<FakeImage>(painter, FakeRect{10, 10, 41, 41}, perf);
    // At scale 1.5 the side is 24. The margin (41 - 24) / 2 = 8.5 would put the corner at 18.5,
    // and it is rounded down to 18.
    EXPECT_EQ(painter.drawn.back(), (FakeRect{18, 18, 24, 24}));

    // Exactly four data bytes, a short block, no block or no image: nothing.
    for (const std::vector<uint8_t>& data :
         {std::vector<uint8_t>(4, 0), std::vector<uint8_t>(3, 0), std::vector<uint8_t>(12, 0)}) {
        Performance_Dump other(nullptr);
        other.push_back(block(0x307100, data));
        FakePainter p;
        // Twelve zero bytes do unpack, into seven zeros, but FakeImage refuses them and so nothing
        // may be drawn.
        draw_morph<FakeImage>(p, FakeRect{0, 0, 40, 20}, other);
        EXPECT_TRUE(p.drawn.empty());
    }
    FakePainter p;
    draw_morph<FakeImage>(p, FakeRect{0, 0, 40, 20}, Performance_Dump(nullptr));
    EXPECT_TRUE(p.drawn.empty());
}

TEST_F(ZodoverDumps, FromPageReceivesAndMovesToItsPage)
{
    // The instrument answers page 10 with blocks of page 2's addresses.
    sim.setBulk(0x540A, framedDump(0x540A, {{0x030200, sized(32, {{0, 'P'}})}, {0x042100, sized(32, {})}}));
    Page_Dump page(&device);
    ASSERT_TRUE(page.fromPage(10));
    EXPECT_EQ(page.page, 10);
    // Page 10 is 8 + 2, so slot 1 moves from 0x042100 to 0x052100, while the page block takes the
    // number directly as 0x030A00.
    EXPECT_EQ(addressesOf(page), (std::vector<int>{0x0E540A, 0x030A00, 0x052100, 0x0F540A}));
    // The page's name is read at its own page's block.
    EXPECT_EQ(page.name(), "P");

    // No reply: false, nothing re-addressed.
    Page_Dump missing(&device);
    missing.push_back(block(0x030000, {1}));
    EXPECT_FALSE(missing.fromPage(3));
    // Had the block been moved despite the failure, it would now stand at 0x030300.
    EXPECT_EQ(addressesOf(missing), std::vector<int>{0x030000});
}
