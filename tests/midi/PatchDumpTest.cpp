/*
 * Exercises a patch dump, a list of system-exclusive messages with a comment, through a fake patch
 * on a test device. The fixture loads category names into the device, and grand() builds the
 * filled patch that many tests start from. Edits are judged by comparing the dump's full byte
 * image before and after, and by checking that message checksums still hold. initModels records
 * the models for which initial data was made, which shows whether a translation really rebuilt the
 * patch.
 */
#include "midi/PatchDump.h"

#include "core/Archive.h"
#include "core/IniFile.h"
#include "tests/midi/DeviceTestSupport.h"
#include "tests/midi/SysexTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Number 40 exists only in the full list and 41 in neither, which gives the tests both a known and
// an unknown sub category.
const char* const kCategories = "[CATEGORIES]\n"
                                "=0,No Assign\n"
                                "=3,Piano\n"
                                "[CATEGORIES_FULL]\n"
                                "=0,No Assign\n"
                                "=40,Piano Acoustic\n";

// Flattens the messages into one byte sequence, so a single comparison shows whether anything in
// the dump changed.
std::vector<uint8_t> bytesOf(const BulkDump& dump)
{
    Buffer b;
    dump.toBuffer(b);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A patch named "Grand" in main category 3 and sub category 41.
FakePatch grand(MidiDevice* device)
{
    FakePatch patch(device);
    // Creates the messages first; a patch without any has nowhere to keep a name or category.
    patch.init();
    patch.setName("Grand");
    patch.setCategory(3, false);
    patch.setCategory(41, true);
    return patch;
}

class PatchDumpTest : public ::testing::Test
{
protected:
    // Category texts are looked up in the device's settings, so they must be loaded before a patch
    // prints or sets one.
    void SetUp() override { device.ini().addString(kCategories); }

    // Patches keep a pointer to this device; as a fixture member it outlives those made in a test
    // body.
    TestDevice device;
};

} // namespace

TEST_F(PatchDumpTest, NamesAndCategoryTexts)
{
    FakePatch patch = grand(&device);
    ASSERT_EQ(patch.initModels, std::vector<std::string>{"Zodover"});
    EXPECT_EQ(patch.name(), "Grand");
    EXPECT_EQ(patch.fullName(), "Piano:Grand");
    EXPECT_EQ(patch.printCategory(false), "Piano");
    // Sub category 41 is not in CATEGORIES_FULL: the main text stands in.
    EXPECT_EQ(patch.printCategory(true), "Piano");
    patch.setCategory(40, true);
    EXPECT_EQ(patch.printCategory(true), "Piano Acoustic");

    // An empty name drops the category prefix too, so fullName is "" and not "Piano:". That
    // differs from "(empty)", which marks a patch without messages.
    patch.setName("");
    EXPECT_EQ(patch.name(), "");
    EXPECT_EQ(patch.fullName(), "");

    FakePatch empty(&device);
    EXPECT_EQ(empty.name(), "(empty)");
    EXPECT_EQ(empty.fullName(), "(empty)");
    EXPECT_EQ(empty.category(false), -1);
    EXPECT_EQ(empty.printCategory(false), "");
}

TEST_F(PatchDumpTest, CategoryTextsSetKnownNamesOnly)
{
    FakePatch patch = grand(&device);
    patch.setCategoryText("No Assign", false);
    EXPECT_EQ(patch.category(false), 0);
    const std::vector<uint8_t> before = bytesOf(patch);
    // "Organ" is not in the list, so the call must leave the bytes untouched.
    patch.setCategoryText("Organ", false);
    EXPECT_EQ(bytesOf(patch), before);
    // The flag selects the list as well as the field: true looks in CATEGORIES_FULL and finds 40.
    patch.setCategoryText("Piano Acoustic", true);
    EXPECT_EQ(patch.category(true), 40);
    EXPECT_TRUE(bulkChecksumHolds(patch[0]));
    EXPECT_EQ(device.printData(3, "CATEGORIES"), "Piano");
    EXPECT_EQ(device.printData(4, "CATEGORIES"), "");
    EXPECT_EQ(device.getPrintedData("Piano", "CATEGORIES"), 3);
    // The lookup from text to number is case-sensitive and gives -1 when nothing matches.
    EXPECT_EQ(device.getPrintedData("piano", "CATEGORIES"), -1);
}

