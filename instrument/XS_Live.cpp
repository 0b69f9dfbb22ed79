/*
 * Edits, locates and copies one live set, whose state sits in two halves: the catalogue entry and
 * the page data. Names are written to both halves, and emptiness is judged by the stored sizes and
 * offset first and the used slots second. Content numbers pack a bank counted from 1 above a
 * 16-bit index.
 */
#include "instrument/XS_Live.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "instrument/XS_DPFM.h"
#include "instrument/XS_Names.h"

#include <algorithm>

void XS_Live::setName(const std::string& text)
{
    const std::string folded = XS_FoldToAscii(text);
    entry.content_name = folded;
    data.name = folded;
}

std::string XS_Live::info(const std::string&) const
{
    return entry.toString() + qv::sprintf("\ndata size = %d", data.size);
}

bool XS_Live::hasData() const
{
    return entry.volatile_data_size != 0 || entry.volatile_data_offset != 0 || data.size > 0;
}

int XS_Live::usedPageCount() const
{
    return static_cast<int>(std::count_if(data.pages.begin(), data.pages.end(), [](const XS_DLST::Page& page) {
        return std::any_of(page.slots.begin(), page.slots.end(), [](const XS_DLST::Slot& s) { return s.used; });
    }));
}

bool XS_Live::dataMissing() const
{
    return data.notFound && entry.volatile_data_size > 0 && data.pages == XS_DLST().pages;
}

bool XS_Live::isEmpty() const { return !hasData() || usedPageCount() == 0; }

void XS_Live::setLocation(int bank, int index, const std::string& model)
{
    const int libraries = static_cast<int>(perf_banks_start(model).size()) - 1;
    const bool user = bank == 1 && index >= 0 && index <= 7;
    const bool library = bank >= 2 && bank <= libraries + 1 && index == 0;
    // User bank 1 with index 3 gives 0x10003; library banks accept index 0 only.
    entry.content_number = user || library ? (bank << 16) + index : 0;
}

int XS_Live::BankNumberOf(int content, const std::string&)
{
    // The unsigned cast makes the shift bring in zeros even when content is negative.
    return static_cast<int>(static_cast<unsigned>(content) >> 16);
}

int XS_Live::SlotPositionOf(int content, const std::string&)
{
    return content & 0xFFFF;
}

void XS_Live::assignFrom(const XS_Live& other)
{
    if (&other == this)
        return;
    entry = other.entry;
    data = other.data;
}

// The pages keep their slots; isEmpty still turns true, because it asks hasData first and that
// sees only zeros here.
void XS_Live::deleteData()
{
    entry.keptTag.clear();
    entry.content_name.clear();
    data.name.clear();
    entry.volatile_data_size = 0;
    entry.volatile_data_offset = 0;
    data.size = 0;
}

void XS_Live::remapLibPerfs(const std::string& model, const std::map<int, int>& map)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    const int last = static_cast<int>(starts.size()); // N + 1
    for (XS_DLST::Page& page : data.pages) {
        for (XS_DLST::Slot& slot : page.slots) {
            if (slot.perf == XS_DLST::NO_PERF)
                continue;
            const int bank = (slot.perf >> 8) & 0xFFFF;
            const auto [sub, i] = perf_bank_to_file_bank(bank, model);
            if (i < 2)
                continue;
            const auto it = map.find(i);
            if (it == map.end() || it->second < 2 || it->second > last)
                continue;
            // Bank numbers count from 1 and starts from 0, hence the - 1. With a map of 3 to 5, a
            // slot in bank 3, sub-bank 1 moves to starts[4] + 1. Each slot is looked up once by
            // its old bank, so a map may swap two banks.
            slot.perf = ((starts[size_t(it->second - 1)] + sub) << 8) | (slot.perf & 0xFF);
        }
    }
}

void XS_Live::toClipboard(const std::string& model, Archive& archive) const
{
    archive.write_cstring(model);
    entry.toArchive(model, archive);
    data.toArchive(model, archive);
}

void XS_Live::fromClipboard(Archive& archive)
{
    // The model must be read first, since both following reads depend on it.
    const std::string model = archive.read_cstring();
    entry.fromArchive(model, archive);
    data.fromArchive(model, archive);
}
