#pragma once
// Documents built and read back in memory for the tests of the bank
// operations and the lists: performances with just enough data to be used,
// and the bytes a store writes.
#include "core/Archive.h"
#include "instrument/X7_Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The bytes a store of the document writes; the store counter is put back,
// so two calls of an unchanged document give the same bytes.
inline Buffer storedBytes(X7_Document& doc)
{
    const int32_t counter = doc.storeOrderCounter;
    Archive out;
    EXPECT_TRUE(doc.storeDocument(out));
    doc.storeOrderCounter = counter;
    Buffer bytes;
    out.toBuffer(bytes);
    return bytes;
}

// The bytes of a stored file with one byte of each named chunk's catalogue
// id changed (its third letter becomes 0xB6), as in a damaged file: a load
// finds none of those chunks.
// With `repair`, those ids are put back.
template <class Bytes>
Bytes withChunkIdsDamaged(Bytes bytes, const std::vector<std::string>& ids, bool repair = false)
{
    const size_t catalogueSize = size_t(bytes[32]) << 24 | size_t(bytes[33]) << 16 | size_t(bytes[34]) << 8 | bytes[35];
    for (size_t at = 64; at + 4 <= bytes.size() && at < 64 + catalogueSize; at += 8)
        for (const std::string& id : ids) {
            const auto letter = static_cast<unsigned char>(id[2]);
            const unsigned char found[4] = {static_cast<unsigned char>(id[0]), static_cast<unsigned char>(id[1]),
                                            repair ? static_cast<unsigned char>(0xB6) : letter,
                                            static_cast<unsigned char>(id[3])};
            if (std::equal(found, found + 4, bytes.begin() + long(at)))
                bytes[at + 2] = repair ? letter : 0xB6;
        }
    return bytes;
}

// Makes the performance a used one named `name`: one active AWM2 part whose
// first `elements` elements are on, and room for every reference.
inline void giveOnePart(XS_Perf& perf, const std::string& name, size_t elements = 1)
{
    perf.data.size = 1;
    perf.data.common = Buffer(600, 0);
    Buffer part(800, 0);
    part[24] = 1;
    perf.data.parts.push_back(part);
    XS_DPFM::PartData pd;
    for (size_t e = 0; e < elements; ++e) {
        pd.elements.push_back(Buffer(160, 0));
        pd.elements[e][0] = 1;
    }
    perf.data.partData.push_back(pd);
    perf.data.arpParts.push_back(Buffer(16, 0));
    perf.data.mseqParts.push_back(Buffer(1700, 0));
    perf.data.mseqSuperKnob = Buffer(500, 0);
    perf.data.mseqAudio = Buffer(1700, 0);
    perf.entry.content_name = name;
}

// The performance at the position of the bank (user by default), made into
// one whose element e of part 0 plays content number contents[e].
inline XS_Perf* performancePlaying(X7_Document& doc, int position, const std::vector<int>& contents,
                                   const std::string& name = "", int bank = 1)
{
    XS_Perf* perf = doc.perfs.findBank(bank)->items[size_t(position)];
    giveOnePart(*perf, name, contents.size());
    for (size_t e = 0; e < contents.size(); ++e)
        perf->setElementWaveform(0, int(e), contents[e], doc.model);
    return perf;
}

} // namespace testsupport
