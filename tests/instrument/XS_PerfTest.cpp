// The performance item: slot numbering, name and category, part and element
// fields, curve and arpeggio references, bounds of every accessor, texts and
// the clipboard form.
#include "instrument/XS_Perf.h"

#include "FakeDeviceLookup.h"
#include "core/Archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ZodoverM models are not in this list: there a library Patch reads back as a user Patch, so
// the exact round trip that loops over these names would not hold for them.
const char* const kZodoverModels[] = {"Zodover1", "Zodover2", "Zodover3", "MODX1", "MODX2"};

// Packs the bank above the low eight bits and the program into them, so P(0x4020, 5) is 0x402005.
// The program must stay below 256, since a larger one would be ORed into the bank bits.
Patch P(int bank, int program)
{
    return Patch(uint32_t((bank << 8) | program));
}

// A performance with data in the block sizes of the newest layout.
XS_Perf makePerf(int parts = 2, int elements = 4)
{
    XS_Perf perf;
    // The size is not the byte count of the blocks below, so a test must not compare it with them.
    perf.data.size = 1;
    perf.data.common.resize(512, 0);
    for (int p = 0; p < parts; ++p) {
        // The four vectors filled in this loop run in parallel: each pass appends one entry to all
        // of them, so that a part index means the same part in parts, partData, mseqParts and
        // arpParts.
        perf.data.parts.push_back(Buffer(763, 0));
        XS_DPFM::PartData pd;
        for (int e = 0; e < elements; ++e)
            pd.elements.push_back(Buffer(149, 0));
        perf.data.partData.push_back(pd);
        // Four lanes lie 410 bytes apart in this block. The last curve reference the tests use
        // starts at 410 * 3 + 350 + 56 = 1636, so its two bytes are exactly the last two of the
        // 1638.
        perf.data.mseqParts.push_back(Buffer(1638, 0));
        // Room for eight references of two bytes each; reference 3 is at bytes 6 and 7.
        perf.data.arpParts.push_back(Buffer(16, 0));
    }
    perf.data.mseqSuperKnob.resize(432, 0);
    perf.data.mseqAudio.resize(1638, 0);
    return perf;
}

} // namespace

TEST(XS_PerfNumbering, ContentBanksPerModel)
{
    // A content number is the content bank shifted left by eight, ORed with the program. The same
    // Patch bank 0x4020 becomes 0x3F10 on one model and 0x3F20 on another, which is why every
    // conversion needs the model name.
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x4020, 5), "Zodover1"), (0x3F10 << 8) | 5);
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x4020, 5), "MODX2"), (0x3F20 << 8) | 5);
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x4200, 5), "ZodoverM1"), (0x4000 << 8) | 5);
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x4028, 0), "Zodover1"), 0x3F18 << 8);
    // Library banks start at Patch bank 0x4028, which is content bank 0x3F28 on this model. 0x404F
    // - 0x4028 is 39, so the last library bank is 0x3F28 + 39.
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x404F, 127), "Zodover3"), ((0x3F28 + 39) << 8) | 127);

    // Outside the performance banks: content bank 0, and back to bank 0.
    EXPECT_EQ(XS_Perf::Patch_to_Id(P(0x4025, 9), "Zodover2"), 9);
    EXPECT_EQ(XS_Perf::Id_to_Patch(9, "Zodover2"), P(0, 9));

    // Zodover M: library content banks read back as user Patches.
    const int libraryId = XS_Perf::Patch_to_Id(P(0x4208, 3), "ZodoverM2");
    EXPECT_EQ(libraryId, (0x4000 << 8) | 3);
    EXPECT_EQ(XS_Perf::Id_to_Patch(libraryId, "ZodoverM2"), P(0x4200, 3));
}

