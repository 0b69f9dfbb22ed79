// File kinds by extension, the model and version tables, the conversions
// between versions and the kind queries of a document.
#include "instrument/XS_Document.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Filled by captureBox and read by the tests. It sits at file level because captureBox is a free
// function with no object of its own to store into.
std::vector<std::pair<std::string, std::string>> g_boxes;

void captureBox(std::string_view message, std::string_view title)
{
    // Both views are copied into strings, because the text behind a view may be gone by the time a
    // test reads it.
    g_boxes.emplace_back(std::string(message), std::string(title));
}

// Swaps the static Document::errorBox for captureBox while a test runs, so a test can count and
// read the errors. Tests that provoke an error box need this fixture; the plain TEST cases here
// run with whatever handler is installed.
class CapturedBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vector outlives a test, so boxes left by an earlier one would spoil the counts.
        g_boxes.clear();
        m_previous = std::exchange(Document::errorBox, &captureBox);
    }
    // The handler is shared by the whole program, so without this later tests would still report
    // into g_boxes.
    void TearDown() override { Document::errorBox = m_previous; }

private:
    Document::ErrorBoxFunction m_previous = nullptr;
};

} // namespace

TEST(XS_Kinds, TypeOfFilename)
{
    // Letter case is ignored, but the extension must match in full: X7 is too short and X7UU too
    // long. A dot in a folder name does not count. Two cases hold bytes above 0x7F, which must not
    // be folded into a valid letter. The 7 there is written \x37 because a plain 7 after \x97
    // would be read as part of the same escape.
    const std::vector<std::pair<std::string, int>> cases = {
        {"a.x7u", 1},
        {"A.X7u", 1},
        {"/some/folder/Song.X7B", 0},
        {"x.x7l", 2},
        {"x.X7A", 3},
        {"x.x8b", 4},
        {"x.X8U", 5},
        {"x.x8L", 6},
        {"x.X8a", 7},
        {"x.y2u", 8},
        {"x.Y2L", 9},
        {"a.X7", -1},
        {"a.X7UU", -1},
        {"a.x7\xFC", -1},
        {"a.\xC3\x97\x37U", -1},
        {"noextension", -1},
        {"", -1},
        {"a.wav", -1},
        {"folder.X7U/file", -1},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(XS_Document::TypeOfFilename(path), kind) << path;
}

TEST(XS_Kinds, ModelOfType)
{
    // Covers the edges of the three ranges: 0 to 3, 4 to 7, and 8 to 9. The neighbours -1 and 10
    // give an empty name.
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, ""},       {0, "Zodover3"}, {3, "Zodover3"},  {4, "MODX2"}, {7, "MODX2"},
        {8, "ZodoverM3"}, {9, "ZodoverM3"}, {10, ""},
    };
    for (const auto& [kind, model] : cases)
        EXPECT_EQ(XS_Document::ModelOfType(kind), model) << kind;
}

TEST(XS_Kinds, ModelAndVersionTables)
{
    // Versions 4.0.0 to 4.0.3 share one model. The match is exact, so "4.0.5 " with its trailing
    // space finds nothing.
    const std::vector<std::pair<std::string, std::string>> versionToModel = {
        {"4.0.0", "Zodover1"}, {"4.0.1", "Zodover1"},  {"4.0.2", "Zodover1"},  {"4.0.3", "Zodover1"},
        {"4.0.4", "Zodover2"}, {"4.0.5", "Zodover3"},  {"5.0.0", "MODX1"},     {"5.0.1", "MODX2"},
        {"4.1.0", "ZodoverM1"}, {"4.1.1", "ZodoverM2"}, {"4.1.2", "ZodoverM3"}, {"4.0.6", ""},
        {"", ""},              {"4.0.5 ", ""},         {"5.0.2", ""},
    };
    for (const auto& [version, model] : versionToModel)
        EXPECT_EQ(XS_Document::ModelOfVersion(version), model) << version;

    // The way back is not a full inverse: 4.0.0 gives Zodover1, and Zodover1 gives 4.0.3. Unlike
    // file extensions, model names are case-sensitive, so "zodover3" gives an empty version.
    const std::vector<std::pair<std::string, std::string>> modelToVersion = {
        {"Zodover1", "4.0.3"},  {"Zodover2", "4.0.4"},  {"Zodover3", "4.0.5"}, {"MODX1", "5.0.0"},
        {"MODX2", "5.0.1"},     {"ZodoverM1", "4.1.0"}, {"ZodoverM2", "4.1.1"}, {"ZodoverM3", "4.1.2"},
        {"zodover3", ""},       {"", ""},
    };
    for (const auto& [model, version] : modelToVersion)
        EXPECT_EQ(XS_Document::VersionOfModel(model), version) << model;
}

