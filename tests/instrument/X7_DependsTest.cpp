// References between items: the readers of a performance's waveform,
// arpeggio and curve references and of a live set's performances, the
// remaps, the collectors and the dependency tables.
#include "instrument/X7_Document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A performance with data: `parts` active AWM2 parts with one element each,
// blocks large enough for every reference place.
XS_Perf perfWithParts(int parts = 1)
{
    XS_Perf perf;
    perf.data.size = 1;
    // The block sizes must cover the highest offsets the tests write to. In a sequence part, for
    // example, lane 3 starts at 410 * 3, and the pair written there sits at 1379 and 1380, inside
    // the 1700 bytes.
    perf.data.common = Buffer(600, 0);
    for (int p = 0; p < parts; ++p) {
        Buffer part(800, 0);
        part[24] = 1; // active
        perf.data.parts.push_back(part);
        XS_DPFM::PartData pd;
        pd.type = 0;
        pd.elements.push_back(Buffer(160, 0));
        perf.data.partData.push_back(pd);
        perf.data.arpParts.push_back(Buffer(16, 0));
        perf.data.mseqParts.push_back(Buffer(1700, 0));
    }
    perf.data.mseqSuperKnob = Buffer(500, 0);
    perf.data.mseqAudio = Buffer(1700, 0);
    return perf;
}

// Switches on the part's element and writes its waveform as a bank byte and a 16-bit number, low
// byte first. The place of the number depends on the model, so the caller passes it. 1025 is
// stored as 0x01, 0x04.
void setElement(XS_Perf& perf, int p, int bank, int number, int offset)
{
    Buffer& e = perf.data.partData[size_t(p)].elements[0];
    e[0] = 1;
    e[1] = static_cast<unsigned char>(bank);
    e[size_t(offset)] = static_cast<unsigned char>(number & 0xFF);
    e[size_t(offset) + 1] = static_cast<unsigned char>(number >> 8);
}

// The 16 bytes of a part hold eight arpeggio numbers of two bytes, low byte first, so r runs from
// 0 to 7. 10240 is stored as 0x00, 0x28.
void setArp(XS_Perf& perf, int p, int r, int number)
{
    Buffer& b = perf.data.arpParts[size_t(p)];
    b[size_t(2 * r)] = static_cast<unsigned char>(number & 0xFF);
    b[size_t(2 * r + 1)] = static_cast<unsigned char>(number >> 8);
}

int arpNumber(const XS_Perf& perf, int p, int r)
{
    const Buffer& b = perf.data.arpParts[size_t(p)];
    return b[size_t(2 * r)] | (b[size_t(2 * r + 1)] << 8);
}

// A curve reference takes two bytes, the bank and then the number within it.
void setPair(Buffer& b, size_t at, int bank, int number)
{
    b[at] = static_cast<unsigned char>(bank);
    b[at + 1] = static_cast<unsigned char>(number);
}

using Ids = qv::vector<int>;

std::vector<int> vec(const Ids& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}

// A Zodover user file.
struct UserDocument : X7_Document
{
    UserDocument() { newDocument(1); }
};

} // namespace

TEST(X7_Depends, WaveformReferences)
{
    XS_Perf perf = perfWithParts(4);
    setElement(perf, 0, 1, 5, 147);
    EXPECT_EQ(vec(perf.waveforms("Zodover3")), std::vector<int>{0x10005});
    // Other models read the number at 144, which holds 0 here.
    EXPECT_EQ(vec(perf.waveforms("Zodover2")), std::vector<int>{0x10000});

    XS_Perf old = perfWithParts();
    setElement(old, 0, 1, 5, 144);
    EXPECT_EQ(vec(old.waveforms("MODX1")), std::vector<int>{0x10005});

    setElement(perf, 1, 0, 7, 147);    // preset waveform
    setElement(perf, 2, 2, 1025, 147); // beyond the slots
    EXPECT_EQ(vec(perf.waveforms("Zodover3")), std::vector<int>{0x10005});
    // 1024 is the last waveform number that is accepted, as waveforms count from 1. In bank 2 it
    // gives 0x20400.
    setElement(perf, 2, 2, 1024, 147);
    setElement(perf, 3, 3, 9, 147);
    perf.data.partData[3].type = 2; // FM-X part: its elements do not count
    EXPECT_EQ(vec(perf.waveforms("Zodover3")), (std::vector<int>{0x10005, 0x20400}));
    perf.data.parts[2][24] = 0; // inactive part
    EXPECT_EQ(vec(perf.waveforms("Zodover3")), std::vector<int>{0x10005});

    // Stores the list just checked in the entry's references.
    perf.updateWaveformInfo("Zodover3");
    EXPECT_EQ(perf.entry.references, std::vector<int32_t>{0x10005});
    // With a size of 0 the performance counts as empty, and its blocks are not read although they
    // are still filled.
    perf.data.size = 0;
    EXPECT_TRUE(perf.waveforms("Zodover3").empty());
}

