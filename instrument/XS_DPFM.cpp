/*
 * Turns the parameter blocks of a performance into an item body and back, and answers two lookups
 * beside it: block sizes by format version and file banks by performance bank code. The stream
 * does not name its blocks, so only their order tells them apart, and fromArchive and toArchive
 * must list them in the same sequence. The number of parts is stored once and governs the tone
 * data, motion-sequence and arpeggio lists after it, which the writer pads to that length.
 */
#include "instrument/XS_DPFM.h"

#include "core/Archive.h"
#include "instrument/XS_Document.h"
#include "instrument/XS_ItemReader.h"

namespace {

struct BlockSizes
{
    const char* version;
    int common, part, elem, fm, ad, live;
};

// A version missing here, such as 4.0.3, gives 0 from each size function below. The live column is
// what the slot layout of XS_DLST adds up to: 7269 without the extension fields, 73573 with them.
constexpr BlockSizes kBlockSizes[] = {
    {"4.0.4", 432, 754, 146, 67, 142, 7269},
    {"4.0.5", 512, 762, 149, 70, 142, 73573},
    {"5.0.0", 432, 755, 146, 67, 143, 7269},
    {"5.0.1", 512, 763, 149, 70, 143, 73573},
};

const BlockSizes* sizesOf(const std::string& version)
{
    for (const auto& s : kBlockSizes)
        if (version == s.version)
            return &s;
    return nullptr;
}

// Every block of a list is at least its 4-byte length.
constexpr int kMinBlock = 4;

void writeBlock(Archive& ar, const Buffer& b)
{
    ar.writeBuffer_BE(b);
}

void writeCount(Archive& ar, size_t n)
{
    ar.writeValue_BE(static_cast<unsigned int>(n), 4);
}

// A missing block is given as an empty one, so a list shorter than the parts still yields one
// block per part. `empty` is static because a reference to it is returned.
const Buffer& blockAt(const qv::vector<Buffer>& list, size_t i)
{
    static const Buffer empty;
    return i < list.size() ? list[i] : empty;
}

int libraryCount(bool zodoverM)
{
    return zodoverM ? 16 : 8;
}

int libraryCount(const std::string& model)
{
    return libraryCount(XS_Document::IsModelZodoverM(model));
}

} // namespace

int FILE_PERF_COMMON_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->common : 0;
}

int FILE_PERF_PART_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->part : 0;
}

int FILE_PERF_ELEM_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->elem : 0;
}

int FILE_PERF_FM_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->fm : 0;
}

int FILE_PERF_AD_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->ad : 0;
}

int FILE_LIVE_BANK_SIZE(const std::string& version)
{
    const auto* s = sizesOf(version);
    return s ? s->live : 0;
}

const qv::vector<int>& perf_banks_start(const std::string& model)
{
    // Two layouts only, made once: asked for every slot of a new document.
    auto make = [](bool m) {
        const int user = m ? 0x4200 : 0x4020;
        const int lib = m ? 0x4208 : 0x4028;
        // Plain models give 0x4020, then 0x4028, 0x402D and so on up to 0x404B for the eighth
        // library. The starts must ascend, as perf_bank_to_file_bank searches them from the end.
        qv::vector<int> starts;
        starts << user;
        for (int k = 0; k < libraryCount(m); ++k)
            starts << lib + 5 * k;
        return starts;
    };
    static const qv::vector<int> plain = make(false);
    static const qv::vector<int> m = make(true);
    return XS_Document::IsModelZodoverM(model) ? m : plain;
}

std::pair<int, int> perf_bank_to_file_bank(int bank, const std::string& model)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    const int libEnd = starts[1] + 5 * libraryCount(model);
    // Has to come before the search: codes 0x4025 to 0x4027 lie between the user banks and the
    // first library, and the loop would take 0x4025 for offset 5 of file bank 1.
    const bool valid = (bank >= starts[0] && bank < starts[0] + 5) || (bank >= starts[1] && bank < libEnd);
    if (!valid)
        return {0, 0};
    // From the highest start down, the first one not above the code owns it. Plain 0x402E passes
    // 0x4032 and stops at 0x402D, index 2, giving offset 1 and file bank 3.
    for (int i = int(starts.size()) - 1; i >= 0; --i)
        if (starts[size_t(i)] <= bank)
            return {bank - starts[size_t(i)], i + 1};
    return {0, 0};
}

