#pragma once
// XS_DPFM: the parameters of one performance as stored in a DPFM data item:
// an ordered set of opaque byte blocks (performance common, parts, the
// element or FM-X blocks of each part, motion-sequence and arpeggio blocks)
// read and written unchanged. Beside it: the block sizes of each format
// version and the placement of performance banks in a file.
#include "core/BufferT.h"
#include "core/Vector.h"

#include <string>
#include <utility>

class Archive;

class XS_DPFM
{
public:
    // The tone data of one part.
    struct PartData
    {
        // 0 or 1: AWM2 part; 2: FM-X part; any other value: no tone data.
        int type = 0;
        qv::vector<Buffer> elements; // AWM2 element blocks
        Buffer fm;                   // FM-X block
        qv::vector<Buffer> fmBlocks; // further FM-X blocks

        bool isAWM2() const { return static_cast<unsigned>(type) < 2; }
        bool isFMX() const { return type == 2; }
        bool operator==(const PartData&) const = default;
    };

    // Body size after the size field, as last read or written; 0 means the
    // performance holds no data.
    mutable int size = 0;
    // The file's entry gives the performance data that the load did not
    // find (its data item is missing or empty): the record holds no blocks
    // and keeps its size as the mark of a performance.
    bool notFound = false;
    Buffer common;
    Buffer mData1;
    Buffer mData2;
    Buffer commonExt1, commonExt2, commonExt3, commonExt4;
    qv::vector<Buffer> parts;
    Buffer adPart;
    Buffer partsExt;
    qv::vector<PartData> partData;
    Buffer mseqSuperKnob;
    Buffer mseqSuperKnobExt;
    qv::vector<Buffer> mseqParts;
    Buffer mseqAudio;
    Buffer mseqExt;
    qv::vector<Buffer> arpParts;

    bool operator==(const XS_DPFM&) const = default;

    // Empties every block and sets the size to 0.
    void reset();

    // Reads an item body (size field first) in the layout of the model. The
    // reader never passes the item's end: counts are bounded by the bytes
    // left and the archive is left at the item's end.
    void fromArchive(const std::string& model, Archive& archive);
    // Writes the item body and keeps the written size in `size` (written
    // only when it differs). Zodover M
    // performances are never written: nothing for those models.
    void toArchive(const std::string& model, Archive& archive) const;
};

// Block sizes of a format version; 0 for a version without a known layout.
int FILE_PERF_COMMON_SIZE(const std::string& version);
int FILE_PERF_PART_SIZE(const std::string& version);
int FILE_PERF_ELEM_SIZE(const std::string& version);
int FILE_PERF_FM_SIZE(const std::string& version);
int FILE_PERF_AD_SIZE(const std::string& version);
// Inner size of a live-set item of a format version.
int FILE_LIVE_BANK_SIZE(const std::string& version);

// First performance bank code (MSB << 8 | LSB) of the user banks, then of
// each library slot.
const qv::vector<int>& perf_banks_start(const std::string& model);
// (offset of the bank code within its file bank 0..4, file bank number:
// 1 user, 2.. libraries); (0, 0) for a code outside the performance banks.
std::pair<int, int> perf_bank_to_file_bank(int bank, const std::string& model);
