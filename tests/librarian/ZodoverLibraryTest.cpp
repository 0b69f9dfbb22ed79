// The instrument's librarian groups and libraries: the columns and cells of
// performance and live-set lists, the libraries the device creates, and the
// import of whole-library and performance-library files.
#include "core/Archive.h"
#include "core/MessageBoxes.h"
#include "librarian/LibraryDoc.h"
#include "midi/PatchSorter.h"
#include "midi/Sysex.h"
#include "midi/zodover/Zodover.h"
#include "librarian/ZodoverLibrary.h"
#include "tests/librarian/ZodoverMakers.h"
#include "midi/zodover/Zodover_Dump.h"
#include "tests/midi/ZodoverTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// createBulkDump takes only the address and the data, so the model byte is stamped into byte 7
// afterwards. With the default of 0x02 the block already matches the model the import tests
// expect; passing 0x07 makes one that the import has to restamp.
Sysex block(uint32_t address, std::vector<uint8_t> data, uint8_t modelByte = 0x02)
{
    Sysex s;
    s.createBulkDump(address, data);
    s.setSysexByte(7, modelByte);
    return s;
}

// A performance named `name` with `active` active parts and the volume.
std::vector<Sysex> performance(const std::string& name, int active, int volume, uint8_t modelByte = 0x02)
{
    // Bytes not set below stay zero, so a short name is followed by zeros. The loop copies at most
    // 20 characters, which keeps a long name clear of the volume byte at 0x38.
    std::vector<uint8_t> common(64, 0);
    for (std::size_t i = 0; i < name.size() && i < 20; ++i)
        common[i] = uint8_t(name[i]);
    common[0x38] = uint8_t(volume);
    // The common block goes first, which lets a test reach it through front(). The sixteen part
    // blocks follow, 17 messages in all.
    std::vector<Sysex> messages = {block(0x304000, common, modelByte)};
    // All sixteen parts are written, inactive ones too, each 0x100 above the last: part 0 at
    // 0x310000, part 15 at 0x310F00.
    for (int part = 0; part < 16; ++part) {
        std::vector<uint8_t> data(64, 0);
        // Byte 0x16 carries the active flag. With active = 2, parts 0 and 1 get 1 and the other
        // fourteen get 0, so the active parts are the lowest ones.
        data[0x16] = part < active ? 1 : 0;
        messages.push_back(block(0x310000 + uint32_t(part) * 0x100, data, modelByte));
    }
    return messages;
}

// Clearing first makes this a replacement: whatever the row held before is gone, while its comment
// is left for the caller to set.
void fill(PatchDump& dump, const std::vector<Sysex>& messages)
{
    dump.clear();
    for (const Sysex& s : messages)
        dump.push_back(s);
}

// Joins the messages end to end with nothing between them, the form in which a record of an import
// file carries a patch.
std::vector<uint8_t> bytesOf(const std::vector<Sysex>& messages)
{
    std::vector<uint8_t> out;
    for (const Sysex& s : messages)
        out.insert(out.end(), s.bytes().begin(), s.bytes().end());
    return out;
}

struct Header
{
    std::string text;
    int width;
};

// Asks for columns 0 to columns() - 1 only. What a library answers beyond its last column has to
// be checked separately.
std::vector<Header> headers(const Library& library)
{
    std::vector<Header> out;
    for (int c = 0; c < library.columns(); ++c)
        out.push_back({library.headerText(c), library.headerWidth(c)});
    return out;
}

// Comparing two vectors of Header in EXPECT_EQ needs this operator. It sits in the namespace of
// Header so that argument-dependent lookup finds it from inside the standard library.
bool operator==(const Header& a, const Header& b)
{
    return a.text == b.text && a.width == b.width;
}

// GoogleTest prints values through this operator, so a failed comparison shows entries such as
// Name/196 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Header& h)
{
    return os << h.text << "/" << h.width;
}

// Writes one record: 4-byte size, the bytes, the comment.
void writeRecord(Archive& archive, const std::vector<uint8_t>& data, const std::string& comment)
{
    // The size is always four bytes, little-endian. Empty data gives a size of 0 followed directly
    // by the comment, which is how the tests write an empty row.
    archive.writeValue_LE(uint32_t(data.size()), 4);
    archive.writeData(data);
    archive.write_mfc_string(comment);
}

