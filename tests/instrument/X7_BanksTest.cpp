// The banks and slots of a document: slot layout per kind and model,
// storing items by content number, the non-empty items, emptying the slots,
// moving library contents after a backup is read, and bank names.
#include "instrument/X7_Document.h"

#include "FakeDeviceLookup.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<X7_Document> newDoc(int kind)
{
    auto doc = std::make_unique<X7_Document>();
    doc->newDocument(kind);
    return doc;
}

// Packs bank and program into one number with the program in the low byte: P(0x4021, 5) is
// 0x402105.
Patch P(int bank, int program)
{
    return Patch(uint32_t((bank << 8) | program));
}

template <class T>
std::vector<size_t> bankSizes(const XS_Patches<T>& patches)
{
    std::vector<size_t> sizes;
    for (const XS_Bank<T>* b : patches)
        sizes.push_back(b->items.size());
    return sizes;
}

// Bank numbers start at 1 while the list index starts at 0, so index i must hold bank i + 1. A
// failing ASSERT leaves this helper but not the test that called it.
template <class T>
void expectBanksNumbered(const XS_Patches<T>& patches, int count)
{
    ASSERT_EQ(int(patches.size()), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(patches[size_t(i)]->bank, i + 1);
    EXPECT_EQ(patches.nonEmptyCount(), 0);
}

// Fills just enough for the performance to count as non-empty. The tag byte lets a test tell by
// content which performance ended up in a slot.
void giveData(XS_Perf& perf, unsigned char tag)
{
    perf.data.size = 10;
    perf.data.common = Buffer(20, tag);
}

// Each slot of a new document is the one its content number names: a
// document that has not used its slots yet finds every one by its number.
template <class T>
void expectEverySlotFoundByItsNumber(const XS_Patches<T>& numbered, const XS_Patches<T>& unused,
                                     const std::string& model)
{
    ASSERT_EQ(numbered.size(), unused.size());
    for (size_t b = 0; b < numbered.size(); ++b)
        for (size_t i = 0; i < numbered[b]->items.size(); ++i) {
            const int content = numbered[b]->items[i]->contentNumber();
            // The search must come before the indexing of the same slot in the check below.
            // Indexing could create the item, and then the search would no longer show that an
            // untouched slot can be found.
            const T* found = unused.findPatch(content, model);
            ASSERT_TRUE(found) << "bank " << numbered[b]->bank << " slot " << i;
            ASSERT_EQ(found, unused[b]->items[i]) << "bank " << numbered[b]->bank << " slot " << i;
            ASSERT_EQ(found->contentNumber(), content);
        }
}

} // namespace