TEST(XS_Kinds, ModelSets)
{
    struct Case {
        std::string model;
        bool legacy, storeOrder, zodoverM;
    };
    // Each of the eight model names belongs to exactly one of the three sets, and the empty name
    // to none. A new model needs a row here with its set chosen.
    const std::vector<Case> cases = {
        {"Zodover1", true, false, false},  {"Zodover2", false, true, false},  {"Zodover3", false, true, false},
        {"MODX1", false, true, false},     {"MODX2", false, true, false},     {"ZodoverM1", false, false, true},
        {"ZodoverM2", false, false, true}, {"ZodoverM3", false, false, true}, {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XS_Document::IsModelLegacy(c.model), c.legacy) << c.model;
        EXPECT_EQ(XS_Document::HasStoreOrder(c.model), c.storeOrder) << c.model;
        EXPECT_EQ(XS_Document::IsModelZodoverM(c.model), c.zodoverM) << c.model;
    }
    // These four versions are those of the models with store order; the legacy and ZodoverM
    // versions tried below have no init.
    for (const char* v : {"4.0.4", "4.0.5", "5.0.0", "5.0.1"})
        EXPECT_TRUE(XS_Document::ExistsInitForVersion(v)) << v;
    for (const char* v : {"4.0.3", "4.0.0", "4.1.2", "", "4.0.6"})
        EXPECT_FALSE(XS_Document::ExistsInitForVersion(v)) << v;

    // The kind is matched with the model's family, not with the one model that ModelOfType
    // returns. Zodover1 is allowed for kind 0 although ModelOfType(0) is Zodover3.
    EXPECT_TRUE(XS_Document::IsModelAllowedForKind("Zodover1", 0));
    EXPECT_TRUE(XS_Document::IsModelAllowedForKind("Zodover3", 3));
    EXPECT_FALSE(XS_Document::IsModelAllowedForKind("Zodover3", 4));
    EXPECT_TRUE(XS_Document::IsModelAllowedForKind("MODX1", 7));
    EXPECT_FALSE(XS_Document::IsModelAllowedForKind("MODX2", 1));
    EXPECT_TRUE(XS_Document::IsModelAllowedForKind("ZodoverM2", 9));
    EXPECT_FALSE(XS_Document::IsModelAllowedForKind("ZodoverM2", 3));

    EXPECT_EQ(XS_Document::HEADER, "YAMAHA-YSFC");
    EXPECT_EQ(XS_Document::NamedItemsNames,
              (std::vector<std::string>{"Performances", "Waveforms", "Arpeggios", "Curves"}));
}

