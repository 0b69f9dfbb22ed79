#include "librarian/LibraryDoc.h"

#include "core/Archive.h"
#include "core/BufferT.h"
#include "core/MessageBoxes.h"
#include "librarian/Library.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

using namespace librariantest;

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the place of the real message boxes, so a load that warns neither blocks the test nor goes
// unnoticed.
class RecordingBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind, std::string_view text, std::string_view title, WindowId__*) override
    {
        // Both texts are copied, because a string_view is only sure to be valid during the call.
        // The kind and the parent window are dropped.
        shown.emplace_back(std::string(text), std::string(title));
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// Writes library files by hand.
class FileWriter
{
public:
    // The model string has to come first in the file, so it is written on construction and every
    // chained call appends behind it.
    explicit FileWriter(const std::string& model) { archive.write_mfc_string(model); }
    FileWriter& bankKey(uint16_t bank)
    {
        // Two bytes, low byte first: bank 0x4001 becomes 01 40.
        archive.writeValue_LE(bank, 2);
        return *this;
    }
    FileWriter& nameKey(const std::string& name)
    {
        archive.write_mfc_string(name);
        return *this;
    }
    FileWriter& count(uint32_t n)
    {
        // Also serves to forge a record's length field, which is four bytes wide as well.
        archive.writeValue_LE(n, 4);
        return *this;
    }
    FileWriter& record(const PatchDump& dump)
    {
        dump.toArchive(archive);
        return *this;
    }
    FileWriter& raw(const Bytes& bytes)
    {
        // Appends bytes without any length of their own, for records that are cut short or already
        // serialised.
        archive.writeData(bytes);
        return *this;
    }
    Bytes bytes() const
    {
        // The archive is copied out and not consumed, so the writer could go on after this call.
        Buffer b;
        archive.toBuffer(b);
        return Bytes(b.begin(), b.end());
    }
    Archive archive;
};

// Holds the recorded boxes and the handler they replace. Both live as long as one test, so no
// recorded warning carries over into the next.
class LibraryDocTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        LibrarianTest::SetUp();
        // The previous handler is kept, since TearDown has to reinstall it.
        savedBoxes = qv::SetMessageBoxes(&boxes);
    }
    void TearDown() override
    {
        // Must happen before the fixture goes away: the installed pointer refers to the member
        // `boxes` and would dangle in later tests.
        qv::SetMessageBoxes(savedBoxes);
        LibrarianTest::TearDown();
    }

    // A folder of bank groups 0x4000 and 0x4001 with `slots` slots each.
    Library* bankTree(int slots, FakeMidiDevice* owner = nullptr)
    {
        // Without an owner the folder uses the fixture's device, while the null is handed on to
        // bankGroup as it is. The tests pass the raw tree straight to a LibraryDoc and never
        // delete it themselves.
        auto* root = new LibraryFolder(owner ? owner : &device, "Root");
        root->children << bankGroup(0x4000, slots, owner) << bankGroup(0x4001, slots, owner);
        return root;
    }
    bool load(LibraryDoc& doc, const Bytes& bytes)
    {
        // The result is handed back unchecked, because several tests expect the load to fail.
        Archive archive;
        archive.openBufferRead(bytes);
        return doc.loadDocument(archive);
    }
    Bytes store(LibraryDoc& doc)
    {
        Archive archive;
        // A failed store is reported but does not stop the test; whatever was written is still
        // returned for comparison.
        EXPECT_TRUE(doc.storeDocument(archive));
        Buffer b;
        archive.toBuffer(b);
        return Bytes(b.begin(), b.end());
    }
    // The cast is unchecked, so the child at this index must exist and must be a group, not a
    // folder.
    PatchGroup* group(LibraryDoc& doc, int index) { return static_cast<PatchGroup*>(doc.library()->children[index]); }

    RecordingBoxes boxes;
    qv::IMessageBoxes* savedBoxes = nullptr;
};

