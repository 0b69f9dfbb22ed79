// Loading and storing the items of a Zodover file: the golden user file, round
// trips of user and backup files, the pairing of entry and data items, the
// volatile pass, the limits checked after a save and the smart-morph clean-up.
#include "instrument/X7_Document.h"

#include "audio/Sample.h"
#include "core/Algorithms.h"
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/MessageBoxes.h"
#include "core/ResourceBuffer.h"
#include "core/StringUtils.h"
#include "core/UndoList.h"
#include "instrument/XS_Clipboard.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"
#include "tests/support/YsfcWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using testsupport::be32At;
using testsupport::EntryBody;
using testsupport::YsfcWriter;

namespace {

using Bytes = std::vector<uint8_t>;

std::string sourceDir()
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    return root ? root : "";
}

struct Resources
{
    Resources() { SetResourceBufferFolder(sourceDir() + "/resources"); }
    ~Resources() { SetResourceBufferFolder(""); }
};

struct TestDoc : X7_Document
{
    explicit TestDoc(int kind) { newDocument(kind); }
};

Bytes store(X7_Document& doc, bool* ok = nullptr)
{
    Archive ar;
    const bool stored = doc.storeDocument(ar);
    if (ok)
        *ok = stored;
    Buffer out;
    ar.toBuffer(out);
    return Bytes(out.begin(), out.end());
}

bool load(X7_Document& doc, const Bytes& bytes, int kind)
{
    doc.kind = kind;
    Archive ar;
    ar.openBufferRead(bytes);
    return doc.loadDocument(ar);
}

// The chunks of a stored image: per id its offset and its items (position
// from the chunk's start, body without its length field).
struct Item
{
    size_t at;
    Bytes body;
};
struct ChunkView
{
    size_t offset = 0;
    std::vector<Item> items;
};

std::map<std::string, ChunkView> chunksOf(const Bytes& file)
{
    std::map<std::string, ChunkView> result;
    const size_t n = be32At(file, 32) / 8;
    for (size_t k = 0; k < n; ++k) {
        const std::string id(file.begin() + long(64 + 8 * k), file.begin() + long(68 + 8 * k));
        const size_t offset = be32At(file, 68 + 8 * k);
        ChunkView view;
        view.offset = offset;
        const size_t count = be32At(file, offset + 8);
        size_t at = offset + 12;
        for (size_t i = 0; i < count; ++i) {
            const size_t length = be32At(file, at + 4);
            view.items.push_back({at - offset, Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + length))});
            at += 8 + length;
        }
        result[id] = view;
    }
    return result;
}

// Entry body fields (after the entry's own length field).
uint32_t entryField(const Bytes& body, size_t at) { return be32At(body, at); }
constexpr size_t kSize = 0, kOffset = 4, kNumber = 8, kStoreOrder = 18;

uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

XS_Keybank* keybank(int frames, int channels, int seed)
{
    auto* k = new XS_Keybank;
    k->audio.channels = channels;
    for (int i = 0; i < 2 * frames; ++i) {
        k->audio.left.push_back(static_cast<unsigned char>(seed + i));
        if (channels == 2)
            k->audio.right.push_back(static_cast<unsigned char>(seed - i));
    }
    return k;
}

// The user file of the golden image: three AWM2 performances of the "4.0.5"
// template and two waveforms, one mono and one stereo keybank of 16 frames.
void fillGolden(X7_Document& doc)
{
    XS_Bank<XS_Perf>& perfs = *doc.perfs[0];
    const char* names[] = {"Grand", "Strings", "Pad"};
    for (int i = 0; i < 3; ++i) {
        XS_Perf& perf = *perfs.items[size_t(i)];
        perf.initAWM2("4.0.5");
        perf.setName(names[i], doc.model);
        // The name is part of the common block.
        for (size_t c = 0; c < 20; ++c)
            perf.data.common[c] = c < std::strlen(names[i]) ? static_cast<unsigned char>(names[i][c]) : ' ';
        perf.morphReset = false;
    }
    XS_Wave& mono = *doc.waves[0]->items[0];
    mono.setName("Mono Wave");
    mono.addKeybank(keybank(16, 1, 1));
    XS_Wave& stereo = *doc.waves[0]->items[1];
    stereo.setName("Stereo Wave");
    stereo.addKeybank(keybank(16, 2, 100));
}

std::string goldenPath()
{
    return sourceDir() + "/tests/instrument/data/user_3perfs_2waves.X7U";
}

struct WarningCapture
{
    WarningCapture() : previous(X7_Document::warningBox)
    {
        messages().clear();
        X7_Document::warningBox = &capture;
    }
    ~WarningCapture() { X7_Document::warningBox = previous; }
    static void capture(std::string_view message, std::string_view title)
    {
        EXPECT_TRUE(title.empty());
        messages().emplace_back(message);
    }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    X7_Document::WarningFunction previous;
};

// A DPFM body (without its length field) whose common block starts with the
// name.
Bytes perfBody(const std::string& name, const std::string& model, int commonSize)
{
    XS_DPFM data;
    data.common = Buffer(size_t(commonSize), 0);
    for (size_t i = 0; i < name.size(); ++i)
        data.common[i] = static_cast<unsigned char>(name[i]);
    Archive ar;
    data.toArchive(model, ar);
    Buffer out;
    ar.toBuffer(out);
    return Bytes(out.begin() + 4, out.end());
}

EntryBody entryOf(int32_t size, int32_t number, int64_t storeOrder, const std::string& name = "")
{
    EntryBody e;
    e.dataSize = size;
    e.number = number;
    e.storeOrder = storeOrder;
    e.name = name;
    return e;
}

Bytes userLibraryBlock()
{
    Bytes block(80, 0xFF);
    block.push_back(0);
    return block;
}

} // namespace

