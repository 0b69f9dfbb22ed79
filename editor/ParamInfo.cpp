/*
 * Converts a parameter between control value, device data and text, and writes it into a dump's
 * messages. On the way out rawData yields a table item's data or the plain or inverted number, and
 * packPartial then sets that into the bit field of the current word; dataToValue undoes these
 * steps in the opposite order. displayValue and parseText do the same for text. A table has to be
 * bound, as loadItems does, before a conversion can go through its items.
 */
#include "editor/ParamInfo.h"

#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "midi/BulkDump.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ParamInfo::ParamInfo() : MidiParam(-1, 1, false) {}

ParamInfo::ParamInfo(const MidiParam& param) : MidiParam(param) {}

bool ParamInfo::hasItems() const
{
    return table != nullptr && !table->empty();
}

uint32_t ParamInfo::fieldMask() const
{
    if (bit < 0 || bit > 31 || bits <= 0)
        return 0;
    // The mask is built in 64 bits, and a width of 32 or more is handled apart, because shifting
    // by the full width of a type is undefined. With bit 4 and bits 3 it is 7 << 4 = 0x70;
    // whatever passes bit 31 is cut by the cast.
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    return static_cast<uint32_t>(mask << bit);
}

uint32_t ParamInfo::currentWord(const Sysex* message) const
{
    return static_cast<uint32_t>(message != nullptr ? message->getParameterData(*this) : data);
}

std::string ParamInfo::displayValue(int value) const
{
    if (value < min || value > max)
        return {};
    std::string text;
    if (hasItems()) {
        if (value < 0 || value >= static_cast<int>(table->size()))
            return {};
        text = (*table)[std::size_t(value)].name;
    } else {
        if (divide < 2) {
            // The sum is widened first so that value plus offset cannot overflow an int. A
            // multiplier of 0 counts as none.
            const int64_t n = (int64_t(value) + offset) * (multi == 0 ? 1 : multi);
            text = qv::itos(n);
            // A negative offset marks a range centred around some value, so positive results get a
            // sign: value 69 with offset -64 shows "+5".
            if (n >= 1 && offset < 0)
                text.insert(0, 1, '+');
        } else {
            double x = double(int64_t(value) + offset) / divide;
            if (multi != 0)
                x *= multi;
            // Decimals follow the step size: with divide 100 one step is 0.01, so value 57 shows
            // two decimals.
            const int decimals = divide <= 10 ? 1 : divide <= 100 ? 2 : divide <= 1000 ? 3 : 4;
            char buffer[32];
            text = qv::ftos(x, decimals, buffer);
            if (x > 0 && offset < 0)
                text.insert(0, 1, '+');
        }
        if (!prefix.empty())
            text = prefix + ' ' + text;
    }
    text += metric;
    if (numbers > 0) {
        const std::string number = displayNumber(numbers, value);
        if (!number.empty())
            text = number + ' ' + text;
    }
    return text;
}

std::string ParamInfo::displayNumber(int width, int value) const
{
    if (hasItems()) {
        if (value < 0 || value >= static_cast<int>(table->size()))
            return {};
        return qv::itos_width((*table)[std::size_t(value)].value, width);
    }
    return qv::itos_width(value, width);
}

int ParamInfo::parseText(std::string_view text, bool byNumber) const
{
    if (hasItems()) {
        if (byNumber && allDigits(text)) {
            const int64_t n = text.size() > 10 ? -1 : qv::stoi(text);
            for (std::size_t k = 0; k < table->size(); ++k) {
                if ((*table)[k].value == n)
                    return static_cast<int>(k);
            }
            return -1;
        }
        return qv::l_find_typed(text, table->size(),
                                [this](std::size_t k) { return std::string_view((*table)[k].name); });
    }
    // NaN tells "no number" apart from a typed -1.
    double x = qv::stod(text, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(x))
        return -1;
    // The display steps are undone in reverse: multiplier, divisor, then offset. With offset -64
    // and no scaling, "+5" gives 5 + 64 = 69.
    if (multi != 0)
        x /= multi;
    if (divide != 0)
        x *= divide;
    // The decimal text of a shown value may read back a hair below it
    // (0.57 * 100 is 56.999...); a relative nudge away from zero keeps the
    // typed value while still cutting what lies between two steps.
    x = std::trunc(x * (1 + 1e-9));
    // The check comes before the cast, since converting a double that does not fit the integer
    // type is undefined.
    if (!std::isfinite(x) || x < double(INT_MIN) || x > double(INT_MAX))
        return -1;
    const int64_t result = int64_t(x) - offset;
    if (result < INT_MIN || result > INT_MAX)
        return -1;
    return static_cast<int>(result);
}