// Overload for a whole archive: its contents are copied out as plain bytes, ready for
// TempDir::write or for reading back through another archive.
std::vector<unsigned char> bytesOf(Archive& archive)
{
    Buffer buffer;
    archive.toBuffer(buffer);
    return std::vector<unsigned char>(buffer.begin(), buffer.end());
}

struct ProgressRecord
{
    std::vector<std::pair<std::string, bool>> calls;
};
// recordProgress is handed only a title and a flag, with nothing that leads back to the fixture,
// so the calls are gathered in this global. SetUp empties it for each test.
ProgressRecord g_progress;

void recordProgress(const std::string& title, bool running)
{
    g_progress.calls.emplace_back(title, running);
}

class ZodoverLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_progress = {};
        // The old hook must be read before it is overwritten, because TearDown puts this saved
        // value back.
        previousProgress = g_importProgress;
        g_importProgress = &recordProgress;
    }
    void TearDown() override
    {
        g_importProgress = previousProgress;
        // Both maps are static members of PatchSorter and outlive the fixture. Entries left by a
        // sorting test would otherwise still be there for the next one.
        PatchSorter::string_map.clear();
        PatchSorter::value_map.clear();
    }

    // The device description with the bank sets of the libraries.
    librariantest::ScopedZodoverMakers makers;
    // Members are built in this order and destroyed in reverse, so the makers and the resources
    // are in place before the device is constructed and remain until it is gone.
    zodovertest::ScopedResources resources;
    Zodover device;
    testsupport::TempDir temp;
    qv::ScopedRecordingMessageBoxes boxes;
    ImportProgressFunction previousProgress = nullptr;
};

} // namespace

TEST_F(ZodoverLibraryTest, ColumnSetsOfTheThreeLists)
{
    // The caller owns the raw pointer that the create functions return, hence the unique_ptr
    // around each call.
    std::unique_ptr<BankPatchGroup> bank(device.createBankPatchGroup(0x4020));
    ASSERT_NE(dynamic_cast<MixPatchGroup*>(bank.get()), nullptr);
    EXPECT_EQ(headers(*bank), (std::vector<Header>{{"Name", 196},
                                                   {"Number", 68},
                                                   {"Category", 119},
                                                   {"Parts", 74},
                                                   {"Morph", 54},
                                                   {"Waveforms", 119},
                                                   {"Comments", 0}}));
    // Column 7 is one past the last of the seven columns. It must answer with an empty text and a
    // width of 0.
    EXPECT_EQ(bank->headerText(7), "");
    EXPECT_EQ(bank->headerWidth(7), 0);
    EXPECT_EQ((std::vector<int>{bank->getNameColumn(), bank->getNumberColumn(), bank->getCategoryColumn(),
                                bank->getCommentColumn()}),
              (std::vector<int>{0, 1, 2, 6}));

    std::unique_ptr<Library> list(device.createLibrary(1));
    ASSERT_NE(dynamic_cast<MoPLib_Library*>(list.get()), nullptr);
    EXPECT_EQ(list->name, "Performance Library");
    // The list has no Number column, so everything after Name moves one place to the left:
    // Category is column 1 here and 2 in the bank, and getNumberColumn answers -1.
    EXPECT_EQ(headers(*list), (std::vector<Header>{{"Name", 196},
                                                   {"Category", 119},
                                                   {"Parts", 74},
                                                   {"Morph", 54},
                                                   {"Waveforms", 119},
                                                   {"Comments", 0}}));
    EXPECT_EQ((std::vector<int>{list->getNameColumn(), list->getNumberColumn(), list->getCategoryColumn(),
                                list->getCommentColumn()}),
              (std::vector<int>{0, -1, 1, 5}));
    // Column 2 is Parts in this list; in a bank group Parts is column 3.
    EXPECT_TRUE(list->isValueColumn(2));
    EXPECT_FALSE(list->hasDepends());

    std::unique_ptr<BankPatchGroup> live(device.createBankPatchGroup(Zodover::kLiveSetBank));
    ASSERT_NE(dynamic_cast<LivePatchGroup*>(live.get()), nullptr);
    EXPECT_EQ(headers(*live), (std::vector<Header>{{"Name", 170}, {"Number", 68}, {"Comments", 0}}));
    // A list without categories reports -1, the same mark the performance list uses for its
    // missing number column.
    EXPECT_EQ(live->getCategoryColumn(), -1);
    EXPECT_EQ(live->getCommentColumn(), 2);

    // Other banks have no group of the instrument's own.
    EXPECT_EQ(device.createBankPatchGroup(0x3F20), nullptr);
    EXPECT_EQ(device.createLibrary(2), nullptr);
}

