/*
 * Expands the address and title templates of the device description with the indices of nested
 * loops, and resolves parameter addresses with them. Iter keeps one index and one offset per
 * level: titles use index + 1, addresses use index + offset. MidiParam stores its template, so its
 * address can be computed again for another Iter. Throughout, -1 stands for "no index" or "no
 * address".
 */
#include "midi/MidiParam.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "midi/MidiDevice.h"

#include <climits>
#include <utility>

namespace {

// The position in both arrays is the loop level, so the two must keep the same order. None of
// these letters is a hexadecimal digit, so digits already inserted are never taken for a
// placeholder.
constexpr std::string_view kTwoCharPlaceholders[5] = {"xx", "yy", "zz", "mm", "nn"};
constexpr char kOneCharPlaceholders[5] = {'x', 'y', 'z', 'm', 'n'};

// An optional "-" and at least one hexadecimal digit, nothing else.
bool isHexNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

Iter::Iter(int index)
{
    indices.push_back(index);
    offsets.push_back(0);
}

Iter::Iter(const Iter& other, int index) : indices(other.indices), offsets(other.offsets)
{
    // The offsets are public and may be shorter or longer than the indices; levelling them first
    // makes the new 0 land on the new level.
    offsets.resize(indices.size(), 0);
    indices.push_back(index);
    offsets.push_back(0);
}

Iter::Iter(const Iter& other, int index, const qv::vector<int>& newOffsets) : Iter(other, index)
{
    // Replaces the offsets of the inherited levels too, not just that of the new one.
    offsets = newOffsets;
    offsets.resize(indices.size(), 0);
}

void Iter::setTail(int index)
{
    if (indices.empty()) {
        indices.push_back(index);
        offsets.resize(1, 0);
        return;
    }
    // The offset of the level stays as it was.
    indices.back() = index;
}

int Iter::iterValue(int level) const
{
    if (level < 0 || std::size_t(level) >= indices.size())
        return -1;
    return indices[std::size_t(level)];
}

int Iter::sysexValue(int level) const
{
    const int index = iterValue(level);
    // Tested before the offset is added, since -1 means "no index" and must not turn into a valid
    // value.
    if (index == -1)
        return -1;
    const std::size_t l = std::size_t(level);
    const int offset = l < offsets.size() ? offsets[l] : 0;
    // Added in 64 bits, because overflow of a signed int is undefined.
    return static_cast<int>(static_cast<int64_t>(index) + offset);
}

std::string Iter::toString() const
{
    std::string text;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(indices[i]);
    }
    return text;
}

// Titles count from 1 and ignore the offsets: "Part xx" with index 2 at level 0 becomes "Part 3".
// A placeholder whose level has no index stays in the text.
bool Iter::parseTitle(std::string& title) const
{
    bool replaced = false;
    for (int level = 0; level < 5; ++level) {
        const int index = iterValue(level);
        if (index == -1 || title.size() < 2)
            continue;
        const std::string_view placeholder = kTwoCharPlaceholders[level];
        if (title.find(placeholder) == std::string::npos)
            continue;
        qx<char>::replace(title, placeholder, std::to_string(static_cast<int64_t>(index) + 1));
        replaced = true;
    }
    return replaced;
}

