// The container: header, catalogue, chunks and items, read and written; the
// error table, progress and abort, and files whose numbers do not add up.
#include "core/Archive.h"
#include "core/ProgressIndicator.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Document.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/YsfcWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

using testsupport::be32At;
using testsupport::EntryBody;
using testsupport::YsfcWriter;

namespace {

using Image = std::vector<unsigned char>;

// Stores the document into a fresh archive and returns the raw bytes. The result of storeDocument
// is only checked with EXPECT, so the image comes back after a refused save too;
// ZodoverMDocumentsAreNotSaved relies on that and expects it to be empty.
Image store(XS_Document& doc, bool expectOk = true)
{
    Archive archive;
    EXPECT_EQ(doc.storeDocument(archive), expectOk);
    Buffer out;
    archive.toBuffer(out);
    return {out.begin(), out.end()};
}

// Loads from memory, so no file name is involved and nothing here sets the kind from an extension.
// Callers set doc.kind or call newDocument first, unlike the tests that go through fromFile.
bool loadBuffer(XS_Document& doc, const Image& bytes)
{
    Archive archive;
    archive.openBufferRead(bytes);
    return doc.loadDocument(archive);
}

// Lists the ids in the order the document holds them, which is the order the tests compare with
// the catalogue.
std::vector<std::string> chunkIds(const XS_Document& doc)
{
    std::vector<std::string> ids;
    for (const XS_Chunk* c : doc.chunks)
        ids.push_back(c->id);
    return ids;
}

// The ids of a stored image's catalogue, with their offsets.
std::vector<std::pair<std::string, uint32_t>> catalogueOf(const Image& bytes)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    // The catalogue size is a big-endian count of bytes at offset 32, and the catalogue starts at
    // 64 with eight bytes per entry: four for the id, four for the chunk's offset. A size of 128
    // gives 16 entries, the last one at 184. Nothing is checked against the image's length, so the
    // image must be well formed.
    const uint32_t size = be32At(bytes, 32);
    for (uint32_t at = 64; at < 64 + size; at += 8) {
        std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        // An id shorter than four characters is filled up with zero bytes; cutting at the first
        // one makes the string comparable with XS_Chunk::id.
        id.erase(std::find(id.begin(), id.end(), '\0'), id.end());
        out.emplace_back(id, be32At(bytes, at + 4));
    }
    return out;
}

// Cuts out one whole chunk, header included. The size field at offset + 4 does not count the id or
// itself, hence the extra 8: an empty chunk has size 4, for its item count alone, and gives 12
// bytes.
Image bytesOfChunk(const Image& bytes, uint32_t offset)
{
    const uint32_t size = be32At(bytes, offset + 4);
    return Image(bytes.begin() + offset, bytes.begin() + offset + 8 + size);
}

// Builds a data body that differs for each chunk: the id's characters and then k as one byte, five
// bytes for a four-letter id. A body read from the wrong offset therefore shows up in the
// comparison.
std::vector<unsigned char> tagged(std::string_view id, int k)
{
    std::vector<unsigned char> v(id.begin(), id.end());
    v.push_back(static_cast<unsigned char>(k));
    return v;
}

// Makes an entry whose name and number identify it. The store order is derived from the number,
// 10030 for number 30, so it is never 0 in a test file and a reader that drops it can be told
// apart from one that keeps it.
EntryBody namedEntry(const std::string& name, int number)
{
    EntryBody e;
    e.number = number;
    e.storeOrder = 10000 + number;
    e.name = name;
    return e;
}

// Records each report and can cancel a load from inside one. The abort flag is set while the
// document is still in its progress call, so the loader can only notice it after the current item.
// The document is not owned and must outlive the load; with abortOn left null the class only
// records.
class ProgressLog : public ProgressIndicator
{
public:
    void reportProgress(int position, int total) override
    {
        reports.emplace_back(position, total);
        if (abortOn && position == abortAt)
            abortOn->aborted = true;
    }
    std::vector<std::pair<int, int>> reports;
    XS_Document* abortOn = nullptr;
    int abortAt = 0;
};

