// The performance templates: the checked-in resources are the builder's
// output, read and write back unchanged, and give initAWM2 and initDrum
// records of the version's block sizes.
#include "core/Archive.h"
#include "core/ResourceBuffer.h"
#include "instrument/XS_Document.h"
#include "instrument/XS_Perf.h"
#include "tests/support/TempDir.h"
#include "tools/perf_templates/PerfTemplateBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The last test uses versions outside this list, among them 4.0.3 and 4.1.0, to check that they
// change nothing.
const char* const kVersions[] = {"4.0.4", "4.0.5", "5.0.0", "5.0.1"};

// Empty when the variable is not set, since a std::string must not be made from a null pointer.
std::string sourceResources()
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    return root ? std::string(root) + "/resources" : std::string();
}

// Sets the resource folder for a scope. The destructor sets an empty name, not the folder that was
// set before, so after an inner object ends, an outer one's folder is no longer in force.
struct ResourceFolder
{
    explicit ResourceFolder(const std::string& folder) { SetResourceBufferFolder(folder); }
    ~ResourceFolder() { SetResourceBufferFolder(""); }
};

// A slot already in use, so that a test can tell what an init replaces from what it keeps. The
// patch number is 0x402107, bank 0x4021 with program 7.
XS_Perf slotWithEntry()
{
    XS_Perf perf;
    perf.setPatch(Patch(uint32_t((0x4021 << 8) | 7)), "MODX2");
    perf.entry.content_name = "0:Old";
    perf.entry.fav_flag = 1;
    perf.data.size = 3;
    perf.data.common = Buffer({1, 2, 3});
    return perf;
}

} // namespace

TEST(PerfTemplates, CheckedInResourcesAreTheBuildersOutput)
{
    ASSERT_FALSE(sourceResources().empty());
    for (const char* version : kVersions) {
        for (const bool drum : {false, true}) {
            const std::string name = perf_templates::fileName(drum, version);
            SCOPED_TRACE(name);
            EXPECT_EQ(name, XS_Perf::TemplateName(drum, version));
            // One side comes from the builder's code and the other from the source tree, so a
            // change to the builder's output fails here until the stored files are written again.
            const auto built = perf_templates::build(drum, version);
            const Buffer stored = testsupport::readFile(sourceResources() + "/" + name);
            ASSERT_FALSE(stored.empty());
            EXPECT_EQ(std::vector<unsigned char>(stored.begin(), stored.end()), built);

            // Read and written back unchanged.
            Archive in;
            in.openBufferRead(stored);
            XS_DPFM record;
            // The archive functions take a model name, not a version, so the version has to be
            // translated first.
            const std::string model = XS_Document::ModelOfVersion(version);
            record.fromArchive(model, in);
            // The reader must use up the whole file. A failure here points at reading; if only the
            // comparison below fails, look at toArchive or at a field lost between the two.
            EXPECT_EQ(in.pos(), static_cast<long long>(stored.size()));
            Archive out;
            record.toArchive(model, out);
            Buffer again;
            out.toBuffer(again);
            EXPECT_EQ(again, stored);
        }
    }
    // This is the builder's own table, not the list of names at the top of this file. Its block
    // sizes are kept apart from the FILE_PERF functions, and the two must agree for each version.
    for (const auto& v : perf_templates::kVersions) {
        EXPECT_EQ(v.common, FILE_PERF_COMMON_SIZE(v.version));
        EXPECT_EQ(v.part, FILE_PERF_PART_SIZE(v.version));
        EXPECT_EQ(v.elem, FILE_PERF_ELEM_SIZE(v.version));
        EXPECT_EQ(v.ad, FILE_PERF_AD_SIZE(v.version));
    }
    EXPECT_TRUE(perf_templates::build(false, "4.0.3").empty());
}