TEST(X7_Items, GoldenUserFile)
{
    Resources resources;
    TestDoc doc(1);
    fillGolden(doc);
    const Bytes image = store(doc);

    // The values the golden image was reviewed against.
    auto chunks = chunksOf(image);
    EXPECT_EQ(chunks["EPFM"].items.size(), 3u);
    EXPECT_EQ(chunks["DPFM"].items.size(), 3u);
    for (const char* id : {"EWFM", "EWIM", "DWFM", "DWIM"})
        EXPECT_EQ(chunks[id].items.size(), 2u) << id;
    for (const char* id : {"ESOM", "EARP", "ECRV", "ELST", "DLST"})
        EXPECT_TRUE(chunks[id].items.empty()) << id;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(entryField(chunks["EPFM"].items[i].body, kStoreOrder), 10001 + i);
    EXPECT_EQ(entryField(chunks["EWFM"].items[0].body, kStoreOrder), 10004u);
    EXPECT_EQ(entryField(chunks["EWIM"].items[0].body, kStoreOrder), 10005u);
    EXPECT_EQ(entryField(chunks["EWFM"].items[1].body, kStoreOrder), 10006u);
    EXPECT_EQ(entryField(chunks["EWIM"].items[1].body, kStoreOrder), 10007u);
    EXPECT_EQ(be32At(image, 60), 10008u);
    EXPECT_EQ(be32At(image, 48), 81u); // user file: empty library map, no records

    const auto& dwfm = chunks["DWFM"].items;
    EXPECT_EQ(dwfm[0].body.size(), 68u);
    EXPECT_EQ(dwfm[0].at, 12u);
    EXPECT_EQ(dwfm[1].body.size(), 132u);
    EXPECT_EQ(dwfm[1].at, 88u);
    EXPECT_EQ(le32(dwfm[0].body, 4 + 56), 1u);             // wave_id
    EXPECT_EQ(le32(dwfm[1].body, 4 + 56), 3u);             // first record of the stereo keybank
    EXPECT_EQ(le32(dwfm[1].body, 4 + 64 + 56), 4u);        // its second record
    const auto& dwim = chunks["DWIM"].items;
    EXPECT_EQ(dwim[0].body.size(), 40u);
    EXPECT_EQ(dwim[0].at, 12u);
    EXPECT_EQ(dwim[1].body.size(), 76u);
    EXPECT_EQ(dwim[1].at, 60u);
    // The entries announce the same sizes and positions.
    EXPECT_EQ(entryField(chunks["EWFM"].items[1].body, kSize), 132u);
    EXPECT_EQ(entryField(chunks["EWFM"].items[1].body, kOffset), 88u);
    EXPECT_EQ(entryField(chunks["EWIM"].items[1].body, kOffset), 60u);
    EXPECT_EQ(entryField(chunks["EWFM"].items[1].body, kNumber), 0x10002u);
    const auto& dpfm = chunks["DPFM"].items;
    EXPECT_EQ(entryField(chunks["EPFM"].items[1].body, kOffset), dpfm[1].at);
    EXPECT_EQ(entryField(chunks["EPFM"].items[1].body, kSize), dpfm[1].body.size());
    EXPECT_EQ(doc.perfs[0]->items[1]->name(), "Strings");

    if (std::getenv("FERROWIN_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath(), std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                             std::streamsize(image.size()));
    }
    const Bytes golden = testsupport::readFile(goldenPath());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(image, golden);
}

TEST(X7_Items, GoldenFileRoundTripIsByteIdentical)
{
    const Bytes golden = testsupport::readFile(goldenPath());
    ASSERT_FALSE(golden.empty());
    TestDoc doc(1);
    ASSERT_TRUE(load(doc, golden, 1)) << doc.status;
    EXPECT_EQ(doc.perfs.nonEmptyCount(), 3);
    ASSERT_EQ(doc.waves.nonEmptyCount(), 2);
    EXPECT_EQ(doc.waves[0]->items[1]->name(), "Stereo Wave");
    EXPECT_EQ(doc.waves[0]->items[1]->data.keybanks[0]->audio.channels, 2);
    const Bytes first = store(doc);
    EXPECT_EQ(first, golden);

    TestDoc again(1);
    ASSERT_TRUE(load(again, first, 1));
    EXPECT_EQ(store(again), first);
}

TEST(X7_Items, BackupRoundTripFillsTheLibraryRecords)
{
    Resources resources;
    TestDoc doc(3); // Zodover backup
    ASSERT_TRUE(doc.isBackup());
    XS_Bank<XS_Perf>* lib2 = doc.perfs.findBank(2);
    ASSERT_NE(lib2, nullptr);
    for (int i : {3, 130}) {
        XS_Perf& perf = *lib2->items[size_t(i)];
        perf.initAWM2("4.0.5");
        perf.entry.fav_flag = i == 130 ? 1 : 0;
        perf.morphReset = false;
    }
    XS_Wave& wave = *doc.waves.findBank(4)->items[2];
    wave.setName("Lib Wave");
    wave.addKeybank(keybank(5000, 1, 7));
    doc.libraryNames[0] = "Lib A";

    const Bytes first = store(doc);
    const X7_Document::LibraryInfo& info2 = *doc.libraryInfos[0];
    EXPECT_EQ(info2.name, "Lib A");
    EXPECT_EQ(info2.favFlags[130], 1);
    EXPECT_EQ(info2.favFlags[3], 0);
    const uint64_t perfTotal = uint64_t(lib2->items[3]->data.size) + uint64_t(lib2->items[130]->data.size);
    EXPECT_EQ(info2.dataSize, X7_Document::LibrarySpace(perfTotal));
    EXPECT_EQ(info2.imageSize, 4096);
    const X7_Document::LibraryInfo& info4 = *doc.libraryInfos[2];
    EXPECT_EQ(info4.name, "Library3");
    EXPECT_EQ(info4.imageSize, X7_Document::LibrarySpace(4 + 4 + 10000));
    EXPECT_EQ(info4.dataSize, 4096);

    TestDoc loaded(3);
    ASSERT_TRUE(load(loaded, first, 3)) << loaded.status;
    EXPECT_EQ(loaded.libraryNames[0], "Lib A");
    EXPECT_EQ(loaded.libraryNames[2], "Library3");
    EXPECT_EQ(loaded.libraryInfos[0]->favFlags[130], 1);
    EXPECT_EQ(loaded.waves.findBank(4)->items[2]->name(), "Lib Wave");
    EXPECT_EQ(store(loaded), first);
}

TEST(X7_Items, ShortFavouriteBlockIsNeverWrittenPastItsEnd)
{
    Resources resources;
    TestDoc doc(3);
    XS_Bank<XS_Perf>* lib2 = doc.perfs.findBank(2);
    for (int i : {50, 200}) {
        lib2->items[size_t(i)]->initAWM2("4.0.5");
        lib2->items[size_t(i)]->entry.fav_flag = 1;
    }
    doc.libraryInfos[0]->favFlags = Buffer(100, 0); // as read from a file
    const Bytes image = store(doc);
    EXPECT_EQ(doc.libraryInfos[0]->favFlags.size(), 100u);
    EXPECT_EQ(doc.libraryInfos[0]->favFlags[50], 1);

    TestDoc loaded(3);
    ASSERT_TRUE(load(loaded, image, 3));
    EXPECT_EQ(loaded.libraryInfos[0]->favFlags.size(), 100u);
    EXPECT_EQ(loaded.libraryInfos[0]->favFlags[50], 1);
}

TEST(X7_Items, DroppedPerformanceEntryKeepsTheDataOfTheOthers)
{
    const std::string model = "Zodover3";
    const EntryBody e1 = entryOf(1, 0x3F2000, 1);
    const EntryBody e2 = entryOf(1, 0x3F2085, 2); // program byte with bit 7
    const EntryBody e3 = entryOf(1, 0x3F2002, 3);
    const Bytes file = YsfcWriter("4.0.5")
                           .libraryInfo(userLibraryBlock())
                           .chunk("EPFM", {YsfcWriter::entryItem(e1), YsfcWriter::entryItem(e2),
                                           YsfcWriter::entryItem(e3)})
                           .chunk("DPFM", {YsfcWriter::dataItem(perfBody("First", model, 512)),
                                           YsfcWriter::dataItem(perfBody("Second", model, 512)),
                                           YsfcWriter::dataItem(perfBody("Third", model, 512))})
                           .build();
    TestDoc doc(1);
    ASSERT_TRUE(load(doc, file, 1)) << doc.status;
    EXPECT_EQ(doc.perfs.nonEmptyCount(), 2);
    EXPECT_EQ(doc.perfs[0]->items[0]->name(), "First");
    EXPECT_EQ(doc.perfs[0]->items[2]->name(), "Third");
    EXPECT_FALSE(doc.perfs[0]->items[1]->hasData());
}

TEST(X7_Items, DataChunksBeforeTheirEntryChunksLoseNothing)
{
    const Bytes golden = testsupport::readFile(goldenPath());
    ASSERT_FALSE(golden.empty());
    auto chunks = chunksOf(golden);
    auto items = [&](const std::string& id) {
        std::vector<Bytes> list;
        for (const Item& item : chunks[id].items) {
            Bytes whole = {id[0] == 'E' ? uint8_t('E') : uint8_t('D')};
            whole = id[0] == 'E' ? Bytes{'E', 'n', 't', 'r'} : Bytes{'D', 'a', 't', 'a'};
            const uint32_t n = uint32_t(item.body.size());
            whole.insert(whole.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            whole.insert(whole.end(), item.body.begin(), item.body.end());
            list.push_back(whole);
        }
        return list;
    };
    YsfcWriter writer("4.0.5");
    writer.libraryInfo(userLibraryBlock());
    for (const char* id : {"DWIM", "DPFM", "DWFM", "EWIM", "EPFM", "EWFM"})
        writer.chunk(id, items(id));
    TestDoc doc(1);
    ASSERT_TRUE(load(doc, writer.build(), 1)) << doc.status;
    EXPECT_EQ(doc.perfs[0]->items[2]->name(), "Pad");
    ASSERT_EQ(doc.waves.nonEmptyCount(), 2);
    const XS_Wave& stereo = *doc.waves[0]->items[1];
    ASSERT_EQ(stereo.data.keybanks.size(), 1u);
    EXPECT_EQ(stereo.data.keybanks[0]->audio.right.size(), 32u);
    EXPECT_EQ(stereo.imageEntry.content_number, 0x10002);

    // Written back in the standard order, it is the golden file again.
    TestDoc standard(1);
    ASSERT_TRUE(load(standard, golden, 1));
    for (XS_Bank<XS_Perf>* b : doc.perfs)
        for (size_t i = 0; i < b->items.size(); ++i)
            ASSERT_EQ(b->items[i]->data, standard.perfs.findBank(b->bank)->items[i]->data);
    EXPECT_EQ(doc.waves[0]->items[0]->data.keybanks[0]->audio.left,
              standard.waves[0]->items[0]->data.keybanks[0]->audio.left);
}

TEST(X7_Items, KeybankWithABadChannelCountFailsTheLoad)
{
    Bytes record(64, 0);
    record[11] = 3; // channels
    Bytes dwfm = {1, 0, 0, 0};
    dwfm.insert(dwfm.end(), record.begin(), record.end());
    const EntryBody entry = entryOf(int32_t(dwfm.size()), 0x10001, 1, "Bad");
    for (const bool dataFirst : {false, true}) {
        YsfcWriter writer("4.0.5");
        writer.libraryInfo(userLibraryBlock());
        if (dataFirst)
            writer.chunk("DWFM", {YsfcWriter::dataItem(dwfm)}).chunk("EWFM", {YsfcWriter::entryItem(entry)});
        else
            writer.chunk("EWFM", {YsfcWriter::entryItem(entry)}).chunk("DWFM", {YsfcWriter::dataItem(dwfm)});
        TestDoc doc(1);
        EXPECT_FALSE(load(doc, writer.build(), 1)) << dataFirst;
        EXPECT_EQ(doc.status, "Illegal file");
        EXPECT_EQ(doc.waves.nonEmptyCount(), 0);
    }
}

TEST(X7_Items, PerformanceWithoutDataIsNeitherWrittenNorCounted)
{
    const std::string model = "Zodover3";
    const EntryBody e1 = entryOf(0, 0x3F2000, 1);
    const EntryBody e2 = entryOf(1, 0x3F2001, 2);
    const Bytes file = YsfcWriter("4.0.5")
                           .libraryInfo(userLibraryBlock())
                           .chunk("EPFM", {YsfcWriter::entryItem(e1), YsfcWriter::entryItem(e2)})
                           .chunk("DPFM", {YsfcWriter::dataItem({}),
                                           YsfcWriter::dataItem(perfBody("Kept", model, 512))})
                           .build();
    TestDoc doc(1);
    ASSERT_TRUE(load(doc, file, 1));
    EXPECT_EQ(doc.perfs.nonEmptyCount(), 1);
    auto chunks = chunksOf(store(doc));
    ASSERT_EQ(chunks["EPFM"].items.size(), 1u);
    EXPECT_EQ(entryField(chunks["EPFM"].items[0].body, kNumber), 0x3F2001u);
    EXPECT_EQ(entryField(chunks["EPFM"].items[0].body, kStoreOrder), 10001u);
}

TEST(X7_Items, CommonBlockOfAnotherVersionGetsTheTemplate)
{
    Resources resources;
    const EntryBody e1 = entryOf(1, 0x3F2000, 1);
    const EntryBody e2 = entryOf(1, 0x3F2001, 2);
    const Bytes file = YsfcWriter("4.0.4")
                           .libraryInfo(userLibraryBlock())
                           .chunk("EPFM", {YsfcWriter::entryItem(e1), YsfcWriter::entryItem(e2)})
                           .chunk("DPFM", {YsfcWriter::dataItem(perfBody("Own", "Zodover2", 432)),
                                           YsfcWriter::dataItem(perfBody("Foreign", "Zodover2", 512))})
                           .build();
    TestDoc doc(1);
    ASSERT_TRUE(load(doc, file, 1)) << doc.status;
    EXPECT_EQ(doc.model, "Zodover2");
    const XS_Perf& own = *doc.perfs[0]->items[0];
    const XS_Perf& foreign = *doc.perfs[0]->items[1];
    EXPECT_EQ(own.name(), "Own");
    EXPECT_FALSE(own.morphReset);
    EXPECT_EQ(foreign.data.common.size(), 432u);
    EXPECT_NE(foreign.name(), "Foreign");
    EXPECT_TRUE(foreign.morphReset);
    XS_Perf expected;
    expected.initAWM2("4.0.4");
    EXPECT_EQ(foreign.data, expected.data);
}

TEST(X7_Items, ZodoverMDocumentIsNeverStored)
{
    TestDoc doc(8);
    ASSERT_TRUE(X7_Document::IsModelZodoverM(doc.model));
    XS_Perf& perf = *doc.perfs[0]->items[0];
    perf.data.size = 5;
    perf.entry.volatile_data_size = 77;
    perf.entry.store_order = 3;
    bool ok = true;
    store(doc, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(doc.status.empty());
    EXPECT_EQ(perf.entry.volatile_data_size, 77);
    EXPECT_EQ(perf.entry.store_order, 3);
}

TEST(X7_Items, SmartMorphDataOfAResetPerformanceIsNotWritten)
{
    Resources resources;
    TestDoc doc(1);
    for (int i = 0; i < 2; ++i) {
        doc.perfs[0]->items[size_t(i)]->initAWM2("4.0.5");
        doc.perfs[0]->items[size_t(i)]->morphReset = false;
        XS_Morph& m = *doc.morphs[0]->items[size_t(i)];
        m.data = Buffer({1, 2, 3});
        m.data2 = Buffer({4, 5});
    }
    doc.perfs[0]->items[1]->deleteData(); // sets the reset flag

    auto chunks = chunksOf(store(doc));
    ASSERT_EQ(chunks["ESOM"].items.size(), 1u);
    ASSERT_EQ(chunks["DSPG"].items.size(), 1u);
    EXPECT_EQ(entryField(chunks["ESOM"].items[0].body, kNumber), uint32_t(doc.perfs[0]->items[0]->contentNumber()));
    EXPECT_EQ(chunks["DSOM"].items[0].body, (Bytes{1, 2, 3}));
    // Store orders: one performance, then two per smart-morph item.
    EXPECT_EQ(entryField(chunks["ESOM"].items[0].body, kStoreOrder), 10002u);
    EXPECT_EQ(entryField(chunks["ESPG"].items[0].body, kStoreOrder), 10003u);

    doc.validateDocument();
    const XS_Morph& dropped = *doc.morphs[0]->items[1];
    EXPECT_TRUE(dropped.data.empty());
    EXPECT_TRUE(dropped.data2.empty());
    EXPECT_EQ(dropped.entry.volatile_data_size, 0);
    EXPECT_EQ(dropped.entry2.volatile_data_size, 0);
    EXPECT_FALSE(doc.perfs[0]->items[1]->morphReset);
    EXPECT_EQ(doc.morphs[0]->items[0]->data, Buffer({1, 2, 3}));
}

TEST(X7_Items, SmartMorphItemsRoundTrip)
{
    Resources resources;
    TestDoc doc(1);
    doc.perfs[0]->items[4]->initAWM2("4.0.5");
    doc.perfs[0]->items[4]->morphReset = false;
    doc.morphs[0]->items[4]->data = Buffer({9, 8});
    doc.morphs[0]->items[4]->data2 = Buffer({7});
    doc.arps[0]->items[2]->data = Buffer({1, 2});
    doc.arps[0]->items[2]->setName("Arp");
    doc.curves[0]->items[5]->data = Buffer({3});
    const Bytes first = store(doc);
    TestDoc loaded(1);
    ASSERT_TRUE(load(loaded, first, 1));
    EXPECT_EQ(loaded.morphs[0]->items[4]->data, Buffer({9, 8}));
    EXPECT_EQ(loaded.morphs[0]->items[4]->data2, Buffer({7}));
    EXPECT_EQ(loaded.arps[0]->items[2]->data, Buffer({1, 2}));
    EXPECT_EQ(loaded.curves[0]->items[5]->data, Buffer({3}));
    EXPECT_EQ(store(loaded), first);
}

TEST(X7_Items, KeybankAndSmartMorphLimits)
{
    WarningCapture warnings;
    TestDoc doc(1);
    EXPECT_EQ(doc.estimatedSize(), 0u);

    XS_Wave& full = *doc.waves[0]->items[4];
    full.setName("Full");
    for (int i = 0; i < 256; ++i)
        full.addKeybank(keybank(1, 1, 0));
    doc.checkFileInvariants();
    EXPECT_TRUE(WarningCapture::messages().empty());
    EXPECT_EQ(doc.estimatedSize(), 512u);

    full.addKeybank(keybank(1, 1, 0));
    XS_Wave& second = *doc.waves[0]->items[9];
    second.setName("Second");
    for (int i = 0; i < 300; ++i)
        second.addKeybank(keybank(1, 1, 0));
    doc.checkFileInvariants();
    ASSERT_EQ(WarningCapture::messages().size(), 1u);
    EXPECT_EQ(WarningCapture::messages()[0],
              "Keybank limt exceeded!\r\nA Waveform can contain up to 256 Keybanks.\r\n"
              "Waveform \"USER:5:Full\" currently contains 257 Keybanks.");

    WarningCapture::messages().clear();
    for (int i = 0; i < 129; ++i)
        doc.morphs[0]->items[size_t(i)]->data = Buffer({1});
    doc.checkFileInvariants();
    ASSERT_EQ(WarningCapture::messages().size(), 2u);
    EXPECT_EQ(WarningCapture::messages()[0].rfind("Keybank limt exceeded!", 0), 0u);
    EXPECT_EQ(WarningCapture::messages()[1],
              "Smart Morph limit exceeded!\r\nA Bank can contain up to 128 Performances with Smart Morph data.\r\n"
              "Bank USER currently contains 129 Performances with Smart Morph data.");
}

TEST(X7_Items, EstimatedSizeCountsNonEmptyWaveforms)
{
    TestDoc doc(1);
    XS_Wave& wave = *doc.waves[0]->items[0];
    wave.addKeybank(keybank(10, 2, 0));
    wave.addKeybank(keybank(3, 1, 0));
    EXPECT_EQ(doc.estimatedSize(), 46u);
}

TEST(X7_Items, WorkerThreadLoadPostsTheDependencyRebuild)
{
    CoreApp app;
    Resources resources;
    Bytes image;
    {
        TestDoc doc(1);
        doc.perfs[0]->items[5]->initAWM2("4.0.5");
        XS_Live& live = *doc.lives[0]->items[0];
        live.data.size = 1;
        live.setName("Set");
        live.data.pages[0].slots[0].perf = (0x4020 << 8) | 5;
        image = store(doc);
    }
    const int key = (0x4020 << 8) | 5;
    {
        TestDoc doc(1);
        bool ok = false;
        std::thread worker([&] { ok = load(doc, image, 1); });
        worker.join();
        ASSERT_TRUE(ok) << doc.status;
        EXPECT_TRUE(doc.perfLives.empty());
        CoreApp::runPendingTasks();
        ASSERT_EQ(doc.perfLives[key].size(), 1u);
        EXPECT_EQ(doc.perfLives[key][0], doc.lives[0]->items[0]);
    }
    {
        auto doc = std::make_unique<TestDoc>(1);
        std::thread worker([&] { load(*doc, image, 1); });
        worker.join();
        doc.reset(); // the window closed before the task ran
        CoreApp::runPendingTasks();
    }
    {
        // On the GUI thread the tables are rebuilt at once.
        TestDoc doc(1);
        ASSERT_TRUE(load(doc, image, 1));
        EXPECT_EQ(doc.perfLives[key].size(), 1u);
    }
}

TEST(X7_Items, ImportSourceLoadLeavesTheTablesAlone)
{
    CoreApp app;
    const Bytes golden = testsupport::readFile(goldenPath());
    TestDoc doc(1);
    doc.importSource = true;
    ASSERT_TRUE(load(doc, golden, 1));
    CoreApp::runPendingTasks();
    EXPECT_TRUE(doc.wavePerfs.empty());
    EXPECT_TRUE(doc.arpPerfs.empty());
}

// A user file cut short warns once how many keybanks lost sample data; a
// file whose cut spares every keybank, and a whole file, load silently.
TEST(X7_Items, FileCutShortWarnsOfIncompleteKeybanks)
{
    WarningCapture warnings;
    TestDoc doc(1);
    for (size_t w = 0; w < 4; ++w) {
        XS_Wave& wave = *doc.waves[0]->items[w];
        wave.setName("Wave " + std::to_string(w));
        for (int k = 0; k < 3; ++k)
            wave.addKeybank(keybank(200, 1, int(w * 3) + k));
    }
    const Bytes whole = store(doc);
    auto chunks = chunksOf(whole);
    const ChunkView& dwim = chunks["DWIM"];
    ASSERT_EQ(dwim.items.size(), 4u);
    const size_t lastImageEnd = dwim.offset + dwim.items[3].at + 8 + dwim.items[3].body.size();

    struct Case {
        const char* what;
        size_t keep;
        const char* warning;   // "" for none
    };
    const Case cases[] = {
        {"whole file", whole.size(), ""},
        {"only empty chunks after the images lost", lastImageEnd, ""},
        {"last image cut", lastImageEnd - 10, "The file ends early: 1 of 12 keybanks of this file are incomplete"},
        {"images of two waveforms lost", dwim.offset + dwim.items[2].at,
         "The file ends early: 6 of 12 keybanks of this file are incomplete"},
        {"image chunk lost", dwim.offset, "The file ends early: 12 of 12 keybanks of this file are incomplete"},
    };
    for (const Case& c : cases) {
        WarningCapture::messages().clear();
        TestDoc back(1);
        ASSERT_TRUE(load(back, Bytes(whole.begin(), whole.begin() + long(c.keep)), 1)) << c.what;
        EXPECT_EQ(back.waves.nonEmptyCount(), 4) << c.what;
        if (*c.warning) {
            ASSERT_EQ(WarningCapture::messages().size(), 1u) << c.what;
            EXPECT_EQ(WarningCapture::messages()[0], c.warning) << c.what;
        } else {
            EXPECT_TRUE(WarningCapture::messages().empty()) << c.what;
        }
    }
}

// A whole file whose sample-data or keybank-record chunk cannot be found (one
// byte of its catalogue id changed) loads, and says what its items lost,
// once; a load that reads only names says nothing of samples.
TEST(X7_Items, ItemsWithoutTheirDataChunkAreTold)
{
    WarningCapture warnings;
    TestDoc doc(1);
    for (size_t w = 0; w < 4; ++w)
        for (int k = 0; k < 3; ++k)
            doc.waves[0]->items[w]->addKeybank(keybank(200, 1 + k % 2, int(w * 3) + k));
    // A waveform without keybanks, kept by its entry.
    doc.waves[0]->items[5]->waveEntry.volatile_data_size = 4;
    const Bytes whole = store(doc);
    // The catalogue id of a chunk with one byte changed.
    const auto renamed = [&](const std::vector<std::string>& ids) {
        return testsupport::withChunkIdsDamaged(whole, ids);
    };

    struct Case {
        const char* what;
        Bytes file;
        uint8_t loadMode;
        const char* warning; // "" for none
        size_t keybanks;     // of the first waveform
    };
    const Case cases[] = {
        {"whole file", whole, 0, "", 3},
        {"sample data chunk renamed", renamed({"DWIM"}), 0,
         "The file is damaged: 12 of 12 keybanks of this file are incomplete", 3},
        {"keybank record chunk renamed", renamed({"DWFM"}), 0,
         "The file is damaged: 4 of 5 waveforms of this file have lost their keybanks", 0},
        {"both renamed", renamed({"DWFM", "DWIM"}), 0,
         "The file is damaged: 4 of 5 waveforms of this file have lost their keybanks", 0},
        {"names only, whole", whole, 1, "", 3},
        {"names only, sample data chunk renamed", renamed({"DWIM"}), 1, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCapture::messages().clear();
        TestDoc back(1);
        back.loadMode = c.loadMode;
        ASSERT_TRUE(load(back, c.file, 1));
        EXPECT_EQ(back.waves.nonEmptyCount(), 5);
        EXPECT_EQ(back.waves[0]->items[0]->data.keybanks.size(), c.keybanks);
        if (*c.warning) {
            ASSERT_EQ(WarningCapture::messages().size(), 1u);
            EXPECT_EQ(WarningCapture::messages()[0], c.warning);
        } else {
            EXPECT_TRUE(WarningCapture::messages().empty());
        }
    }
}

namespace {

// A stereo keybank of a sine, 256 frames of 16 bits per channel, looped.
XS_Keybank* sineKeybank()
{
    auto* k = new XS_Keybank;
    k->audio.channels = 2;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<int16_t>(std::lround(12000.0 * std::sin(i * 2.0 * M_PI / 64.0)));
        for (Buffer* channel : {&k->audio.left, &k->audio.right}) {
            channel->push_back(static_cast<unsigned char>(v & 0xFF));
            channel->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        }
    }
    k->play_mode = 0;
    k->start_point = 16;
    k->loop_point = 64;
    k->end_point = 256;
    return k;
}

// The file with each catalogue id that reads `damaged` changed back to `id`.
Bytes withIdPutBack(Bytes file, const Bytes& damaged, const std::string& id)
{
    for (size_t at = 64; at < 64 + be32At(file, 32); at += 8)
        if (std::equal(damaged.begin(), damaged.end(), file.begin() + long(at)))
            std::copy(id.begin(), id.end(), file.begin() + long(at));
    return file;
}

// A damaged file opened into `opened` (which told `warning`) and saved as
// `saved`: the same document reloaded from its own store (as an undo does)
// says nothing more; the saved file says the same when it is opened and is
// written again as it is, also after the checks that follow a save; and
// `mendedFile` (the saved file with the damaged ids put back) loads into
// `mended` without a word.
void expectTheSaveKeepsTheDamage(TestDoc& opened, const Bytes& saved, const std::string& warning,
                                 const Bytes& mendedFile, TestDoc& mended)
{
    opened.clearDocument();
    ASSERT_TRUE(load(opened, saved, 1));
    EXPECT_EQ(WarningCapture::messages().size(), 1u);

    WarningCapture::messages().clear();
    TestDoc reopened(1);
    ASSERT_TRUE(load(reopened, saved, 1));
    EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{warning});
    EXPECT_EQ(store(reopened), saved);
    reopened.validateDocument(); // as after a save
    EXPECT_EQ(store(reopened), saved);

    WarningCapture::messages().clear();
    ASSERT_TRUE(load(mended, mendedFile, 1));
    EXPECT_TRUE(WarningCapture::messages().empty());
}

} // namespace

// A small user file of one sine keybank whose keybank-record or sample-data
// chunk cannot be found (one byte of its catalogue id changed), opened and
// saved: the save writes back what the load could not attach (the records
// and points of keybanks without their data, the data of keybanks without
// their records), so the saved file says the same when it is opened, a second
// save writes it again unchanged, and with the id put back it loads as the
// original did. A waveform added meanwhile keeps its sample data. The kept
// keybank has no frames to draw, play or edit; a reload into the same
// document (undo) does not say it again.
TEST(X7_Items, ASaveWritesBackWhatTheLoadCouldNotAttach)
{
    WarningCapture warnings;
    TestDoc doc(1);
    XS_Wave& sine = *doc.waves[0]->items[0];
    sine.setName("Sine");
    sine.addKeybank(sineKeybank());
    const Bytes original = store(doc);

    struct Case
    {
        const char* what;
        size_t byte;        // the changed byte of the catalogue
        const char* id;     // the id it belongs to
        const char* warning;
        size_t keybanks;    // what the damaged file shows
    };
    const Case cases[] = {
        {"keybank records", 90, "DWFM", "The file is damaged: 1 of 1 waveforms of this file have lost their keybanks",
         0},
        {"sample data", 106, "DWIM", "The file is damaged: 1 of 1 keybanks of this file are incomplete", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(original[c.byte], uint8_t(c.id[2]));
        const Bytes renamed = {uint8_t(c.id[0]), uint8_t(c.id[1]), 0xB6, uint8_t(c.id[3])};
        Bytes damaged = original;
        damaged[c.byte] = 0xB6;

        WarningCapture::messages().clear();
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        ASSERT_EQ(WarningCapture::messages().size(), 1u);
        EXPECT_EQ(WarningCapture::messages()[0], c.warning);
        const XS_Wave& kept = *opened.waves[0]->items[0];
        ASSERT_EQ(kept.data.keybanks.size(), c.keybanks);
        for (const XS_Keybank* k : kept.data.keybanks) {
            EXPECT_EQ(k->sampleLength(), 0u);
            EXPECT_FALSE(k->isEditable());
            Sample sample;
            k->toSample(sample);
            EXPECT_TRUE(sample.audio.left.empty() && sample.audio.right.empty());
        }
        EXPECT_TRUE(kept.toSynthSamples().empty());
        const Bytes saved = store(opened);

        // With the id put back it is the original file.
        TestDoc mended(1);
        expectTheSaveKeepsTheDamage(opened, saved, c.warning, withIdPutBack(saved, renamed, c.id), mended);
        ASSERT_EQ(mended.waves[0]->items[0]->data.keybanks.size(), 1u);
        const XS_Keybank& k = *mended.waves[0]->items[0]->data.keybanks[0];
        EXPECT_EQ(k.audio.left, sine.data.keybanks[0]->audio.left);
        EXPECT_EQ(k.audio.right, sine.data.keybanks[0]->audio.right);
        EXPECT_EQ(k.start_point, 16u);
        EXPECT_EQ(k.loop_point, 64u);
        EXPECT_EQ(k.end_point, 256u);
        EXPECT_EQ(store(mended), original);

        // A waveform added to the damaged document keeps its sample data
        // through a save and an open.
        XS_Wave& added = *opened.waves[0]->items[1];
        added.setName("Added");
        added.addKeybank(keybank(64, 1, 9));
        const Bytes withAdded = store(opened);
        TestDoc back(1);
        ASSERT_TRUE(load(back, withAdded, 1));
        ASSERT_EQ(back.waves[0]->items[1]->data.keybanks.size(), 1u);
        EXPECT_EQ(back.waves[0]->items[1]->data.keybanks[0]->audio.left, added.data.keybanks[0]->audio.left);
        EXPECT_EQ(back.waves[0]->items[0]->data.keybanks.size(), c.keybanks);
    }
}

namespace {

// A performance of the "4.0.5" template named in its common block.
void namedPerformance(XS_Perf& perf, const std::string& name, const std::string& model)
{
    perf.initAWM2("4.0.5");
    for (size_t c = 0; c < 20; ++c)
        perf.data.common[c] = c < name.size() ? static_cast<unsigned char>(name[c]) : ' ';
    perf.setName(name, model);
    perf.morphReset = false;
}

// One item of every kind whose data has a chunk of its own, at `at` and
// after: a performance with its Smart Morph data, an arpeggio, a curve and a
// live set that calls the performance up; `seed` tells their data apart.
void oneOfEachKind(X7_Document& doc, size_t at, const std::string& name, uint8_t seed)
{
    XS_Perf& perf = *doc.perfs[0]->items[at];
    namedPerformance(perf, name, doc.model);
    XS_Morph& morph = *doc.morphs[0]->items[at];
    morph.data = Buffer({seed, 2, 3});
    morph.data2 = Buffer({seed, 5});
    doc.arps[0]->items[at + 2]->data = Buffer({seed, 1, 2, 3});
    doc.arps[0]->items[at + 2]->setName(name);
    doc.curves[0]->items[at + 5]->data = Buffer({seed, 6, 7});
    doc.curves[0]->items[at + 5]->setName(name);
    XS_Live& live = *doc.lives[0]->items[at];
    live.initLiveSet(int(at), 8);
    live.setName(name);
    live.data.pages[0].slots[0].used = true;
    live.data.pages[0].slots[0].perf = int(XS_Perf::Id_to_Patch(perf.contentNumber(), doc.model).value);
}

} // namespace

// A small user file of one performance with Smart Morph data, one arpeggio,
// one curve and one live set, one of whose data chunks cannot be found (one
// byte of its catalogue id changed): the load says what was lost, once; the
// items keep their entries and hold no data; a save writes their entries
// back as they were read with empty data items, so the saved file says the
// same when it is opened, a second save writes it again unchanged, and with
// the id put back it is the original file. Items added meanwhile keep their
// data through a save and an open.
TEST(X7_Items, ASaveKeepsTheItemsWhoseDataTheLoadCouldNotFind)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc doc(1);
    oneOfEachKind(doc, 0, "Grand", 1);
    const Bytes original = store(doc);

    struct Case
    {
        const char* id;
        const char* warning;
        const char* withAdded; // the warning once an item of each kind is added
    };
    const Case cases[] = {
        {"DPFM", "The file is damaged: 1 of 1 performances of this file have lost their data",
         "The file is damaged: 1 of 2 performances of this file have lost their data"},
        {"DARP", "The file is damaged: 1 of 1 arpeggios of this file have lost their data",
         "The file is damaged: 1 of 2 arpeggios of this file have lost their data"},
        {"DSOM", "The file is damaged: 1 of 1 Smart Morph items of this file have lost their data",
         "The file is damaged: 1 of 2 Smart Morph items of this file have lost their data"},
        {"DSPG", "The file is damaged: 1 of 1 Smart Morph items of this file have lost their data",
         "The file is damaged: 1 of 2 Smart Morph items of this file have lost their data"},
        {"DCRV", "The file is damaged: 1 of 1 curves of this file have lost their data",
         "The file is damaged: 1 of 2 curves of this file have lost their data"},
        {"DLST", "The file is damaged: 1 of 1 live sets of this file have lost their data",
         "The file is damaged: 1 of 2 live sets of this file have lost their data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Bytes id(c.id, c.id + 4);
        const Bytes renamed = {id[0], id[1], 0xB6, id[3]};
        const Bytes damaged = withIdPutBack(original, id, std::string(renamed.begin(), renamed.end()));
        ASSERT_NE(damaged, original);

        WarningCapture::messages().clear();
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{c.warning});
        // Every item is kept, with the name its entry gives.
        const XS_Perf& perf = *opened.perfs[0]->items[0];
        ASSERT_TRUE(perf.hasData());
        EXPECT_EQ(perf.entry.content_name, doc.perfs[0]->items[0]->entry.content_name);
        EXPECT_TRUE(opened.morphs[0]->items[0]->hasData());
        EXPECT_TRUE(opened.arps[0]->items[2]->hasData());
        EXPECT_EQ(opened.arps[0]->items[2]->name(), "Grand");
        EXPECT_TRUE(opened.curves[0]->items[5]->hasData());
        EXPECT_TRUE(opened.lives[0]->items[0]->hasData());
        EXPECT_EQ(opened.lives[0]->items[0]->name(), "Grand");
        // The one whose data was not found holds none, and nothing in its
        // place.
        const std::map<std::string, bool> holdsNone = {
            {"DPFM", perf.data.common.empty() && perf.partCount() == 0},
            {"DARP", opened.arps[0]->items[2]->data.empty()},
            {"DSOM", opened.morphs[0]->items[0]->data.empty()},
            {"DSPG", opened.morphs[0]->items[0]->data2.empty()},
            {"DCRV", opened.curves[0]->items[5]->data.empty()},
            {"DLST", opened.lives[0]->items[0]->usedPageCount() == 0},
        };
        EXPECT_TRUE(holdsNone.at(c.id));
        const Bytes saved = store(opened);

        // With the id put back it is the original file.
        TestDoc mended(1);
        expectTheSaveKeepsTheDamage(opened, saved, c.warning, withIdPutBack(saved, renamed, c.id), mended);
        EXPECT_EQ(mended.perfs[0]->items[0]->data, doc.perfs[0]->items[0]->data);
        EXPECT_EQ(mended.morphs[0]->items[0]->data2, doc.morphs[0]->items[0]->data2);
        EXPECT_EQ(mended.lives[0]->items[0]->data.pages, doc.lives[0]->items[0]->data.pages);
        EXPECT_EQ(store(mended), original);

        // Items added to the damaged document keep their data through a
        // save and an open; the one without its data is still told.
        oneOfEachKind(opened, 1, "Added", 9);
        const Bytes withAdded = store(opened);
        WarningCapture::messages().clear();
        TestDoc back(1);
        ASSERT_TRUE(load(back, withAdded, 1));
        EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{c.withAdded});
        EXPECT_EQ(back.perfs[0]->items[1]->data, opened.perfs[0]->items[1]->data);
        EXPECT_EQ(back.morphs[0]->items[1]->data, opened.morphs[0]->items[1]->data);
        EXPECT_EQ(back.morphs[0]->items[1]->data2, opened.morphs[0]->items[1]->data2);
        EXPECT_EQ(back.arps[0]->items[3]->data, opened.arps[0]->items[3]->data);
        EXPECT_EQ(back.curves[0]->items[6]->data, opened.curves[0]->items[6]->data);
        EXPECT_EQ(back.lives[0]->items[1]->data.pages, opened.lives[0]->items[1]->data.pages);
    }
}

// A small user file of one item of each kind, whose entry chunk of one kind
// cannot be found (one byte of its catalogue id changed): the items of that
// kind are not shown and the load says how many lost their entries; a save
// writes their data items back as they were read, after those of the items
// added meanwhile, so the saved file says the same when it is opened, a
// second save writes it again unchanged, and with the id put back it is the
// original file.
TEST(X7_Items, ASaveKeepsTheItemsWhoseEntriesTheLoadCouldNotFind)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc doc(1);
    oneOfEachKind(doc, 0, "Grand", 1);
    XS_Wave& sine = *doc.waves[0]->items[0];
    sine.setName("Sine");
    sine.addKeybank(sineKeybank());
    const Bytes original = store(doc);

    struct Case
    {
        std::vector<std::string> ids;
        const char* warning;
        std::function<int(const X7_Document&)> shown; // items of the kind the damaged file shows
    };
    const Case cases[] = {
        {{"EPFM"}, "The file is damaged: 1 performances of this file have lost their entries",
         [](const X7_Document& d) { return int(d.perfs.nonEmptyCount()); }},
        {{"EWFM"}, "The file is damaged: 1 waveforms of this file have lost their entries",
         [](const X7_Document& d) { return int(d.waves.nonEmptyCount()); }},
        {{"ESOM", "ESPG"}, "The file is damaged: 1 Smart Morph items of this file have lost their entries",
         [](const X7_Document& d) { return int(d.morphs.nonEmptyCount()); }},
        {{"EARP"}, "The file is damaged: 1 arpeggios of this file have lost their entries",
         [](const X7_Document& d) { return int(d.arps.nonEmptyCount()); }},
        {{"ECRV"}, "The file is damaged: 1 curves of this file have lost their entries",
         [](const X7_Document& d) { return int(d.curves.nonEmptyCount()); }},
        {{"ELST"}, "The file is damaged: 1 live sets of this file have lost their entries",
         [](const X7_Document& d) { return int(d.lives.nonEmptyCount()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids[0]);
        const auto renamedOf = [](const std::string& id) {
            return Bytes{uint8_t(id[0]), uint8_t(id[1]), 0xB6, uint8_t(id[3])};
        };
        const auto putBack = [&](Bytes file) {
            for (const std::string& id : c.ids)
                file = withIdPutBack(file, renamedOf(id), id);
            return file;
        };
        Bytes damaged = original;
        for (const std::string& id : c.ids) {
            const Bytes renamed = renamedOf(id);
            damaged = withIdPutBack(damaged, Bytes(id.begin(), id.end()), std::string(renamed.begin(), renamed.end()));
        }
        ASSERT_NE(damaged, original);

        WarningCapture::messages().clear();
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{c.warning});
        EXPECT_EQ(c.shown(opened), 0);
        const Bytes saved = store(opened);

        // With the ids put back it is the original file.
        TestDoc mended(1);
        expectTheSaveKeepsTheDamage(opened, saved, c.warning, putBack(saved), mended);
        EXPECT_EQ(mended.perfs[0]->items[0]->data, doc.perfs[0]->items[0]->data);
        EXPECT_EQ(mended.waves[0]->items[0]->data.keybanks.size(), 1u);
        EXPECT_EQ(store(mended), original);

        // Items added to the damaged document keep their data through a
        // save and an open, and the others are still kept and told.
        oneOfEachKind(opened, 1, "Added", 9);
        XS_Wave& added = *opened.waves[0]->items[1];
        added.setName("Added");
        added.addKeybank(keybank(64, 1, 9));
        const Bytes withAdded = store(opened);
        WarningCapture::messages().clear();
        TestDoc back(1);
        ASSERT_TRUE(load(back, withAdded, 1));
        EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{c.warning});
        EXPECT_EQ(c.shown(back), c.shown(opened));
        EXPECT_EQ(back.perfs[0]->items[1]->data, opened.perfs[0]->items[1]->data);
        EXPECT_EQ(back.waves[0]->items[1]->data.keybanks.size(), 1u);
        EXPECT_EQ(back.morphs[0]->items[1]->data2, opened.morphs[0]->items[1]->data2);
        EXPECT_EQ(back.arps[0]->items[3]->data, opened.arps[0]->items[3]->data);
        EXPECT_EQ(back.curves[0]->items[6]->data, opened.curves[0]->items[6]->data);
        EXPECT_EQ(back.lives[0]->items[1]->data.pages, opened.lives[0]->items[1]->data.pages);
        EXPECT_EQ(store(back), withAdded);
    }
}

