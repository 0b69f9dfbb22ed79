/*
 * Reads and writes the entry record, a big-endian body behind a four-byte size field, and renders
 * it as text. The model picks the layout: Zodover M records have a flag order of their own and are
 * only read, while the others share one layout, with a store order where the model has it. Fields
 * go strictly in file order, so reading and writing must change together.
 */
#include "instrument/XS_Entry.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "instrument/XS_Document.h"

#include <algorithm>

void XS_Entry::fromArchive(const std::string& model, Archive& archive, long long limit)
{
    // The size counts from behind its own field. With the position then at 104, a size of 50 and a
    // limit of 140 end the body at 140, not 154.
    const long long sizeField = archive.readValue_BE(4);
    long long end = archive.pos() + sizeField;
    end = std::min(end, archive.size());
    if (limit >= 0)
        end = std::min(end, limit);

    volatile_data_size = static_cast<int32_t>(archive.readValue_BE(4));
    volatile_data_offset = static_cast<int32_t>(archive.readValue_BE(4));
    // A body that ends here leaves the remaining fields as they were.
    if (archive.pos() >= end)
        return;
    content_number = static_cast<int32_t>(archive.readValue_BE(4));

    if (XS_Document::IsModelZodoverM(model)) {
        fav_flag = archive.readBYTE();
        flag1 = archive.readBYTE();
        // Bytes that no field keeps are still read, so that the next ones stay in step.
        archive.readBYTE();
        flag2 = archive.readBYTE();
        attr_flag = archive.readBYTE();
        archive.readValue_BE(2);
        archive.readValue_BE(2);
        archive.readValue_BE(2);
        archive.readValue_BE(4);
        content_name = archive.read_cstring();
        if (archive.pos() != end)
            archive.seek(end);
        return;
    }

    flag1 = archive.readBYTE();
    flag2 = archive.readBYTE();
    fav_flag = archive.readBYTE();
    attr_flag = archive.readBYTE();
    cat_flag = static_cast<uint16_t>(archive.readValue_BE(2));
    if (XS_Document::HasStoreOrder(model)) {
        // Given anew at every store; a damaged file keeps the orders of
        // the entries it was read with (X7_Document::storeVolatileInfo).
        storeOrderRead = static_cast<int32_t>(archive.readValue_BE(4));
        // Steps over a run of 0xFF bytes; the first other byte already belongs to the name, hence
        // the seek back.
        while (archive.pos() < archive.size()) {
            const long long at = archive.pos();
            if (archive.readBYTE() != 0xFF) {
                archive.seek(at);
                break;
            }
        }
    }
    content_name = archive.read_cstring();
    filename = archive.read_cstring();
    // The rest of the body is references: 8 bytes left give two. They are appended to those
    // already held.
    while (archive.pos() < end)
        references.push_back(static_cast<int32_t>(archive.readValue_BE(4)));
}

void XS_Entry::toArchive(const std::string& model, Archive& archive) const
{
    if (XS_Document::IsModelZodoverM(model))
        return;
    archive.willPutSize();
    archive.writeValue_BE(static_cast<uint32_t>(volatile_data_size), 4);
    archive.writeValue_BE(static_cast<uint32_t>(volatile_data_offset), 4);
    archive.writeValue_BE(static_cast<uint32_t>(content_number), 4);
    archive.writeBYTE(flag1);
    archive.writeBYTE(flag2);
    archive.writeBYTE(fav_flag);
    archive.writeBYTE(attr_flag);
    archive.writeValue_BE(cat_flag, 2);
    // This is store_order, which reading never sets; the order read from the file stays in
    // storeOrderRead.
    if (XS_Document::HasStoreOrder(model))
        archive.writeValue_BE(static_cast<uint32_t>(store_order), 4);
    archive.write_cstring(content_name);
    archive.write_cstring(filename);
    for (const int32_t reference : references)
        archive.writeValue_BE(static_cast<uint32_t>(reference), 4);
    archive.putSizeBE(true);
}

std::string XS_Entry::toString() const
{
    std::string text;
    text += qv::sprintf("volatile_data_size: %d\n", volatile_data_size);
    text += qv::sprintf("volatile_data_offset: %08X = %d\n", volatile_data_offset, volatile_data_offset);
    text += qv::sprintf("content_number: %d (%08X)\n", content_number, content_number);
    text += qv::sprintf("content_name: %s\n", content_name);
    text += qv::sprintf("fav_flag: %b\n", int(fav_flag));
    text += qv::sprintf("attr_flag: %d\n", int(attr_flag));
    text += qv::sprintf("cat_flag: %d\n", int(cat_flag));
    text += qv::sprintf("store_order: %d\n", store_order);
    text += qv::sprintf("filename: %s\n", filename);
    return text;
}