// The sixteen standard chunks in their standard order, each with one item
// that names its chunk, then "XTRA" (two buffers) and "EXTR" (two entries, one
// with 0xFF bytes after its store order).
YsfcWriter catalogueFile()
{
    YsfcWriter w("4.0.5");
    for (size_t k = 0; k < XS_Document::StandardChunkIds.size(); ++k) {
        const std::string& id = XS_Document::StandardChunkIds[k];
        // The first letter of the id selects the item type: ids with 'E' hold entries, the others
        // hold plain data. "EXTR" and "XTRA" below follow the same rule, so both kinds of unknown
        // chunk are covered.
        if (id[0] == 'E')
            w.chunk(id, {YsfcWriter::entryItem(namedEntry(id, int(k)))});
        else
            w.chunk(id, {YsfcWriter::dataItem(tagged(id, int(k)))});
    }
    w.chunk("XTRA", {YsfcWriter::dataItem({1, 2, 3}), YsfcWriter::dataItem({})});
    EntryBody padded = namedEntry("Second", 31);
    padded.ffPadding = 3;
    padded.references = {4, 5};
    w.chunk("EXTR", {YsfcWriter::entryItem(namedEntry("First", 30)), YsfcWriter::entryItem(padded)});

    // The catalogue lists the standard chunks backwards, so a loader that assumed the standard
    // order would give itself away. The two extra chunks come last.
    std::vector<std::string> ids(XS_Document::StandardChunkIds.rbegin(), XS_Document::StandardChunkIds.rend());
    ids.push_back("XTRA");
    ids.push_back("EXTR");
    w.catalogue(ids);
    // Places the bodies in a third order, different from both the standard order and the
    // catalogue. The numbers index the chunk calls above, 16 being "XTRA" and 17 "EXTR", and each
    // of the 18 chunks must appear exactly once.
    w.bodyOrder({17, 3, 10, 0, 16, 7, 12, 1, 15, 5, 8, 2, 14, 4, 11, 6, 13, 9});
    w.gap(5);
    return w;
}

// Checks a document loaded from catalogueFile(), whichever way it was loaded. The ASSERT macros
// need a void function and leave only this helper when they fail; the calling test carries on.
void expectCatalogueFileContents(const XS_Document& doc)
{
    std::vector<std::string> expected(XS_Document::StandardChunkIds.rbegin(), XS_Document::StandardChunkIds.rend());
    expected.push_back("XTRA");
    expected.push_back("EXTR");
    EXPECT_EQ(chunkIds(doc), expected);
    for (size_t k = 0; k < XS_Document::StandardChunkIds.size(); ++k) {
        const std::string& id = XS_Document::StandardChunkIds[k];
        const XS_Chunk* c = doc.findChunk(id);
        // Must stop here when the chunk is absent, since the lines below dereference the pointer.
        // The size assertions guard the [0] accesses in the same way.
        ASSERT_NE(c, nullptr) << id;
        if (id[0] == 'E') {
            ASSERT_EQ(c->entries.size(), 1u) << id;
            EXPECT_EQ(c->entries[0]->content_name, id);
            EXPECT_EQ(c->entries[0]->content_number, int(k));
        } else {
            ASSERT_EQ(c->data.size(), 1u) << id;
            EXPECT_EQ(Image(c->data[0]->begin(), c->data[0]->end()), tagged(id, int(k))) << id;
        }
    }
    const XS_Chunk* xtra = doc.findChunk("XTRA");
    ASSERT_NE(xtra, nullptr);
    ASSERT_EQ(xtra->data.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    EXPECT_EQ(Image(xtra->data[0]->begin(), xtra->data[0]->end()), (Image{1, 2, 3}));
    // An item of zero length is still an item: it has to appear as an empty buffer and not be
    // dropped, or the chunk's count would change on the next store.
    EXPECT_TRUE(xtra->data[1]->empty());
    const XS_Chunk* extr = doc.findChunk("EXTR");
    ASSERT_NE(extr, nullptr);
    ASSERT_EQ(extr->entries.size(), 2u);
    EXPECT_EQ(extr->entries[0]->content_name, "First");
    EXPECT_EQ(extr->entries[1]->content_name, "Second");
    EXPECT_EQ(extr->entries[1]->references, (std::vector<int32_t>{4, 5}));
}

} // namespace

// ---------------------------------------------------------------------------
// New documents
// ---------------------------------------------------------------------------