TEST(X7_Depends, ArpeggioNumbers)
{
    // User arpeggios start at 10240 with 256 to a bank. 10496 is 10240 + 256, the first of bank 2,
    // so its content number is 0x20000. Nine banks end before 10240 + 9 * 256 = 12544, which no
    // longer counts.
    const std::pair<int, int> rows[] = {{10239, -1},     {10240, 0x10000}, {10495, 0x100FF},
                                        {10496, 0x20000}, {10752, 0x30000}, {12544, -1}};
    for (const auto& [number, content] : rows) {
        XS_Perf perf = perfWithParts();
        setArp(perf, 0, 3, number);
        EXPECT_EQ(vec(perf.userArps("Zodover3")), content < 0 ? std::vector<int>{} : std::vector<int>{content})
            << number;
    }
    XS_Perf m = perfWithParts();
    // This model has seventeen banks, so 12544 is valid here and is the first of bank 10. The last
    // valid number is 10240 + 17 * 256 - 1 = 14591.
    setArp(m, 0, 0, 12544);
    setArp(m, 0, 1, 14591);
    setArp(m, 0, 2, 14592);
    EXPECT_EQ(vec(m.userArps("ZodoverM3")), (std::vector<int>{0xA0000, 0x1100FF}));

    XS_Perf two = perfWithParts(2);
    // Two parts using the same arpeggio give one entry.
    setArp(two, 0, 0, 10245);
    setArp(two, 1, 7, 10245);
    EXPECT_EQ(vec(two.userArps("Zodover3")), std::vector<int>{0x10005});
    two.data.parts[0][24] = 0;
    two.data.parts[1][24] = 0;
    EXPECT_TRUE(two.userArps("Zodover3").empty());
}

TEST(X7_Depends, RemapArpsWritesArpeggioNumbers)
{
    XS_Perf perf = perfWithParts();
    setArp(perf, 0, 0, 10240); // 0x10000
    setArp(perf, 0, 1, 10243); // 0x10003
    setArp(perf, 0, 2, 100);   // preset
    // The lists work in pairs by position. The 0 in the first list must not match the preset
    // arpeggio, which has no content number in a user bank and stays 100.
    perf.remapArps("Zodover3", {0, 0x10003}, {0x10007, 0x10004});
    EXPECT_EQ(arpNumber(perf, 0, 0), 10240);
    EXPECT_EQ(arpNumber(perf, 0, 1), 10244);
    EXPECT_EQ(arpNumber(perf, 0, 2), 100);

    // 0x30005 is written back as 10240 + 2 * 256 + 5 = 10757.
    perf.remapArps("Zodover3", {0x10000, 0x10004, 0x10004}, {0x30005, 0x10005, 0x10009});
    EXPECT_EQ(arpNumber(perf, 0, 0), 10757);
    EXPECT_EQ(arpNumber(perf, 0, 1), 10245); // the first match counts
    // A target in bank 0 is no user arpeggio, so the reference is set to 0.
    perf.remapArps("Zodover3", {0x10005}, {0x00005});
    EXPECT_EQ(arpNumber(perf, 0, 1), 0);
}