TEST(X7_Banks, SlotLayoutOfANewDocument)
{
    struct Row
    {
        int kind;
        int banks;
    };
    // Pairs of document kind and expected bank count: kinds 3 and 7 have nine banks, the others
    // here have one.
    for (const Row r : {Row{1, 1}, Row{5, 1}, Row{2, 1}, Row{3, 9}, Row{7, 9}, Row{8, 1}, Row{9, 1}}) {
        SCOPED_TRACE(r.kind);
        const auto doc = newDoc(r.kind);
        expectBanksNumbered(doc->perfs, r.banks);
        expectBanksNumbered(doc->morphs, r.banks);
        expectBanksNumbered(doc->waves, r.banks);
        expectBanksNumbered(doc->arps, r.banks);
        expectBanksNumbered(doc->curves, r.banks);
        expectBanksNumbered(doc->lives, r.banks);
        std::vector<size_t> perfs(size_t(r.banks), 640), waves(size_t(r.banks), 1024), arps(size_t(r.banks), 256),
            curves(size_t(r.banks), 32), lives(size_t(r.banks), 1);
        // Live sets are the one type whose banks differ in size: eight in the first bank and one
        // in each further bank. With nine banks the list is 8 followed by eight ones.
        lives[0] = 8;
        EXPECT_EQ(bankSizes(doc->perfs), perfs);
        EXPECT_EQ(bankSizes(doc->morphs), perfs);
        EXPECT_EQ(bankSizes(doc->waves), waves);
        EXPECT_EQ(bankSizes(doc->arps), arps);
        EXPECT_EQ(bankSizes(doc->curves), curves);
        EXPECT_EQ(bankSizes(doc->lives), lives);
    }

    const auto backup = newDoc(3);
    const std::string& model = backup->model;
    for (int bank = 1; bank <= 9; ++bank) {
        const auto& perfs = backup->perfs[size_t(bank - 1)]->items;
        // The first two positions, one in the middle and the last. Performance and smart morph at
        // the same position must carry the same content number, and a morph holds it in both of
        // its entries.
        for (int pos : {0, 1, 300, 639}) {
            EXPECT_EQ(perfs[size_t(pos)]->entry.content_number,
                      XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(bank, pos, model), model));
            const XS_Morph* morph = backup->morphs[size_t(bank - 1)]->items[size_t(pos)];
            EXPECT_EQ(morph->entry.content_number, perfs[size_t(pos)]->entry.content_number);
            EXPECT_EQ(morph->entry2.content_number, perfs[size_t(pos)]->entry.content_number);
        }
        // Waveform numbers count from 1, while arpeggios, curves and live sets count from 0. In
        // bank 2 the first waveform is 0x20001 and the last 0x20400, but the first arpeggio is
        // 0x20000 and the last 0x200FF.
        EXPECT_EQ(backup->waves[size_t(bank - 1)]->items[0]->waveEntry.content_number, (bank << 16) + 1);
        EXPECT_EQ(backup->waves[size_t(bank - 1)]->items[1023]->imageEntry.content_number, (bank << 16) + 1024);
        EXPECT_EQ(backup->arps[size_t(bank - 1)]->items[255]->entry.content_number, (bank << 16) + 255);
        EXPECT_EQ(backup->curves[size_t(bank - 1)]->items[31]->entry.content_number, (bank << 16) + 31);
        EXPECT_EQ(backup->lives[size_t(bank - 1)]->items[0]->entry.content_number, bank << 16);
    }
    const auto m = newDoc(8);
    // Position 639 is 4 * 128 + 127, so the last slot lies four banks above the base 0x4000 at
    // program 127, which makes 0x40047F.
    EXPECT_EQ(m->perfs[0]->items[639]->entry.content_number, ((0x4000 + 4) << 8) | 127);
}

TEST(X7_Banks, EverySlotIsFoundByItsNumber)
{
    for (const char* name : {"a.X7U", "a.X7A", "a.X8A", "a.Y2U"}) {
        SCOPED_TRACE(name);
        const int kind = XS_Document::TypeOfFilename(name);
        // Two documents of the same kind: the first is read slot by slot for its numbers, the
        // second is left untouched until it is searched.
        const auto numbered = newDoc(kind), unused = newDoc(kind);
        const std::string& model = numbered->model;
        expectEverySlotFoundByItsNumber(numbered->perfs, unused->perfs, model);
        expectEverySlotFoundByItsNumber(numbered->morphs, unused->morphs, model);
        expectEverySlotFoundByItsNumber(numbered->waves, unused->waves, model);
        expectEverySlotFoundByItsNumber(numbered->arps, unused->arps, model);
        expectEverySlotFoundByItsNumber(numbered->curves, unused->curves, model);
        expectEverySlotFoundByItsNumber(numbered->lives, unused->lives, model);
    }
}