TEST(XS_Document, NewUserFileImage)
{
    X7_Document doc;
    doc.newDocument(1);
    EXPECT_EQ(doc.version, "4.0.5");
    EXPECT_EQ(doc.model, "Zodover3");
    EXPECT_EQ(chunkIds(doc), XS_Document::StandardChunkIds);

    const Image bytes = store(doc);
    // The total is 64 bytes of header, 128 of catalogue (16 entries of 8), 81 of library block and
    // 192 for 16 empty chunks of 12 bytes: 465.
    ASSERT_EQ(bytes.size(), 465u);
    Image head16(16, 0);
    std::copy_n("YAMAHA-YSFC", 11, head16.begin());
    EXPECT_TRUE(std::equal(head16.begin(), head16.end(), bytes.begin()));
    Image version16(16, 0);
    std::copy_n("4.0.5", 5, version16.begin());
    EXPECT_TRUE(std::equal(version16.begin(), version16.end(), bytes.begin() + 16));
    EXPECT_EQ(be32At(bytes, 32), 128u);
    for (size_t i = 36; i < 48; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
    // The size of the library block is stored at offset 48. Its 81 bytes follow the catalogue, so
    // they run from 192 to 272 and the first chunk starts at 273.
    EXPECT_EQ(be32At(bytes, 48), 81u);
    for (size_t i = 52; i < 60; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
    EXPECT_EQ(be32At(bytes, 60), 10001u); // the save pass starts the counter at 10000

    const auto catalogue = catalogueOf(bytes);
    ASSERT_EQ(catalogue.size(), 16u);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(catalogue[k].first, XS_Document::StandardChunkIds[k]);
        // Each empty chunk takes 12 bytes, so the offsets run 273, 285, 297 and so on up to 453,
        // and the last chunk ends at 465, the size of the image.
        EXPECT_EQ(catalogue[k].second, 273u + 12u * k);
        const Image chunk = bytesOfChunk(bytes, catalogue[k].second);
        ASSERT_EQ(chunk.size(), 12u);
        EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), XS_Document::StandardChunkIds[k]);
        EXPECT_EQ(be32At(chunk, 4), 4u);
        EXPECT_EQ(be32At(chunk, 8), 0u);
    }
    // In a new document the library block is 80 bytes of 0xFF closed by one zero byte at 272.
    for (size_t i = 192; i < 272; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
    EXPECT_EQ(bytes[272], 0);

    // The save pass starts the counter afresh on every store: the image repeats.
    const Image again = store(doc);
    EXPECT_EQ(again, bytes);
}

// Kind 0 gets no standard chunks but keeps the library block of X7_Document: 64 + 0 + 81 = 145
// bytes, the last of them zero. The plain XS_Document writes no library block at all, which leaves
// the 64-byte header and a block size of 0.
TEST(XS_Document, NewConnectFileHasNoChunks)
{
    X7_Document doc;
    doc.newDocument(0);
    EXPECT_TRUE(doc.chunks.empty());
    const Image bytes = store(doc);
    ASSERT_EQ(bytes.size(), 145u);
    EXPECT_EQ(be32At(bytes, 32), 0u);
    EXPECT_EQ(be32At(bytes, 48), 81u);
    EXPECT_EQ(bytes[144], 0);

    XS_Document plain;
    plain.newDocument(4);
    EXPECT_EQ(plain.model, "MODX2");
    EXPECT_TRUE(plain.chunks.empty());
    const Image bare = store(plain);
    EXPECT_EQ(bare.size(), 64u);
    EXPECT_EQ(be32At(bare, 48), 0u);
}

// createChunk returns the existing chunk when the id is already present, and "XTR" must not match
// "XTRA" by its prefix. initChunks then appends the 16 standard chunks behind these two, which
// makes 18 with "EPFM" at index 2.
TEST(XS_Document, CreateChunkKeepsOneChunkPerId)
{
    XS_Document doc;
    XS_Chunk* a = doc.createChunk("XTRA");
    EXPECT_EQ(doc.createChunk("XTRA"), a);
    EXPECT_NE(doc.createChunk("XTR"), a);
    doc.kind = 1;
    doc.initChunks();
    ASSERT_EQ(doc.chunks.size(), 18u);
    EXPECT_EQ(doc.chunks[0]->id, "XTRA");
    EXPECT_EQ(doc.chunks[2]->id, "EPFM");
    doc.clearDocument();
    EXPECT_TRUE(doc.chunks.empty());
}

// ---------------------------------------------------------------------------
// Catalogue order, not file order
// ---------------------------------------------------------------------------

TEST(XS_Document, ChunksComeFromTheirOwnCatalogueOffsets)
{
    testsupport::TempDir dir;
    const Image file = catalogueFile().build();
    const std::string path = dir.write("song.X7U", file);

    XS_Document fromFile;
    ASSERT_TRUE(fromFile.fromFile(path)) << fromFile.status;
    // The kind was not set beforehand; it comes from the .X7U extension of the path.
    EXPECT_EQ(fromFile.kind, 1);
    EXPECT_EQ(fromFile.model, "Zodover3");
    expectCatalogueFileContents(fromFile);

    // A new document already holds the standard chunks in standard order.
    XS_Document preset;
    // The loaded order must be the catalogue's even though the preset chunks were there first, and
    // none of them may survive as a leftover or a duplicate.
    preset.newDocument(1);
    ASSERT_TRUE(loadBuffer(preset, file)) << preset.status;
    expectCatalogueFileContents(preset);
}