TEST_F(ZodoverLibraryTest, CellsPartsValuesAndDragData)
{
    std::unique_ptr<BankPatchGroup> bank(device.createBankPatchGroup(0x4020));
    // Six empty rows are needed because the test fills row 5. Rows 3 and 4 stay empty, and row 3
    // serves below as the empty case.
    for (int row = 0; row < 6; ++row)
        bank->addPatchDump(nullptr, -1);
    fill(*bank->patchDumpAt(0), performance("Single", 1, 90));
    fill(*bank->patchDumpAt(1), performance("None", 0, 90));
    fill(*bank->patchDumpAt(2), performance("Two", 2, 90));
    fill(*bank->patchDumpAt(5), performance("Loud", 1, 100));
    bank->patchDumpAt(5)->comment = "note";

    EXPECT_EQ(bank->itemText(0, 0), "Single");
    // Numbers count from one and are padded to three digits, so row 0 reads 001.
    EXPECT_EQ(bank->itemText(0, 1), "001");
    EXPECT_EQ(bank->itemText(5, 6), "note");
    // The Morph cell has no text. The next two checks go outside the list, to column 9 and to row
    // 99, and must also give an empty text.
    EXPECT_EQ(bank->itemText(0, 4), "");
    EXPECT_EQ(bank->itemText(0, 9), "");
    EXPECT_EQ(bank->itemText(99, 1), "");
    // The Parts cell reads Single for one active part, nothing for none, and the plain number from
    // two upwards, as row 2 shows.
    const std::vector<std::pair<int, std::string>> parts = {{0, "Single"}, {1, ""}, {2, "2"}};
    for (const auto& [row, text] : parts) {
        EXPECT_EQ(bank->itemText(row, 3), text) << row;
        // Unlike the text, the value is the count itself: 1, 0 and 2 for rows 0, 1 and 2.
        EXPECT_EQ(bank->itemValue(3, bank->patchDumpAt(row)), row == 0 ? 1 : row == 1 ? 0 : 2);
        // Column 1 is Number, which has no sort value of its own and answers 0 for each of these
        // rows.
        EXPECT_EQ(bank->itemValue(1, bank->patchDumpAt(row)), 0);
    }

    // Row 5 of 0x4020 is the patch 0x4020 x 256 + 5 = 4202501.
    EXPECT_EQ(bank->rowMimeData(5), "4202501:100");
    // Row 3 holds no messages, so it yields no drag data. For row 5 the figure after the colon is
    // the volume of 100 that was given to Loud.
    EXPECT_EQ(bank->rowMimeData(3), "");

    // The parts sort by their number through the value column.
    auto* group = static_cast<PatchGroup*>(bank.get());
    // The map is prepared for the same group and column that the sorter is given below, and before
    // the sort begins.
    PatchSorter::InitMap(group, 3);
    std::vector<PatchDump*> rows(group->dumps.items.begin(), group->dumps.items.begin() + 3);
    std::stable_sort(rows.begin(), rows.end(), PatchSorter(3, qv::SortDir::Ascending, group));
    // By value the order is 0, 1, 2, which is rows 1, 0, 2. Sorting the texts would give the empty
    // one, then 2, then Single, which is rows 1, 2, 0, so the result shows that the values were
    // used.
    EXPECT_EQ(rows, (std::vector<PatchDump*>{group->patchDumpAt(1), group->patchDumpAt(0), group->patchDumpAt(2)}));

    std::unique_ptr<BankPatchGroup> live(device.createBankPatchGroup(Zodover::kLiveSetBank));
    live->addPatchDump(nullptr, -1);
    // Live sets are numbered without padding: the first row reads 1, not 001.
    EXPECT_EQ(live->itemText(0, 1), "1");
}