// A load makes the items the file holds; the other slots of its banks
// (2,600 in a user file, 23,400 in a backup) cost nothing until something
// asks for them.
TEST(X7_Banks, LoadingAFileMakesTheItemsItHolds)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    testsupport::TempDir dir;
    for (const char* name : {"small.X7U", "small.X7A"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        {
            // The document that writes the file ends with this block, so the load below starts
            // from the file alone.
            const auto doc = newDoc(XS_Document::TypeOfFilename(name));
            for (int i = 0; i < 2; ++i) {
                // Uses slots 10 and 11, so that the load has to put items at their own positions
                // and not simply at the front of the bank.
                XS_Wave* wave = doc->waves[0]->items[size_t(10 + i)];
                wave->setName("Wave " + std::to_string(i));
                auto* keybank = new XS_Keybank();
                keybank->audio.left.resize(400, 7);
                keybank->validateLength();
                wave->data.keybanks << keybank;
            }
            doc->arps[0]->items[3]->entry.content_name = "Arp";
            doc->arps[0]->items[3]->data = Buffer(64, 1);
            ASSERT_TRUE(doc->toFile(path));
        }
        X7_Document doc;
        // An import source gets no tables from calcDepends and no library moves from
        // onChunksLoaded, so neither adds to the count.
        doc.importSource = true;
        bool loaded = false;
        // Just the load is counted. Creating the document happens before, and the checks below,
        // which may create items by asking for them, come after.
        const int allocations = testsupport::countAllocations([&] { loaded = doc.fromFile(path); });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(doc.waves.nonEmptyCount(), 2);
        EXPECT_EQ(doc.arps.nonEmptyCount(), 1);
        EXPECT_EQ(doc.waves[0]->items[11]->name(), "Wave 1");
        EXPECT_EQ(doc.arps[0]->items[3]->data, Buffer(64, 1));
        // The limit lies well below the 2,600 slots of a user file, so even a single allocation
        // per slot would break it.
        EXPECT_LT(allocations, 1000);
    }
}

TEST(X7_Banks, AddPatchReplacesOrAppends)
{
    const auto doc = newDoc(1);
    const std::string model = doc->model;
    XS_Perf perf;
    // For this model the user slots start at 0x4020, so 0x4021 with program 5 is position 1 * 128
    // + 5 = 133, the slot checked below.
    perf.setPatch(P(0x4021, 5), model);
    giveData(perf, 'A');
    perf.morphReset = true;
    ASSERT_TRUE(doc->perfs.addPatch(perf, model));
    ASSERT_EQ(doc->perfs.size(), 1u);
    EXPECT_EQ(doc->perfs[0]->items.size(), 640u);
    const XS_Perf* slot = doc->perfs[0]->items[133];
    EXPECT_TRUE(slot->hasData());
    EXPECT_TRUE(slot->morphReset);
    EXPECT_EQ(slot->data.common, Buffer(20, 'A'));
    // getByIndex counts non-empty items, not slots: index 0 is the performance in slot 133.
    EXPECT_EQ(doc->perfs.getByIndex(0), slot);
    EXPECT_EQ(doc->perfs.nonEmptyCount(), 1);

    // A content number naming no valid bank lands in a bank numbered 0.
    XS_Perf stray;
    stray.entry.content_number = 0x1234;
    giveData(stray, 'B');
    ASSERT_TRUE(doc->perfs.addPatch(stray, model));
    ASSERT_EQ(doc->perfs.size(), 2u);
    EXPECT_EQ(doc->perfs[1]->bank, 0);
    EXPECT_EQ(doc->perfs.findPatch(0x1234, model), doc->perfs[1]->items[0]);
    // Adding the same number again replaces the item, so the bank still holds one.
    ASSERT_TRUE(doc->perfs.addPatch(stray, model));
    EXPECT_EQ(doc->perfs[1]->items.size(), 1u);

    // Waveforms: the only non-empty one is the last user slot.
    XS_Wave wave("Last");
    wave.setLocation(1, 1023, model);
    wave.data.keybanks << new XS_Keybank();
    ASSERT_TRUE(doc->waves.addPatch(wave, model));
    EXPECT_EQ(doc->waves[0]->items.size(), 1024u);
    EXPECT_EQ(doc->waves.getByIndex(0), doc->waves[0]->items[1023]);
    // An index past the last non-empty item, or a negative one, gives null.
    EXPECT_EQ(doc->waves.getByIndex(1), nullptr);
    EXPECT_EQ(doc->waves.getByIndex(-1), nullptr);
    EXPECT_EQ(doc->waves[0]->items[1023]->data.keybanks.size(), 1u);
    EXPECT_EQ(doc->waves[0]->items[1023]->name(), "Last");

    XS_Live live;
    live.setLocation(1, 2, model);
    // A live set counts as non-empty once its size is set; without this getByIndex would not find
    // it.
    live.data.size = 1;
    ASSERT_TRUE(doc->lives.addPatch(live, model));
    EXPECT_EQ(doc->lives.getByIndex(0), doc->lives[0]->items[2]);
}

