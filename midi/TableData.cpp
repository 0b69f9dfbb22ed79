/*
 * Turns the numbered lines of one INI section into table entries. parseInts takes the number base
 * from tableBase, reads a value off the front of each line in the form that the mode and the first
 * field's length select, and splits the remaining text at its last bar into parent and name, which
 * fullPathName joins again.
 */
#include "midi/TableData.h"

#include "core/IniFile.h"
#include "core/TextConversions.h"

#include <string_view>
#include <utility>

TableData::TableData(int32_t value, std::string name, std::string parent)
    : value(value), name(std::move(name)), parent(std::move(parent))
{
}

std::string TableData::fullPathName() const
{
    if (parent.empty())
        return name;
    return parent + "|" + name;
}

namespace {

// "Hex" switches to base 16 when it is an optional "-" and decimal digits
// with a value other than zero.
int tableBase(const IniSection& section)
{
    // For example "1" and "-10" select base 16, while "0", "-" and "1F" leave base 10.
    const std::string hex = section.stringValue("Hex");
    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.empty())
        return 10;
    bool nonZero = false;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 10;
        nonZero = nonZero || c != '0';
    }
    return nonZero ? 16 : 10;
}

// Four characters as hex digits; a character that is no hex digit counts 0.
int fourHexDigits(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        // "1G0A" gives 0x100A = 4106: the G still takes up its digit position.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

qv::vector<TableData> TableData::parseInts(const IniSection& section, int mode)
{
    const int base = tableBase(section);
    qv::vector<TableData> result;
    result.reserve(section.intValues.size());
    for (std::size_t index = 0; index < section.intValues.size(); ++index) {
        const std::string_view line = section.intValues[index];
        int value = static_cast<int>(index);
        std::string_view text = line;
        const std::size_t comma = line.find(',');
        if (comma != std::string_view::npos) {
            const std::string_view first = line.substr(0, comma);
            const std::string_view rest = line.substr(comma + 1);
            if (mode == 1) {
                value = StringToIntBase(first, base, 0);
                text = rest;
            } else if (first.size() == 4) {
                // Four characters are read as hex whatever the base: "0010" is 16 even in a
                // decimal table.
                value = fourHexDigits(first);
                text = rest;
            } else {
                const std::size_t comma2 = rest.find(',');
                // Without a second comma, substr takes the whole rest, which then also stays the
                // text.
                const std::string_view second = rest.substr(0, comma2);
                const int hi = StringToIntBase(first, base, 0);
                const int lo = StringToIntBase(second, base, 0);
                // In base 10, "63,2,User|Bank A" gives 63 * 128 + 2 = 8066.
                value = (hi & 0xFF) * 128 + (lo & 0xFF);
                text = comma2 == std::string_view::npos ? rest : rest.substr(comma2 + 1);
            }
        }
        // "A|B|C" becomes the name "C" under the parent "A|B".
        const std::size_t bar = text.rfind('|');
        if (bar == std::string_view::npos)
            result.emplace_back(value, std::string(text), std::string());
        else
            result.emplace_back(value, std::string(text.substr(bar + 1)), std::string(text.substr(0, bar)));
    }
    return result;
}