TEST(X7_Depends, CurveReferences)
{
    XS_Perf perf = perfWithParts();
    // The part's control sets are nine bytes apart from offset 614 on; this is the third. Curve 31
    // is the last of a bank.
    setPair(perf.data.parts[0], 614 + 9 * 2, 3, 31);
    EXPECT_EQ(vec(perf.userCurves("MODX1")), std::vector<int>{(3 << 16) + 31});
    // The same bytes yield nothing for these models, so the model decides whether curves are read
    // at all.
    EXPECT_TRUE(perf.userCurves("Zodover1").empty());
    EXPECT_TRUE(perf.userCurves("ZodoverM2").empty());

    XS_Perf none = perfWithParts();
    // Neither pair is a user curve: number 32 is past the last one, 31, and bank 0 is not a user
    // bank.
    setPair(none.data.parts[0], 614, 3, 32);
    setPair(none.data.parts[0], 614 + 9, 0, 5);
    EXPECT_TRUE(none.userCurves("MODX1").empty());

    XS_Perf all = perfWithParts();
    setPair(all.data.common, 291 + 9 * 15, 1, 1); // common control set 15, Zodover2
    all.data.mseqSuperKnob[28] = 1;
    setPair(all.data.mseqSuperKnob, 81 + 50 * 7, 1, 2);
    // A lane's curves count when both the first byte of the block and the lane's own byte at 13 +
    // 410 * lane are set.
    all.data.mseqParts[0][0] = 1;
    all.data.mseqParts[0][13 + 410 * 3] = 1;
    setPair(all.data.mseqParts[0], 49 + 410 * 3 + 50 * 2, 1, 3);
    setPair(all.data.mseqParts[0], 49 + 410 * 2, 1, 9); // lane 2 is off
    all.data.mseqAudio[0] = 1;
    all.data.mseqAudio[13] = 1;
    setPair(all.data.mseqAudio, 56, 2, 4);
    EXPECT_EQ(vec(all.userCurves("Zodover2")), (std::vector<int>{0x10001, 0x10002, 0x10003, 0x20004}));

    all.remapCurves("Zodover2", {0x10002, 0x20004}, {0x20010, 0x1001F});
    EXPECT_EQ(all.data.mseqSuperKnob[81 + 350], 2);
    EXPECT_EQ(all.data.mseqSuperKnob[82 + 350], 0x10);
    // The list is sorted by content number and not by place: the super knob's curve is now 0x20010
    // and comes last, although its block was 0x10002 before.
    EXPECT_EQ(vec(all.userCurves("Zodover2")), (std::vector<int>{0x10001, 0x10003, 0x1001F, 0x20010}));
    // A model without curve references is left unchanged by the remap, so the control set still
    // names 0x10001.
    all.remapCurves("Zodover1", {0x10001}, {0x10002});
    EXPECT_EQ(all.ctrlSetCurve(15, "Zodover2"), 0x10001);
}

TEST(X7_Depends, LiveSetPerformances)
{
    XS_Live live;
    live.data.size = 1;
    live.data.pages[0].slots[1].perf = (0x4020 << 8) | 5;
    live.data.pages[0].slots[2].perf = (0x3F20 << 8) | 5;
    live.data.pages[3].slots[0].perf = (0x4030 << 8) | 9;
    live.data.pages[4].slots[0].perf = (0x4020 << 8) | 5;
    // The performance used on pages 0 and 4 is listed once, and the one at 0x3F20 is left out
    // because it is not in a user bank.
    EXPECT_EQ(vec(live.userPerfs("Zodover3")), (std::vector<int>{(0x4020 << 8) | 5, (0x4030 << 8) | 9}));
    EXPECT_TRUE(live.userPerfs("ZodoverM1").empty());

    // The remap has to reach both places that use the performance; the reference outside the user
    // banks stays as it was.
    live.remapUserPerfs("Zodover3", {(0x4020 << 8) | 5}, {(0x4021 << 8) | 6});
    EXPECT_EQ(live.data.pages[0].slots[1].perf, (0x4021 << 8) | 6);
    EXPECT_EQ(live.data.pages[4].slots[0].perf, (0x4021 << 8) | 6);
    EXPECT_EQ(live.data.pages[0].slots[2].perf, (0x3F20 << 8) | 5);

    XS_Live empty;
    empty.data.pages[0].slots[0].perf = (0x4020 << 8) | 5;
    EXPECT_TRUE(empty.userPerfs("Zodover3").empty());
}