// A file that ends where its live-set data begins says so; saved, it says
// that the live set lost its data when it is opened.
TEST(X7_Items, FileCutBeforeADataChunkSaysWhatItsItemsLost)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc doc(1);
    oneOfEachKind(doc, 0, "Grand", 1);
    const Bytes whole = store(doc);
    const Bytes cut(whole.begin(), whole.begin() + long(chunksOf(whole)["DLST"].offset));

    TestDoc opened(1);
    ASSERT_TRUE(load(opened, cut, 1));
    EXPECT_EQ(WarningCapture::messages(),
              std::vector<std::string>{"The file ends early: 1 of 1 live sets of this file have lost their data"});
    const Bytes saved = store(opened);
    WarningCapture::messages().clear();
    TestDoc reopened(1);
    ASSERT_TRUE(load(reopened, saved, 1));
    EXPECT_EQ(WarningCapture::messages(),
              std::vector<std::string>{"The file is damaged: 1 of 1 live sets of this file have lost their data"});
    EXPECT_EQ(reopened.lives[0]->items[0]->name(), "Grand");
    EXPECT_EQ(reopened.perfs[0]->items[0]->data, doc.perfs[0]->items[0]->data);
}

// A backup whose library, stored under bank 2, its map places in slot 4:
// the performance and the Smart Morph data moved there keep what their data
// items brought; without its performance data, the moved performance is the
// one told and kept without it.
TEST(X7_Items, MovedLibraryItemsKeepWhatTheirDataItemsBrought)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc doc(3);
    XS_Perf& perf = *doc.perfs.findBank(2)->items[10];
    namedPerformance(perf, "Library", doc.model);
    doc.morphs.findBank(2)->items[10]->data = Buffer({1, 2});
    doc.morphs.findBank(2)->items[10]->data2 = Buffer({3});
    Bytes file = store(doc);
    const size_t map = 64 + be32At(file, 32); // the library map, bank 2 first
    ASSERT_EQ(file[map + 1], 2);
    file[map + 1] = 4;

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "performance data chunk renamed" : "whole file");
        WarningCapture::messages().clear();
        TestDoc back(3);
        ASSERT_TRUE(load(back, damaged ? withIdPutBack(file, Bytes{'D', 'P', 'F', 'M'}, "DP\xb6M") : file, 3));
        EXPECT_EQ(back.perfs.findBank(2)->nonEmptyCount(), 0);
        const XS_Perf& moved = *back.perfs.findBank(4)->items[10];
        ASSERT_TRUE(moved.hasData());
        EXPECT_EQ(back.morphs.findBank(4)->items[10]->data, Buffer({1, 2}));
        EXPECT_EQ(back.morphs.findBank(4)->items[10]->data2, Buffer({3}));
        if (damaged) {
            EXPECT_EQ(WarningCapture::messages(),
                      std::vector<std::string>{
                          "The file is damaged: 1 of 1 performances of this file have lost their data"});
            EXPECT_TRUE(moved.data.common.empty());
        } else {
            EXPECT_TRUE(WarningCapture::messages().empty());
            EXPECT_EQ(moved.data, perf.data);
        }
    }
}