// Gives the bytes FileWriter::record() would append, but without a model string in front. That
// lets a test cut a record or place it with raw().
Bytes recordBytes(const PatchDump& dump)
{
    Archive a;
    dump.toArchive(a);
    Buffer b;
    a.toBuffer(b);
    return Bytes(b.begin(), b.end());
}

} // namespace

// Fixes the stored layout byte by byte, then loads those bytes into an empty tree of the same
// shape and stores them again. A change to the format shows up in the first comparison, and a loss
// while reading shows up in the second.
TEST_F(LibraryDocTest, GoldenBytesOfABankTreeReadBackUnchanged)
{
    FakeMidiDevice unnamed("");
    testsupport::useFakePatches(unnamed);
    unnamed.bankTypes = device.bankTypes;
    // The device has an empty name, and the file is expected to carry "MIDI Device" instead. That
    // string must therefore be an accepted model, or the load further down would be rejected.
    unnamed.validModels = {"MIDI Device"};
    LibraryDoc doc(bankTree(4, &unnamed));
    for (int g = 0; g < 2; ++g) {
        // Rows 0 and 2 get data and rows 1 and 3 stay empty, so both sorts of record occur in each
        // group. Only row 0 has a comment.
        fill(group(doc, g), 0, "G" + std::to_string(g) + "R0", "one comment");
        fill(group(doc, g), 2, "G" + std::to_string(g) + "R2");
    }
    const Bytes bytes = store(doc);

    // The leading 11 is the length of "MIDI Device", stored in one byte before the characters.
    Bytes expected = {11, 'M', 'I', 'D', 'I', ' ', 'D', 'e', 'v', 'i', 'c', 'e'};
    for (int g = 0; g < 2; ++g) {
        // Bank number and slot count, both low byte first. Group 1 gives 01 40 04 00 00 00.
        const Bytes head = {uint8_t(g), 0x40, 4, 0, 0, 0};
        expected.insert(expected.end(), head.begin(), head.end());
        for (int row = 0; row < 4; ++row) {
            const PatchDump* dump = group(doc, g)->patchDumpAt(row);
            Buffer data;
            dump->toBuffer(data);
            const uint32_t d = uint32_t(data.size());
            // Guards the test itself: the odd rows have to be the empty ones, or the layout of an
            // empty record would go untested.
            EXPECT_EQ(d == 0, row % 2 == 1);
            // The data length takes four bytes even when it is zero, so a row with neither data
            // nor comment still takes five bytes: four for this length and one for the comment's.
            const Bytes length = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
            expected.insert(expected.end(), length.begin(), length.end());
            expected.insert(expected.end(), data.begin(), data.end());
            // One byte is enough for the comment length here; the longest comment, "one comment",
            // has 11 characters.
            expected.push_back(uint8_t(dump->comment.size()));
            expected.insert(expected.end(), dump->comment.begin(), dump->comment.end());
        }
    }
    EXPECT_EQ(bytes, expected);

    LibraryDoc again(bankTree(4, &unnamed));
    ASSERT_TRUE(load(again, bytes));
    // Two groups with two filled rows each.
    EXPECT_EQ(again.library()->nonEmptyPatchesCount(), 4);
    EXPECT_EQ(group(again, 1)->patchDumpAt(0)->comment, "one comment");
    EXPECT_EQ(store(again), bytes);
    // The model matched, so neither load nor store had a reason to warn.
    EXPECT_TRUE(boxes.shown.empty());
}