TEST(PerfTemplates, InitGivesTheVersionsRecord)
{
    ResourceFolder folder(sourceResources());
    for (const char* version : kVersions) {
        for (const bool drum : {false, true}) {
            SCOPED_TRACE(std::string(version) + (drum ? " drum" : " awm2"));
            XS_Perf perf = slotWithEntry();
            // Copied first because the init works on `perf` itself: the data is replaced while the
            // entry must come through unchanged.
            const XS_Entry entry = perf.entry;
            if (drum)
                perf.initDrum(version);
            else
                perf.initAWM2(version);
            ASSERT_TRUE(perf.hasData());
            EXPECT_TRUE(perf.morphReset);
            EXPECT_EQ(perf.entry.content_number, entry.content_number);
            EXPECT_EQ(perf.entry.content_name, entry.content_name);
            EXPECT_EQ(perf.entry.fav_flag, 1);

            const XS_DPFM& d = perf.data;
            EXPECT_EQ(int(d.common.size()), FILE_PERF_COMMON_SIZE(version));
            EXPECT_EQ(int(d.adPart.size()), FILE_PERF_AD_SIZE(version));
            // These counts are asserted, not just expected, because the lines below index entry 0
            // of each list.
            ASSERT_EQ(perf.partCount(), 1);
            ASSERT_EQ(d.partData.size(), 1u);
            ASSERT_EQ(d.mseqParts.size(), 1u);
            ASSERT_EQ(d.arpParts.size(), 1u);
            EXPECT_EQ(int(d.parts[0].size()), FILE_PERF_PART_SIZE(version));
            EXPECT_TRUE(perf.isPartActive(0));
            // Lower bounds are enough for these blocks: they need only hold the references that
            // are set and read back below.
            EXPECT_GE(d.mseqSuperKnob.size(), 432u);
            EXPECT_GE(d.mseqParts[0].size(), 1638u);
            EXPECT_GE(d.mseqAudio.size(), 1638u);
            EXPECT_GE(d.arpParts[0].size(), 16u);
            EXPECT_TRUE(d.partData[0].isAWM2());
            const int elements = perf.elementCount(0);
            EXPECT_EQ(elements, drum ? 73 : 1);
            for (int e = 0; e < elements; ++e) {
                EXPECT_EQ(int(d.partData[0].elements[size_t(e)].size()), FILE_PERF_ELEM_SIZE(version));
                EXPECT_TRUE(perf.isElementUsed(0, e));
                EXPECT_EQ(perf.elementBank(0, e), 0);
            }
            EXPECT_FALSE(perf.name().empty());

            // A waveform set later counts; the references the program reads
            // all lie inside the blocks.
            const std::string model = XS_Document::ModelOfVersion(version);
            // The last element is index 72 for a drum and 0 otherwise, so the write also tries the
            // far end of a long list.
            const int last = elements - 1;
            // (1 << 16) + 1024 is 66560, more than 16 bits hold, so a setter or getter that
            // dropped the upper half would give 1024. The references below add 1 to 6 instead, so
            // that a getter reading another one's place does not match by chance.
            perf.setElementWaveform(0, last, (1 << 16) + 1024, model);
            EXPECT_EQ(perf.elementWaveform(0, last, model), (1 << 16) + 1024);
            perf.setMseqSuperKnobCurve(7, true, (1 << 16) + 1, model);
            EXPECT_EQ(perf.mseqSuperKnobCurve(7, true, model), (1 << 16) + 1);
            perf.setMseqPartCurve(0, 3, 7, true, (1 << 16) + 2, model);
            EXPECT_EQ(perf.mseqPartCurve(0, 3, 7, true, model), (1 << 16) + 2);
            perf.setMseqAudioCurve(3, 7, true, (1 << 16) + 3, model);
            EXPECT_EQ(perf.mseqAudioCurve(3, 7, true, model), (1 << 16) + 3);
            perf.setUserArpId(0, 7, (1 << 16) + 4, model);
            EXPECT_EQ(perf.userArpId(0, 7, model), (1 << 16) + 4);
            perf.setCtrlSetCurve(15, (1 << 16) + 5, model);
            EXPECT_EQ(perf.ctrlSetCurve(15, model), (1 << 16) + 5);
            perf.setPartCtrlSetCurve(0, 15, (1 << 16) + 6, model);
            EXPECT_EQ(perf.partCtrlSetCurve(0, 15, model), (1 << 16) + 6);
        }
    }
}

TEST(PerfTemplates, VersionsWithoutTemplatesChangeNothing)
{
    ResourceFolder folder(sourceResources());
    for (const char* version : {"4.0.3", "4.1.0", "", "../resources/xs_perf_awm2_4.0.4", "4.0.4/../4.0.4"}) {
        SCOPED_TRACE(version);
        XS_Perf perf = slotWithEntry();
        // Both inits run on the same slot, so the checks below catch a change made by either.
        perf.initAWM2(version);
        perf.initDrum(version);
        EXPECT_EQ(perf.data.common, Buffer({1, 2, 3}));
        EXPECT_EQ(perf.data.size, 3);
        EXPECT_FALSE(perf.morphReset);
    }

    // A missing resource reads as empty: the slot is left without data.
    testsupport::TempDir empty;
    // Replaces the folder set at the top of the test, so lookups now go to an empty directory.
    ResourceFolder none(empty.path().string());
    XS_Perf perf = slotWithEntry();
    // The version is a known one, so the init goes ahead: the old data is dropped and morphReset
    // is set, where an unknown version leaves both as they were.
    perf.initAWM2("5.0.1");
    EXPECT_FALSE(perf.hasData());
    EXPECT_TRUE(perf.morphReset);
}