TEST_F(ZodoverLibraryTest, TheDeviceLibraries)
{
    std::unique_ptr<Library> all(device.createLibrary(0));
    ASSERT_NE(dynamic_cast<MoAll_Library*>(all.get()), nullptr);
    ASSERT_EQ(all->children.size(), 2u);
    const Library* performances = all->children[0];
    const Library* liveSets = all->children[1];
    EXPECT_EQ(performances->name, "Performances");
    EXPECT_EQ(liveSets->name, "Live Sets");
    ASSERT_EQ(performances->children.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto* group = dynamic_cast<const MixPatchGroup*>(performances->children[std::size_t(i)]);
        ASSERT_NE(group, nullptr);
        // The five groups stand in bank order from 0x4020 to 0x4024, each with its 128 rows
        // already present though empty.
        EXPECT_EQ(group->bank, 0x4020 + i);
        EXPECT_EQ(group->itemCount(), 128);
    }
    ASSERT_EQ(liveSets->children.size(), 1u);
    const auto* live = dynamic_cast<const LivePatchGroup*>(liveSets->children[0]);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->bank, Zodover::kLiveSetBank);
    EXPECT_GT(live->itemCount(), 0);

    // A type is compatible with itself, but a performance does not fit where a live set belongs.
    EXPECT_TRUE(all->typesCompatible(Zodover::PerformanceType, Zodover::PerformanceType));
    EXPECT_FALSE(all->typesCompatible(Zodover::PerformanceType, Zodover::LiveSetType));
}