// Compressed stereo keybanks whose two channels differ in length load and
// save byte for byte, beside one that is not compressed.
TEST(X7_Items, CompressedStereoKeybanksRoundTripByteExact)
{
    TestDoc doc(1);
    XS_Wave& wave = *doc.waves[0]->items[0];
    wave.setName("Compressed");
    const struct
    {
        XS_Keybank::XS_Format format;
        size_t left, right;
    } keybanks[] = {{XS_Keybank::WXC, 40, 24}, {XS_Keybank::LPC, 16, 30}, {XS_Keybank::Default16, 32, 32}};
    for (const auto& row : keybanks) {
        auto* k = keybank(0, 2, 0);
        k->setFormat(row.format);
        for (size_t i = 0; i < row.left; ++i)
            k->audio.left.push_back(static_cast<unsigned char>(i * 7));
        for (size_t i = 0; i < row.right; ++i)
            k->audio.right.push_back(static_cast<unsigned char>(i * 5 + 1));
        k->sample_size = 20;
        k->end_point = 16;
        wave.addKeybank(k);
    }
    const Bytes first = store(doc);
    TestDoc back(1);
    ASSERT_TRUE(load(back, first, 1));
    ASSERT_EQ(back.waves[0]->items[0]->data.keybanks.size(), 3u);
    EXPECT_EQ(back.waves[0]->items[0]->data.keybanks[0]->audio.right.size(), 24u);
    EXPECT_EQ(back.waves[0]->items[0]->data.keybanks[1]->audio.left.size(), 16u);
    EXPECT_EQ(store(back), first);
}