TEST(XS_PerfNumbering, EveryUserAndLibraryPatchRoundTrips)
{
    for (const char* model : kZodoverModels) {
        SCOPED_TRACE(model);
        int checked = 0;
        for (int bank = 0x4020; bank < 0x4050; ++bank) {
            // Banks 0x4025 to 0x4027 lie between the five user banks and the library banks. They
            // convert to content bank 0 and cannot be recovered, so they have no round trip.
            if (bank >= 0x4025 && bank < 0x4028)
                continue;
            for (int program = 0; program < 128; ++program) {
                const Patch p = P(bank, program);
                ASSERT_EQ(XS_Perf::Id_to_Patch(XS_Perf::Patch_to_Id(p, model), model), p);
                ++checked;
            }
        }
        // From 0x4020 up to 0x404F there are 48 banks; less the three skipped, 45 remain with 128
        // programs each. The count shows that the skip removed no more than the gap.
        EXPECT_EQ(checked, 45 * 128);
    }
}

TEST(XS_PerfNumbering, LocationsOfPatches)
{
    // Location 1 is the user bank and the libraries follow from 2, each spanning five Patch banks.
    // 0x402D is five banks after 0x4028, so it opens the second library, location 3.
    EXPECT_EQ(XS_Perf::BankOfPatch(P(0x402D, 0), "Zodover3"), 3);
    EXPECT_EQ(XS_Perf::BankOfPatch(P(0x4025, 0), "Zodover3"), 0);
    // 0x402F is two banks into its library, so the index is 2 * 128 + 2 = 258. For a Patch in the
    // gap, as in the next check, only the program number is left as index.
    EXPECT_EQ(XS_Perf::IndexOfPatch(P(0x402F, 2), "Zodover3"), 258);
    EXPECT_EQ(XS_Perf::IndexOfPatch(P(0x4026, 17), "Zodover3"), 17);
    EXPECT_EQ(XS_Perf::PatchAtLocation(1, 300, "MODX2"), P(0x4022, 44));
    // The highest valid place: library start 0x4028 + 7 * 5 = 0x404B, and index 639 is 4 * 128 +
    // 127, which adds four banks and gives 0x404F.
    EXPECT_EQ(XS_Perf::PatchAtLocation(9, 639, "MODX2"), P(0x404F, 127));
    // Zodover M has more locations than the others: its libraries start at 0x4208, and location 17
    // adds 15 * 5 = 75 banks, which is 0x4253. Location 10 on MODX2 already gives an empty Patch.
    EXPECT_EQ(XS_Perf::PatchAtLocation(17, 0, "ZodoverM1"), P(0x4253, 0));
    EXPECT_EQ(XS_Perf::PatchAtLocation(10, 0, "MODX2"), Patch());
    EXPECT_EQ(XS_Perf::PatchAtLocation(0, 0, "MODX2"), Patch());
    // A redirect keeps the place inside the bank: 0x402A is two banks into its library, and
    // location 4 starts at 0x4032, hence 0x4034. A Patch outside the performance banks has no such
    // offset and goes to the first bank with its program kept.
    EXPECT_EQ(XS_Perf::RedirectBank(4, P(0x402A, 7), "Zodover3"), P(0x4034, 7));
    EXPECT_EQ(XS_Perf::RedirectBank(1, P(0x4100, 7), "Zodover3"), P(0x4020, 7));

    XS_Perf perf;
    perf.setPatch(P(0x4023, 9), "Zodover2");
    EXPECT_EQ(perf.entry.content_number, ((0x3F20 + 3) << 8) | 9);
    EXPECT_EQ(perf.patch("Zodover2"), P(0x4023, 9));
}