TEST(X7_Banks, DestroySlotsEmptiesButKeepsSlots)
{
    const auto doc = newDoc(3);
    const std::string model = doc->model;
    // Each type has its own sign of being in use, and these lines set them: a size, a data buffer,
    // a keybank, or for the curve just a data size in its entry. destroySlots has to undo them for
    // all but the smart morphs.
    giveData(*doc->perfs[0]->items[0], 'A');
    doc->morphs[0]->items[0]->data = Buffer({1});
    doc->waves[1]->items[5]->data.keybanks << new XS_Keybank();
    doc->waves[1]->items[5]->setName("W");
    doc->arps[2]->items[3]->data = Buffer({1});
    doc->arps[2]->items[3]->entry.content_name = "A";
    doc->curves[0]->items[0]->entry.volatile_data_size = 3;
    doc->lives[8]->items[0]->data.size = 4;
    doc->lives[8]->items[0]->setName("L");

    doc->destroySlots();
    EXPECT_EQ(doc->perfs.nonEmptyCount(), 0);
    EXPECT_EQ(doc->waves.nonEmptyCount(), 0);
    EXPECT_EQ(doc->arps.nonEmptyCount(), 0);
    EXPECT_EQ(doc->curves.nonEmptyCount(), 0);
    EXPECT_EQ(doc->lives.nonEmptyCount(), 0);
    // The smart morph filled above is still there: destroySlots leaves morphs as they are.
    EXPECT_EQ(doc->morphs.nonEmptyCount(), 1);
    // The reset flag ends up set on performances whether or not they held data: position 0 of bank
    // 1 did, the last slot of bank 9 did not.
    EXPECT_TRUE(doc->perfs[0]->items[0]->morphReset);
    EXPECT_TRUE(doc->perfs[8]->items[639]->morphReset);
    EXPECT_EQ(doc->waves[1]->items[5]->name(), "");
    EXPECT_EQ(doc->arps[2]->items[3]->entry.content_name, "");
    EXPECT_EQ(doc->lives[8]->items[0]->data.name, "");
    // Emptying a slot takes its name and data but not its content number, so it can still be found
    // by number afterwards.
    EXPECT_EQ(doc->lives[8]->items[0]->entry.content_number, 9 << 16);
    EXPECT_EQ(bankSizes(doc->perfs), std::vector<size_t>(9, 640));

    // Clearing the document drops the chunks, yet the banks keep their full number of slots.
    doc->clearDocument();
    EXPECT_TRUE(doc->chunks.empty());
    EXPECT_EQ(bankSizes(doc->waves), std::vector<size_t>(9, 1024));
}

