/*
 * Keeps the two entries of a waveform slot in step with each other and answers questions about the
 * state of its data. Name and slot number are written to both entries but read back from waveEntry
 * alone. The tests for lost data build on one another and only read the flags and counts held in
 * data and its keybanks.
 */
#include "instrument/XS_Wave.h"

#include "core/StringUtils.h"
#include "instrument/XS_Names.h"

#include <algorithm>

XS_Wave::XS_Wave(const XS_Wave& other) : waveEntry(other.waveEntry), imageEntry(other.imageEntry)
{
    data.copy(other.data);
}

std::string XS_Wave::name() const
{
    std::string s = waveEntry.content_name;
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
        ++digits;
    // "12:Piano" gives "Piano", while "12" and ":Piano" stay whole because digits and a colon are
    // both needed.
    if (digits > 0 && digits < s.size() && s[digits] == ':')
        s.erase(0, digits + 1);
    qx<char>::trim(s);
    return s;
}

void XS_Wave::setName(const std::string& text)
{
    const std::string folded = XS_FoldToAscii(text);
    waveEntry.content_name = folded;
    imageEntry.content_name = folded;
}

bool XS_Wave::hasData() const
{
    // A nonzero offset counts as data even when both sizes are 0.
    return waveEntry.volatile_data_size != 0 || waveEntry.volatile_data_offset != 0 ||
           imageEntry.volatile_data_size != 0 || imageEntry.volatile_data_offset != 0 || !data.keybanks.empty();
}

bool XS_Wave::keybanksMissing() const
{
    return data.recordsMissing && data.keybanks.empty();
}

bool XS_Wave::sampleDataMissing() const
{
    // all_of is true for an empty list, so a waveform without keybanks has to be ruled out first.
    return !data.keybanks.empty() && std::all_of(data.keybanks.begin(), data.keybanks.end(),
                                                  [](const XS_Keybank* k) { return k->sampleDataMissing; });
}

bool XS_Wave::recordsLost() const
{
    return keybanksMissing() || data.unclaimedImageCount > 0;
}

bool XS_Wave::dataMissing() const
{
    return recordsLost() || std::any_of(data.keybanks.begin(), data.keybanks.end(),
                                            [](const XS_Keybank* k) { return k->sampleDataMissing; });
}

// The content numbers stay, so the emptied slot keeps its place.
void XS_Wave::deleteData()
{
    setName(std::string());
    waveEntry.keptTag.clear();
    waveEntry.volatile_data_size = 0;
    waveEntry.volatile_data_offset = 0;
    imageEntry.volatile_data_size = 0;
    imageEntry.volatile_data_offset = 0;
    data.reset();
}

void XS_Wave::setLocation(int bank, int index, const std::string&)
{
    // Bank 2, index 5 gives 131078; the added 1 keeps 0 free for "no slot".
    const int content = index >= 0 && index < 1024 ? (bank << 16) + index + 1 : 0;
    waveEntry.content_number = content;
    imageEntry.content_number = content;
}

int XS_Wave::BankNumberOf(int content, const std::string&)
{
    return static_cast<int>(static_cast<unsigned>(content) >> 16);
}

int XS_Wave::SlotPositionOf(int content, const std::string&)
{
    // 131078 gives 5, and content number 0 gives -1.
    return (content & 0xFFFF) - 1;
}

void XS_Wave::assignFrom(const XS_Wave& other)
{
    if (&other == this)
        return;
    waveEntry = other.waveEntry;
    imageEntry = other.imageEntry;
    data.copy(other.data);
}
