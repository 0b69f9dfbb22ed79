/*
 * Converts between note numbers 0 to 127 and their names, maps typing keys to notes, and reads or
 * writes an integer of selectable width through a pointer. Names are resolved by searching two
 * tables, with a few enharmonic spellings worked out from the natural note. In the lookups, -1
 * stands for no note.
 */
#include "core/NoteNames.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The match is exact, and a name found in both tables takes its number from the first.
int find_name(const std::string& text)
{
    for (int n = 0; n < 128; ++n)
        if (NOTENAMES[static_cast<std::size_t>(n)] == text) return n;
    for (int n = 0; n < 128; ++n)
        if (NOTENAMES2[static_cast<std::size_t>(n)] == text) return n;
    return -1;
}

} // namespace

std::string PrintNote(int note)
{
    // The cast turns negative numbers into large ones, so one comparison rejects both ends of the
    // range.
    if (static_cast<unsigned>(note) >= 128u) return {};
    return NOTENAMES[static_cast<std::size_t>(note)];
}

std::string DumpNote(int note)
{
    if (static_cast<unsigned>(note) >= 128u) return qv::sprintf("### %d", note);
    return qv::sprintf("%s (%d)", NOTENAMES[static_cast<std::size_t>(note)], note);
}

int ParseNote(std::string text)
{
    qx<char>::remove_any(text, " \t\n\v\f\r");
    if (text.empty()) return -1;
    // The byte goes to toupper as unsigned char: a byte of 128 or more is a
    // negative char, which toupper must not be given.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));

    // Only the first letter was upper-cased, so "cb4" can match the "Cb" prefix below but "CB4"
    // cannot.
    if (const int n = find_name(text); n >= 0) return n;

    struct Enharmonic
    {
        std::string_view prefix;
        int shift;
    };
    static constexpr Enharmonic kEnharmonics[] = {{"Cb", -1}, {"Fb", -1}, {"B#", +1}, {"E#", +1}};
    const std::string_view view = text;
    for (const auto& [prefix, shift] : kEnharmonics) {
        if (!view.starts_with(prefix)) continue;
        std::string name(1, text[0]);
        // Drops the accidental and keeps the rest: "Cb4" is looked up as "C4" and then lowered by
        // one, so the octave is that of the written letter.
        name.append(text, 2);
        const int natural = find_name(name);
        if (natural < 0) return -1;
        const int note = natural + shift;
        // The shift can leave the range: a natural of 127 raised by one is 128 and is rejected.
        return note >= 0 && note <= 127 ? note : -1;
    }
    return -1;
}

// Letters match in upper case only. The two key groups join without a gap, '/' giving 52 and 'Q'
// 53.
int KeyToNote(int key)
{
    switch (key) {
    case 'Z': return 36;
    case 'S': return 37;
    case 'X': return 38;
    case 'D': return 39;
    case 'C': return 40;
    case 'V': return 41;
    case 'G': return 42;
    case 'B': return 43;
    case 'H': return 44;
    case 'N': return 45;
    case 'J': return 46;
    case 'M': return 47;
    case ',': return 48;
    case 'L': return 49;
    case '.': return 50;
    case ';': return 51;
    case '/': return 52;
    case 'Q': return 53;
    case '2': return 54;
    case 'W': return 55;
    case '3': return 56;
    case 'E': return 57;
    case '4': return 58;
    case 'R': return 59;
    case 'T': return 60;
    case '6': return 61;
    case 'Y': return 62;
    case '7': return 63;
    case 'U': return 64;
    case 'I': return 65;
    case '9': return 66;
    case 'O': return 67;
    case '0': return 68;
    case 'P': return 69;
    case '-': return 70;
    case '[': return 71;
    case ']': return 72;
    default: return -1;
    }
}

// Widths 1 and 2 read as unsigned, so a stored byte of 255 gives 255, while a four-byte value
// keeps its sign. A result of -1 can therefore be a stored value as well as a null pointer or an
// unsupported width. memcpy spares the pointer any alignment requirement.
VarPointer::operator int() const
{
    if (!pointer) return -1;
    switch (width) {
    case 1: {
        std::uint8_t v;
        std::memcpy(&v, pointer, sizeof v);
        return v;
    }
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, pointer, sizeof v);
        return v;
    }
    case 4:
    case -1: {
        std::int32_t v;
        std::memcpy(&v, pointer, sizeof v);
        return v;
    }
    default: return -1;
    }
}

// Narrow widths keep the low bits: 300 written at width 1 is stored as 44, and -1 reads back as
// 255. A null pointer or an unsupported width leaves memory untouched.
VarPointer& VarPointer::operator=(int value)
{
    if (!pointer) return *this;
    switch (width) {
    case 1: {
        const auto v = static_cast<std::uint8_t>(value);
        std::memcpy(pointer, &v, sizeof v);
        break;
    }
    case 2: {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(pointer, &v, sizeof v);
        break;
    }
    case 4:
    case -1: {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(pointer, &v, sizeof v);
        break;
    }
    default: break;
    }
    return *this;
}
