// Conversion of performance records between format versions.
#include "instrument/XS_Perf.h"

#include "core/Archive.h"
#include "core/ResourceBuffer.h"
#include "instrument/XS_Document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Points the program-wide resource folder at the source tree, because the records here start from
// version templates made by initAWM2. TearDown resets the folder so that other tests do not
// inherit it.
class PerfConvert : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* root = std::getenv("FERROWIN_SOURCE_DIR");
        // getenv returns null when the variable is unset, and a std::string must not be built from
        // null, so the folder is then left empty.
        SetResourceBufferFolder(root ? std::string(root) + "/resources" : std::string());
    }
    void TearDown() override { SetResourceBufferFolder(""); }
};

// Each byte of a block tells its block and offset.
unsigned char marker(int salt, size_t offset)
{
    // Values run from 1 to 251, so a marked byte is never mistaken for a zero fill. Neighbours
    // differ, which exposes a shift by one: with salt 10, offset 304 gives 251 and offset 305
    // gives 7. The pattern repeats only after 251 bytes.
    return static_cast<unsigned char>((offset * 7 + size_t(salt) * 13) % 251 + 1);
}

void mark(Buffer& block, int salt)
{
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = marker(salt, i);
}

// A record of the version's template with two parts, an FM-X third part and
// marked bytes everywhere.
XS_Perf markedPerf(const std::string& version)
{
    XS_Perf perf;
    // Has to come first, since the parts and elements added below are copies of the template's
    // first ones.
    perf.initAWM2(version);
    // Starts as false, so a true value seen after a conversion must have been set by copyFrom.
    perf.morphReset = false;
    perf.entry.content_number = 0x123;
    XS_DPFM& d = perf.data;
    // parts and partData grow in step, because index p must mean the same part in both.
    d.parts.push_back(d.parts[0]);
    d.partData.push_back(d.partData[0]);
    d.partData[0].elements.push_back(d.partData[0].elements[0]);
    XS_DPFM::PartData fm;
    fm.type = 2;
    // The FM block's size depends on the version, so it is built to the source version's length.
    fm.fm = Buffer(size_t(FILE_PERF_FM_SIZE(version)), 0);
    fm.fmBlocks.push_back(Buffer(30, 9));
    d.parts.push_back(d.parts[0]);
    d.partData.push_back(fm);
    // Marking waits until all blocks exist. If it came before the copies, the parts would carry
    // equal bytes and a mix-up between them would go unnoticed. The salts differ for the same
    // reason.
    mark(d.common, 1);
    mark(d.adPart, 2);
    for (size_t p = 0; p < d.parts.size(); ++p)
        mark(d.parts[p], 10 + int(p));
    for (size_t e = 0; e < d.partData[0].elements.size(); ++e)
        mark(d.partData[0].elements[e], 20 + int(e));
    mark(d.partData[2].fm, 30);
    mark(d.commonExt1, 3);
    mark(d.arpParts[0], 4);
    return perf;
}

// Says that length bytes at from in the source are expected at to in the target.
struct Span
{
    int from, to, length;
};

// Checks only the bytes named by the spans; gaps that a conversion fills are not looked at. A
// failed ASSERT leaves this helper but not the calling test, so the test goes on with its next
// check.
void expectMoved(const Buffer& target, const Buffer& source, const std::vector<Span>& spans, const char* what)
{
    for (const Span& s : spans) {
        ASSERT_LE(size_t(s.to + s.length), target.size()) << what;
        ASSERT_LE(size_t(s.from + s.length), source.size()) << what;
        for (int i = 0; i < s.length; ++i)
            ASSERT_EQ(target[size_t(s.to + i)], source[size_t(s.from + i)])
                << what << ": byte " << s.from + i << " -> " << s.to + i;
    }
}

// Builds the spans of eight repeated blocks whose spacing differs between versions. For (64, 64,
// 11, 11, 21) the last block, k = 7, goes from 141 to 211.
std::vector<Span> strided(int from, int to, int length, int fromStride, int toStride)
{
    std::vector<Span> spans;
    for (int k = 0; k < 8; ++k)
        spans.push_back({from + fromStride * k, to + toStride * k, length});
    return spans;
}

std::vector<Span> join(std::vector<Span> a, const std::vector<Span>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The record's size field is expected to be four less than the bytes toArchive writes. The model
// is derived from the version because toArchive takes a model name.
long long writtenSize(const XS_Perf& perf, const std::string& version)
{
    Archive out;
    perf.data.toArchive(XS_Document::ModelOfVersion(version), out);
    return out.size() - 4;
}

// Gives the written form of a record, so that two records can be compared in everything toArchive
// stores.
Buffer recordBytes(const XS_Perf& perf, const std::string& version)
{
    Archive out;
    perf.data.toArchive(XS_Document::ModelOfVersion(version), out);
    Buffer b;
    out.toBuffer(b);
    return b;
}

} // namespace