TEST(XS_Perf, SetNameStoresAsciiAndCategory)
{
    XS_Perf perf = makePerf();
    // The category becomes the number before the colon in the content name, main * 16 + sub, here
    // 2 * 16 + 5 = 37. It is read when the name is set, so these bytes must be in place first.
    perf.data.parts[0][22] = 2; // main category
    perf.data.parts[0][23] = 5; // sub category
    perf.setName("ElevenChars  ", "MODX2");
    EXPECT_EQ(perf.entry.content_name, "37:ElevenChars");
    EXPECT_EQ(perf.entry.filename, "ElevenChars");
    // The name field is the first 20 bytes of the common block. All of them are compared, so the
    // zero fill after a short name is checked along with the dropped trailing blanks.
    const std::vector<unsigned char> field(perf.data.common.begin(), perf.data.common.begin() + 20);
    std::vector<unsigned char> expect{'E', 'l', 'e', 'v', 'e', 'n', 'C', 'h', 'a', 'r', 's'};
    expect.resize(20, 0);
    EXPECT_EQ(field, expect);
    EXPECT_EQ(perf.name(), "ElevenChars");

    // The two UTF-8 bytes of the accented letter are one character and so give a single question
    // mark, not two.
    perf.setName("Caf\xC3\xA9 Bar", "MODX2");
    EXPECT_EQ(perf.name(), "Caf? Bar");

    // A marker in the byte right after the name field: a name of 25 characters must be cut at 20
    // and leave it alone.
    perf.data.common[20] = 0x5A;
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    perf.setName(longName, "MODX2");
    EXPECT_EQ(std::string(perf.data.common.begin(), perf.data.common.begin() + 20), longName.substr(0, 20));
    EXPECT_EQ(perf.data.common[20], 0x5A);
    // The entry keeps all 25 characters while the record holds 20. As name() reads the record, the
    // two differ after a long name.
    EXPECT_EQ(perf.entry.content_name, "37:" + longName);
    EXPECT_EQ(perf.entry.filename, longName);
    EXPECT_EQ(perf.name(), longName.substr(0, 20));
}

TEST(XS_Perf, CategoryFlagsAndValues)
{
    XS_Perf perf = makePerf(3);
    perf.data.parts[0][22] = 3;
    perf.data.parts[1][22] = 5;
    perf.data.parts[2][22] = 33;  // bit 1
    perf.data.parts[2][23] = 0x80; // adds one: bit 2
    perf.setName("x", "Zodover3");
    // Each part sets the bit of its main category modulo 32. 33 * 128 + 0x80 equals 34 * 128, so
    // the high bit of the sub category carries into the main one and the third part sets bit 2
    // instead of bit 1.
    EXPECT_EQ(perf.entry.cat_flag, (1u << 3) | (1u << 5) | (1u << 2));
    // Without a part index the category is that of part 0, and the setter below writes there too.
    EXPECT_EQ(perf.getCategory7("Zodover3"), 3 * 128);
    EXPECT_EQ(perf.getCategory7(2, "Zodover3"), 33 * 128 + 0x80);
    perf.setCategory7(15 * 128 + 3, "Zodover3");
    EXPECT_EQ(perf.data.parts[0][22], 15);
    EXPECT_EQ(perf.data.parts[0][23], 3);

    // Zodover M keeps the category in its third common block.
    XS_Perf m = makePerf();
    m.data.mData2 = Buffer({1, 2});
    // The packed form is main * 128 + sub on this model as well, so the bytes 1 and 2 give 130.
    EXPECT_EQ(m.getCategory7("ZodoverM1"), 130);
    m.setCategory7(15 * 128, "ZodoverM1");
    EXPECT_EQ(m.data.mData2, Buffer({15, 0}));

    FakeDeviceLookup device;
    XS_Perf d = makePerf();
    d.data.parts[0][22] = 1;
    d.data.parts[0][23] = 1;
    d.setName("Grand", "MODX2");
    EXPECT_EQ(d.categoryName(&device, "MODX2"), "Piano");
    EXPECT_EQ(d.categoryNameFull(&device, "MODX2"), "Pf:Acoustic");
    EXPECT_EQ(d.nameFull(&device, "MODX2"), "Piano:Grand");
    d.setCategoryNameFull("Dr:--", &device, "MODX2");
    // 1920 is 15 * 128 with sub category 0. The unknown text that follows must leave this value as
    // it is rather than reset it.
    EXPECT_EQ(d.getCategory7("MODX2"), 1920);
    d.setCategoryNameFull("unknown", &device, "MODX2");
    EXPECT_EQ(d.getCategory7("MODX2"), 1920);
    // A null device lookup is accepted and gives an empty text.
    EXPECT_EQ(d.categoryName(nullptr, "MODX2"), "");
}