// Runs a table of trees and files through a load. Trees and files are built by functions, so each
// case starts from a fresh tree that no earlier load has touched.
TEST_F(LibraryDocTest, RecordsAreFoundByKey)
{
    std::unique_ptr<PatchDump> a(named("A")), b(named("B"));
    struct Case {
        const char* what;
        std::function<Library*()> tree;
        std::function<Bytes()> file;
        bool result;
        std::function<void(LibraryDoc&)> check;
    };
    const std::vector<Case> cases = {
        {"records in the other order", [&] { return bankTree(4); },
         [&] { return FileWriter("Zodover").bankKey(0x4001).count(1).record(*a).bankKey(0x4000).count(1).record(*b).bytes(); },
         true,
         [&](LibraryDoc& doc) {
             // The file lists bank 0x4001 first, with A, and 0x4000 second, with B. Filling the
             // groups by position would swap the two names.
             EXPECT_EQ(group(doc, 0)->patchDumpAt(0)->name(), b->name());
             EXPECT_EQ(group(doc, 1)->patchDumpAt(0)->name(), a->name());
         }},
        {"count 200 into 128 slots",
         [&] {
             auto* root = new LibraryFolder(&device, "Root");
             root->children << bankGroup(0x4000, 128);
             return root;
         },
         [&] {
             FileWriter w("Zodover");
             w.bankKey(0x4000).count(200);
             // All 200 records are really present, so the count is honest and the 72 without a
             // slot have to be dropped without failing the load.
             for (int i = 0; i < 200; ++i)
                 w.record(*a);
             return w.bytes();
         },
         true, [&](LibraryDoc& doc) { EXPECT_EQ(doc.library()->nonEmptyPatchesCount(), 128); }},
        {"count 10 empties the rest",
         [&] {
             auto* root = new LibraryFolder(&device, "Root");
             BankPatchGroup* g = bankGroup(0x4000, 128);
             // Slot 100 lies beyond the ten records of the file. It must end up empty, yet still
             // exist, since a bank group keeps its slots.
             fill(g, 100, "Old");
             root->children << g;
             return root;
         },
         [&] {
             FileWriter w("Zodover");
             w.bankKey(0x4000).count(10);
             for (int i = 0; i < 10; ++i)
                 w.record(*a);
             return w.bytes();
         },
         true,
         [&](LibraryDoc& doc) {
             EXPECT_EQ(doc.library()->nonEmptyPatchesCount(), 10);
             EXPECT_TRUE(group(doc, 0)->patchDumpAt(100)->empty());
         }},
        {"Voices into Normal Voices, not the other way",
         [&] {
             auto* root = new LibraryFolder(&device, "Root");
             // The single "Voices" record is expected in both "Normal Voices" and "Voices", and
             // the two records of "Sound Library" in "Program Library". A key can thus match a
             // group of another name, and more than one group.
             root->children << typeGroup("Normal Voices") << typeGroup("Voices") << typeGroup("Program Library");
             return root;
         },
         [&] {
             return FileWriter("Zodover")
                 .nameKey("Voices").count(1).record(*a)
                 .nameKey("Sound Library").count(2).record(*a).record(*b)
                 .bytes();
         },
         true,
         [&](LibraryDoc& doc) {
             EXPECT_EQ(group(doc, 0)->itemCount(), 1);
             EXPECT_EQ(group(doc, 1)->itemCount(), 1);
             EXPECT_EQ(group(doc, 2)->itemCount(), 2);
         }},
        {"Normal Voices not into Voices",
         [&] {
             auto* root = new LibraryFolder(&device, "Root");
             // The key "Normal Voices" finds no group here. Its record still has to be read past
             // exactly, or "Second" behind it would not be recognised.
             root->children << typeGroup("Voices") << typeGroup("Second");
             return root;
         },
         [&] { return FileWriter("Zodover").nameKey("Normal Voices").count(1).record(*a).nameKey("Second").count(1).record(*b).bytes(); },
         true,
         [&](LibraryDoc& doc) {
             EXPECT_EQ(group(doc, 0)->itemCount(), 0);
             // Stops here when the row is missing, because the next line dereferences it.
             ASSERT_EQ(group(doc, 1)->itemCount(), 1);
             EXPECT_EQ(group(doc, 1)->patchDumpAt(0)->name(), b->name());
         }},
        {"rejected model",
         [&] {
             auto* root = new LibraryFolder(&device, "Root");
             TypePatchGroup* t = typeGroup("Free");
             // This dump shows that a rejected file still costs the old content: the load returns
             // false and the group is empty afterwards.
             t->addPatchDump(named("Before"), -1);
             root->children << t;
             return root;
         },
         [&] { return FileWriter("Other").nameKey("Free").count(1).record(*a).bytes(); }, false,
         [&](LibraryDoc& doc) {
             EXPECT_EQ(doc.status, "Illegal file");
             EXPECT_EQ(group(doc, 0)->itemCount(), 0);
         }},
    };
    device.validModels = {"Zodover", "MODX"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryDoc doc(c.tree());
        EXPECT_EQ(load(doc, c.file()), c.result);
        c.check(doc);
    }
    // Covers the rejected model too: it is reported through the status, not in a box.
    EXPECT_TRUE(boxes.shown.empty());
}