namespace {

// The position in the catalogue of the `occurrence`-th entry (from 0) whose id
// is `id`; the catalogue's size when there is none.
size_t catalogueIndex(const Bytes& file, const std::string& id, int occurrence = 0)
{
    const size_t n = be32At(file, 32) / 8;
    for (size_t k = 0; k < n; ++k)
        if (std::equal(id.begin(), id.end(), file.begin() + long(64 + 8 * k),
                       [](char a, uint8_t b) { return uint8_t(a) == b; }) &&
            occurrence-- == 0)
            return k;
    return n;
}

// The file with the id of catalogue entry `index` changed to `id`.
Bytes withCatalogueId(Bytes file, size_t index, const std::string& id)
{
    std::copy(id.begin(), id.end(), file.begin() + long(64 + 8 * index));
    return file;
}

// A user file of one sine waveform and one item of every other kind.
Bytes oneOfEverything(TestDoc& doc)
{
    oneOfEachKind(doc, 0, "Grand", 1);
    XS_Wave& sine = *doc.waves[0]->items[0];
    sine.setName("Sine");
    sine.addKeybank(sineKeybank());
    return store(doc);
}

} // namespace

// A chunk whose catalogue id reads as the id of another chunk (one bit of it
// changed: "DWIM" as "EWIM", "DPFM" as "EPFM", "DWFM" as "DWIM") is not
// passed over: the first chunk of an id is the one read and the other is kept
// as read, so the load says what the file lost, a save writes the kept chunk
// back where it was and the saved file again unchanged, and with the id put
// back it is the original file.
TEST(X7_Items, AChunkListedUnderAnotherChunksIdIsWrittenBackAsRead)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc doc(1);
    const Bytes original = oneOfEverything(doc);

    struct Case
    {
        const char* id;
        const char* readAs;
        const char* warning;
    };
    const Case cases[] = {
        {"DWIM", "EWIM", "The file is damaged: 1 of 1 keybanks of this file are incomplete"},
        {"DWFM", "DWIM", "The file is damaged: 1 of 1 waveforms of this file have lost their keybanks"},
        {"DPFM", "EPFM", "The file is damaged: 1 of 1 performances of this file have lost their data"},
        {"DARP", "EARP", "The file is damaged: 1 of 1 arpeggios of this file have lost their data"},
        {"DSOM", "ESOM", "The file is damaged: 1 of 1 Smart Morph items of this file have lost their data"},
        {"DSPG", "ESPG", "The file is damaged: 1 of 1 Smart Morph items of this file have lost their data"},
        {"DCRV", "ECRV", "The file is damaged: 1 of 1 curves of this file have lost their data"},
        {"DLST", "ELST", "The file is damaged: 1 of 1 live sets of this file have lost their data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " read as " + c.readAs);
        const size_t index = catalogueIndex(original, c.id);
        ASSERT_LT(index, be32At(original, 32) / 8);
        const Bytes damaged = withCatalogueId(original, index, c.readAs);

        WarningCapture::messages().clear();
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        EXPECT_EQ(WarningCapture::messages(), std::vector<std::string>{c.warning});
        const Bytes saved = store(opened);
        EXPECT_TRUE(std::equal(c.readAs, c.readAs + 4, saved.begin() + long(64 + 8 * index)))
            << "the kept chunk stays where it was";

        TestDoc mended(1);
        expectTheSaveKeepsTheDamage(opened, saved, c.warning, withCatalogueId(saved, index, c.id), mended);
        EXPECT_EQ(mended.perfs[0]->items[0]->data, doc.perfs[0]->items[0]->data);
        ASSERT_EQ(mended.waves[0]->items[0]->data.keybanks.size(), 1u);
        EXPECT_EQ(mended.waves[0]->items[0]->data.keybanks[0]->audio.left,
                  doc.waves[0]->items[0]->data.keybanks[0]->audio.left);
        EXPECT_EQ(store(mended), original);
    }
}

namespace {

// The document's undo history, as a window keeps it.
struct UndoHistory : IDocumentOwner
{
    explicit UndoHistory(X7_Document& d) : doc(d) { CoreApp::markGuiThread(); }
    Document* document() override { return &doc; }
    X7_Document& doc;
    UndoList list{this};
};

// A file save as the window makes it: the store for a file, then the
// document told that its file holds what the store wrote.
Bytes saveToFile(X7_Document& doc, const std::string& path)
{
    EXPECT_TRUE(doc.toFile(path)) << doc.status;
    doc.documentSaved();
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// A damaged file (one chunk's catalogue id changed) whose items lost their
// data or entries, edited. A rename keeps the document in line with what the
// file keeps: it saves into it, and with the id put back every item has its
// own data under its new name. Once an item of the damaged kind is added,
// the kept chunk would pair with the wrong items: the document says why it
// should not be written over its file, a save to a file leaves the kept
// chunk out, and in no file, with the id put back or not, does an item ever
// hold another's data. The reload of its own snapshots (undo, redo) keeps
// what the file bound it to.
TEST(X7_Items, EditsOfADamagedFileNeverPairItsKeptDataWithOtherItems)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    TestDoc doc(1);
    const Bytes original = oneOfEverything(doc);
    const Buffer sine = doc.waves[0]->items[0]->data.keybanks[0]->audio.left;

    // What each item holds in a file, and the edits.
    const auto sineOf = [](const X7_Document& d, size_t slot) -> Buffer {
        const XS_Wave& w = *d.waves[0]->items[slot];
        return w.data.keybanks.empty() ? Buffer() : w.data.keybanks[0]->audio.left;
    };
    const auto perfOf = [](const X7_Document& d, size_t slot) { return d.perfs[0]->items[slot]->data; };
    const auto addWave = [](X7_Document& d) {
        XS_Wave& added = *d.waves[0]->items[1];
        added.setName("Saw");
        added.addKeybank(keybank(64, 1, 9));
    };
    const auto addPerf = [](X7_Document& d) { namedPerformance(*d.perfs[0]->items[1], "Added", d.model); };

    struct Case
    {
        std::vector<std::string> ids;
        bool waveKind;     // the damaged kind: waveforms, else performances
        bool shown;        // the damaged file shows the items of that kind
    };
    const Case cases[] = {
        {{"DWFM"}, true, true},   {{"DWIM"}, true, true},   {{"EWFM"}, true, false},
        {{"DPFM"}, false, true},  {{"EPFM"}, false, false}, {{"EPFM", "DPFM"}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.front() + (c.ids.size() > 1 ? " and " + c.ids.back() : ""));
        const auto damagedId = [](const std::string& id) { return std::string{id[0], id[1], '\xB6', id[3]}; };
        Bytes damaged = original;
        for (const std::string& id : c.ids)
            damaged = withCatalogueId(damaged, catalogueIndex(damaged, id), damagedId(id));
        const auto putBack = [&](Bytes file) {
            for (const std::string& id : c.ids) {
                const size_t at = catalogueIndex(file, damagedId(id));
                if (at < be32At(file, 32) / 8)
                    file = withCatalogueId(file, at, id);
            }
            return file;
        };
        // Every item holds its own data or none, never another's.
        const auto expectOwnData = [&](const X7_Document& d, bool added) {
            if (c.waveKind) {
                EXPECT_TRUE(sineOf(d, 0).empty() || sineOf(d, 0) == sine);
                if (added) {
                    EXPECT_TRUE(sineOf(d, 1).empty() || sineOf(d, 1) == doc.waves[0]->items[1]->data.keybanks[0]->audio.left);
                }
            } else {
                EXPECT_TRUE(perfOf(d, 0).common.empty() || perfOf(d, 0) == doc.perfs[0]->items[0]->data);
                if (added) {
                    EXPECT_TRUE(perfOf(d, 1).common.empty() || perfOf(d, 1) == doc.perfs[0]->items[1]->data);
                }
            }
        };

        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        UndoHistory history(opened);
        history.list.checkPoint();

        // A rename: saved into its file, which, mended, holds every item
        // whole under the new name.
        if (c.shown) {
            if (c.waveKind)
                opened.waves[0]->items[0]->setName("Renamed");
            else
                opened.perfs[0]->items[0]->setName("Renamed", opened.model);
            EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
            WarningCapture::messages().clear();
            TestDoc mended(1);
            ASSERT_TRUE(
                load(mended, putBack(saveToFile(opened, dir.file("renamed" + std::to_string(n) + ".X7U"))), 1));
            EXPECT_TRUE(WarningCapture::messages().empty());
            EXPECT_EQ(sineOf(mended, 0), sine);
            EXPECT_EQ(perfOf(mended, 0), doc.perfs[0]->items[0]->data);
            if (c.waveKind)
                EXPECT_EQ(mended.waves[0]->items[0]->name(), "Renamed");
            else
                EXPECT_EQ(mended.perfs[0]->items[0]->entry.content_name, opened.perfs[0]->items[0]->entry.content_name);
        }

        // An item of the damaged kind added: the document no longer lines
        // up with what the file keeps, also after a reload of its snapshot.
        c.waveKind ? addWave(opened) : addPerf(opened);
        if (c.waveKind)
            addWave(doc);
        else
            addPerf(doc);
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "");
        history.list.checkPoint();
        history.list.undo();
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        history.list.redo();
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "");

        const Bytes saved = saveToFile(opened, dir.file("added" + std::to_string(n++) + ".X7U"));
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "") << "the saved file keeps nothing to spoil";
        // The added item is whole in the saved file, with the id put back
        // or not; the kept one holds its own data or none.
        for (const Bytes& file : {saved, putBack(saved)}) {
            TestDoc back(1);
            ASSERT_TRUE(load(back, file, 1));
            expectOwnData(back, true);
            if (c.waveKind)
                EXPECT_EQ(sineOf(back, 1), doc.waves[0]->items[1]->data.keybanks[0]->audio.left);
            else
                EXPECT_EQ(perfOf(back, 1), doc.perfs[0]->items[1]->data);
        }
        doc.clearDocument();
        ASSERT_TRUE(load(doc, original, 1));
    }
}

namespace {

// The waveform at the slot of the user bank, named and given the keybank.
XS_Wave& namedWave(X7_Document& doc, size_t slot, const std::string& name, XS_Keybank* k)
{
    XS_Wave& wave = *doc.waves[0]->items[slot];
    wave.setName(name);
    wave.addKeybank(k);
    return wave;
}

// Two waveforms named "Pad" with other samples, the first of two mono
// keybanks of equal length (keys up to 59, and from 60), the second of one
// that is larger than both;
// two performances named "Grand" with other data, the first playing the
// first Pad and the second the second; a live set that calls up the first
// Grand.
Bytes twoOfAName(TestDoc& doc)
{
    namedWave(doc, 0, "Pad", keybank(64, 1, 10)).data.keybanks[0]->note_hi = 59;
    doc.waves[0]->items[0]->addKeybank(keybank(64, 1, 20))->note_lo = 60;
    namedWave(doc, 1, "Pad", keybank(160, 1, 30));
    for (size_t i = 0; i < 2; ++i) {
        XS_Perf& perf = *doc.perfs[0]->items[i];
        namedPerformance(perf, "Grand", doc.model);
        perf.data.common[30] = static_cast<unsigned char>(i + 1);
        perf.setElementWaveform(0, 0, doc.waves[0]->items[i]->contentNumber(), doc.model);
        perf.updateWaveformInfo(doc.model);
    }
    XS_Live& live = *doc.lives[0]->items[0];
    live.initLiveSet(0, 8);
    live.setName("Set");
    live.data.pages[0].slots[0].used = true;
    live.data.pages[0].slots[0].perf =
        int(XS_Perf::Id_to_Patch(doc.perfs[0]->items[0]->contentNumber(), doc.model).value);
    return store(doc);
}

// The samples of the first keybank of each waveform a performance plays.
std::vector<Buffer> playedSamples(const X7_Document& d, const XS_Perf& perf)
{
    std::vector<Buffer> out;
    for (const int id : perf.waveforms(d.model)) {
        const XS_Wave* wave = d.waves.findPatch(id, d.model);
        out.push_back(wave && !wave->data.keybanks.empty() ? wave->data.keybanks[0]->audio.left : Buffer());
    }
    return out;
}

// Largest sample size first.
struct BySize : XS_ItemSorter<XS_Wave>
{
    bool operator()(const XS_Wave& a, const XS_Wave& b) const override
    {
        return a.hasData() && (!b.hasData() || a.totalSize() > b.totalSize());
    }
};

} // namespace