TEST_F(PatchDumpTest, ArchiveFormCarriesASimplifiedComment)
{
    FakePatch patch = grand(&device);
    // Runs of white space shrink to one space and the ends are trimmed, leaving the five
    // characters "a b c".
    patch.comment = "a\tb\n  c ";
    Archive out;
    patch.toArchive(out);
    Buffer written;
    out.toBuffer(written);
    const std::vector<uint8_t> raw = bytesOf(patch);
    // The layout is a four-byte little-endian size, the raw messages, one length byte and the
    // comment text, so the comment adds 1 + 5 bytes.
    ASSERT_EQ(written.size(), 4 + raw.size() + 1 + 5);
    EXPECT_EQ(ReadValue_LE(std::span<const uint8_t>(written.data(), 4)), raw.size());
    EXPECT_EQ(written[4 + raw.size()], 5);
    EXPECT_EQ(std::string(written.end() - 5, written.end()), "a b c");

    FakePatch back(&device);
    Archive in;
    in.openBufferRead(written);
    EXPECT_TRUE(back.fromArchive(in, "Zodover"));
    EXPECT_EQ(back.comment, "a b c");
    EXPECT_EQ(bytesOf(back), raw);
    EXPECT_TRUE(back.initModels.empty()) << "the device's own model needs no translation";
}

TEST_F(PatchDumpTest, TranslationBetweenEqualOrUnnamedModelsChangesNothing)
{
    FakePatch patch = grand(&device);
    const std::vector<uint8_t> before = bytesOf(patch);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Zodover", "Zodover"}, {"", "MODX"}, {"MODX", ""}}) {
        // grand() has already recorded a model through init, so the list is cleared to show only
        // what translateDump does.
        patch.initModels.clear();
        EXPECT_TRUE(patch.translateDump(from, to)) << from << " > " << to;
        EXPECT_EQ(bytesOf(patch), before);
        EXPECT_TRUE(patch.initModels.empty());
    }

    // Without patch dumps from the device there is no initial data to translate into, so the call
    // fails before it touches the patch.
    device.makesPatchDumps = false;
    EXPECT_FALSE(patch.translateDump("MODX", "Zodover"));
    EXPECT_EQ(bytesOf(patch), before);
    EXPECT_TRUE(patch.initModels.empty());
}

TEST_F(PatchDumpTest, AutomaticTranslationCopiesMessagesOfEqualAddress)
{
    FakePatch patch = grand(&device);
    const std::vector<uint8_t> before = bytesOf(patch);
    patch.initModels.clear();
    // The patch is rebuilt as initial data for the target model, then data from messages with
    // equal addresses is copied over it. Here the single message matches, so the bytes end up as
    // they were.
    EXPECT_TRUE(patch.translateDump("MODX", "Zodover"));
    EXPECT_EQ(patch.initModels, std::vector<std::string>{"Zodover"});
    EXPECT_EQ(bytesOf(patch), before) << "the only message was copied over the initial data";

    // A source whose addresses match nothing: the initial data stays.
    FakePatch source(&device);
    source.push_back(bulkMessage(0x310000, std::vector<uint8_t>(FakePatch::kDataSize, 0x11)));
    FakePatch target(&device);
    target.init();
    const std::vector<uint8_t> initial = bytesOf(target);
    EXPECT_FALSE(target.automaticTranslation(source, "MODX", "Zodover"));
    EXPECT_EQ(bytesOf(target), initial);

    // A longer source message gives what fits; the checksum stays valid.
    source.push_back(bulkMessage(FakePatch::kBlock, std::vector<uint8_t>(FakePatch::kDataSize + 8, 0x22)));
    EXPECT_TRUE(target.automaticTranslation(source, "MODX", "Zodover"));
    EXPECT_EQ(target[0].dataAt(FakePatch::kDataSize - 1), 0x22);
    EXPECT_TRUE(bulkChecksumHolds(target[0]));
}