TEST(XS_Perf, WithoutDataEverythingReadsNone)
{
    FakeDeviceLookup device;
    XS_Perf perf;
    EXPECT_FALSE(perf.hasData());
    EXPECT_EQ(perf.name(), "");
    EXPECT_EQ(perf.nameFull(&device, "MODX2"), "");
    // Numbers report a missing record as -1, since 0 is a valid category and a valid volume; texts
    // report it as an empty string.
    EXPECT_EQ(perf.getCategory7("MODX2"), -1);
    EXPECT_EQ(perf.getCategory7(0, "MODX2"), -1);
    EXPECT_EQ(perf.categoryNameFull(&device, "MODX2"), "");
    perf.setName("Name", "MODX2");
    EXPECT_EQ(perf.entry.content_name, "");
    EXPECT_EQ(perf.volume(), -1);
    EXPECT_EQ(perf.partCount(), 0);
}

TEST(XS_Perf, ArpeggioReferences)
{
    XS_Perf perf = makePerf();
    struct Row
    {
        int value;
        const char* model;
        int content;
    };
    // The high byte selects the user or library bank: 0x28 is bank 1, so 0x2805 gives bank 1 with
    // number 5. The rows sit on both edges of the range, which ends at 0x30 on Zodover3 and at
    // 0x38 on Zodover M, and values outside give 0.
    const Row rows[] = {
        {0x2805, "Zodover3", (1 << 16) + 5},    {0x2A10, "Zodover3", (3 << 16) + 0x10},
        {0x27FF, "Zodover3", 0},                {0x2900, "MODX2", 2 << 16},
        {0x30FF, "Zodover3", (9 << 16) + 0xFF}, {0x3100, "Zodover3", 0},
        {0x3100, "ZodoverM1", 10 << 16},        {0x38FF, "ZodoverM1", (17 << 16) + 0xFF},
        {0x3900, "ZodoverM1", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // A reference is stored low byte first at twice its index, so reference 3 takes bytes 6
        // and 7.
        perf.data.arpParts[1][6] = r.value & 0xFF;
        perf.data.arpParts[1][7] = (r.value >> 8) & 0xFF;
        EXPECT_EQ(perf.userArpId(1, 3, r.model), r.content);
    }
    perf.setUserArpId(0, 2, (2 << 16) + 7, "Zodover3");
    EXPECT_EQ(perf.data.arpParts[0][4], 0x07);
    EXPECT_EQ(perf.data.arpParts[0][5], 0x29);
    // Leaves a nonzero reference behind, so that the next call can be seen to clear it: bank 10
    // does not exist on Zodover3 and the setter stores 0 instead of keeping the old value.
    perf.setUserArpId(0, 2, (1 << 16) + 7, "Zodover3");
    EXPECT_EQ(perf.data.arpParts[0][5], 0x28);
    perf.setUserArpId(0, 2, (10 << 16) + 7, "Zodover3");
    EXPECT_EQ(perf.data.arpParts[0][4], 0);
    EXPECT_EQ(perf.data.arpParts[0][5], 0);
}

TEST(XS_Perf, ElementWaveforms)
{
    for (const char* model : {"Zodover2", "Zodover3", "MODX1", "MODX2"}) {
        SCOPED_TRACE(model);
        XS_Perf perf = makePerf();
        // The waveform number has a different place on the two newer models, 147 against 144. In
        // the 149-byte element 147 and 148 are the last two bytes.
        const int at = XS_Perf::ElementNumOffset(model);
        EXPECT_EQ(at, std::string(model) == "Zodover3" || std::string(model) == "MODX2" ? 147 : 144);
        // A reference into the record, so the direct writes below are seen by the accessors at
        // once.
        Buffer& el = perf.data.partData[1].elements[2];
        el[0] = 1;
        el[1] = 1;
        // The number is stored low byte first: 0x01 and 0x04 give 0x0401, which is 1025 and one
        // above the highest valid number. Clearing the low byte gives 1024, which is accepted.
        el[at] = 0x01;
        el[at + 1] = 0x04; // 1025
        EXPECT_EQ(perf.elementWaveform(1, 2, model), 0);
        el[at] = 0x00; // 1024
        EXPECT_EQ(perf.elementWaveform(1, 2, model), (1 << 16) + 1024);
        // Byte 0 is the used flag and byte 1 the bank. Either one at zero makes the whole
        // reference read as 0, although the number is still there.
        el[0] = 0;
        EXPECT_EQ(perf.elementWaveform(1, 2, model), 0);
        el[0] = 1;
        el[1] = 0;
        EXPECT_EQ(perf.elementWaveform(1, 2, model), 0);

        // Writing a reference sets bank and number but does not switch the element on, so a caller
        // has to call setElementUsed as well. Writing 0, at the end of this loop, does switch it
        // off.
        perf.setElementWaveform(0, 1, (3 << 16) + 700, model);
        EXPECT_EQ(perf.elementBank(0, 1), 3);
        EXPECT_EQ(perf.elementNum(0, 1, model), 700);
        EXPECT_FALSE(perf.isElementUsed(0, 1)); // byte 0 is left as it was
        perf.setElementUsed(0, 1, true);
        EXPECT_EQ(perf.elementWaveform(0, 1, model), (3 << 16) + 700);
        perf.setElementWaveform(0, 1, 0, model);
        EXPECT_FALSE(perf.isElementUsed(0, 1));
    }
}

TEST(XS_Perf, CurveReferences)
{
    XS_Perf perf = makePerf();
    perf.data.common[371] = 2;
    // A curve number of 40 is out of range and makes the reference read as none; 31 is accepted.
    perf.data.common[372] = 40;
    EXPECT_EQ(perf.ctrlSetCurve(0, "Zodover3"), 0);
    perf.data.common[372] = 31;
    EXPECT_EQ(perf.ctrlSetCurve(0, "Zodover3"), (2 << 16) | 31);

    struct Row
    {
        const char* model;
        int common, part;
    };
    // Offsets of the first curve reference in the common block and in a part, for each model.
    // Further references follow every nine bytes: index 4 adds 36 and index 15 adds 135.
    const Row rows[] = {{"Zodover2", 291, 613}, {"MODX1", 291, 614}, {"Zodover3", 371, 621}, {"MODX2", 371, 622}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model);
        XS_Perf p = makePerf();
        p.setCtrlSetCurve(4, (1 << 16) | 9, r.model);
        EXPECT_EQ(p.data.common[size_t(r.common + 36)], 1);
        EXPECT_EQ(p.data.common[size_t(r.common + 37)], 9);
        EXPECT_EQ(p.ctrlSetCurve(4, r.model), (1 << 16) | 9);
        p.setPartCtrlSetCurve(1, 15, (3 << 16) | 2, r.model);
        EXPECT_EQ(p.data.parts[1][size_t(r.part + 135)], 3);
        EXPECT_EQ(p.data.parts[1][size_t(r.part + 136)], 2);
        EXPECT_EQ(p.partCtrlSetCurve(1, 15, r.model), (3 << 16) | 2);
    }
    // No control-set references on the first generation and Zodover M.
    for (const char* model : {"Zodover1", "ZodoverM2"}) {
        XS_Perf p = makePerf();
        p.setCtrlSetCurve(0, (1 << 16) | 1, model);
        EXPECT_EQ(p.ctrlSetCurve(0, model), 0);
        // Reading 0 alone would not show whether something was stored, so the whole block is
        // compared with zeros.
        EXPECT_EQ(p.data.common, Buffer(512, 0));
    }

    XS_Perf m = makePerf();
    m.setMseqSuperKnobCurve(6, true, (1 << 16) | 5, "MODX2");
    // The lanes of this block are 50 bytes apart, so lane 6 adds 300 to the start of the second
    // curve at 81.
    EXPECT_EQ(m.data.mseqSuperKnob[81 + 300], 1);
    EXPECT_EQ(m.mseqSuperKnobCurve(6, true, "MODX2"), (1 << 16) | 5);
    // The second curve of lane 7 ends one byte beyond a 432-byte block.
    m.setMseqSuperKnobCurve(7, true, (1 << 16) | 5, "MODX2");
    // The first byte of that reference would still fit, but it stays 0: a reference is written
    // whole or not at all.
    EXPECT_EQ(m.data.mseqSuperKnob[431], 0);
    EXPECT_EQ(m.mseqSuperKnobCurve(7, true, "MODX2"), 0);
    m.setMseqPartCurve(1, 3, 7, true, (2 << 16) | 6, "MODX2");
    EXPECT_EQ(m.data.mseqParts[1][410 * 3 + 350 + 56], 2);
    EXPECT_EQ(m.mseqPartCurve(1, 3, 7, true, "MODX2"), (2 << 16) | 6);
    m.setMseqAudioCurve(0, 0, false, (1 << 16) | 1, "MODX2");
    EXPECT_EQ(m.data.mseqAudio[49], 1);
    EXPECT_EQ(m.mseqAudioCurve(0, 0, false, "MODX2"), (1 << 16) | 1);

    EXPECT_FALSE(m.mseqSuperKnobActive("MODX2"));
    m.data.mseqSuperKnob[28] = 1;
    EXPECT_TRUE(m.mseqSuperKnobActive("MODX2"));
    // A lane is active only if its own switch, byte 13 of the lane, and the switch of the whole
    // part in byte 0 of the block are both on. The lane switch alone is not enough.
    m.data.mseqParts[0][410 * 2 + 13] = 1;
    EXPECT_FALSE(m.mseqPartActive(0, 2, "MODX2"));
    m.data.mseqParts[0][0] = 1;
    EXPECT_TRUE(m.mseqPartActive(0, 2, "MODX2"));
    m.data.mseqAudio[0] = 1;
    m.data.mseqAudio[13] = 1;
    EXPECT_TRUE(m.mseqAudioActive(0, "MODX2"));
}