TEST(XS_Document, StoreWritesCatalogueOrderAndKeepsUnknownChunks)
{
    XS_Document doc;
    doc.kind = 1;
    const Image file = catalogueFile().build();
    ASSERT_TRUE(loadBuffer(doc, file));

    const Image first = store(doc);
    const auto catalogue = catalogueOf(first);
    const std::vector<std::string> expected = chunkIds(doc);
    ASSERT_EQ(catalogue.size(), expected.size());
    // Zero is below any real offset, since the bodies lie behind the 64-byte header. The strict
    // comparison also catches two catalogue entries that point at the same body.
    uint32_t previous = 0;
    for (size_t k = 0; k < catalogue.size(); ++k) {
        EXPECT_EQ(catalogue[k].first, expected[k]);
        EXPECT_GT(catalogue[k].second, previous) << "bodies follow catalogue order";
        previous = catalogue[k].second;
    }

    // "XTRA" comes back byte for byte.
    const auto inFile = catalogueOf(file);
    const auto xtraIn = std::find_if(inFile.begin(), inFile.end(), [](auto& c) { return c.first == "XTRA"; });
    const auto xtraOut = std::find_if(catalogue.begin(), catalogue.end(), [](auto& c) { return c.first == "XTRA"; });
    // Only the offsets may differ between the two images. In the source file the bodies are
    // shuffled, so each side looks up its own offset.
    EXPECT_EQ(bytesOfChunk(first, xtraOut->second), bytesOfChunk(file, xtraIn->second));

    // "EXTR" holds its entries in the model's layout, without the padding.
    const auto extrOut = std::find_if(catalogue.begin(), catalogue.end(), [](auto& c) { return c.first == "EXTR"; });
    EntryBody one = namedEntry("First", 30);
    // Reading an entry drops its store order, so a loaded entry is written with 0 here although
    // the source file held 10030 and 10031.
    one.storeOrder = 0;
    EntryBody two = namedEntry("Second", 31);
    two.storeOrder = 0;
    two.references = {4, 5};
    testsupport::Bytes expectedExtr;
    expectedExtr.text("EXTR");
    // The size field is opened before the item count and filled in by closeSize, so it covers the
    // count of 2 and both entry items but not the id.
    const size_t size = expectedExtr.openSize(4, true);
    expectedExtr.be32(2).raw(YsfcWriter::entryItem(one)).raw(YsfcWriter::entryItem(two));
    expectedExtr.closeSize(size);
    EXPECT_EQ(bytesOfChunk(first, extrOut->second), expectedExtr.data());

    // load, store, load, store: the same bytes.
    XS_Document second;
    // Loading from a buffer has no extension to go by, so the kind is given by hand for each
    // round.
    second.kind = 1;
    ASSERT_TRUE(loadBuffer(second, first));
    const Image again = store(second);
    EXPECT_EQ(again, first);
    XS_Document third;
    third.kind = 1;
    ASSERT_TRUE(loadBuffer(third, again));
    EXPECT_EQ(store(third), again);
}