bool ParamInfo::rawData(int value, int64_t& out) const
{
    if (value == -1)
        return false;
    if (hasItems()) {
        if (value < 0 || value >= static_cast<int>(table->size()))
            return false;
        out = (*table)[std::size_t(value)].value;
        return true;
    }
    // Inversion mirrors around max alone: with max 127, value 0 gives 127 and value 127 gives 0.
    out = inv ? int64_t(max) - value : value;
    return true;
}

int ParamInfo::valueToData(int value, const Sysex* message) const
{
    int64_t v = 0;
    if (!rawData(value, v))
        return -1;
    if (!hasBitField())
        return static_cast<int>(v);
    return packPartial(static_cast<int>(v), message);
}

int ParamInfo::valueToBitData(int value) const
{
    int64_t v = 0;
    if (!rawData(value, v))
        return -1;
    // The merge goes into `data`, but extracting the field drops the neighbouring bits again, so
    // what remains is the value's own bits, cut to the field's width.
    return extractPartial(valueToData(value, nullptr));
}

int ParamInfo::dataToValue(int d) const
{
    if (d == -1)
        return -1;
    if (hasBitField()) {
        const uint32_t mask = fieldMask();
        // With bit 4 and bits 3, the word 0x35 is masked to 0x30 and gives 3.
        d = bit < 0 || bit > 31 ? 0 : static_cast<int32_t>(uint32_t(d) & mask) >> bit;
    }
    if (hasItems()) {
        // When several items share the same data the first one wins, so a later duplicate does not
        // survive a round trip through the data.
        for (std::size_t k = 0; k < table->size(); ++k) {
            if ((*table)[k].value == d)
                return static_cast<int>(k);
        }
        return -1;
    }
    return inv ? static_cast<int>(int64_t(max) - d) : d;
}

int ParamInfo::extractPartial(int d) const
{
    if (!hasBitField())
        return d;
    if (bit < 0 || bit > 31)
        return 0;
    return static_cast<int>((uint32_t(d) & fieldMask()) >> bit);
}

int ParamInfo::packPartial(int v, const Sysex* message) const
{
    if (!hasBitField())
        return v;
    const uint32_t mask = fieldMask();
    // Masking after the shift keeps a value that is too wide from spilling into neighbouring bits.
    // With bit 4 and bits 3, value 5 merged into 0x0F gives 0x5F.
    const uint32_t field = bit < 0 || bit > 31 ? 0 : (uint32_t(v) << bit) & mask;
    return static_cast<int>((currentWord(message) & ~mask) | field);
}

void ParamInfo::updateDump(BulkDump& dump, int value) const
{
    for (Sysex& message : dump) {
        if (message.getParameterData(*this) == -1)
            continue;
        // Passing the message makes the merge use that message's own word, so the bits around the
        // field keep what they hold there.
        const int d = valueToData(value, &message);
        if (d != -1)
            message.setParameterData(*this, d);
    }
}

void ParamInfo::loadItems(MidiDevice& device, const std::string& name, int newMin, int newMax)
{
    if (!name.empty()) {
        table = device.createTable(name);
        if (newMax == -1)
            newMax = static_cast<int>(table->size()) - 1;
    } else if (newMax == -1) {
        // Counts 4 usable bits per byte with nibbles, else 7: size 2 gives 255 or 16383. The limit
        // of 31 bits keeps the result within an int.
        const int bitCount = std::min(31, int(size) * (nibbles ? 4 : 7));
        newMax = static_cast<int>((int64_t(1) << bitCount) - 1);
    }
    min = newMin;
    max = newMax;
}