TEST(XS_Perf, ElementAndPartFields)
{
    XS_Perf perf = makePerf();
    perf.data.parts[1][24] = 1;
    EXPECT_TRUE(perf.isPartActive(1));
    EXPECT_FALSE(perf.isPartActive(0));
    perf.setReverb(1, 100);
    // 128 is one above the largest 7-bit value, so it does not reach the part.
    perf.setChorus(1, 128);
    EXPECT_EQ(perf.data.parts[1][37], 100);
    EXPECT_EQ(perf.data.parts[1][38], 0);
    EXPECT_EQ(perf.partCount(), 2);
    EXPECT_EQ(perf.elementCount(1), 4);

    perf.setElementLoKey(0, 3, 10);
    perf.setElementHiKey(0, 3, 20);
    perf.setElementLoVelo(0, 3, 30);
    perf.setElementHiVelo(0, 3, 40);
    EXPECT_EQ(perf.elementLoKey(0, 3), 10);
    EXPECT_EQ(perf.elementHiKey(0, 3), 20);
    EXPECT_EQ(perf.elementLoVelo(0, 3), 30);
    EXPECT_EQ(perf.elementHiVelo(0, 3), 40);
    perf.setElementCutoff(0, 3, 91);
    perf.setElementVeloSens(0, 3, 92);
    perf.setElementCoarse(0, 3, 93);
    const Buffer& el = perf.data.partData[0].elements[3];
    EXPECT_EQ(el[92], 91);
    EXPECT_EQ(el[41], 92);
    EXPECT_EQ(el[67], 93);

    Buffer& e2 = perf.data.partData[0].elements[2];
    // Byte 20 starts out nonzero, so the 0 expected after the call can only come from a write.
    e2[20] = 9;
    perf.setElementEffects(0, 2, 5, 200);
    EXPECT_EQ(e2[18], 5);
    EXPECT_EQ(e2[19], 0);
    EXPECT_EQ(e2[20], 0);
    // The six values do not go to consecutive bytes: the fifth lands at 52 and the sixth at 48.
    // The call also sets bytes 50 and 51 to 127, which no argument asks for.
    perf.setElementAEG(0, 2, {1, 2, 3, -1, 5, 6});
    EXPECT_EQ(e2[44], 2);
    EXPECT_EQ(e2[45], 3);
    EXPECT_EQ(e2[46], 0);
    EXPECT_EQ(e2[52], 5);
    EXPECT_EQ(e2[48], 6);
    EXPECT_EQ(e2[49], 0);
    EXPECT_EQ(e2[50], 127);
    EXPECT_EQ(e2[51], 127);
    perf.data.common[35] = 100;
    EXPECT_EQ(perf.volume(), 100);
}

