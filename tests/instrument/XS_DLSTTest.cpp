// Live-set data: sizes per model, slot fields, name normalisation and the
// Zodover M skip.
#include "instrument/XS_DLST.h"

#include "core/Archive.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ByteVec = std::vector<unsigned char>;

// Goes through a real Archive and copies its buffer into a plain vector, so the tests can index
// and compare single bytes.
ByteVec write(const XS_DLST& d, const std::string& model)
{
    Archive ar;
    d.toArchive(model, ar);
    Buffer out;
    ar.toBuffer(out);
    return ByteVec(out.begin(), out.end());
}

// When end is given it receives the archive position after reading, which shows where the reader
// stopped.
XS_DLST read(const ByteVec& bytes, const std::string& model, long long* end = nullptr)
{
    Archive ar;
    ar.openBufferRead(bytes);
    XS_DLST d;
    d.fromArchive(model, ar);
    if (end)
        *end = ar.pos();
    return d;
}

unsigned be32(const ByteVec& b, size_t at)
{
    // Casting before the shift keeps a byte of 0x80 or more out of the sign bit of int. There is
    // no bounds check, so at + 3 must lie inside b.
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | b[at + 3];
}

// Offset of slot s of page p in an item of the model.
size_t slotAt(const std::string& model, int p, int s)
{
    // The 8 covers the two length words, and each 21 is a name field of 20 characters and a zero.
    // With 27-byte slots a page takes 21 + 16 * 27 = 453 bytes, so slot 5 of page 2 starts at 29 +
    // 906 + 21 + 135 = 1091.
    return 8 + 21 + size_t(p) * (21 + 16 * size_t(XS_DLST::SlotSize(model))) + 21 +
           size_t(s) * size_t(XS_DLST::SlotSize(model));
}

} // namespace

TEST(XS_DLST, DefaultSetSizes)
{
    struct Row
    {
        const char* model;
        unsigned outer, inner;
    };
    // The inner length is 21 + 16 * (21 + 16 * slot size): slots of 27 bytes give 7269, slots of
    // 286 bytes give 73573. The outer length adds the 4 bytes of the inner word.
    for (const Row& r : {Row{"Zodover2", 7273, 7269}, Row{"Zodover1", 7273, 7269}, Row{"MODX1", 7273, 7269},
                         Row{"MODX2", 73577, 73573}, Row{"Zodover3", 73577, 73573}}) {
        SCOPED_TRACE(r.model);
        XS_DLST d;
        const ByteVec b = write(d, r.model);
        ASSERT_EQ(b.size(), r.outer + 4);
        EXPECT_EQ(be32(b, 0), r.outer);
        EXPECT_EQ(be32(b, 4), r.inner);
        // Writing also updates size, although write() takes the record by const reference.
        EXPECT_EQ(d.size, int(r.outer));
    }
}

TEST(XS_DLST, DefaultsAndSlotFields)
{
    const XS_DLST d;
    ASSERT_EQ(d.pages.size(), 16u);
    ASSERT_EQ(d.pages[0].slots.size(), 16u);
    const XS_DLST::Slot& s = d.pages[15].slots[15];
    EXPECT_FALSE(s.used);
    EXPECT_EQ(s.attr1, 100);
    EXPECT_EQ(s.perf, 0xFFFFFF);

    // One model with the short slot and one with the extended slot, so both branches at the end of
    // the loop run.
    for (const std::string model : {"Zodover2", "MODX2"}) {
        SCOPED_TRACE(model);
        XS_DLST live;
        live.name = "Live";
        live.pages[2].name = "Page three";
        XS_DLST::Slot& slot = live.pages[2].slots[5];
        slot.used = true;
        slot.name = "Grand Piano Layered Strings"; // 27 characters
        slot.attr1 = 0x21;
        slot.attr2 = 0x22;
        // 0x4020 fills the upper two bytes and 5 the lowest, giving 0x402005, which is stored as
        // 40 20 05.
        slot.perf = (0x4020 << 8) | 5;
        slot.ext1 = 0x31;
        slot.ext2 = 0x32;
        slot.extText = "comment";
        const ByteVec b = write(live, model);
        const size_t at = slotAt(model, 2, 5);
        EXPECT_EQ(std::string(b.begin() + long(at), b.begin() + long(at) + 20), "Grand Piano Layered ");
        EXPECT_EQ(b[at + 20], 0);
        // In the stored slot attr2 comes before perf and attr1 after it; the different values 0x21
        // and 0x22 would expose a swap.
        EXPECT_EQ(b[at + 21], 0x22);
        EXPECT_EQ(ByteVec(b.begin() + long(at) + 22, b.begin() + long(at) + 25), (ByteVec{0x40, 0x20, 0x05}));
        EXPECT_EQ(b[at + 25], 0x21);
        EXPECT_EQ(b[at + 26], 1);

        long long end = 0;
        const XS_DLST back = read(b, model, &end);
        EXPECT_EQ(end, static_cast<long long>(b.size()));
        EXPECT_EQ(back.name, "Live");
        EXPECT_EQ(back.pages[2].name, "Page three");
        const XS_DLST::Slot& r = back.pages[2].slots[5];
        EXPECT_TRUE(r.used);
        EXPECT_EQ(r.name, "Grand Piano Layered"); // cut to 20, trailing blank dropped
        EXPECT_EQ(r.perf, (0x4020 << 8) | 5);
        EXPECT_EQ(r.attr1, 0x21);
        EXPECT_EQ(r.attr2, 0x22);
        if (XS_DLST::HasExtension(model)) {
            EXPECT_EQ(b[at + 27], 0x31);
            EXPECT_EQ(b[at + 28], 0x32);
            EXPECT_EQ(r.ext1, 0x31);
            EXPECT_EQ(r.ext2, 0x32);
            EXPECT_EQ(r.extText, "comment");
        } else {
            // The short slot ends after the used byte, so the extension values set above are lost
            // and the defaults come back.
            EXPECT_EQ(r.ext1, 0);
            EXPECT_EQ(r.extText, "");
        }
        // The untouched neighbour would pick up stray bytes if the reader's slot step were wrong.
        EXPECT_EQ(back.pages[2].slots[4], XS_DLST::Slot());
        // Only the sizes are compared, because the name came back one character shorter than the
        // 20 that were stored.
        EXPECT_EQ(write(back, model).size(), b.size());
    }
}