// A model that is in the accepted list but is not the device's own gives exactly one box, and the
// records are still read.
TEST_F(LibraryDocTest, AnotherAcceptedModelWarnsThenReads)
{
    device.validModels = {"Zodover", "MODX"};
    std::unique_ptr<PatchDump> a(named("A"));
    LibraryDoc doc(bankTree(4));
    EXPECT_TRUE(load(doc, FileWriter("MODX").bankKey(0x4000).count(1).record(*a).bytes()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, "This library is for the MODX!\r\nFerrowin will convert it to Zodover format.");
    EXPECT_EQ(boxes.shown[0].second, "MODX File");
    EXPECT_EQ(doc.library()->nonEmptyPatchesCount(), 1);
}

// Each file ends too early or claims more than it holds. Beyond failing, the load must not create
// dumps for records that are not there.
TEST_F(LibraryDocTest, DamagedFilesFailWithoutRunawayLoops)
{
    std::unique_ptr<PatchDump> a(named("A"));
    const Bytes rec = recordBytes(*a);
    Bytes cutComment = FileWriter("Zodover").nameKey("Free").count(1).bytes();
    {
        std::unique_ptr<PatchDump> c(named("C"));
        c->comment = "a long comment here";
        const Bytes r = recordBytes(*c);
        // The comment is the last part of a record. Its length byte says 19, but with five bytes
        // cut off only 14 characters follow.
        cutComment.insert(cutComment.end(), r.begin(), r.end() - 5);
    }
    struct Case {
        const char* what;
        Bytes file;
        bool bankTree;
    };
    // The claimed sizes far exceed the bytes behind them. "Other" matches no group, so that case
    // reaches the code that skips records, and the last two files break off inside a four-byte
    // field.
    const std::vector<Case> cases = {
        {"huge type count", FileWriter("Zodover").nameKey("Free").count(0x7FFFFFFF).raw({1, 2, 3}).bytes(), false},
        {"huge record length", FileWriter("Zodover").nameKey("Free").count(1).count(0xFFFFFFFF).raw({0, 0, 0, 0, 0}).bytes(), false},
        {"cut inside a comment", cutComment, false},
        {"skipped huge count", FileWriter("Zodover").nameKey("Other").count(0xFFFFFFFF).raw(rec).bytes(), false},
        {"cut bank record", FileWriter("Zodover").bankKey(0x4000).count(2).raw(rec).raw({1, 0}).bytes(), true},
        {"cut bank count", FileWriter("Zodover").bankKey(0x4000).raw({2, 0}).bytes(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library* tree = c.bankTree ? bankTree(4) : nullptr;
        if (!tree) {
            tree = new LibraryFolder(&device, "Root");
            tree->children << typeGroup("Free");
        }
        LibraryDoc doc(tree);
        // Reset only after the tree is built, so that dumps made for its slots are not counted.
        device.patchDumpsCreated = 0;
        EXPECT_FALSE(load(doc, c.file));
        EXPECT_EQ(doc.status, "Illegal file");
        // A record takes at least five bytes, which limits how many can fit, plus one for the
        // record that fails. The first file has 20 bytes (8 for the model, 5 for the name, 4 for
        // the count, 3 raw), so at most 5 dumps may be made despite a count of 0x7FFFFFFF.
        EXPECT_LE(device.patchDumpsCreated.load(), int(c.file.size() / 5 + 1));
    }

    // A type group whose second dump fails to convert is a failed load.
    {
        // Declared before the document, so it is still alive when the document and the groups that
        // point to it are destroyed.
        FakeMidiDevice modx("MODX");
        testsupport::useFakePatches(modx);
        auto* root = new LibraryFolder(&modx, "Root");
        root->children << new TypePatchGroup(&modx, "Free", kVoice);
        LibraryDoc doc(root);
        int made = 0;
        // Installed after the tree is built, so `made` counts only the dumps created by the load.
        modx.makePatchDump = [&made](MidiDevice* owner, int kind) -> std::unique_ptr<PatchDump> {
            // The third dump made is the source of the second conversion.
            if (++made == 4)
                return nullptr;
            return std::make_unique<testsupport::FakePatchDump>(owner, kind);
        };
        EXPECT_FALSE(load(doc, FileWriter("Zodover").nameKey("Free").count(2).record(*a).record(*a).bytes()));
        EXPECT_EQ(doc.status, "Illegal file");
        // The one box comes from this load, where the file's model differs from the device's. The
        // count covers the whole test, so it also shows that the damaged files above raised none.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// Comments are limited to 255 bytes when stored, and a character of several bytes must not be
// split by that limit.
TEST_F(LibraryDocTest, LongTextsAreCutOnACharacterBoundary)
{
    auto* root = new LibraryFolder(&device, "Root");
    TypePatchGroup* free = typeGroup("Free");
    root->children << free;
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9";
    // 200 characters of two bytes make 400 bytes. Byte 255 would be the first half of the 128th
    // character, so the cut falls after 127 whole ones, at 254.
    free->addPatchDump(named("One"), -1)->comment = accents;
    free->addPatchDump(named("Two"), -1)->comment = std::string(300, 'x');
    free->addPatchDump(named("Three"), -1)->comment = "after";
    // Pushed into the list directly, because addPatchDump(nullptr, -1) would add an empty dump and
    // not a null entry.
    free->dumps.items.push_back(nullptr);
    LibraryDoc doc(root);
    const Bytes bytes = store(doc);

    LibraryDoc again(new LibraryFolder(&device, "Root"));
    again.library()->children << typeGroup("Free");
    ASSERT_TRUE(load(again, bytes));
    PatchGroup* read = group(again, 0);
    ASSERT_EQ(read->itemCount(), 4);
    EXPECT_EQ(read->patchDumpAt(0)->comment.size(), 254u);
    EXPECT_EQ(read->patchDumpAt(0)->comment, accents.substr(0, 254));
    EXPECT_EQ(read->patchDumpAt(1)->comment, std::string(255, 'x'));
    // Intact only if the lengths stored for the two shortened comments match the bytes actually
    // written; otherwise this record would be read from the wrong offset.
    EXPECT_EQ(read->patchDumpAt(2)->comment, "after");
    EXPECT_EQ(read->patchDumpAt(2)->name(), free->patchDumpAt(2)->name());
    // A null entry is stored as an empty record.
    EXPECT_TRUE(read->patchDumpAt(3)->empty());
}

// Only survival counts: an altered file may load or be refused, so the result of each load is
// ignored.
TEST_F(LibraryDocTest, MutatedFilesNeverCrash)
{
    std::unique_ptr<PatchDump> a(named("A"));
    const Bytes golden =
        FileWriter("Zodover").bankKey(0x4000).count(2).record(*a).record(*a).bankKey(0x4001).count(1).record(*a).bytes();
    testsupport::TempDir dir;
    // The fixed seed gives the same 2000 files on every run, so a crash can be repeated.
    std::mt19937 random(50);
    // One document takes all the files, so each load starts from whatever the one before left
    // behind.
    LibraryDoc doc(bankTree(4));
    for (int i = 0; i < 2000; ++i) {
        Bytes bytes = golden;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Taken from the current size, since an earlier change may have shortened the data.
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0: bytes[at] = uint8_t(random()); break;
            // Keeps at least one byte, so the modulo above never divides by zero.
            case 1: bytes.resize(at + 1); break;
            // Written often on purpose: inside a length or count field it produces very large
            // values.
            default: bytes[at] = 0xFF; break;
            }
        }
        const std::string path = dir.write("m.lib", bytes);
        doc.fromFile(path);
    }
    SUCCEED();
}