// A damaged file edited so that every name, length and channel count stays
// as it was, yet its kept data would pair with other items: keybanks of one
// length reordered (a drag or a sort) in a waveform without its sample data;
// two waveforms of one name swapped (a drag or a sort), or the waveform a
// performance without its data plays deleted and another put in its slot;
// two performances of one name swapped while a live set without its data
// calls one up. The document no longer lines up with its file, an undo back
// to the state as opened lines up again and a redo does not, and in the file
// saved with the id put back no keybank plays another's samples, no
// performance another waveform, no live set another performance.
TEST(X7_Items, EditsThatKeepNamesAndLengthsNeverPairKeptDataWithOtherItems)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    TestDoc source(1);
    const Bytes original = twoOfAName(source);
    ASSERT_EQ(source.perfs[0]->items[0]->waveforms(source.model), qv::vector<int>{0x10001});

    const auto swapFirstTwo = [](auto& doc, auto* bank) {
        int position = 0;
        ASSERT_TRUE(doc.reorganizeItems(bank, position, qv::vector<int>{1}));
    };
    // Every keybank holds its own samples or none.
    const auto ownKeybanks = [&](const X7_Document& d) {
        for (const XS_Keybank* k : d.waves[0]->items[0]->data.keybanks)
            if (!k->audio.left.empty()) {
                EXPECT_EQ(k->audio.left,
                          source.waves[0]->items[0]->data.keybanks[k->note_lo == 60 ? 1 : 0]->audio.left);
            }
    };
    // Every performance with data plays the samples it played.
    const auto ownWaves = [&](const X7_Document& d) {
        for (size_t i = 0; i < 2; ++i)
            if (const XS_Perf& perf = *d.perfs[0]->items[i]; perf.hasData() && !perf.dataMissing()) {
                const size_t was = perf.data.common[30] - 1u;
                ASSERT_LT(was, 2u);
                EXPECT_EQ(playedSamples(d, perf), playedSamples(source, *source.perfs[0]->items[was]));
            }
    };
    // The live set calls up the performance it called up, or none.
    const auto ownPerfs = [&](const X7_Document& d) {
        const XS_Live& live = *d.lives[0]->items[0];
        if (live.dataMissing() || !live.hasData())
            return;
        const int patch = live.data.pages[0].slots[0].perf;
        for (const XS_Bank<XS_Perf>* bank : d.perfs)
            for (const XS_Perf* perf : bank->filled())
                if (int(perf->patch(d.model).value) == patch && !perf->dataMissing()) {
                    EXPECT_EQ(perf->data.common[30], 1);
                }
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> ids;
        std::function<void(X7_Document&)> edit;
        std::function<void(const X7_Document&)> expectOwn;
    };
    const Case cases[] = {
        {"keybanks dragged", {"DWIM"},
         [](X7_Document& d) {
             int row = 0;
             qv::reorganize(d.waves[0]->items[0]->data.keybanks.container(), row, qv::vector<int>{1});
         },
         ownKeybanks},
        {"keybanks sorted", {"DWIM"},
         [](X7_Document& d) {
             auto& list = d.waves[0]->items[0]->data.keybanks.container();
             std::stable_sort(list.begin(), list.end(),
                              [](const XS_Keybank* a, const XS_Keybank* b) { return a->note_lo > b->note_lo; });
         },
         ownKeybanks},
        {"waveforms of one name dragged", {"DPFM"}, [&](X7_Document& d) { swapFirstTwo(d, d.waves[0]); }, ownWaves},
        {"waveforms of one name sorted", {"DPFM"}, [](X7_Document& d) { d.sortItems(d.waves[0], BySize()); },
         ownWaves},
        {"waveforms of one name dragged, entries lost", {"EPFM"},
         [&](X7_Document& d) { swapFirstTwo(d, d.waves[0]); }, ownWaves},
        {"waveform played deleted and another put in its slot", {"DPFM"},
         [](X7_Document& d) {
             d.deleteWaves({d.waves[0]->items[0]});
             XS_Wave other("Pad");
             other.addKeybank(keybank(64, 1, 77));
             ASSERT_EQ(d.pasteWaves(d.waves[0], 0, {&other}), qv::vector<int>{0x10001});
         },
         ownWaves},
        {"performances of one name dragged", {"DLST"}, [&](X7_Document& d) { swapFirstTwo(d, d.perfs[0]); },
         ownPerfs},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes damaged = testsupport::withChunkIdsDamaged(original, c.ids);
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        ASSERT_FALSE(opened.boundChunks().empty());
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        UndoHistory history(opened);
        history.list.checkPoint();

        c.edit(opened);
        opened.calcDepends();
        history.list.checkPoint();
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "");
        history.list.undo();
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "") << "undone";
        history.list.redo();
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "") << "redone";

        const Bytes saved = saveToFile(opened, dir.file("edited" + std::to_string(n++) + ".X7U"));
        TestDoc mended(1);
        ASSERT_TRUE(load(mended, testsupport::withChunkIdsDamaged(saved, c.ids, true), 1));
        c.expectOwn(mended);
    }
}

namespace {

// The ids a damaged file has damaged: each standard chunk's alone, then
// the performances' entries with their data.
std::vector<std::vector<std::string>> eachIdDamaged()
{
    std::vector<std::vector<std::string>> cases;
    for (const std::string& id : XS_Document::StandardChunkIds)
        cases.push_back({id});
    cases.push_back({"EPFM", "DPFM"});
    return cases;
}

// What a load did not find, as the document tells it: the standard chunks
// it found, what each item lost, and who may play which waveforms.
std::string notFound(const X7_Document& d)
{
    std::string out;
    for (const std::string& id : XS_Document::StandardChunkIds)
        if (const XS_Chunk* chunk = d.findChunk(id))
            out += id + (chunk->found ? "+ " : "- ");
    out += "| perfs";
    for (const XS_Bank<XS_Perf>* bank : d.perfs)
        for (const XS_Perf* perf : bank->filled())
            out += perf->dataMissing() ? " lost" : " whole";
    out += " | waves";
    for (const XS_Bank<XS_Wave>* bank : d.waves)
        for (const XS_Wave* wave : bank->filled()) {
            out += wave->recordsLost() ? " records-lost" : " records";
            for (const XS_Keybank* k : wave->data.keybanks)
                out += k->sampleDataMissing ? "-" : "+";
        }
    out += " | lives";
    for (const XS_Bank<XS_Live>* bank : d.lives)
        for (const XS_Live* live : bank->filled())
            out += live->dataMissing() ? " lost" : " whole";
    const X7_Document::LostPlayers lost = d.lostPlayers();
    out += std::string(" | played by lost: ") + (lost.anyByData ? "data " : "") + (lost.anyByEntries ? "entries " : "");
    for (const int bank : lost.banks)
        out += std::to_string(bank) + " ";
    return out;
}

} // namespace

// A damaged file whose items of one kind lost their data or entries (or
// were not found at all), given an item of that kind, then undone, redone
// and the item deleted again: the reloads of the document's snapshots keep
// what the load did not find (the chunks its file lacked, what each item
// lost, who may play which waveforms). The document is then as it was
// opened: it lines up with its file, a store writes what the first did, and
// Remove Unused Waveforms leaves alone what it left alone then.
TEST(X7_Items, UndoAndRedoKeepWhatTheLoadDidNotFind)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc source(1);
    const Bytes original = oneOfEverything(source);

    struct Case
    {
        std::vector<std::string> ids;
        std::function<void(X7_Document&)> add;
        std::function<void(X7_Document&)> remove;
    };
    const auto addPerf = [](X7_Document& d) { namedPerformance(*d.perfs[0]->items[3], "Added", d.model); };
    const auto removePerf = [](X7_Document& d) { d.deletePerfs(d.perfs[0], {3}); };
    const auto addWave = [](X7_Document& d) {
        d.waves[0]->items[3]->setName("Saw");
        d.waves[0]->items[3]->addKeybank(keybank(64, 1, 9));
    };
    const auto removeWave = [](X7_Document& d) { d.deleteWaves({d.waves[0]->items[3]}); };
    const auto addLive = [](X7_Document& d) {
        d.lives[0]->items[3]->initLiveSet(3, 8);
        d.lives[0]->items[3]->setName("Added");
    };
    const auto removeLive = [](X7_Document& d) { d.deleteLives(d.lives[0], {3}); };
    const Case cases[] = {
        {{"EPFM", "DPFM"}, addPerf, removePerf}, {{"DPFM"}, addPerf, removePerf},
        {{"EPFM"}, addPerf, removePerf},         {{"DWFM"}, addWave, removeWave},
        {{"DWIM"}, addWave, removeWave},         {{"EWFM"}, addWave, removeWave},
        {{"DLST"}, addLive, removeLive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qx<char>::join(c.ids, "+"));
        const Bytes damaged = testsupport::withChunkIdsDamaged(original, c.ids);
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        const std::string asOpened = notFound(opened);
        const Bytes stored = store(opened);
        UndoHistory history(opened);
        history.list.checkPoint();

        c.add(opened);
        history.list.checkPoint();
        history.list.undo();
        EXPECT_EQ(notFound(opened), asOpened) << "undone";
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        history.list.redo();
        c.remove(opened);
        history.list.checkPoint();
        EXPECT_EQ(notFound(opened), asOpened) << "redone and deleted";
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        EXPECT_EQ(store(opened), stored);

        TestDoc fresh(1);
        ASSERT_TRUE(load(fresh, damaged, 1));
        const int removable = fresh.removeUnusedWaveforms();
        EXPECT_EQ(opened.removeUnusedWaveforms(), removable);
    }
}

// In a file whose performance data was not found, deleting the waveform
// that two such performances play leaves their entries' waveform lists as
// they were read, as the same delete does in an undamaged file; the
// document then no longer lines up with its file, for the slot those
// performances call up no longer holds their waveform.
TEST(X7_Items, ADeleteKeepsTheEntriesOfPerformancesWithoutTheirData)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc source(1);
    namedWave(source, 0, "First", keybank(64, 1, 10));
    namedWave(source, 1, "Second", keybank(64, 1, 20));
    // 1:004 and 1:005 play waveform 1, 1:001 waveform 2.
    for (const auto& [slot, wave] : {std::pair{size_t(0), 0x10002}, {size_t(3), 0x10001}, {size_t(4), 0x10001}}) {
        XS_Perf& perf = *source.perfs[0]->items[slot];
        namedPerformance(perf, "Perf " + std::to_string(slot + 1), source.model);
        perf.setElementWaveform(0, 0, wave, source.model);
        perf.updateWaveformInfo(source.model);
    }
    const Bytes original = store(source);
    const auto lists = [](const X7_Document& d) {
        std::vector<std::vector<int32_t>> out;
        for (const XS_Bank<XS_Perf>* bank : d.perfs)
            for (const XS_Perf* perf : bank->filled())
                out.push_back(perf->entry.references);
        return out;
    };
    const std::vector<std::vector<int32_t>> read = {{0x10002}, {0x10001}, {0x10001}};
    ASSERT_EQ(lists(source), read);

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "performance data not found" : "undamaged");
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged ? testsupport::withChunkIdsDamaged(original, {"DPFM"}) : original, 1));
        ASSERT_EQ(lists(opened), read);
        opened.deleteWaves({opened.waves[0]->items[0]});
        EXPECT_EQ(lists(opened), read);
        EXPECT_EQ(opened.whyNotWrittenOverItsFile().empty(), !damaged);
        // Saved and read back, as an undo reads its snapshot.
        TestDoc back(1);
        ASSERT_TRUE(load(back, store(opened), 1));
        EXPECT_EQ(lists(back), read);
    }
}

// A waveform whose sample data item holds bytes after its keybanks' buffers
// that its count field does not claim is whole: it opens without a word,
// is copied, judged unused and removed like any other, and a save writes
// those bytes back as they were.
TEST(X7_Items, BytesAfterTheBuffersThatTheCountDoesNotClaimLoseNothing)
{
    Resources resources;
    WarningCapture warnings;
    TestDoc source(1);
    XS_Wave& wave = namedWave(source, 0, "Padded", keybank(64, 2, 10));
    wave.data.unclaimedImages = Buffer({9, 9, 9, 9});
    wave.data.unclaimedImageCount = 0;
    const Bytes file = store(source);

    TestDoc opened(1);
    ASSERT_TRUE(load(opened, file, 1));
    EXPECT_TRUE(WarningCapture::messages().empty());
    EXPECT_TRUE(opened.boundChunks().empty());
    XS_Wave& kept = *opened.waves[0]->items[0];
    EXPECT_EQ(kept.data.unclaimedImages, Buffer({9, 9, 9, 9}));
    EXPECT_FALSE(kept.recordsLost());
    EXPECT_FALSE(kept.dataMissing());
    EXPECT_FALSE(XS_CopyRefused(qv::vector<XS_Wave*>{&kept}));
    EXPECT_EQ(store(opened), file);
    EXPECT_EQ(opened.removeUnusedWaveforms(), 1);
}