TEST(X7_Depends, CollectorsTakeNonEmptyItemsOnce)
{
    UserDocument doc;
    XS_Bank<XS_Perf>& perfs = *doc.perfs[0];
    XS_Perf& p0 = *perfs.items[0];
    XS_Perf& p1 = *perfs.items[1];
    // The slots' own numbers are kept aside and written back after assignFrom. Searches by number
    // would miss these items if they carried the number of the copied performance.
    const int c0 = p0.contentNumber(), c1 = p1.contentNumber();
    p0.assignFrom(perfWithParts(2));
    p1.assignFrom(perfWithParts());
    p0.entry.content_number = c0;
    p1.entry.content_number = c1;
    setArp(p0, 0, 0, 10240 + 3);
    setArp(p0, 1, 0, 10240 + 4); // arpeggio 4 stays empty
    setArp(p1, 0, 0, 10240 + 3);
    setElement(p0, 0, 1, 2, 147);
    doc.arps[0]->items[3]->data = Buffer({1});
    // Slot 1 is waveform number 2, as waveforms count from 1, so this is the one the element
    // refers to.
    doc.waves[0]->items[1]->init("Zodover3");

    EXPECT_EQ(doc.perfArps(&p0).size(), 1u);
    EXPECT_EQ(doc.perfArps(&p0)[0], doc.arps[0]->items[3]);
    ASSERT_EQ(doc.perfWaves(&p0).size(), 1u);
    EXPECT_EQ(doc.perfWaves(&p0)[0]->contentNumber(), 0x10002);
    EXPECT_EQ(doc.perfsArps({&p0, &p1}).size(), 1u);

    // One smart-morph entry per performance; null for one without an item.
    XS_Perf stray = perfWithParts();
    stray.entry.content_number = 0x123456;
    // The result has the same length and order as the argument, so a caller can match the two by
    // index. Leaving out the null would shift the entries after it.
    const auto morphs = doc.perfsMorphs({&p0, &stray, &p1});
    ASSERT_EQ(morphs.size(), 3u);
    EXPECT_NE(morphs[0], nullptr);
    EXPECT_EQ(morphs[1], nullptr);
    EXPECT_EQ(morphs[2]->contentNumber(), p1.contentNumber());

    XS_Live& live = *doc.lives[0]->items[0];
    live.data.size = 1;
    live.data.pages[0].slots[0].perf = (0x4020 << 8) | 1;
    live.data.pages[0].slots[1].perf = (0x4020 << 8) | 0;
    live.data.pages[0].slots[2].perf = (0x4020 << 8) | 2; // empty slot
    const auto used = doc.livePerfs(&live);
    ASSERT_EQ(used.size(), 2u);
    // The result follows bank order: program 0 comes first even though the live set names program
    // 1 before it.
    EXPECT_EQ(used[0], &p0);
    EXPECT_EQ(used[1], &p1);
    EXPECT_EQ(doc.livesPerfs({&live, &live}).size(), 2u);
}

TEST(X7_Depends, CalcDependsListsUsersInBankOrder)
{
    UserDocument doc;
    XS_Bank<XS_Perf>& perfs = *doc.perfs[0];
    for (int i : {0, 5}) {
        XS_Perf& p = *perfs.items[size_t(i)];
        const int content = p.contentNumber();
        p.assignFrom(perfWithParts(2));
        p.entry.content_number = content;
        // Both parts use the same arpeggio, yet the performance must appear once among its users.
        setArp(p, 0, 0, 10240 + 3);
        setArp(p, 1, 1, 10240 + 3);
    }
    XS_Live& live = *doc.lives[0]->items[2];
    live.data.size = 1;
    live.data.pages[1].slots[3].perf = (0x4020 << 8) | 5;

    // An import source gets no dependency tables.
    doc.importSource = true;
    doc.calcDepends();
    EXPECT_TRUE(doc.arpPerfs.empty());
    EXPECT_TRUE(doc.perfLives.empty());

    doc.importSource = false;
    doc.calcDepends();
    const auto& users = doc.arpPerfs[0x10003];
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], perfs.items[0]);
    EXPECT_EQ(users[1], perfs.items[5]);
    ASSERT_EQ(doc.perfLives[(0x4020 << 8) | 5].size(), 1u);
    EXPECT_EQ(doc.perfLives[(0x4020 << 8) | 5][0], &live);

    // Both references have to go, since one left over would keep the performance listed as a user.
    for (int i : {0, 5}) {
        setArp(*perfs.items[size_t(i)], 0, 0, 0);
        setArp(*perfs.items[size_t(i)], 1, 1, 0);
    }
    // The tables are built anew on each call, so users that have dropped their references
    // disappear.
    doc.calcDepends();
    EXPECT_TRUE(doc.arpPerfs[0x10003].empty());
}