// The file's own chunks come first, in their order, and the standard ones it lacks are appended in
// standard order: "XTRA", "DLST" and then the other 15, 17 in all. "DLST" is not added a second
// time. Kind 0 has no standard chunks, so there the list ends with the two from the file.
TEST(XS_Document, MissingStandardChunksFollowTheFilesChunks)
{
    YsfcWriter w("4.0.5");
    w.chunk("XTRA", {YsfcWriter::dataItem({9})});
    w.chunk("DLST", {});
    XS_Document doc;
    doc.kind = 2;
    ASSERT_TRUE(loadBuffer(doc, w.build()));
    std::vector<std::string> expected = {"XTRA", "DLST"};
    for (const std::string& id : XS_Document::StandardChunkIds)
        if (id != "DLST")
            expected.push_back(id);
    EXPECT_EQ(chunkIds(doc), expected);

    XS_Document connect;
    connect.kind = 0;
    ASSERT_TRUE(loadBuffer(connect, w.build()));
    EXPECT_EQ(chunkIds(connect), (std::vector<std::string>{"XTRA", "DLST"}));
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

TEST(XS_Document, LoadErrorTable)
{
    struct Case {
        const char* what;
        Image bytes;
        const char* fileName;
        int presetKind; // -1: a document of no kind
        bool ok;
        const char* status;
        int kindAfter;
    };
    auto simple = [](const std::string& version) {
        YsfcWriter w(version);
        w.chunk("EPFM", {YsfcWriter::entryItem(namedEntry("P", 1))});
        return w.build();
    };
    // The tag "YAMAHA-YSFC" fills 11 of its 16 bytes. Setting bytes 11 to 15 to 0xFF instead of
    // zero must not make the file illegal.
    Image ffAfterTag = simple("5.0.1");
    std::fill(ffAfterTag.begin() + 11, ffAfterTag.begin() + 16, 0xFF);
    // "DPFM" is valid and comes first, so when the item tagged "Junk" fails in "EPFM" there is
    // already something loaded. The empty chunk list checked below shows that it is thrown away.
    Image junk = [] {
        YsfcWriter w("4.0.5");
        w.chunk("DPFM", {YsfcWriter::dataItem({1})});
        testsupport::Bytes item;
        item.text("Junk").be32(0);
        w.chunk("EPFM", {item.data()});
        return w.build();
    }();

    // The last column shows that a known extension sets the kind before the contents are checked:
    // a wrong tag or version still leaves the kind of the extension behind, and .X8L turns a
    // preset 5 into 6. An unknown extension leaves the kind as it was, and without a kind the load
    // fails with an empty status.
    const std::vector<Case> cases = {
        {"unknown extension, no kind", simple("5.0.1"), "a.bin", -1, false, "", -1},
        {"unknown extension, kind 5", simple("5.0.1"), "a.bin", 5, true, "", 5},
        {"extension sets the kind", simple("5.0.1"), "a.X8L", 5, true, "", 6},
        {"wrong tag", YsfcWriter("4.0.5", "YAMAHA-YSFX").build(), "a.X7U", -1, false, "Illegal file", 1},
        {"tag followed by 0xFF", ffAfterTag, "a.X8U", -1, true, "", 5},
        {"unknown version", simple("4.0.6"), "a.X7U", -1, false, "Unknown file version 4.0.6", 1},
        {"empty version", simple(""), "a.X7U", -1, false, "Unknown file version", 1},
        {"unprintable version", simple("4.0\x01"), "a.X7U", -1, false, "Unknown file version", 1},
        {"MODX version in a Zodover file", simple("5.0.1"), "a.X7U", -1, false, "Wrong model extension!", 1},
        {"Zodover M version in a Zodover file", simple("4.1.2"), "a.X7A", -1, false, "Wrong model extension!", 3},
        {"legacy version", simple("4.0.1"), "a.X7L", -1, true, "", 2},
        {"item tag Junk", junk, "a.X7U", -1, false, "Illegal file", 1},
    };
    testsupport::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        XS_Document doc;
        if (c.presetKind != -1)
            doc.newDocument(c.presetKind);
        // The running number keeps the paths of the cases apart; it goes in front so that the
        // extension stays intact, as fromFile needs it.
        const std::string path = dir.write(std::to_string(n++) + c.fileName, c.bytes);
        EXPECT_EQ(doc.fromFile(path), c.ok) << c.what;
        EXPECT_EQ(doc.status, c.status) << c.what;
        EXPECT_EQ(doc.kind, c.kindAfter) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(doc.chunks.empty()) << c.what;
        }
    }
}

// A catalogue size taken from the file is refused at once unless it is whole
// entries that fit in the file.
TEST(XS_Document, CatalogueSizeMustFitTheFile)
{
    // The file is 300 bytes long and its catalogue starts at 64. 0x7FFFFFF8 is whole entries but
    // far too large, 12 is not a multiple of 8, 248 is 31 entries but would end at 312, and
    // 0xFFFFFFFF breaks both rules.
    for (const uint32_t claimed : {0x7FFFFFF8u, 12u, 248u, 0xFFFFFFFFu}) {
        testsupport::Bytes file;
        file.fixed("YAMAHA-YSFC", 16).fixed("4.0.5", 16).be32(claimed);
        for (int i = 0; i < 12; ++i)
            file.u8(0xFF);
        file.be32(0);
        for (int i = 0; i < 8; ++i)
            file.u8(0xFF);
        file.be32(0);
        // The fields written so far make up the 64-byte header; zeros bring every case to the same
        // 300 bytes, so only the claimed size decides.
        file.zeros(300 - file.size());
        XS_Document doc;
        doc.kind = 1;
        EXPECT_FALSE(loadBuffer(doc, file.data())) << claimed;
        EXPECT_EQ(doc.status, "Illegal file") << claimed;
        EXPECT_TRUE(doc.chunks.empty()) << claimed;
    }
    // 232 bytes of catalogue are whole entries within the 300 bytes: accepted
    // even though they name nothing useful.
    testsupport::Bytes fits;
    // 232 is 29 entries ending at 296, the largest whole number that fits: one more would end at
    // 304. All of them are zero, that is empty ids with offset 0.
    fits.fixed("YAMAHA-YSFC", 16).fixed("4.0.5", 16).be32(232).zeros(28).zeros(300 - 64);
    XS_Document doc;
    doc.kind = 1;
    EXPECT_TRUE(loadBuffer(doc, fits.data())) << doc.status;
}