TEST_F(PerfConvert, Zodover2ToZodover3)
{
    XS_Perf source = markedPerf("4.0.4");
    // Set after markedPerf has filled the blocks, so the marks cannot overwrite the name.
    source.setName("Grand Piano", "Zodover2");
    // Known values at 144 and 145 must turn up at 147 and 148, since the target element has three
    // more bytes in front of them.
    source.data.partData[0].elements[0][144] = 12;
    source.data.partData[0].elements[0][145] = 0;

    XS_Perf target;
    // Differs from the source's 0x123, so the check below can tell whether the entry was kept or
    // copied.
    target.entry.content_number = 0x777;
    target.copyFrom(&source, "4.0.4", "4.0.5");
    const XS_DPFM& t = target.data;
    const XS_DPFM& s = source.data;
    EXPECT_EQ(target.name(), "Grand Piano");
    EXPECT_EQ(target.entry.content_number, 0x777); // the entry is the caller's
    EXPECT_TRUE(target.morphReset);
    EXPECT_EQ(t.common.size(), 512u);
    ASSERT_EQ(t.parts.size(), 3u);
    for (const Buffer& part : t.parts)
        EXPECT_EQ(part.size(), 762u);
    const Buffer& element = t.partData[0].elements[0];
    ASSERT_EQ(element.size(), 149u);
    EXPECT_EQ(element[147], 12);
    EXPECT_EQ(element[148], 0);

    // The eight blocks grow from 11 to 21 bytes, 80 in total, so the tail moves from 152 to 232
    // and ends at 232 + 280 = 512, the new size.
    expectMoved(t.common, s.common, join({{0, 0, 64}, {152, 232, 280}}, strided(64, 64, 11, 11, 21)), "common");
    // Each of the eight blocks gains one byte, which moves the tail from 474 to 482; 482 + 280
    // gives the 762 bytes checked above.
    for (size_t p = 0; p < 3; ++p)
        expectMoved(t.parts[p], s.parts[p], join({{0, 0, 306}, {474, 482, 280}}, strided(306, 306, 21, 21, 22)),
                    "part");
    EXPECT_EQ(t.adPart, s.adPart);
    ASSERT_EQ(t.partData[0].elements.size(), 2u);
    for (size_t e = 0; e < 2; ++e)
        expectMoved(t.partData[0].elements[e], s.partData[0].elements[e], {{0, 0, 144}, {144, 147, 2}}, "element");
    EXPECT_EQ(t.partData[2].type, 2);
    ASSERT_EQ(t.partData[2].fm.size(), 70u);
    // Only the first 67 of the 70 bytes come from the source.
    expectMoved(t.partData[2].fm, s.partData[2].fm, {{0, 0, 67}}, "fm");
    EXPECT_EQ(t.partData[2].fmBlocks, s.partData[2].fmBlocks);
    EXPECT_EQ(t.commonExt1, s.commonExt1);
    EXPECT_EQ(t.arpParts, s.arpParts);
    EXPECT_EQ(t.size, writtenSize(target, "4.0.5"));
}

TEST_F(PerfConvert, Modx1ToZodover3)
{
    const XS_Perf source = markedPerf("5.0.0");
    XS_Perf target;
    target.copyFrom(&source, "5.0.0", "4.0.5");
    const XS_DPFM& t = target.data;
    const XS_DPFM& s = source.data;
    // The later ranges win where they overlap the earlier ones.
    for (size_t p = 0; p < 3; ++p) {
        ASSERT_EQ(t.parts[p].size(), 762u);
        // Two changes combine here. Byte 304 of the source is dropped, which moves what follows
        // back by one, and the eight blocks then grow from 21 to 22 bytes. So the tail goes from
        // 475 to 482.
        expectMoved(t.parts[p], s.parts[p], join({{0, 0, 304}, {475, 482, 280}}, strided(307, 306, 21, 21, 22)),
                    "part");
        expectMoved(t.parts[p], s.parts[p], {{305, 304, 2}}, "part head of the shifted range");
    }
    ASSERT_EQ(t.adPart.size(), 142u);
    // The source byte at 140 has no place in the target; the two after it move down by one.
    expectMoved(t.adPart, s.adPart, {{0, 0, 140}, {141, 140, 2}}, "adPart");
    EXPECT_EQ(t.size, writtenSize(target, "4.0.5"));
}