// Picks an alternative, fills in the placeholders level by level, then reads the text as
// hexadecimal. A placeholder left without a value, or a result outside int, gives -1.
int Iter::parseAddress(std::string_view addressTemplate) const
{
    if (addressTemplate.empty() || addressTemplate == "-1")
        return -1;
    std::string text(addressTemplate);

    // Alternatives "a|b|c", chosen by the raw innermost index; an index past
    // the last picks the last. Without an index the "|" stays and the text
    // does not parse.
    if (!indices.empty() && indices.back() >= 0 && text.find('|') != std::string::npos) {
        const auto alternatives = qx<char>::split(text, '|');
        // With "100000|110000", index 0 picks the first and index 5 is cut to 1, the second.
        const std::size_t n = std::min<std::size_t>(std::size_t(indices.back()), alternatives.size() - 1);
        text = alternatives[n];
    }

    // The value of a level as it goes into an address; false when the level
    // has none.
    auto levelValue = [this](int level, int64_t& value) {
        const int index = iterValue(level);
        if (index == -1)
            return false;
        const std::size_t l = std::size_t(level);
        value = static_cast<int64_t>(index) + (l < offsets.size() ? offsets[l] : 0);
        return value >= 0;
    };

    int64_t carry = 0;
    bool carryTooLarge = false;
    for (int level = 0; level < 5; ++level) {
        const std::string_view two = kTwoCharPlaceholders[level];
        int64_t value = 0;
        // The two-character form is looked for first, because a search for "x" would also hit
        // "xx".
        if (text.find(two) != std::string::npos) {
            if (!levelValue(level, value))
                return -1;
            qx<char>::replace(text, two, qv::sprintf("%02X", static_cast<uint64_t>(value)));
            continue;
        }
        const std::size_t pos = text.find(kOneCharPlaceholders[level]);
        if (pos == std::string::npos)
            continue;
        if (!levelValue(level, value))
            return -1;
        int64_t digit = value;
        // An even position is the high nibble of a byte, provided the text consists of whole
        // bytes. Take "10x000" with value 9: the digit becomes 1, exponent is 6 - 2 = 4 and the
        // carry 0x10000, so 0x101000 + 0x10000 gives 0x111000.
        if (pos % 2 == 0 && value > 7) {
            // Address bytes are 7-bit, written as pairs of hex digits: a high
            // nibble of 8 or more moves one unit into the byte before.
            digit = value - 8;
            const std::size_t exponent = text.size() - pos;
            // Keeps the shift within 64 bits; a carry that far left could not give an int address
            // anyway.
            carryTooLarge = exponent >= 15;
            carry = carryTooLarge ? 0 : int64_t(1) << (4 * exponent);
        }
        text[pos] = qv::sprintf("%X", static_cast<uint64_t>(digit)).front();
    }

    // Also rejects text in which a placeholder or "|" is left over.
    if (carryTooLarge || !isHexNumber(text))
        return -1;
    const int number = StringToIntBase(text, 16, -1);
    if (number == -1 && text != "-1")
        return -1;
    const int64_t address = int64_t(number) + carry;
    // The carry is added after parsing, so the sum can pass the int range although the parsed
    // number did not.
    if (address < INT_MIN || address > INT_MAX)
        return -1;
    return static_cast<int>(address);
}

MidiParam::MidiParam(int32_t address, uint8_t size, bool nibbles) : address(address), size(size), nibbles(nibbles) {}

MidiParam::MidiParam(std::string addressTemplate, const Iter& iter, uint8_t size, bool nibbles)
    : size(size), nibbles(nibbles), addressTemplate(std::move(addressTemplate))
{
    // `this->` is needed: the parameter of the same name has been moved from. An empty template
    // leaves the address at -1.
    if (!this->addressTemplate.empty())
        address = iter.parseAddress(this->addressTemplate);
}

int MidiParam::parseItAddress(const Iter& iter)
{
    // Overwrites the address even when the template gives none, so it can go back to -1.
    address = iter.parseAddress(addressTemplate);
    return address;
}

void MidiParam::parseIndexedAddress(MidiDevice& device, unsigned base, int index)
{
    // An address that is already known wins, so a second call after a successful one changes
    // nothing.
    if (base == unsigned(-1) || index == -1 || address != -1)
        return;
    address = device.getIndexedAddress(base, index);
}

// The parameter's channel is first mapped by the device, separately for each direction, so `ch` is
// compared with the resolved channel and not with the stored one.
bool MidiParam::matchesChannel(int ch, const MidiDevice& device, MidiDirection direction) const
{
    if (direction == MidiDirection::Receive)
        return device.effectiveInChannel(channel) == ch;
    return device.effectiveOutChannel(channel) == ch;
}