TEST(X7_Banks, BackupLibrariesMoveToTheirSlots)
{
    const auto doc = newDoc(3);
    const std::string model = doc->model;
    giveData(*doc->perfs[1]->items[10], 'L'); // bank 2
    doc->perfs[1]->items[10]->morphReset = true;
    giveData(*doc->perfs[2]->items[0], 'M');  // bank 3
    giveData(*doc->perfs[4]->items[1], 'N');  // bank 5
    doc->morphs[1]->items[10]->data = Buffer({7});
    doc->morphs[1]->items[10]->data2 = Buffer({8});
    XS_Live* live = doc->lives[0]->items[0];
    live->data.size = 1;
    // Library slots start at 0x4028 and each library spans five banks of 128 programs. 0x402A is
    // therefore in document bank 2, at position 2 * 128 + 7 = 263.
    live->data.pages[0].slots[0].perf = (0x402A << 8) | 7;
    doc->arps[1]->items[0]->data = Buffer({1}); // not moved
    // Keys and values are document bank numbers: what is in bank 2 goes to bank 4, that is from
    // index 1 to index 3.
    doc->libraryMap = {{2, 4}};

    // Calls the step directly instead of reading a file, so the slots filled above stand for
    // loaded contents.
    doc->onChunksLoaded();
    const XS_Perf* moved = doc->perfs[3]->items[10];
    EXPECT_TRUE(moved->hasData());
    EXPECT_TRUE(moved->morphReset);
    EXPECT_EQ(moved->data.common, Buffer(20, 'L'));
    EXPECT_EQ(doc->morphs[3]->items[10]->data, Buffer({7}));
    EXPECT_EQ(doc->morphs[3]->items[10]->data2, Buffer({8}));
    // The source bank is empty after the move, and so are banks 3 and 5, which held data but are
    // missing from the map: a library that is not mapped is dropped.
    for (int bank : {2, 3, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(bank);
        EXPECT_EQ(doc->perfs[size_t(bank - 1)]->nonEmptyCount(), 0);
        EXPECT_EQ(doc->morphs[size_t(bank - 1)]->nonEmptyCount(), 0);
    }
    EXPECT_EQ(doc->perfs[3]->nonEmptyCount(), 1);
    // Moved contents must take on the number of their new slot. If an item brought its old number
    // along, bank 4 would hold a number of bank 2 and searches by number would go wrong.
    for (int bank = 1; bank <= 9; ++bank)
        for (int pos = 0; pos < 640; ++pos) {
            const int id = XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(bank, pos, model), model);
            ASSERT_EQ(doc->perfs[size_t(bank - 1)]->items[size_t(pos)]->entry.content_number, id);
            ASSERT_EQ(doc->morphs[size_t(bank - 1)]->items[size_t(pos)]->entry.content_number, id);
            ASSERT_EQ(doc->morphs[size_t(bank - 1)]->items[size_t(pos)]->entry2.content_number, id);
        }
    // The live set follows its performance. Moving from bank 2 to bank 4 skips two libraries of
    // five banks each, so 0x402A becomes 0x402A + 10 = 0x4034 and the program stays 7.
    EXPECT_EQ(live->data.pages[0].slots[0].perf, (0x4034 << 8) | 7);
    EXPECT_TRUE(doc->arps[1]->items[0]->hasData());

    // Nothing moves for an import source, another kind or an empty map; a
    // pair naming a slot outside the libraries is skipped.
    for (int variant = 0; variant < 4; ++variant) {
        // Variant 0 is an import source, 1 a user file, 2 has an empty map, and 3 maps bank 2 to
        // bank 10, one past the last bank. The user file has a single bank, hence the size checks
        // before index 1 is used.
        const auto other = newDoc(variant == 1 ? 1 : 3);
        giveData(*other->perfs[0]->items[10], 'U');
        if (other->perfs.size() > 1)
            giveData(*other->perfs[1]->items[10], 'L');
        other->importSource = variant == 0;
        other->libraryMap = variant == 2 ? std::map<int, int>{} : std::map<int, int>{{2, variant == 3 ? 10 : 4}};
        other->onChunksLoaded();
        EXPECT_TRUE(other->perfs[0]->items[10]->hasData()) << variant;
        // Here the move does run, but its one pair is skipped. Bank 2 is still emptied and its
        // contents turn up nowhere, while the user bank keeps its own.
        if (variant == 3) {
            EXPECT_EQ(other->perfs[1]->nonEmptyCount(), 0);
            EXPECT_EQ(other->perfs[3]->nonEmptyCount(), 0);
        } else if (other->perfs.size() > 1) {
            EXPECT_TRUE(other->perfs[1]->items[10]->hasData()) << variant;
        }
    }
}