TEST(XS_Document, DuplicateCatalogueIdKeepsTheOtherChunksOffsets)
{
    YsfcWriter w("4.0.5");
    w.chunk("EPFM", {YsfcWriter::entryItem(namedEntry("Perf", 1))});
    w.chunk("DPFM", {YsfcWriter::dataItem({0xD1})});
    w.chunk("EARP", {YsfcWriter::entryItem(namedEntry("Arp", 2))});
    // "EPFM" is listed twice but gives one chunk. If offsets were matched to chunks by position,
    // each chunk after the repeat would be one place off and "DPFM" would be read from the second
    // "EPFM" entry's offset.
    w.catalogue({"EPFM", "EPFM", "DPFM", "EARP"});
    XS_Document doc;
    doc.kind = 1;
    ASSERT_TRUE(loadBuffer(doc, w.build())) << doc.status;
    // One entry, not two: the repeated catalogue line must not append the same item again.
    ASSERT_EQ(doc.findChunk("EPFM")->entries.size(), 1u);
    EXPECT_EQ(doc.findChunk("EPFM")->entries[0]->content_name, "Perf");
    ASSERT_EQ(doc.findChunk("DPFM")->data.size(), 1u);
    EXPECT_EQ((*doc.findChunk("DPFM")->data[0])[0], 0xD1);
    ASSERT_EQ(doc.findChunk("EARP")->entries.size(), 1u);
    EXPECT_EQ(doc.findChunk("EARP")->entries[0]->content_name, "Arp");
    EXPECT_EQ(chunkIds(doc)[0], "EPFM");
    EXPECT_EQ(chunkIds(doc)[1], "DPFM");
    EXPECT_EQ(chunkIds(doc)[2], "EARP");
}

TEST(XS_Document, EntryClaimingTooMuchEndsWithItsChunk)
{
    testsupport::Bytes entry;
    // The size claims 0xFFFFFFFF, while the real body ends after the references 77 and 78. The six
    // zero bytes stand for the four flags and the two-byte category.
    entry.text("Entr").be32(0xFFFFFFFF).be32(1).be32(2).be32(3).zeros(6).be32(10001);
    entry.text("Big").u8(0).u8(0).be32(77).be32(78);
    YsfcWriter w("4.0.5");
    w.chunk("EPFM", {entry.data()});
    w.chunk("DPFM", {YsfcWriter::dataItem({5, 6})});
    XS_Document doc;
    doc.kind = 1;
    ASSERT_TRUE(loadBuffer(doc, w.build())) << doc.status;
    const XS_Chunk* epfm = doc.findChunk("EPFM");
    ASSERT_EQ(epfm->entries.size(), 1u);
    EXPECT_EQ(epfm->entries[0]->content_name, "Big");
    // The references have no count of their own and run to the end of the body. Without the bound
    // at the chunk's end, the bytes of "DPFM" would be read as further references.
    EXPECT_EQ(epfm->entries[0]->references, (std::vector<int32_t>{77, 78}));
    ASSERT_EQ(doc.findChunk("DPFM")->data.size(), 1u);
    EXPECT_EQ(Image(doc.findChunk("DPFM")->data[0]->begin(), doc.findChunk("DPFM")->data[0]->end()), (Image{5, 6}));
}

TEST(XS_Document, ZodoverMDocumentsAreNotSaved)
{
    XS_Document doc;
    doc.newDocument(8);
    EXPECT_EQ(doc.model, "ZodoverM3");
    const Image bytes = store(doc, false);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(doc.status, "Zodover M files cannot be saved");

    testsupport::TempDir dir;
    X7_Document x7;
    x7.newDocument(9);
    EXPECT_FALSE(x7.toFile(dir.file("lib.Y2L")));
    EXPECT_EQ(x7.status, "Zodover M files cannot be saved");
    // The refusal has to come before the target is created, so that a failed save leaves no empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("lib.Y2L")));
}

