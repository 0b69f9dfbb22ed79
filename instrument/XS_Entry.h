#pragma once
// XS_Entry: the entry record that announces every item of an instrument file:
// its location number, its name, its flag bytes and the size and position of
// its data in the matching data chunk. The layout on disk depends on the
// document's model, which every read and write is given.
#include "instrument/XS_KeptTag.h"

#include <cstdint>
#include <string>
#include <vector>

class Archive;

class XS_Entry
{
public:
    // Reads one entry body at the archive position in the layout of `model`.
    // `limit`, when not negative, is a position the body never reaches past
    // (the end of the chunk that holds it); the body never reaches past the
    // end of the data either, whatever its size field says.
    void fromArchive(const std::string& model, Archive& archive, long long limit = -1);
    // Writes one entry body in the layout of `model`; nothing at all for the
    // Zodover M models, whose files are never written.
    void toArchive(const std::string& model, Archive& archive) const;
    // The record as text, one "name: value" line per field.
    std::string toString() const;

    int32_t volatile_data_size = 0;
    int32_t volatile_data_offset = 0;
    int32_t store_order = 0;
    int32_t content_number = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    uint8_t fav_flag = 0;
    uint8_t attr_flag = 0;
    uint16_t cat_flag = 0;
    std::string content_name;
    std::string filename;
    std::vector<int32_t> references;
    // Not part of the record: which item of a damaged file the item of this
    // entry is (0 for none). Emptying the item drops it.
    XS_KeptTag keptTag;
    // Not part of the record either: the store order the entry was read
    // with, which the record drops (0 for none).
    int32_t storeOrderRead = 0;
};
