/*
 * Writes the chunk catalogue in two passes, since the offsets are known only once the chunks
 * exist: writeCatalogue reserves the records, and patchCatalogue later fills them from the
 * position it returned. readItemTag classifies the tag before an item.
 */
#include "instrument/YsfcFraming.h"

namespace ysfc {

long long writeCatalogue(Archive& archive, const std::vector<std::string>& ids)
{
    const long long at = archive.pos();
    for (const std::string& id : ids) {
        archive.writeText(id, 4);
        archive.writeValue_BE(0, 4);
    }
    return at;
}

void patchCatalogue(Archive& archive, long long at, const std::vector<std::string>& ids,
                    const std::vector<long long>& offsets)
{
    const long long end = archive.pos();
    archive.seek(at);
    // Stops at the shorter list; records without an offset keep their zero.
    for (size_t n = 0; n < ids.size() && n < offsets.size(); ++n) {
        archive.writeText(ids[n], 4);
        archive.writeValue_BE(static_cast<unsigned>(offsets[n]), 4);
    }
    archive.seek(end);
}

ItemTag readItemTag(Archive& archive)
{
    const std::string_view tag = archive.readText(4);
    if (tag.empty())
        return ItemTag::End;
    return tag == "Entr" || tag == "Data" ? ItemTag::Item : ItemTag::Illegal;
}

} // namespace ysfc