TEST_F(PerfConvert, ModxAndZodover3RoundTrip)
{
    const XS_Perf start = markedPerf("5.0.1");
    XS_Perf zodover;
    zodover.copyFrom(&start, "5.0.1", "4.0.5");
    ASSERT_EQ(zodover.data.parts[0].size(), 762u);
    // Only byte 304 is dropped: 304 + 458 = 762 bytes remain of 763.
    expectMoved(zodover.data.parts[0], start.data.parts[0], {{0, 0, 304}, {305, 304, 458}}, "B part");
    expectMoved(zodover.data.adPart, start.data.adPart, {{0, 0, 140}, {141, 140, 2}}, "B adPart");
    EXPECT_EQ(zodover.data.common, start.data.common);
    EXPECT_EQ(zodover.data.partData, start.data.partData);

    XS_Perf back;
    back.copyFrom(&zodover, "4.0.5", "5.0.1");
    XS_Perf modxTemplate;
    // The way back has to fill the two dropped positions, and this fresh template supplies the
    // values expected there.
    modxTemplate.initAWM2("5.0.1");
    for (size_t p = 0; p < start.data.parts.size(); ++p) {
        const Buffer& a = back.data.parts[p];
        const Buffer& b = start.data.parts[p];
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // The mark at 304 was lost on the way to 4.0.5, so it cannot come back; the other
            // bytes must return unchanged. Byte 140 of adPart is skipped below for the same
            // reason.
            if (i != 304) {
                ASSERT_EQ(a[i], b[i]) << "part " << p << " byte " << i;
            }
        }
        // The filled byte is that of the template's first part, whichever part p is.
        EXPECT_EQ(a[304], modxTemplate.data.parts[0][304]);
    }
    ASSERT_EQ(back.data.adPart.size(), start.data.adPart.size());
    for (size_t i = 0; i < back.data.adPart.size(); ++i) {
        if (i != 140) {
            ASSERT_EQ(back.data.adPart[i], start.data.adPart[i]) << i;
        }
    }
    EXPECT_EQ(back.data.adPart[140], modxTemplate.data.adPart[140]);
    EXPECT_EQ(back.data.size, writtenSize(back, "5.0.1"));
}

TEST_F(PerfConvert, TwoStepsEqualTheirParts)
{
    // Neither source version has a direct step to 5.0.1 of its own: the result must equal a
    // conversion to 4.0.5 followed by one to 5.0.1, byte for byte.
    for (const char* from : {"4.0.4", "5.0.0"}) {
        const XS_Perf source = markedPerf(from);
        XS_Perf direct;
        direct.copyFrom(&source, from, "5.0.1");
        XS_Perf middle, last;
        middle.copyFrom(&source, from, "4.0.5");
        last.copyFrom(&middle, "4.0.5", "5.0.1");
        EXPECT_EQ(recordBytes(direct, "5.0.1"), recordBytes(last, "5.0.1")) << from;
        EXPECT_EQ(direct.data.parts[0].size(), 763u);
        EXPECT_TRUE(direct.morphReset);
    }
}

TEST_F(PerfConvert, UnsupportedPairsChangeNothing)
{
    // The source stays a 4.0.5 record even where a pair names another source version, so the pair
    // alone must lead to the refusal.
    const XS_Perf source = markedPerf("4.0.5");
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"4.0.5", "4.0.4"}, {"5.0.1", "5.0.0"}, {"4.0.3", "4.0.5"}, {"4.0.5", "4.0.3"}, {"4.1.2", "4.0.5"},
        {"4.0.5", "4.1.2"},
    };
    for (const auto& [from, to] : pairs) {
        // The target starts with marked content, so a partial write or a reset to the template
        // would show in the comparison.
        XS_Perf target = markedPerf("5.0.0");
        target.morphReset = false;
        const Buffer before = recordBytes(target, "5.0.0");
        target.copyFrom(&source, from, to);
        EXPECT_EQ(recordBytes(target, "5.0.0"), before) << from << " -> " << to;
        EXPECT_FALSE(target.morphReset);
    }
}

TEST_F(PerfConvert, EqualVersionsCopyAsTheyAre)
{
    // Both values are tried because a real conversion sets morphReset to true, while an
    // equal-version copy must carry over the source's flag.
    for (const bool flag : {false, true}) {
        XS_Perf source = markedPerf("4.0.5");
        source.morphReset = flag;
        source.entry.content_name = "Copied";
        XS_Perf target;
        target.copyFrom(&source, "4.0.5", "4.0.5");
        EXPECT_EQ(target.morphReset, flag);
        // With equal versions the entry is copied too, unlike in a conversion, where the target
        // keeps its own.
        EXPECT_EQ(target.entry.content_name, "Copied");
        EXPECT_EQ(target.data, source.data);
    }
    // Converting onto itself works from a copy of its record.
    XS_Perf self = markedPerf("5.0.1");
    // Taken beforehand, because the next call overwrites self while reading from it. Converting
    // this copy into another object gives the expected result.
    const XS_Perf original = self;
    self.copyFrom(&self, "5.0.1", "4.0.5");
    XS_Perf other;
    other.copyFrom(&original, "5.0.1", "4.0.5");
    EXPECT_EQ(recordBytes(self, "4.0.5"), recordBytes(other, "4.0.5"));
}