TEST_F(ZodoverLibraryTest, WholeLibraryImportRestampsTheModelAndSkipsWhatTheFolderLacks)
{
    Archive file;
    file.write_mfc_string("MODX");
    // After the leading string, the file is a run of banks: a two-byte bank number, a four-byte
    // record count, then that many records.
    file.writeValue_LE(0x4021, 2);
    file.writeValue_LE(3, 4);
    writeRecord(file, bytesOf(performance("First", 1, 80, 0x07)), "one");
    // An empty record still takes up a row. Row 1 is passed over, so Third lands in row 2 and not
    // in row 1.
    writeRecord(file, {}, "skipped");
    writeRecord(file, bytesOf(performance("Third", 2, 70, 0x07)), "three");
    // A bank the folder does not hold is read over.
    file.writeValue_LE(0x4030, 2);
    file.writeValue_LE(1, 4);
    writeRecord(file, bytesOf(performance("Elsewhere", 1, 80, 0x07)), "");
    // Bank 0x4022 can only be found if the records of 0x4030 were read to their end, because
    // nothing else marks where a bank starts.
    file.writeValue_LE(0x4022, 2);
    file.writeValue_LE(1, 4);
    writeRecord(file, bytesOf(performance("Last", 1, 80, 0x07)), "");
    const std::string path = temp.write("all.lib", bytesOf(file));

    std::unique_ptr<Library> all(device.createLibrary(0));
    auto* bank = static_cast<PatchGroup*>(all->getBankPatchGroup(0x4021));
    // Row 1 is filled before the import so that the empty record has something it could wrongly
    // erase.
    fill(*bank->patchDumpAt(1), performance("Kept", 1, 80));
    ASSERT_TRUE(static_cast<MoAll_Library*>(all.get())->importFile(path));

    EXPECT_EQ(bank->patchDumpAt(0)->name(), "First");
    EXPECT_EQ(bank->patchDumpAt(0)->comment, "one");
    EXPECT_EQ(bank->patchDumpAt(1)->name(), "Kept");
    EXPECT_EQ(bank->patchDumpAt(2)->name(), "Third");
    // Row 1 is left out because it did not come from the file. Rows 0 and 2 were written with
    // model byte 0x07 and must now carry 0x02 and still be valid bulk messages.
    for (int row : {0, 2})
        for (const Sysex& s : *bank->patchDumpAt(row)) {
            EXPECT_EQ(s.byteAt(7), 0x02);
            EXPECT_TRUE(s.isValidBulk());
        }
    EXPECT_EQ(static_cast<PatchGroup*>(all->getBankPatchGroup(0x4022))->patchDumpAt(0)->name(), "Last");
    // The four are First, Kept, Third and Last. Elsewhere belonged to a bank outside the folder
    // and is not counted.
    EXPECT_EQ(all->nonEmptyPatchesCount(), 4);
    // The progress hook is called once at the start and once at the end of the whole file, not for
    // every bank.
    EXPECT_EQ(g_progress.calls, (std::vector<std::pair<std::string, bool>>{{"Import Library", true},
                                                                           {"Import Library", false}}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ZodoverLibraryTest, ForeignAndUnreadableFilesChangeNothing)
{
    Archive file;
    // Only the leading string is foreign. The bank and record after it are well formed, so the
    // refusal has to come from the string.
    file.write_mfc_string("Other");
    file.writeValue_LE(0x4020, 2);
    file.writeValue_LE(1, 4);
    writeRecord(file, bytesOf(performance("First", 1, 80)), "");
    const std::string path = temp.write("other.lib", bytesOf(file));

    std::unique_ptr<Library> all(device.createLibrary(0));
    std::unique_ptr<Library> list(device.createLibrary(1));
    EXPECT_FALSE(static_cast<MoAll_Library*>(all.get())->importFile(path));
    EXPECT_FALSE(static_cast<MoPLib_Library*>(list.get())->importFile(path));
    // Each of the two libraries refuses the same file and shows one box, hence two. They are
    // copied here because the recorder is cleared further down.
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) {
        EXPECT_EQ(box.kind, qv::MessageBoxKind::Error);
        EXPECT_EQ(box.text, "This is not a valid library");
        EXPECT_EQ(box.title, "Error");
    }
    EXPECT_EQ(all->nonEmptyPatchesCount(), 0);
    EXPECT_EQ(list->itemCount(), 0);

    boxes.clear();
    // A file that cannot be opened also fails, but quietly, without a message box.
    EXPECT_FALSE(static_cast<MoAll_Library*>(all.get())->importFile(temp.file("missing.lib")));
    EXPECT_TRUE(boxes.boxes().empty());
    // Nothing has been cleared here since SetUp, so this covers all three failed imports: none of
    // them got as far as starting the progress.
    EXPECT_TRUE(g_progress.calls.empty());
}

TEST_F(ZodoverLibraryTest, PerformanceLibraryImportsEverySectionOfThatName)
{
    Archive file;
    file.write_mfc_string("Zodover M");
    // A section is its name, a four-byte count and the records. Unlike the whole-library file it
    // has no bank number.
    file.write_mfc_string("Performance Library");
    file.writeValue_LE(2, 4);
    writeRecord(file, bytesOf(performance("A", 1, 80, 0x07)), "first");
    // In this list an empty record adds no row, whereas in a bank it keeps its place. That is why
    // B ends up in row 1 below.
    writeRecord(file, {}, "");
    file.write_mfc_string("Performance Library");
    file.writeValue_LE(1, 4);
    writeRecord(file, bytesOf(performance("B", 1, 80)), "");
    file.write_mfc_string("Something Else");
    file.writeValue_LE(1, 4);
    writeRecord(file, bytesOf(performance("C", 1, 80)), "");
    const std::string path = temp.write("perf.lib", bytesOf(file));

    std::unique_ptr<Library> list(device.createLibrary(1));
    ASSERT_TRUE(static_cast<MoPLib_Library*>(list.get())->importFile(path));
    auto* group = static_cast<PatchGroup*>(list.get());
    // A comes from the first section and B from the second, appended after it. C stands in a
    // section of another name and is left out.
    ASSERT_EQ(group->itemCount(), 2);
    EXPECT_EQ(group->patchDumpAt(0)->name(), "A");
    EXPECT_EQ(group->patchDumpAt(0)->comment, "first");
    EXPECT_EQ(group->patchDumpAt(0)->front().byteAt(7), 0x02);
    EXPECT_EQ(group->patchDumpAt(1)->name(), "B");
    // Four calls fit a start and an end for each of the two imported sections. Only the first call
    // is compared in full.
    EXPECT_EQ(g_progress.calls.size(), 4u);
    EXPECT_EQ(g_progress.calls[0], (std::pair<std::string, bool>{"Import Performance Library", true}));

    // Without a section there is nothing to import.
    Archive bare;
    bare.write_mfc_string("Zodover");
    // The same leading string is accepted in the next test, so the failure here comes from the
    // absent section.
    EXPECT_FALSE(static_cast<MoPLib_Library*>(list.get())->importFile(temp.write("bare.lib", bytesOf(bare))));
}

TEST_F(ZodoverLibraryTest, HugeCountsAndSizesEndTheImportKeepingWhatCameBefore)
{
    // count is the number of records the file claims. badSize is the length claimed by the second
    // record, and 0 means that no such record is written.
    struct Case
    {
        const char* name;
        uint32_t count;
        uint32_t badSize;
    };
    // In the first case the count is far beyond the one record present. In the other two the
    // second record claims more than is left, hugely or modestly: 60 bytes where 20 follow.
    const Case cases[] = {{"count", 0x7FFFFFFF, 0}, {"size", 3, 0x7FFFFFF0}, {"size past the end", 3, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive all;
        all.write_mfc_string("Zodover");
        all.writeValue_LE(0x4020, 2);
        all.writeValue_LE(c.count, 4);
        writeRecord(all, bytesOf(performance("Kept", 1, 80)), "");
        if (c.badSize != 0) {
            all.writeValue_LE(c.badSize, 4);
            all.writeData(std::vector<uint8_t>(20, 0x11));
        } else {
            // Two bytes are too few for the four-byte size of a second record, so the file ends in
            // the middle of that field.
            all.writeValue_LE(0, 2);
        }
        std::unique_ptr<Library> whole(device.createLibrary(0));
        // Running into the end is not a failure: the import reports success and the record read
        // before it stays.
        EXPECT_TRUE(static_cast<MoAll_Library*>(whole.get())->importFile(temp.write("all.lib", bytesOf(all))));
        EXPECT_EQ(whole->nonEmptyPatchesCount(), 1);
        EXPECT_EQ(static_cast<PatchGroup*>(whole->getBankPatchGroup(0x4020))->patchDumpAt(0)->name(), "Kept");

        Archive perf;
        perf.write_mfc_string("Zodover");
        perf.write_mfc_string("Performance Library");
        perf.writeValue_LE(c.count, 4);
        writeRecord(perf, bytesOf(performance("Kept", 1, 80)), "");
        if (c.badSize != 0) {
            perf.writeValue_LE(c.badSize, 4);
            perf.writeData(std::vector<uint8_t>(20, 0x11));
        }
        // Another section header follows the damage, with no record behind it. Even with its 19
        // letters and 4 count bytes added to the 20 data bytes, the claimed 60 still run past the
        // end. In the count case this header stands where the second record should begin.
        perf.write_mfc_string("Performance Library");
        perf.writeValue_LE(1, 4);
        std::unique_ptr<Library> list(device.createLibrary(1));
        EXPECT_TRUE(static_cast<MoPLib_Library*>(list.get())->importFile(temp.write("perf.lib", bytesOf(perf))));
        EXPECT_EQ(list->itemCount(), 1);
    }
}

TEST_F(ZodoverLibraryTest, LibraryDocumentsOfBothLibrariesReadBackWhatTheyWrote)
{
    // Kind 0 is the whole library with its fixed banks, kind 1 the performance list.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        LibraryDoc written(device.createLibrary(kind));
        PatchGroup* group = static_cast<PatchGroup*>(written.library()->findPatchGroupOfType(Zodover::PerformanceType));
        ASSERT_NE(group, nullptr);
        // The list starts without rows, so one has to be added before patchDumpAt(0) can be
        // filled. The banks of kind 0 already have theirs.
        if (kind == 1)
            group->addPatchDump(nullptr, -1);
        fill(*group->patchDumpAt(0), performance("Stored", 3, 64));
        group->patchDumpAt(0)->comment = "kept";
        Archive archive;
        ASSERT_TRUE(written.storeDocument(archive));
        const std::vector<unsigned char> bytes = bytesOf(archive);

        // The second document is created fresh, so whatever it shows after loading came from the
        // archive.
        LibraryDoc read(device.createLibrary(kind));
        Archive in;
        in.openBufferRead(bytes);
        ASSERT_TRUE(read.loadDocument(in));
        auto* loaded = static_cast<PatchGroup*>(read.library()->findPatchGroupOfType(Zodover::PerformanceType));
        ASSERT_NE(loaded, nullptr);
        // At least one row, not exactly one: a bank reports all 128 of its rows, the list only the
        // stored one.
        ASSERT_GE(loaded->itemCount(), 1);
        EXPECT_EQ(loaded->patchDumpAt(0)->name(), "Stored");
        EXPECT_EQ(loaded->patchDumpAt(0)->comment, "kept");
        // Parts is column 3 in a bank and column 2 in the list, where column 3 is Morph and not a
        // value column. Three active parts read as 3 in both.
        EXPECT_EQ(loaded->itemText(0, loaded->isValueColumn(3) ? 3 : 2), "3");
        EXPECT_EQ(read.library()->nonEmptyPatchesCount(), 1);
    }
}
