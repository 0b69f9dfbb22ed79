/*
 * Reads and writes the fixed-layout record of a live set and supplies its default pages and slots.
 * HasExtension chooses between the two slot layouts for reading, writing and SlotSize alike, so
 * the three have to change together. Reader and writer walk the same fields in the same order,
 * pages outside and slots inside, and both leave the outer size in `size`.
 */
#include "instrument/XS_DLST.h"

#include "core/Archive.h"
#include "core/StringUtils.h"
#include "instrument/XS_Document.h"

namespace {

std::string readName(Archive& ar, int width)
{
    std::string s(ar.readText(width));
    qx<char>::simplify(s);
    return s;
}

} // namespace

XS_DLST::Page::Page() : slots(SLOT_COUNT) {}

XS_DLST::XS_DLST() : pages(PAGE_COUNT) {}

void qv::init(XS_DLST::Page& page)
{
    page = XS_DLST::Page();
}

bool XS_DLST::HasExtension(const std::string& model)
{
    return model == "Zodover3" || model == "MODX2";
}

int XS_DLST::SlotSize(const std::string& model)
{
    // 27 is a 20-byte name and its zero byte, attr2, 3 bytes of perf, attr1 and the used byte; 259
    // is ext1, ext2, 256 bytes of text and a zero byte. Each page adds a 21-byte name field, and
    // so does the set itself, which makes 7269 bytes in all, or 73573 with the extension.
    return HasExtension(model) ? 27 + 259 : 27;
}

void XS_DLST::fromArchive(const std::string& model, Archive& ar)
{
    *this = XS_DLST();
    const unsigned int outer = ar.readValue_BE(4);
    if (XS_Document::IsModelZodoverM(model)) {
        size = static_cast<int>(outer);
        ar.seek(ar.pos() + outer);
        return;
    }
    size = static_cast<int>(outer);
    const bool ext = HasExtension(model);
    ar.readValue_BE(4); // inner size
    name = readName(ar, NAME_SIZE);
    ar.readBYTE();
    for (Page& page : pages) {
        page.name = readName(ar, NAME_SIZE);
        ar.readBYTE();
        for (Slot& slot : page.slots) {
            slot.name = readName(ar, NAME_SIZE);
            ar.readBYTE();
            slot.attr2 = ar.readBYTE();
            slot.perf = static_cast<int>(ar.readValue_BE(3));
            slot.attr1 = ar.readBYTE();
            slot.used = ar.readBYTE() != 0;
            if (ext) {
                slot.ext1 = ar.readBYTE();
                slot.ext2 = ar.readBYTE();
                slot.extText = std::string(ar.readText(EXT_TEXT_SIZE));
                ar.readBYTE();
            }
        }
    }
}

void XS_DLST::toArchive(const std::string& model, Archive& ar) const
{
    const bool ext = HasExtension(model);
    ar.willPutSize();
    ar.willPutSize();
    ar.writeText(name, NAME_SIZE);
    ar.writeBYTE(0);
    for (const Page& page : pages) {
        ar.writeText(page.name, NAME_SIZE);
        ar.writeBYTE(0);
        for (const Slot& slot : page.slots) {
            ar.writeText(slot.name, NAME_SIZE);
            ar.writeBYTE(0);
            ar.writeBYTE(static_cast<unsigned char>(slot.attr2));
            // Masked to the 3 bytes the field has; NO_PERF, 0xFFFFFF, fills them and reads back
            // unchanged.
            ar.writeValue_BE(static_cast<unsigned int>(slot.perf) & 0xFFFFFF, 3);
            ar.writeBYTE(static_cast<unsigned char>(slot.attr1));
            ar.writeBYTE(slot.used ? 1 : 0);
            if (ext) {
                ar.writeBYTE(static_cast<unsigned char>(slot.ext1));
                ar.writeBYTE(static_cast<unsigned char>(slot.ext2));
                ar.writeText(slot.extText, EXT_TEXT_SIZE);
                ar.writeBYTE(0);
            }
        }
    }
    // Closes the inner size, which was opened last; the outer one has to be closed second, as its
    // result is what `size` keeps.
    ar.putSizeBE(true);
    // Kept only when it differs: a save's write after its preparation finds
    // the size in place and leaves the item untouched.
    if (const int written = static_cast<int>(ar.putSizeBE(true)); written != size)
        size = written;
}