TEST_F(CapturedBoxes, ConversionSupportedPairs)
{
    // The only targets are 4.0.5 and 5.0.1. Each can be reached from the other and from both 4.0.4
    // and 5.0.0.
    const std::vector<std::pair<std::string, std::string>> supported = {
        {"4.0.4", "4.0.5"}, {"5.0.0", "4.0.5"}, {"5.0.1", "4.0.5"},
        {"4.0.5", "5.0.1"}, {"4.0.4", "5.0.1"}, {"5.0.0", "5.0.1"},
    };
    for (const auto& [from, to] : supported)
        EXPECT_TRUE(XS_Document::ConversionSupported(from, to)) << from << " -> " << to;
    // Equal versions count as supported even when the version appears in no conversion pair, as
    // with 4.0.3 and 4.1.2.
    EXPECT_TRUE(XS_Document::ConversionSupported("4.0.3", "4.0.3"));
    EXPECT_TRUE(XS_Document::ConversionSupported("4.1.2", "4.1.2"));
    // A supported pair must answer without showing an error.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CapturedBoxes, ConversionNotSupportedShowsOneError)
{
    EXPECT_FALSE(XS_Document::ConversionSupported("4.0.5", "4.0.4"));
    // ASSERT stops the test here, since the next lines index g_boxes[0].
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Conversion from version 4.0.5 to version 4.0.4 is not supported!");
    EXPECT_EQ(g_boxes[0].second, "");

    // Drops the first box, so the final count of 4 means one box for each refused pair in the
    // loop.
    g_boxes.clear();
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"4.0.5", "5.0.0"}, {"4.0.3", "4.0.5"}, {"4.1.2", "4.0.5"}, {"4.0.5", "4.0.3"}})
        EXPECT_FALSE(XS_Document::ConversionSupported(from, to)) << from << " -> " << to;
    EXPECT_EQ(g_boxes.size(), 4u);
}

TEST(XS_Kinds, KindQueries)
{
    struct Row {
        int kind;
        bool zodover, modx, zodoverM, connect, user, library, backup;
    };
    // Kinds 0 and 4 both count as connect, so isZodoverConnect is also true for a MODX kind. The
    // ZodoverM family has only user (8) and library (9), with no connect or backup kind. Kind -1
    // answers false to everything.
    const std::vector<Row> rows = {
        {-1, false, false, false, false, false, false, false},
        {0, true, false, false, true, false, false, false},
        {1, true, false, false, false, true, false, false},
        {2, true, false, false, false, false, true, false},
        {3, true, false, false, false, false, false, true},
        {4, false, true, false, true, false, false, false},
        {5, false, true, false, false, true, false, false},
        {6, false, true, false, false, false, true, false},
        {7, false, true, false, false, false, false, true},
        {8, false, false, true, false, true, false, false},
        {9, false, false, true, false, false, true, false},
    };
    // One document serves all rows, so the queries must follow the current value of kind and not
    // remember an earlier answer.
    XS_Document doc;
    for (const Row& r : rows) {
        doc.kind = r.kind;
        EXPECT_EQ(doc.isExtensionZodover(), r.zodover) << r.kind;
        EXPECT_EQ(doc.isExtensionMODX(), r.modx) << r.kind;
        EXPECT_EQ(doc.isExtensionZodoverM(), r.zodoverM) << r.kind;
        EXPECT_EQ(doc.isZodoverConnect(), r.connect) << r.kind;
        EXPECT_EQ(doc.isUser(), r.user) << r.kind;
        EXPECT_EQ(doc.isLibrary(), r.library) << r.kind;
        EXPECT_EQ(doc.isBackup(), r.backup) << r.kind;
    }
}

TEST(XS_Kinds, CheckHeaderLooksInTheFirst64Bytes)
{
    testsupport::TempDir dir;
    XS_Document doc;
    testsupport::Bytes atStart;
    atStart.fixed("YAMAHA-YSFC", 16).zeros(100);
    testsupport::Bytes inside;
    // The text is 11 bytes long, so after 53 zeros it ends at byte 64, the last place where it
    // still fits the searched range.
    inside.zeros(53).text("YAMAHA-YSFC").zeros(10);
    testsupport::Bytes crossing;
    // One more zero makes the text end at byte 65. The file does contain it whole, but its last
    // letter lies outside the first 64 bytes.
    crossing.zeros(54).text("YAMAHA-YSFC").zeros(10);
    EXPECT_TRUE(doc.checkHeader(dir.write("a.X7U", atStart.data())));
    // The .bin name shows that the check goes by content and not by extension.
    EXPECT_TRUE(doc.checkHeader(dir.write("b.bin", inside.data())));
    EXPECT_FALSE(doc.checkHeader(dir.write("c.X7U", crossing.data())));
    // A file that cannot be opened answers false, the same as a wrong header.
    EXPECT_FALSE(doc.checkHeader(dir.file("missing.X7U")));
}