TEST_F(PatchDumpTest, ReindexRewritesKnownReferencesOnly)
{
    FakePatch patch = grand(&device);
    patch.setParameterPatch(patch.paramPatch(0), Patch(0x3F, 0x01, 0x05));
    patch.setParameterPatch(patch.paramPatch(1), Patch(0x3F, 0x00, 0x09));
    // A bank is the first two numbers of a Patch joined, 0x3F and 0x01. Parameter 0 therefore
    // counts as a user patch, while parameter 1, in bank 0x3F00, does not.
    device.userBanks = {0x3F01};
    EXPECT_EQ(patch.getUserPatches(), std::set<Patch>{Patch(0x3F, 0x01, 0x05)});

    const std::vector<uint8_t> before = bytesOf(patch);
    // The map has no entry for the patch that part 0 refers to, so nothing is rewritten.
    patch.reindexPart(0, PatchMap{{Patch(0x3F, 0x02, 0x00), Patch(0x3F, 0x02, 0x01)}});
    EXPECT_EQ(bytesOf(patch), before);

    patch.push_back(patch[0]); // a second message holding the same parameters
    // The mapping must reach both messages. Parameter 1 has no entry in the map and keeps its 3F
    // 00 09.
    patch.reindexPatches(PatchMap{{Patch(0x3F, 0x01, 0x05), Patch(0x3F, 0x01, 0x07)}});
    for (const Sysex& message : patch) {
        EXPECT_EQ(message.getParameterPatch(patch.paramPatch(0)), Patch(0x3F, 0x01, 0x07));
        EXPECT_EQ(message.getParameterPatch(patch.paramPatch(1)), Patch(0x3F, 0x00, 0x09));
        EXPECT_TRUE(bulkChecksumHolds(message));
    }
}

TEST_F(PatchDumpTest, HashesFollowTheData)
{
    FakePatch patch(&device);
    // The two hashes of a patch without messages start from different values, 0 and 7.
    EXPECT_EQ(patch.hash1(), 0u);
    EXPECT_EQ(patch.hash2(), 7u);
    patch.push_back(bulkMessage(FakePatch::kBlock, {1, 2, 3}));
    EXPECT_EQ(patch.hash1(), 0x3EE68A79D30B2AF3ULL);
    // A message without data still changes the hash.
    patch.push_back(bulkMessage(0x0F0000, {}));
    EXPECT_EQ(patch.hash1(), 0x69763AD0091CC79EULL);

    FakePatch same(&device);
    same.copyPatchDump(patch);
    EXPECT_EQ(same.hash1(), patch.hash1());
    // Changing one byte inside the block is enough to give a different hash.
    same.setParameterData(MidiParam(FakePatch::kBlock + 1, 1, false), 9);
    EXPECT_NE(same.hash1(), patch.hash1());
}

TEST_F(PatchDumpTest, ResetAndCopy)
{
    FakePatch patch = grand(&device);
    patch.comment = "kept";
    FakePatch copy(&device);
    copy.copyPatchDump(patch);
    EXPECT_EQ(copy.comment, "kept");
    EXPECT_EQ(bytesOf(copy), bytesOf(patch));
    // Reset removes the messages and the comment together.
    copy.reset();
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy.comment.empty());
    EXPECT_FALSE(copy.fromPatch(Patch(0, 0, 0), false)) << "the generic device has no patch addresses";
    EXPECT_FALSE(copy.toEditBuffer());
}