void XS_DPFM::reset()
{
    *this = XS_DPFM();
}

void XS_DPFM::fromArchive(const std::string& model, Archive& archive)
{
    // Clears `notFound` as well, so a caller that marks a record has to do it after reading.
    reset();
    size = static_cast<int>(archive.readValue_BE(4));
    XS_ItemReader in(archive, static_cast<unsigned int>(size));

    in.readBlock(common);
    if (XS_Document::IsModelZodoverM(model)) {
        in.readBlock(mData1);
        in.readBlock(mData2);
        in.finish();
        return;
    }
    in.readBlock(commonExt1);
    in.readBlock(commonExt2);
    in.readBlock(commonExt3);
    in.readBlock(commonExt4);

    // Read once and reused for partData, mseqParts and arpParts, which carry no count of their
    // own.
    const int n = in.readCount(kMinBlock);
    parts.resize(size_t(n));
    for (auto& b : parts)
        in.readBlock(b);
    in.readBlock(adPart);
    in.readBlock(partsExt);

    // Each part's tone data takes at least its type word.
    partData.resize(size_t(n));
    for (auto& pd : partData) {
        pd.type = static_cast<int>(in.readBE(4));
        if (pd.type == 0 || pd.type == 1) {
            pd.elements.resize(size_t(in.readCount(kMinBlock)));
            for (auto& e : pd.elements)
                in.readBlock(e);
        } else if (pd.isFMX()) {
            // The count stands before the main FM-X block but covers only `fmBlocks`, so the list
            // is sized first and filled after `fm`.
            pd.fmBlocks.resize(size_t(in.readCount(kMinBlock)));
            in.readBlock(pd.fm);
            for (auto& b : pd.fmBlocks)
                in.readBlock(b);
        }
    }

    in.readBlock(mseqSuperKnob);
    in.readBlock(mseqSuperKnobExt);
    mseqParts.resize(size_t(n));
    for (auto& b : mseqParts)
        in.readBlock(b);
    in.readBlock(mseqAudio);
    in.readBlock(mseqExt);
    arpParts.resize(size_t(n));
    for (auto& b : arpParts)
        in.readBlock(b);
    in.finish();
}

void XS_DPFM::toArchive(const std::string& model, Archive& ar) const
{
    if (XS_Document::IsModelZodoverM(model))
        return;
    ar.willPutSize();
    writeBlock(ar, common);
    writeBlock(ar, commonExt1);
    writeBlock(ar, commonExt2);
    writeBlock(ar, commonExt3);
    writeBlock(ar, commonExt4);

    const size_t n = parts.size();
    writeCount(ar, n);
    for (const auto& b : parts)
        writeBlock(ar, b);
    writeBlock(ar, adPart);
    writeBlock(ar, partsExt);

    static const PartData noTone;
    for (size_t i = 0; i < n; ++i) {
        // A part beyond the end of partData is written as type 0 with a count of 0, eight zero
        // bytes, and reads back as an AWM2 part without elements.
        const PartData& pd = i < partData.size() ? partData[i] : noTone;
        ar.writeValue_BE(static_cast<unsigned int>(pd.type), 4);
        if (pd.type == 0 || pd.type == 1) {
            writeCount(ar, pd.elements.size());
            for (const auto& e : pd.elements)
                writeBlock(ar, e);
        } else if (pd.isFMX()) {
            writeCount(ar, pd.fmBlocks.size());
            writeBlock(ar, pd.fm);
            for (const auto& b : pd.fmBlocks)
                writeBlock(ar, b);
        }
    }

    writeBlock(ar, mseqSuperKnob);
    writeBlock(ar, mseqSuperKnobExt);
    for (size_t i = 0; i < n; ++i)
        writeBlock(ar, blockAt(mseqParts, i));
    writeBlock(ar, mseqAudio);
    writeBlock(ar, mseqExt);
    for (size_t i = 0; i < n; ++i)
        writeBlock(ar, blockAt(arpParts, i));
    // Kept only when it differs: a save's write after its preparation finds
    // the size in place and leaves the item untouched.
    if (const int written = static_cast<int>(ar.putSizeBE(true)); written != size)
        size = written;
}
