/*
 * Packs bank and slot into a content number and takes them apart again, carries an item through an
 * archive, and reads or rewrites the category digits at the front of an arpeggio's stored name.
 * One parser, categoryPart, decides what counts as a category, so reading the name, renaming and
 * looking up the category agree on it. The category lives only inside the stored name, so a rename
 * has to put it back.
 */
#include "instrument/XS_Arp.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "instrument/XS_DeviceLookup.h"
#include "instrument/XS_Names.h"

#include <climits>

namespace {

// The text before the first ":" (the whole text without one) when it is
// made of the digits 0 to 9 only.
bool categoryPart(const std::string& content, std::string_view& part)
{
    const size_t colon = content.find(':');
    // Without a colon the count is npos and the view takes the whole text. The view points into
    // `content`, so it must not be used once that string changes.
    part = std::string_view(content).substr(0, colon);
    if (part.empty())
        return false;
    for (const char c : part)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool entryHasData(const XS_Entry& e)
{
    // Size or offset alone is enough: an entry with an offset but size 0 still counts as holding
    // data.
    return e.volatile_data_size != 0 || e.volatile_data_offset != 0;
}

void clearEntry(XS_Entry& e)
{
    e.keptTag.clear();
    e.content_name.clear();
    e.volatile_data_size = 0;
    e.volatile_data_offset = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// XS_DataItem
// ---------------------------------------------------------------------------

std::string XS_DataItem::info(const std::string&) const
{
    return entry.toString() + qv::sprintf("\ndata size = %d", static_cast<int>(data.size()));
}

bool XS_DataItem::hasData() const
{
    return entryHasData(entry) || !data.empty();
}

void XS_DataItem::place(int bank, int index, int slots)
{
    // Bank 1, index 5 gives 65536 + 5 = 65541; index 256 of 256 slots gives 0.
    entry.content_number = index >= 0 && index < slots ? (bank << 16) + index : 0;
}

int XS_DataItem::BankNumberOf(int content, const std::string&)
{
    // The unsigned shift keeps a number with its top bit set from giving a negative bank.
    return static_cast<int>(static_cast<unsigned>(content) >> 16);
}

int XS_DataItem::SlotPositionOf(int content, const std::string&)
{
    return content & 0xFFFF;
}

void XS_DataItem::assignItem(const XS_DataItem& other)
{
    if (&other == this)
        return;
    entry = other.entry;
    data = other.data;
}

void XS_DataItem::deleteData()
{
    clearEntry(entry);
    data.clear();
}

void XS_DataItem::toClipboard(const std::string& model, Archive& archive) const
{
    // The model goes first because fromClipboard must know it before it can read the entry.
    archive.write_cstring(model);
    entry.toArchive(model, archive);
    archive.writeBuffer_BE(data);
}

void XS_DataItem::fromClipboard(Archive& archive)
{
    const std::string model = archive.read_cstring();
    entry.fromArchive(model, archive);
    archive.readBuffer_BE(data);
}

// ---------------------------------------------------------------------------
// XS_Arp
// ---------------------------------------------------------------------------

bool XS_Arp::hasCategoryPart() const
{
    std::string_view part;
    return categoryPart(entry.content_name, part);
}

std::string XS_Arp::name() const
{
    const std::string& s = entry.content_name;
    if (!hasCategoryPart())
        return s;
    const size_t colon = s.find(':');
    // "80:Up" gives "Up"; a name of digits only, such as "80", has a category and is also returned
    // whole.
    return colon == std::string::npos ? s : s.substr(colon + 1);
}

void XS_Arp::setName(const std::string& text)
{
    std::string_view part;
    const std::string folded = XS_FoldToAscii(text);
    // The digits are kept: "80:Up" renamed to "Down" becomes "80:Down", and a bare "80" becomes
    // "80:Down".
    if (categoryPart(entry.content_name, part))
        entry.content_name = qv::sprintf("%s:%s", std::string(part), folded);
    else
        entry.content_name = folded;
}

int XS_Arp::categoryFull() const
{
    std::string_view part;
    if (!categoryPart(entry.content_name, part))
        return 0;
    long long value = 0;
    for (const char c : part) {
        value = value * 10 + (c - '0');
        // Stopping at the first value above INT_MAX keeps a long run of digits from overflowing
        // `value`; the result is then the largest that the shift can give.
        if (value > INT_MAX)
            return INT_MAX >> 4;
    }
    // 80 gives 5, and anything below 16 gives 0.
    return static_cast<int>(value >> 4);
}

std::string XS_Arp::categoryNameFull(const XS_DeviceLookup* device, const std::string&) const
{
    // categoryFull returns 0 for a missing category as well as for position 0, so the missing one
    // is sorted out here.
    if (!device || !hasCategoryPart())
        return std::string();
    return device->tableText("ARP_CATEGORIES", categoryFull());
}

std::string XS_Arp::categorySection(bool, const std::string&) const
{
    return "ARP_CATEGORIES";
}

// ---------------------------------------------------------------------------
// XS_Curve
// ---------------------------------------------------------------------------

void XS_Curve::setName(const std::string& text)
{
    entry.content_name = XS_FoldToAscii(text);
}