namespace {

// What a document shows, item by item ("performance 65537" and so on): its
// name and its data; an item, or a part of one (a keybank, Smart Morph
// data, sample data that no keybank record takes), whose data the file lost
// is marked "lost".
using ShownItems = std::map<std::string, std::vector<std::string>>;

ShownItems shownItems(const X7_Document& d)
{
    const auto print = [](const Buffer& b) {
        return std::to_string(b.size()) + "/" + std::to_string(std::hash<std::string>{}(std::string(b.begin(), b.end())));
    };
    const auto archived = [&](auto data) {
        Archive ar;
        data.toArchive(d.model, ar);
        Buffer out;
        ar.toBuffer(out);
        return print(out);
    };
    const auto lost = [](bool lost) { return std::string(lost ? "lost " : ""); };
    ShownItems out;
    for (const XS_Bank<XS_Perf>* bank : d.perfs)
        for (const XS_Perf* p : bank->filled()) {
            auto& parts = out["performance " + std::to_string(p->contentNumber())];
            parts.push_back(lost(p->dataMissing()) + p->entry.content_name);
            if (!p->dataMissing())
                parts.push_back(archived(p->data));
            if (const XS_Morph* m = d.morphs.findPatch(p->contentNumber(), d.model); m && m->hasData())
                parts.push_back(lost(m->dataMissing() || m->data2Missing()) + "Smart Morph " + print(m->data) + " " +
                                print(m->data2));
        }
    for (const XS_Bank<XS_Wave>* bank : d.waves)
        for (const XS_Wave* w : bank->filled()) {
            auto& parts = out["waveform " + std::to_string(w->contentNumber())];
            parts.push_back(w->name());
            if (w->recordsLost())
                parts.push_back("lost sample data");
            for (const XS_Keybank* k : w->data.keybanks)
                parts.push_back(lost(k->sampleDataMissing) + "keybank " + print(k->audio.left) + " " +
                                print(k->audio.right) + " " + std::to_string(k->loop_point));
        }
    const auto items = [&](const auto& banks, const std::string& kind) {
        for (const auto* bank : banks)
            for (const auto* item : bank->filled())
                out[kind + " " + std::to_string(item->contentNumber())] = {lost(item->dataMissing()) + item->name(),
                                                                          print(item->data)};
    };
    items(d.arps, "arpeggio");
    items(d.curves, "curve");
    for (const XS_Bank<XS_Live>* bank : d.lives)
        for (const XS_Live* l : bank->filled())
            out["live set " + std::to_string(l->contentNumber())] = {lost(l->dataMissing()) + l->entry.content_name,
                                                                     archived(l->data)};
    return out;
}

// The items and parts of items that hold their data.
ShownItems wholeItems(const ShownItems& shown)
{
    ShownItems out;
    for (const auto& [item, parts] : shown) {
        if (parts.front().rfind("lost ", 0) == 0)
            continue;
        auto& kept = out[item];
        for (const std::string& part : parts)
            if (part.rfind("lost ", 0) != 0)
                kept.push_back(part);
    }
    return out;
}

// Where two files first differ ("the same" when they do not): what a
// failed comparison prints.
std::string firstDifference(const Bytes& a, const Bytes& b)
{
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (x == a.end() && y == b.end())
        return "the same";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(x - a.begin());
}

// The ids of the catalogue in its order.
std::vector<std::string> catalogueIds(const Bytes& file)
{
    std::vector<std::string> ids;
    for (size_t at = 64; at < 64 + be32At(file, 32); at += 8)
        ids.emplace_back(file.begin() + long(at), file.begin() + long(at + 4));
    return ids;
}

} // namespace

// A damaged file (one chunk's catalogue id changed, or two), edited until it
// no longer lines up with what it keeps (an item of every kind added), then
// written under a new name. Beforehand the document says what that file
// leaves out, as the question over its own file says it. The file holds
// every item the document shows whole; what lost its data is left out (the
// items, the keybanks without their sample data, the sample data without its
// keybank records), and so are the items whose entries were lost and the
// chunks kept as read. It opens with no word, its chunks in the standard
// order, and saves byte for byte. An export writes the same and leaves the
// document as it was; after a save the document shows what its new file
// holds, also after the reload of an earlier snapshot (an undo), and writes
// that file again as it is.
TEST(X7_Items, AFileOfANewNameHoldsWhatTheDocumentShowsAndOpensWhole)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    TestDoc doc(1);
    const Bytes original = oneOfEverything(doc);

    struct Case
    {
        std::vector<std::string> ids;
        const char* leftOut; // how the question ends
    };
    const Case cases[] = {
        {{"DWFM"}, "leaving out the sample data of 1 waveform whose keybanks were lost."},
        {{"DWIM"}, "leaving out 1 keybank whose sample data was lost."},
        {{"EWFM"}, "leaving out 1 waveform whose entries were lost."},
        {{"DPFM"}, "leaving out 1 performance whose data was lost, and 1 Smart Morph item whose data or performance "
                   "was lost."},
        {{"EPFM"}, "leaving out 1 performance whose entries were lost, and 1 Smart Morph item whose data or "
                   "performance was lost."},
        {{"EPFM", "DPFM"}, "leaving out the performances that were not found, and 1 Smart Morph item whose data or "
                           "performance was lost."},
        {{"DARP"}, "leaving out 1 arpeggio whose data was lost."},
        {{"EARP"}, "leaving out 1 arpeggio whose entries were lost."},
        {{"DSOM"}, "leaving out 1 Smart Morph item whose data or performance was lost."},
        {{"DSPG"}, "leaving out 1 Smart Morph item whose data or performance was lost."},
        {{"DCRV"}, "leaving out 1 curve whose data was lost."},
        {{"ECRV"}, "leaving out 1 curve whose entries were lost."},
        {{"DLST"}, "leaving out 1 live set whose data was lost."},
        {{"ELST"}, "leaving out 1 live set whose entries were lost."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.front() + (c.ids.size() > 1 ? " and " + c.ids.back() : ""));
        const Bytes damaged = testsupport::withChunkIdsDamaged(original, c.ids);
        ASSERT_NE(damaged, original);
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        EXPECT_EQ(opened.whatANewFileLeavesOut(), "") << "in line with its file, a copy keeps what it keeps";
        const ShownItems asOpened = shownItems(opened);
        UndoHistory history(opened);
        history.list.checkPoint();

        // An item of every kind added, a waveform among them.
        oneOfEachKind(opened, 1, "Added", 2);
        XS_Wave& saw = *opened.waves[0]->items[1];
        saw.setName("Saw");
        saw.addKeybank(keybank(64, 1, 9));
        const std::string question = opened.whatANewFileLeavesOut();
        EXPECT_EQ(question.rfind("This file is damaged: it keeps data that could not be read", 0), 0u) << question;
        EXPECT_NE(question.find("a file of a new name is written without it, " + std::string(c.leftOut)),
                  std::string::npos)
            << question;
        EXPECT_NE(opened.whyNotWrittenOverItsFile().find(c.leftOut), std::string::npos)
            << opened.whyNotWrittenOverItsFile();
        const ShownItems shown = shownItems(opened);
        const Bytes snapshot = store(opened);
        history.list.checkPoint();

        // An export: the copy holds the same and opens with no word; the
        // document keeps what its file keeps, and lines up with it again
        // once the edit is undone.
        const std::string copy = dir.file("copy" + std::to_string(n) + ".X7L");
        WarningCapture::messages().clear();
        ASSERT_TRUE(opened.toFile(copy)) << opened.status;
        {
            std::ifstream in(copy, std::ios::binary);
            TestDoc exported(2);
            ASSERT_TRUE(load(exported, Bytes(std::istreambuf_iterator<char>(in), {}), 2));
            EXPECT_EQ(shownItems(exported), wholeItems(shown));
        }
        EXPECT_TRUE(WarningCapture::messages().empty()) << WarningCapture::messages().front();
        EXPECT_EQ(shownItems(opened), shown);
        EXPECT_EQ(opened.whatANewFileLeavesOut(), question);
        history.list.undo();
        EXPECT_EQ(opened.whatANewFileLeavesOut(), "");
        history.list.redo();
        EXPECT_EQ(opened.whatANewFileLeavesOut(), question);

        const std::string path = dir.file("new" + std::to_string(n++) + ".X7U");
        WarningCapture::messages().clear();
        const Bytes saved = saveToFile(opened, path);
        EXPECT_EQ(catalogueIds(saved), XS_Document::StandardChunkIds) << "a chunk kept, missing or out of order";
        EXPECT_EQ(shownItems(opened), wholeItems(shown)) << "the document shows what its new file holds";
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");
        EXPECT_EQ(opened.whatANewFileLeavesOut(), "");

        TestDoc back(1);
        ASSERT_TRUE(load(back, saved, 1));
        EXPECT_TRUE(WarningCapture::messages().empty()) << WarningCapture::messages().front();
        EXPECT_EQ(shownItems(back), wholeItems(shown)) << "the new file holds what the document showed";
        EXPECT_EQ(firstDifference(store(back), saved), "the same");
        EXPECT_EQ(firstDifference(saveToFile(opened, path), saved), "the same");

        // An undo to before the save: the document shows what its file
        // holds and writes it as it is.
        opened.clearDocument();
        ASSERT_TRUE(load(opened, snapshot, 1));
        EXPECT_EQ(shownItems(opened), wholeItems(shown));
        EXPECT_EQ(opened.whatANewFileLeavesOut(), "");
        EXPECT_EQ(firstDifference(saveToFile(opened, path), saved), "the same");

        // Undone to the document as opened and redone through its history:
        // nothing of what the damaged file kept or lost comes back.
        const auto nothingLost = [&] {
            const std::string marks = notFound(opened);
            const size_t players = marks.find(" | played by lost: ");
            const std::string items = marks.substr(0, players);
            return items.find('-') == std::string::npos && items.find(" lost") == std::string::npos &&
                   marks.size() == players + std::strlen(" | played by lost: ");
        };
        history.list.undo();
        EXPECT_EQ(shownItems(opened), wholeItems(asOpened)) << "undone";
        EXPECT_TRUE(nothingLost()) << "undone: " << notFound(opened);
        history.list.redo();
        EXPECT_EQ(shownItems(opened), wholeItems(shown)) << "redone";
        EXPECT_TRUE(nothingLost()) << "redone: " << notFound(opened);
        EXPECT_EQ(opened.whatANewFileLeavesOut(), "");
        EXPECT_EQ(firstDifference(saveToFile(opened, path), saved), "the same");
    }
}

namespace {

// The store orders of the entries of each entry chunk of a file (by its id
// as the catalogue gives it), in file order.
std::map<std::string, std::vector<uint32_t>> storeOrdersOf(const Bytes& file)
{
    std::map<std::string, std::vector<uint32_t>> out;
    for (const auto& [id, chunk] : chunksOf(file))
        if (id[0] == 'E')
            for (const Item& item : chunk.items)
                out[id].push_back(entryField(item.body, kStoreOrder));
    return out;
}

// The store orders that appear twice in a file, and a header word at offset
// 60 that is not above every store order; "" when there is neither.
std::string orderFaults(const Bytes& file)
{
    std::vector<uint32_t> orders;
    for (const auto& [id, list] : storeOrdersOf(file))
        orders.insert(orders.end(), list.begin(), list.end());
    std::sort(orders.begin(), orders.end());
    std::string out;
    for (size_t i = 1; i < orders.size(); ++i)
        if (orders[i] == orders[i - 1] && (i == 1 || orders[i - 2] != orders[i]))
            out += std::to_string(orders[i]) + " twice; ";
    if (!orders.empty() && be32At(file, 60) <= orders.back())
        out += "header word " + std::to_string(be32At(file, 60)) + " not above " + std::to_string(orders.back());
    return out;
}

} // namespace

// A damaged file (one chunk's catalogue id changed, or those of the
// performance entries and data both) saved into its file while the document
// lines up with it: unedited, after renames only (of the items whose chunks
// are whole), and after an edit that was undone. Each item keeps the store
// order the file gave it and the header word at offset 60 stays as it was:
// the save is the damaged file byte for byte (with the new names), and with
// the ids put back no store order appears twice. An item added that keeps
// the document in line gets a store order after every one the file holds.
TEST(X7_Items, ADamagedFileSavedInLineKeepsItsStoreOrders)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    TestDoc doc(1);
    const Bytes original = oneOfEverything(doc);
    ASSERT_EQ(orderFaults(original), "");

    int n = 0;
    for (const std::vector<std::string>& ids : eachIdDamaged()) {
        SCOPED_TRACE(ids.front() + (ids.size() > 1 ? " and " + ids.back() : ""));
        const Bytes damaged = testsupport::withChunkIdsDamaged(original, ids);
        ASSERT_NE(damaged, original);
        const auto mended = [&](const Bytes& file) { return testsupport::withChunkIdsDamaged(file, ids, true); };
        // Whether a chunk of the items with this id's last three letters is
        // damaged.
        const auto damagedKind = [&](std::initializer_list<std::string_view> kinds) {
            return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
                return std::find(kinds.begin(), kinds.end(), std::string_view(id).substr(1)) != kinds.end();
            });
        };
        const auto open = [&](TestDoc& d) {
            EXPECT_TRUE(load(d, damaged, 1));
            EXPECT_FALSE(d.boundChunks().empty());
        };
        const auto saveInLine = [&](X7_Document& d) {
            EXPECT_EQ(d.whyNotWrittenOverItsFile(), "");
            return saveToFile(d, dir.file("saved" + std::to_string(n++) + ".X7U"));
        };

        {
            TestDoc opened(1);
            open(opened);
            const Bytes saved = saveInLine(opened);
            EXPECT_EQ(firstDifference(saved, damaged), "the same") << "unedited";
            EXPECT_EQ(orderFaults(mended(saved)), "") << "unedited";
        }
        {
            const auto rename = [&](X7_Document& d) {
                if (!damagedKind({"PFM"}))
                    d.perfs[0]->items[0]->setName("Renamed", d.model);
                if (!damagedKind({"WFM", "WIM"}))
                    d.waves[0]->items[0]->setName("Renamed");
                if (!damagedKind({"ARP"}))
                    d.arps[0]->items[2]->setName("Renamed");
                if (!damagedKind({"CRV"}))
                    d.curves[0]->items[5]->setName("Renamed");
                if (!damagedKind({"LST"}))
                    d.lives[0]->items[0]->setName("Renamed");
            };
            TestDoc opened(1);
            open(opened);
            rename(opened);
            TestDoc whole(1);
            ASSERT_TRUE(load(whole, original, 1));
            rename(whole);
            const Bytes expected = testsupport::withChunkIdsDamaged(store(whole), ids);
            ASSERT_NE(expected, damaged);
            const Bytes saved = saveInLine(opened);
            EXPECT_EQ(firstDifference(saved, expected), "the same") << "renamed";
            EXPECT_EQ(orderFaults(mended(saved)), "") << "renamed";
        }
        {
            TestDoc opened(1);
            open(opened);
            UndoHistory history(opened);
            history.list.checkPoint();
            oneOfEachKind(opened, 1, "Added", 2);
            namedWave(opened, 1, "Saw", keybank(64, 1, 9));
            history.list.checkPoint();
            EXPECT_NE(opened.whyNotWrittenOverItsFile(), "");
            history.list.undo();
            const Bytes saved = saveInLine(opened);
            EXPECT_EQ(firstDifference(saved, damaged), "the same") << "undone";
            history.list.redo();
            history.list.undo();
            EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "redone and undone";
        }
        {
            // A live set, or an arpeggio where the live sets are damaged:
            // nothing that the file keeps calls either up.
            TestDoc opened(1);
            open(opened);
            if (damagedKind({"LST"})) {
                opened.arps[0]->items[3]->data = Buffer({7, 7});
                opened.arps[0]->items[3]->setName("Added");
            } else {
                opened.lives[0]->items[1]->initLiveSet(1, 8);
                opened.lives[0]->items[1]->setName("Added");
            }
            const Bytes saved = saveInLine(opened);
            EXPECT_EQ(orderFaults(mended(saved)), "") << "added";
            // The orders the file gave stay, the new one after them.
            const auto before = storeOrdersOf(damaged);
            const auto after = storeOrdersOf(saved);
            for (const auto& [id, orders] : before) {
                ASSERT_TRUE(after.count(id)) << id;
                const std::vector<uint32_t>& now = after.at(id);
                ASSERT_GE(now.size(), orders.size()) << id;
                EXPECT_TRUE(std::equal(orders.begin(), orders.end(), now.begin())) << id;
            }
            EXPECT_EQ(be32At(saved, 60), be32At(damaged, 60) + 1);
        }
    }
}