// Covers both ways an item can fail: the reader returns false with its own status, or it throws
// std::bad_alloc. The exception must not leave loadDocument but become false with "Out of memory".
// "EPFM" is read normally first, so the empty chunk list shows that finished chunks are discarded
// too.
TEST(XS_Document, ItemReaderFailures)
{
    struct Failing : XS_Document {
        bool throwIt = false;
        bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive) override
        {
            if (chunk.id == "DPFM") {
                if (throwIt)
                    throw std::bad_alloc();
                status = "Broken item";
                return false;
            }
            return XS_Document::readChunkItem(chunk, index, archive);
        }
    };
    YsfcWriter w("4.0.5");
    w.chunk("EPFM", {YsfcWriter::entryItem(namedEntry("P", 1))});
    w.chunk("DPFM", {YsfcWriter::dataItem({1})});
    for (const bool throwIt : {false, true}) {
        Failing doc;
        doc.kind = 1;
        doc.throwIt = throwIt;
        EXPECT_FALSE(loadBuffer(doc, w.build()));
        EXPECT_EQ(doc.status, throwIt ? "Out of memory" : "Broken item");
        EXPECT_TRUE(doc.chunks.empty());
    }
}

// ---------------------------------------------------------------------------
// Items, progress, load mode and abort
// ---------------------------------------------------------------------------

TEST(XS_Document, ShortChunksAndTags)
{
    // A count of 10 with 3 items before the end of the file.
    YsfcWriter shortFile("4.0.5");
    // The second argument list holds three items while the count says 10. Running out of data ends
    // the chunk quietly and the load still succeeds with the items that were there.
    shortFile.chunk("DARP", {YsfcWriter::dataItem({1}), YsfcWriter::dataItem({2}), YsfcWriter::dataItem({3})}, 10);
    XS_Document a;
    a.kind = 1;
    ASSERT_TRUE(loadBuffer(a, shortFile.build()));
    EXPECT_EQ(a.findChunk("DARP")->data.size(), 3u);

    // A "Data" tag in an entry chunk reads an entry; an empty tag ends a chunk.
    testsupport::Bytes dataTagged;
    // The body is an entry although its tag says "Data"; the chunk's id, not the item's tag,
    // decides how it is read.
    dataTagged.text("Data").raw(namedEntry("Tagged", 4).bytes());
    testsupport::Bytes emptyTag;
    emptyTag.zeros(4);
    YsfcWriter tags("4.0.5");
    // The four zero bytes end the chunk, so "Never" is not read even though the count includes it.
    // "DCRV" is still found, through its own catalogue offset.
    tags.chunk("ECRV", {dataTagged.data(), emptyTag.data(), YsfcWriter::entryItem(namedEntry("Never", 5))});
    tags.chunk("DCRV", {YsfcWriter::dataItem({7})});
    XS_Document b;
    b.kind = 1;
    ASSERT_TRUE(loadBuffer(b, tags.build())) << b.status;
    ASSERT_EQ(b.findChunk("ECRV")->entries.size(), 1u);
    EXPECT_EQ(b.findChunk("ECRV")->entries[0]->content_name, "Tagged");
    EXPECT_EQ(b.findChunk("DCRV")->data.size(), 1u);
}

// Each item of "DWIM" gives a report of (position, total) counted from 1, and a final (0, 0)
// closes the chunk, even when it has no items. "DARP" reports nothing.
TEST(XS_Document, SampleDataProgress)
{
    for (const int items : {2, 0}) {
        YsfcWriter w("4.0.5");
        std::vector<std::vector<unsigned char>> bodies;
        for (int i = 0; i < items; ++i)
            bodies.push_back(YsfcWriter::dataItem({static_cast<unsigned char>(i)}));
        w.chunk("DWIM", bodies);
        w.chunk("DARP", {YsfcWriter::dataItem({1})});
        XS_Document doc;
        doc.kind = 1;
        ProgressLog log;
        doc.progress = &log;
        ASSERT_TRUE(loadBuffer(doc, w.build()));
        if (items == 2) {
            EXPECT_EQ(log.reports, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {0, 0}}));
        } else {
            EXPECT_EQ(log.reports, (std::vector<std::pair<int, int>>{{0, 0}}));
        }
    }
}