TEST(XS_DLST, StoredNamesAreSimplifiedButExtTextIsNot)
{
    XS_DLST live;
    live.name = "A\tB";
    live.pages[0].name = "one   two";
    live.pages[0].slots[0].name = "x\ny";
    live.pages[0].slots[0].extText = "a  \tb";
    // Needs a model with the extended slot, since extText would not survive the round trip
    // otherwise.
    ByteVec b = write(live, "Zodover3");
    // A used byte of 7 reads as used and writes back as 1.
    const size_t at = slotAt("Zodover3", 0, 0);
    b[at + 26] = 7;
    const XS_DLST back = read(b, "Zodover3");
    EXPECT_EQ(back.name, "A B");
    EXPECT_EQ(back.pages[0].name, "one two");
    EXPECT_EQ(back.pages[0].slots[0].name, "x y");
    EXPECT_EQ(back.pages[0].slots[0].extText, "a  \tb");
    EXPECT_TRUE(back.pages[0].slots[0].used);
    EXPECT_EQ(write(back, "Zodover3")[at + 26], 1);
}

TEST(XS_DLST, ZodoverMItemKeepsTheDefaults)
{
    testsupport::Bytes b;
    const size_t s = b.openSize(4, true);
    // The payload is 4 + 11 + 25 = 40 bytes, so the skip must land at 44, just before NEXT. The
    // inner word says 30 although 36 bytes follow it, so the outer length has to decide.
    b.be32(30).text("Stored Name").zeros(25);
    b.closeSize(s);
    b.text("NEXT");
    long long end = 0;
    const XS_DLST d = read(b.data(), "ZodoverM2", &end);
    EXPECT_EQ(end, static_cast<long long>(b.size()) - 4);
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.pages, XS_DLST().pages);

    // A truncated item reads what is there and stops at the data's end.
    const ByteVec full = write(XS_DLST(), "MODX2");
    // Slot 0 of page 0 starts at 50 and is 286 bytes long, so the cut falls inside it while the
    // length words still claim the full set.
    const ByteVec cut(full.begin(), full.begin() + 100);
    const XS_DLST t = read(cut, "MODX2", &end);
    EXPECT_EQ(end, 100);
    EXPECT_EQ(t.pages.size(), 16u);
}

TEST(XS_DLST, InitGivesAPageTheStateOfANewOne)
{
    XS_DLST::Page page;
    page.name = "Ballads";
    page.slots[3].used = true;
    page.slots[3].name = "Piano";
    page.slots[3].perf = 0x3F2005;
    page.slots.resize(3); // a page that lost slots gets all 16 back
    qv::init(page);
    EXPECT_EQ(page, XS_DLST::Page());
    EXPECT_EQ(page.name, "");
    // Stops the test here if the slots were not restored, before slots[3] is indexed.
    ASSERT_EQ(page.slots.size(), size_t(XS_DLST::SLOT_COUNT));
    EXPECT_EQ(page.slots[3].perf, XS_DLST::NO_PERF);
    EXPECT_FALSE(page.slots[3].used);
}
