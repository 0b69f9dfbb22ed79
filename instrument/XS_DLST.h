#pragma once
// XS_DLST: one live set as stored in a DLST data item: a name and 16 pages of
// 16 slots, each slot calling up one performance. The item has a fixed size
// per model; the models "Zodover3" and "MODX2" carry three more fields per
// slot.
#include "core/Vector.h"

#include <string>

class Archive;

class XS_DLST
{
public:
    static constexpr int PAGE_COUNT = 16;
    static constexpr int SLOT_COUNT = 16;
    static constexpr int NAME_SIZE = 20;
    static constexpr int EXT_TEXT_SIZE = 256;
    // "no performance"
    static constexpr int NO_PERF = 0xFFFFFF;

    struct Slot
    {
        bool used = false;
        std::string name;
        int attr1 = 100;
        int attr2 = 0;
        int ext1 = 0;
        // Performance bank code (MSB << 8 | LSB) << 8 | program.
        int perf = NO_PERF;
        int ext2 = 0;
        std::string extText;

        bool operator==(const Slot&) const = default;
    };

    struct Page
    {
        Page();
        Page(const Page&) = default;
        Page& operator=(const Page&) = default;
        bool operator==(const Page&) const = default;

        std::string name;
        qv::vector<Slot> slots; // always SLOT_COUNT
    };

    XS_DLST();
    bool operator==(const XS_DLST&) const = default;

    // Body size after the first size field, as last read or written.
    mutable int size = 0;
    // The file's entry gives the live set data that the load did not find
    // (its data item is missing or empty): the record holds the defaults.
    bool notFound = false;
    std::string name;
    qv::vector<Page> pages; // always PAGE_COUNT

    // Whether the model's slots carry the extension fields.
    static bool HasExtension(const std::string& model);
    // Bytes of one slot in the item.
    static int SlotSize(const std::string& model);

    // Back to the defaults, then reads an item body. Names are simplified
    // (control white space to blanks, runs of blanks to one); the extension
    // text is taken as it is. Zodover M items are skipped whole.
    void fromArchive(const std::string& model, Archive& archive);
    // Writes the item body; keeps the outer size in `size` (written only when
    // it differs).
    void toArchive(const std::string& model, Archive& archive) const;
};

namespace qv {
// Gives the page the state of a new one: no name and 16 default slots.
void init(XS_DLST::Page& page);
} // namespace qv