TEST(X7_Banks, OccupancyAndBankNames)
{
    struct Row
    {
        int bank;
        const char* model;
        const char* name;
    };
    // The library number is the bank number less one. How far the names reach depends on the
    // model: bank 9 is the last for Zodover3 and bank 17 for ZodoverM1. A bank outside the range
    // is printed as its plain number, also when it is 0 or negative.
    const Row rows[] = {{1, "Zodover3", "USER"}, {2, "Zodover3", "LIB1"},   {9, "Zodover3", "LIB8"},
                        {10, "Zodover3", "10"},  {17, "ZodoverM1", "LIB16"}, {18, "ZodoverM1", "18"},
                        {0, "MODX2", "0"},       {-1, "MODX2", "-1"}};
    for (const Row& r : rows)
        EXPECT_EQ(X7_Document::BankName(r.bank, r.model), r.name) << r.bank;

    const auto doc = newDoc(3);
    EXPECT_FALSE(doc->isBankOccupied(3));
    EXPECT_EQ(doc->printRealBankName(3), "LIB2");
    // An empty library has no real name, though the printing method still falls back to the short
    // LIB2.
    EXPECT_EQ(doc->realBankName(3), "");
    doc->morphs[2]->items[0]->data = Buffer({1});
    EXPECT_FALSE(doc->isBankOccupied(3)); // smart morphs do not count
    // One curve is enough to make the bank occupied, and its printed name changes from LIB2 to
    // Library2.
    doc->curves[2]->items[4]->data = Buffer({1});
    EXPECT_TRUE(doc->isBankOccupied(3));
    EXPECT_EQ(doc->printRealBankName(3), "Library2");
    // The list of names starts with the first library, which is bank 2, so bank 3 is at index 1.
    doc->libraryNames[1] = "My Library";
    EXPECT_EQ(doc->printRealBankName(3), "My Library");
    EXPECT_EQ(doc->realBankName(3), "My Library");
    EXPECT_EQ(doc->printRealBankName(1), "USER");
    EXPECT_EQ(doc->printBankName(9), "LIB8");
    EXPECT_FALSE(doc->isBankOccupied(42));
    EXPECT_EQ(doc->printRealBankName(42), "42");
    // Each round puts one item of one type in bank 5 and nothing else, so every one of the five
    // types must make the bank occupied by itself. For waveforms and curves a single size or
    // offset in the entry will do. The check of bank 4 catches an index that is off by one.
    for (int kind = 0; kind < 5; ++kind) {
        const auto d = newDoc(3);
        switch (kind) {
        case 0: giveData(*d->perfs[4]->items[0], 'x'); break;
        case 1: d->waves[4]->items[0]->waveEntry.volatile_data_size = 4; break;
        case 2: d->arps[4]->items[0]->data = Buffer({1}); break;
        case 3: d->curves[4]->items[0]->entry.volatile_data_offset = 4; break;
        case 4: d->lives[4]->items[0]->data.size = 4; break;
        }
        EXPECT_TRUE(d->isBankOccupied(5)) << kind;
        EXPECT_FALSE(d->isBankOccupied(4)) << kind;
    }

    EXPECT_TRUE(doc->hasPerfChunk());
    EXPECT_TRUE(doc->hasLiveSetChunk());
    const auto connect = newDoc(0);
    EXPECT_FALSE(connect->hasPerfChunk());
    EXPECT_FALSE(connect->hasWaveChunk());
    EXPECT_FALSE(connect->hasArpChunk());
    EXPECT_FALSE(connect->hasCurveChunk());
}

TEST(X7_Banks, PerformanceNames)
{
    FakeDeviceLookup device;
    const auto doc = newDoc(1);
    // Slot 130 is 1 * 128 + 2, the performance that 0x4021 with program 2 names below.
    XS_Perf* perf = doc->perfs[0]->items[130];
    // The slot exists but is empty, so dashes are printed instead of a name.
    EXPECT_EQ(doc->printPerfName(P(0x4021, 2), &device), "---");
    perf->data.size = 1;
    perf->data.common.resize(100, 0);
    perf->data.parts.push_back(Buffer(30, 0));
    perf->data.parts[0][22] = 1;
    perf->setName("Grand", doc->model);
    EXPECT_EQ(doc->printPerfName(P(0x4021, 2), &device), "Piano:Grand");
    EXPECT_EQ(doc->printPerfName(P(0x4028, 2), &device), "---"); // library Patch, user file
    // Names of preset performances come from the device lookup and not from the document. Without
    // a lookup, or for a Patch it does not know, dashes are printed.
    EXPECT_EQ(doc->printPerfName(P(0x3F00, 1), &device), "Preset Two");
    EXPECT_EQ(doc->printPerfName(P(0x3F00, 5), &device), "---");
    EXPECT_EQ(doc->printPerfName(P(0x3E00, 0), &device), "---");
    EXPECT_EQ(doc->printPerfName(P(0x3F00, 0), nullptr), "---");
}