// Indices outside the record and blocks shorter than the fields read none
// and write nothing (run under the address sanitizer).
TEST(XS_Perf, AccessorsStayInsideTheRecord)
{
    // Every block here ends before most of its fields. The element, for one, has its used flag and
    // bank but no room for a number, so a check of the index alone would not be enough.
    XS_Perf shortBlocks;
    shortBlocks.data.size = 1;
    shortBlocks.data.common = Buffer(5, 0);
    shortBlocks.data.parts.push_back(Buffer(10, 0));
    XS_DPFM::PartData pd;
    pd.elements.push_back(Buffer(2, 1));
    shortBlocks.data.partData.push_back(pd);
    shortBlocks.data.mseqParts.push_back(Buffer(3, 1));
    shortBlocks.data.arpParts.push_back(Buffer(1, 0));
    shortBlocks.data.mseqSuperKnob = Buffer(4, 1);
    shortBlocks.data.mseqAudio = Buffer(2, 1);

    XS_Perf full = makePerf(1, 1);
    const std::string m = "MODX2";
    for (XS_Perf* perf : {&shortBlocks, &full}) {
        // The copy is taken before the calls, so that the comparison at the end of the pass covers
        // everything the setters might have touched.
        const XS_Perf before = *perf;
        for (int p : {-1, 1, 2, 1 << 30}) {
            for (int e : {-1, 1, 2, 1 << 30}) {
                if (perf == &shortBlocks && p == 1 && e == 1)
                    continue;
                SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(e));
                EXPECT_FALSE(perf->isElementUsed(p, e));
                // Single fields report -1 for a bad index, while the combined references, such as
                // elementWaveform, report 0.
                EXPECT_EQ(perf->elementBank(p, e), -1);
                EXPECT_EQ(perf->elementNum(p, e, m), -1);
                EXPECT_EQ(perf->elementLoKey(p, e), -1);
                EXPECT_EQ(perf->elementHiVelo(p, e), -1);
                EXPECT_EQ(perf->elementWaveform(p, e, m), 0);
                perf->setElementUsed(p, e, true);
                perf->setElementBank(p, e, 1);
                perf->setElementNum(p, e, 5, m);
                perf->setElementLoKey(p, e, 1);
                perf->setElementEffects(p, e, 1, 1);
                perf->setElementAEG(p, e, {1, 1, 1, 1, 1, 1});
                perf->setElementCutoff(p, e, 1);
                perf->setElementWaveform(p, e, (1 << 16) + 1, m);
                perf->setElementWaveform(p, e, 0, m);
            }
            EXPECT_FALSE(perf->isPartActive(p));
            EXPECT_EQ(perf->elementCount(p), 0);
            EXPECT_EQ(perf->getCategory7(p, m), -1);
            EXPECT_EQ(perf->userArpId(p, 0, m), 0);
            EXPECT_EQ(perf->partCtrlSetCurve(p, 0, m), 0);
            EXPECT_EQ(perf->mseqPartCurve(p, 0, 0, false, m), 0);
            EXPECT_FALSE(perf->mseqPartActive(p, 0, m));
            perf->setReverb(p, 1);
            perf->setUserArpId(p, 0, (1 << 16) + 1, m);
            perf->setPartCtrlSetCurve(p, 0, 1 << 16, m);
            perf->setMseqPartCurve(p, 0, 0, false, 1 << 16, m);
        }
        // The huge index matters because references are found by multiplying: 2^28 * 9 is
        // 2415919104, which no longer fits a 32-bit int and could wrap to an offset that looks
        // valid.
        for (int i : {-1, 16, 1 << 28}) {
            EXPECT_EQ(perf->ctrlSetCurve(i, m), 0);
            EXPECT_EQ(perf->userArpId(0, i, m), 0);
            EXPECT_EQ(perf->mseqSuperKnobCurve(i, true, m), 0);
            EXPECT_EQ(perf->mseqAudioCurve(i, i, true, m), 0);
            EXPECT_FALSE(perf->mseqAudioActive(i, m));
            perf->setCtrlSetCurve(i, 1 << 16, m);
            perf->setUserArpId(0, i, (1 << 16) + 1, m);
            perf->setMseqSuperKnobCurve(i, false, 1 << 16, m);
            perf->setMseqAudioCurve(i, i, false, 1 << 16, m);
        }
        // The sanitizer sees only writes outside a block; this comparison also catches one that
        // lands on a wrong byte inside the record.
        EXPECT_EQ(perf->data, before.data);
    }
    // The short record's own fields: what does not fit is not read.
    EXPECT_EQ(shortBlocks.getCategory7(m), -1);
    EXPECT_EQ(shortBlocks.volume(), -1);
    EXPECT_EQ(shortBlocks.elementNum(0, 0, m), -1);
    EXPECT_EQ(shortBlocks.ctrlSetCurve(0, m), 0);
    EXPECT_FALSE(shortBlocks.mseqSuperKnobActive(m));
    shortBlocks.setCategory7(5, m);
    shortBlocks.setName("A long name here", m);
    // The name fills the five bytes that exist and the block does not grow, while the entry below
    // receives the full text.
    EXPECT_EQ(shortBlocks.data.common, Buffer({'A', ' ', 'l', 'o', 'n'}));
    // Cut to seven bits, both halves of 65535 are 127, and the prefix is 127 * 16 + 127 = 2159.
    EXPECT_EQ(shortBlocks.entry.content_name, "2159:A long name here"); // no category: 65535
}

