#pragma once
// The framing every "YAMAHA-YSFC" file shares, those of the Zodover family
// and those of the Motif XS family: after the 64-byte header a catalogue of
// 8-byte records (chunk id, chunk offset), then the chunks, each its id, a
// 4-byte size of the rest, a 4-byte item count and the items, every item a
// 4-byte tag ("Entr" for a catalogue entry, "Data" for a data item) and its
// body. Numbers are big-endian.
#include "core/Archive.h"

#include <string>
#include <string_view>
#include <vector>

namespace ysfc {

inline constexpr std::string_view kHeaderTag = "YAMAHA-YSFC";

// Writes the catalogue with zero offsets; returns its position.
long long writeCatalogue(Archive& archive, const std::vector<std::string>& ids);
// Writes the offsets into the catalogue at `at`; the archive ends where it
// was.
void patchCatalogue(Archive& archive, long long at, const std::vector<std::string>& ids,
                    const std::vector<long long>& offsets);

// Writes one chunk: the id, the size (filled in at the end), the count and
// per item the tag and the body writeItem(index) writes.
template <class WriteItem>
void writeChunk(Archive& archive, std::string_view id, int count, std::string_view tag, WriteItem&& writeItem)
{
    archive.writeText(id, 4);
    archive.willPutSize();
    archive.writeValue_BE(static_cast<unsigned>(count), 4);
    for (int index = 0; index < count; ++index) {
        archive.writeText(tag, 4);
        writeItem(index);
    }
    archive.putSizeBE(true);
}

// The tag before an item: an item, the end of the data (no tag), or a tag
// that no such file holds.
enum class ItemTag { Item, End, Illegal };
ItemTag readItemTag(Archive& archive);

} // namespace ysfc