// A file whose performance data was not found, the performance playing a
// waveform slot that was empty when the file was opened. Filling that slot
// (a paste or an import) would give the performance the new waveform once
// the file is mended: the document no longer lines up with its file, and
// lines up again once the fill is undone. A save to a file then leaves the
// kept data out, so that no performance of it, mended or not, plays the new
// waveform.
TEST(X7_Items, FillingAnEmptySlotThatAPerformanceWithoutItsDataPlaysBreaksTheLineUp)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
    TestDoc source(1);
    namedWave(source, 0, "First", keybank(64, 1, 10));
    XS_Perf& player = *source.perfs[0]->items[0];
    namedPerformance(player, "Player", source.model);
    player.setElementWaveform(0, 0, 0x10002, source.model);
    player.updateWaveformInfo(source.model);
    ASSERT_EQ(player.waveforms(source.model), qv::vector<int>{0x10002});
    const Bytes damaged = testsupport::withChunkIdsDamaged(store(source), {"DPFM"});
    const std::string wav = dir.write("New.wav", fixtures::wav(50));

    struct Case
    {
        const char* what;
        std::function<void(X7_Document&)> fill;
    };
    const Case cases[] = {
        {"pasted",
         [](X7_Document& d) {
             XS_Wave other("Other");
             other.addKeybank(keybank(64, 1, 77));
             EXPECT_EQ(d.pasteWaves(d.waves[0], 1, {&other}), qv::vector<int>{0x10002});
         }},
        {"imported",
         [&](X7_Document& d) {
             bool bankFull = false;
             EXPECT_EQ(d.importWaveform(1, 1, wav, false, nullptr, bankFull), 1);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDoc opened(1);
        ASSERT_TRUE(load(opened, damaged, 1));
        ASSERT_FALSE(opened.waves[0]->items[1]->hasData());
        ASSERT_TRUE(opened.perfs[0]->items[0]->dataMissing());
        UndoHistory history(opened);
        history.list.checkPoint();
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "");

        c.fill(opened);
        opened.calcDepends();
        ASSERT_TRUE(opened.waves[0]->items[1]->hasData());
        history.list.checkPoint();
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "") << "filled";
        history.list.undo();
        EXPECT_EQ(opened.whyNotWrittenOverItsFile(), "") << "undone";
        history.list.redo();
        EXPECT_NE(opened.whyNotWrittenOverItsFile(), "") << "redone";

        const Bytes saved = saveToFile(opened, dir.file("filled" + std::to_string(n++) + ".X7U"));
        for (const Bytes& file : {saved, testsupport::withChunkIdsDamaged(saved, {"DPFM"}, true)}) {
            TestDoc back(1);
            ASSERT_TRUE(load(back, file, 1));
            ASSERT_TRUE(back.waves[0]->items[1]->hasData());
            for (const XS_Bank<XS_Perf>* bank : back.perfs)
                for (const XS_Perf* perf : bank->filled())
                    if (!perf->dataMissing()) {
                        EXPECT_EQ(perf->waveforms(back.model), qv::vector<int>{}) << "plays the new waveform";
                    }
        }
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The same for a backup file whose first library holds an item of every kind
// (a favourite performance among them): the record of that library keeps
// the data and sample-data spaces and the favourite marks the file gave it
// while the document lines up with the file, although the items that lost
// their entries or data count for nothing in them. An unedited and an undone
// save are the damaged file byte for byte.
TEST(X7_Items, ADamagedBackupSavedInLineKeepsItsLibraryRecords)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    TestDoc doc(3);
    oneOfEachKind(doc, 0, "Grand", 1);
    XS_Wave& sine = *doc.waves[0]->items[0];
    sine.setName("Sine");
    sine.addKeybank(sineKeybank());
    {
        XS_Perf& perf = *doc.perfs.findBank(2)->items[10];
        namedPerformance(perf, "Lib Perf", doc.model);
        perf.entry.fav_flag = 1;
        XS_Morph& morph = *doc.morphs.findBank(2)->items[10];
        morph.data = Buffer({4, 5, 6});
        morph.data2 = Buffer({7});
        XS_Wave& wave = *doc.waves.findBank(2)->items[1];
        wave.setName("Lib Wave");
        wave.addKeybank(keybank(3000, 2, 11));
        doc.arps.findBank(2)->items[4]->data = Buffer(5000, 3);
        doc.arps.findBank(2)->items[4]->setName("Lib Arp");
        doc.curves.findBank(2)->items[6]->data = Buffer({9, 9, 9});
        doc.curves.findBank(2)->items[6]->setName("Lib Curve");
        doc.libraryNames[0] = "Lib A";
    }
    const Bytes original = store(doc);
    ASSERT_EQ(orderFaults(original), "");
    ASSERT_EQ(doc.libraryInfos[0]->favFlags[10], 1);

    int n = 0;
    for (const std::vector<std::string>& ids : eachIdDamaged()) {
        SCOPED_TRACE(ids.front() + (ids.size() > 1 ? " and " + ids.back() : ""));
        const Bytes damaged = testsupport::withChunkIdsDamaged(original, ids);
        ASSERT_NE(damaged, original);
        const auto saveInLine = [&](X7_Document& d) {
            EXPECT_EQ(d.whyNotWrittenOverItsFile(), "");
            return saveToFile(d, dir.file("backup" + std::to_string(n++) + ".X7A"));
        };
        {
            TestDoc opened(3);
            ASSERT_TRUE(load(opened, damaged, 3));
            EXPECT_FALSE(opened.boundChunks().empty());
            EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "unedited";
            EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "saved again";
        }
        {
            TestDoc opened(3);
            ASSERT_TRUE(load(opened, damaged, 3));
            UndoHistory history(opened);
            history.list.checkPoint();
            opened.libraryNames[1] = "Lib B";
            oneOfEachKind(opened, 1, "Added", 2);
            XS_Arp& arp = *opened.arps.findBank(3)->items[0];
            arp.data = Buffer(9000, 1);
            arp.setName("Added");
            history.list.checkPoint();
            history.list.undo();
            EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "undone";
        }
        if (ids == std::vector<std::string>{"DARP"}) {
            // A curve added to the library: the space of its data takes the
            // curve's data besides all the file's, the arpeggio's too.
            const auto addCurve = [](X7_Document& d) {
                XS_Curve& curve = *d.curves.findBank(2)->items[7];
                curve.data = Buffer(9000, 2);
                curve.setName("Added");
            };
            TestDoc opened(3);
            ASSERT_TRUE(load(opened, damaged, 3));
            addCurve(opened);
            // The spaces of the first library record of a backup file.
            const auto spaces = [](const Bytes& file) {
                size_t at = 64 + be32At(file, 32) + 80 + 2; // the map, R, its bank
                while (file[at++] != 0) {
                }
                for (int block = 0; block < 3; ++block)
                    at += 4 + be32At(file, at);
                return std::pair<int32_t, int32_t>(int32_t(be32At(file, at + 1)), int32_t(be32At(file, at + 5)));
            };
            ASSERT_EQ(spaces(original).first, doc.libraryInfos[0]->dataSize);
            const auto saved = spaces(saveInLine(opened));
            TestDoc whole(3);
            ASSERT_TRUE(load(whole, original, 3));
            addCurve(whole);
            store(whole);
            const int32_t needed = whole.libraryInfos[0]->dataSize;
            EXPECT_GE(saved.first, needed);
            EXPECT_LE(saved.first, needed + 4096);
            EXPECT_EQ(saved.second, doc.libraryInfos[0]->imageSize);
        }
    }
}

// A backup whose first library holds items of one kind only, a damaged
// chunk of that kind among the others: where the damage leaves the document
// knowing none of the library's items (its only performances in a
// performance entry chunk it could not read, say), the library keeps its
// map entry and its record, name, spaces and favourite marks, while the
// document lines up with the file; once the id is mended its items are the
// library's again. The library shows as before: as one that holds nothing.
TEST(X7_Items, ADamagedBackupSavedInLineKeepsALibraryOfOneKind)
{
    Resources resources;
    WarningCapture warnings;
    testsupport::TempDir dir;
    struct Kind
    {
        const char* name;
        std::function<void(X7_Document&)> fill;
        // The chunks of the kind, one or two of them damaged at a time.
        std::vector<std::vector<std::string>> damages;
    };
    const Kind kinds[] = {
        {"PFM",
         [](X7_Document& d) {
             XS_Perf& perf = *d.perfs.findBank(2)->items[10];
             namedPerformance(perf, "Lib Perf", d.model);
             perf.entry.fav_flag = 1;
         },
         {{"EPFM"}, {"DPFM"}, {"EPFM", "DPFM"}}},
        {"WFM",
         [](X7_Document& d) {
             XS_Wave& wave = *d.waves.findBank(2)->items[1];
             wave.setName("Lib Wave");
             wave.addKeybank(keybank(3000, 2, 11));
         },
         {{"EWFM"}, {"DWFM"}, {"EWIM"}, {"DWIM"}}},
        {"ARP",
         [](X7_Document& d) {
             d.arps.findBank(2)->items[4]->data = Buffer(5000, 3);
             d.arps.findBank(2)->items[4]->setName("Lib Arp");
         },
         {{"EARP"}, {"DARP"}}},
        {"CRV",
         [](X7_Document& d) {
             d.curves.findBank(2)->items[6]->data = Buffer({9, 9, 9});
             d.curves.findBank(2)->items[6]->setName("Lib Curve");
         },
         {{"ECRV"}, {"DCRV"}}},
        {"LST",
         [](X7_Document& d) {
             XS_Live& live = *d.lives.findBank(2)->items[0];
             live.initLiveSet(0, 8);
             live.setName("Lib Live");
         },
         {{"ELST"}, {"DLST"}}},
    };
    int n = 0;
    std::set<std::string> empty;
    for (const Kind& kind : kinds) {
        TestDoc doc(3);
        oneOfEachKind(doc, 0, "Grand", 1);
        kind.fill(doc);
        doc.libraryNames[0] = "Lib A";
        const Bytes original = store(doc);
        ASSERT_EQ(doc.libraryInfos[0]->name, "Lib A") << kind.name;
        for (const std::vector<std::string>& ids : kind.damages) {
            SCOPED_TRACE(std::string(kind.name) + " library, " + ids.front() +
                         (ids.size() > 1 ? " and " + ids.back() : "") + " damaged");
            const Bytes damaged = testsupport::withChunkIdsDamaged(original, ids);
            const auto saveInLine = [&](X7_Document& d) {
                EXPECT_EQ(d.whyNotWrittenOverItsFile(), "");
                return saveToFile(d, dir.file("library" + std::to_string(n++) + ".X7A"));
            };
            {
                TestDoc opened(3);
                ASSERT_TRUE(load(opened, damaged, 3));
                const bool knowsNone = !opened.isBankOccupied(2);
                if (knowsNone) {
                    empty.insert(std::string(kind.name) + " " + ids.front() + (ids.size() > 1 ? " " + ids.back() : ""));
                    EXPECT_EQ(opened.printRealBankName(2), opened.printBankName(2));
                }
                const Bytes saved = saveInLine(opened);
                EXPECT_EQ(firstDifference(saved, damaged), "the same") << "unedited";
                EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "saved again";
                TestDoc mended(3);
                ASSERT_TRUE(load(mended, testsupport::withChunkIdsDamaged(saved, ids, true), 3));
                EXPECT_EQ(mended.realBankName(2), "Lib A") << "mended";
            }
            {
                TestDoc opened(3);
                ASSERT_TRUE(load(opened, damaged, 3));
                UndoHistory history(opened);
                history.list.checkPoint();
                XS_Arp& arp = *opened.arps.findBank(3)->items[0];
                arp.data = Buffer(9000, 1);
                arp.setName("Added");
                history.list.checkPoint();
                history.list.undo();
                EXPECT_EQ(firstDifference(saveInLine(opened), damaged), "the same") << "undone";
            }
        }
    }
    // The entry chunk of each kind leaves the library looking empty.
    EXPECT_EQ(empty, (std::set<std::string>{"PFM EPFM", "PFM EPFM DPFM", "WFM EWFM", "ARP EARP", "CRV ECRV",
                                            "LST ELST"}));
}