TEST(XS_Perf, InfoAndClipboard)
{
    XS_Perf perf = makePerf();
    perf.setPatch(P(0x4021, 3), "Zodover3");
    perf.setName("Clip", "Zodover3");
    perf.morphReset = true;
    Archive ar;
    perf.toClipboard("Zodover3", ar);
    Buffer bytes;
    ar.toBuffer(bytes);
    // The form starts with the model name and its terminating zero. The explicit length 9 keeps
    // that zero in the expected string, which would otherwise end before it.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), std::string("Zodover3\0", 9));

    Archive in;
    in.openBufferRead(bytes);
    XS_Perf back;
    // Set on both sides, so that the false expected below shows that reading clears the flag and
    // that the source's value is not carried over.
    back.morphReset = true;
    back.fromClipboard(in);
    // Everything written must also be consumed, or data that follows in the same archive would be
    // read from the wrong position.
    EXPECT_EQ(in.pos(), static_cast<long long>(bytes.size()));
    EXPECT_FALSE(back.morphReset);
    EXPECT_EQ(back.entry.content_number, perf.entry.content_number);
    EXPECT_EQ(back.entry.content_name, "0:Clip");
    EXPECT_EQ(back.data.common, perf.data.common);
    EXPECT_EQ(back.data.partData, perf.data.partData);

    const std::string info = back.info("Zodover3");
    EXPECT_EQ(info.substr(0, back.entry.toString().size()), back.entry.toString());
    EXPECT_EQ(info.substr(back.entry.toString().size()),
              "\npatch = " + P(0x4021, 3).toString() + "\nbank=1\ndata_size = " + std::to_string(back.data.size));
}