TEST(XS_Document, LoadModeOneSkipsSampleData)
{
    YsfcWriter w("4.0.5");
    w.chunk("EWIM", {YsfcWriter::entryItem(namedEntry("Wave", 1))});
    w.chunk("DWIM", {YsfcWriter::dataItem({1, 2, 3, 4}), YsfcWriter::dataItem({5})});
    w.chunk("DARP", {YsfcWriter::dataItem({9})});
    // Puts the "DWIM" body first in the file, so the chunks that must still load lie behind the
    // one that is skipped.
    w.bodyOrder({1, 2, 0});
    XS_Document doc;
    doc.kind = 1;
    doc.loadMode = 1;
    ProgressLog log;
    doc.progress = &log;
    ASSERT_TRUE(loadBuffer(doc, w.build()));
    // The chunk itself stays in the document and only its items are missing. No progress is
    // reported either, not even the closing (0, 0).
    EXPECT_TRUE(doc.findChunk("DWIM")->data.empty());
    EXPECT_EQ(doc.findChunk("DARP")->data.size(), 1u);
    EXPECT_EQ(doc.findChunk("EWIM")->entries.size(), 1u);
    EXPECT_TRUE(log.reports.empty());
}

// A cancelled load stops inside the sample data chunk, at the next item, or
// before the next chunk when the cancel came with the chunk's last item; it
// fails without a status (its window shows nothing) and keeps nothing of
// what it read.
TEST(XS_Document, AbortDuringSampleDataStopsAtTheNextItemOrChunk)
{
    YsfcWriter w("4.0.5");
    w.chunk("EWIM", {YsfcWriter::entryItem(namedEntry("Wave", 1))});
    w.chunk("DWIM", {YsfcWriter::dataItem({1}), YsfcWriter::dataItem({2}), YsfcWriter::dataItem({3})});
    w.chunk("EARP", {YsfcWriter::entryItem(namedEntry("Arp", 2))});
    w.chunk("DARP", {YsfcWriter::dataItem({9})});
    testsupport::TempDir dir;
    const std::string path = dir.write("abort.X7U", w.build());

    // Cancelling at 2 must keep item 3 from being read, so (3, 3) is absent. Cancelling at 3
    // leaves no item to stop at, and only a check before the next chunk can make the load fail.
    // The closing (0, 0) is sent in both cases.
    const struct
    {
        int abortAt;
        std::vector<std::pair<int, int>> reports;
    } rows[] = {{2, {{1, 3}, {2, 3}, {0, 0}}}, {3, {{1, 3}, {2, 3}, {3, 3}, {0, 0}}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.abortAt);
        XS_Document doc;
        ProgressLog log;
        log.abortOn = &doc;
        log.abortAt = row.abortAt;
        doc.progress = &log;
        EXPECT_FALSE(doc.fromFile(path));
        EXPECT_EQ(doc.status, "");
        EXPECT_EQ(log.reports, row.reports) << "the item of the cancel was read";
        EXPECT_TRUE(doc.aborted);
        EXPECT_EQ(doc.chunks.size(), 0u) << "nothing of the file stays";
    }
}

// The hooks are called in their order and the library block is handed over
// at its place with its size.
TEST(XS_Document, HooksSeeTheLibraryBlock)
{
    // Overrides the hooks to log their order. The entry for onChunksLoaded also holds the number
    // of chunks at that moment, which shows what the document contained when the hook ran.
    struct Recording : XS_Document {
        std::vector<std::string> calls;
        Image block;
        void initSlots() override { calls.push_back("initSlots"); }
        void destroySlots() override { calls.push_back("destroySlots"); }
        void onChunksLoaded() override { calls.push_back("onChunksLoaded:" + std::to_string(chunks.size())); }
        void readLibraryInfo(Archive& archive, long long size) override
        {
            calls.push_back("readLibraryInfo:" + std::to_string(size));
            const auto bytes = archive.readData(size);
            block.assign(bytes.begin(), bytes.end());
        }
        void writeLibraryInfo(Archive& archive) override { archive.writeData(block); }
    };
    YsfcWriter w("5.0.0");
    w.libraryInfo({0xAA, 0xBB, 0xCC});
    w.chunk("DARP", {YsfcWriter::dataItem({1})});
    Recording doc;
    doc.kind = 5;
    ASSERT_TRUE(loadBuffer(doc, w.build()));
    // Only "DARP" from the file is present when onChunksLoaded runs; the missing standard chunks
    // are added after it, as the 16 catalogue entries of the stored image below show.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"destroySlots", "initSlots", "readLibraryInfo:3",
                                                   "onChunksLoaded:1"}));
    EXPECT_EQ(doc.block, (Image{0xAA, 0xBB, 0xCC}));
    const Image out = store(doc);
    // The size at offset 48 follows from what writeLibraryInfo wrote, 3 bytes here. The block
    // starts right behind the 16 catalogue entries, at 64 + 128 = 192.
    EXPECT_EQ(be32At(out, 48), 3u);
    EXPECT_EQ(out[64 + 8 * 16], 0xAA);
}
