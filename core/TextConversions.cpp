/*
 * Converts between text and numbers, sizes, nouns, HTML, URLs, masks and wide strings. The
 * functions keep no state; each works from its arguments and most build a new string, while Webify
 * and Unwebify edit theirs in place. Parsers report bad input through a fallback, zero or an empty
 * optional instead of an exception of their own. The noun functions build on each other, with
 * PrintNoun choosing the singular or plural form.
 */
#include "core/TextConversions.h"

#include "core/BufferT.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <system_error>

double qv::stod(std::string_view text, double fallback)
{
    double value = 0;
    // from_chars ignores the locale and stops at the first character that does not fit, so "12.5
    // Hz" gives 12.5. Leading blanks and a plus sign are not accepted and lead to the fallback, as
    // does a value out of range.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)ptr;
    if (ec != std::errc())
        return fallback;
    return value;
}

int64_t qv::stoi(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // Accumulates unsigned, where overflow wraps modulo 2^64 instead of being undefined. A single
    // character that is no digit makes the whole result 0, so "12a" gives 0, not 12.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10u + uint64_t(c - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int64_t>(value);
}

int StringToIntBase(std::string_view text, int base, int fallback)
{
    // from_chars requires a base from 2 to 36.
    if (base < 2 || base > 36)
        return fallback;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The magnitude is read unsigned because 2147483648 is valid after a minus sign but does not
    // fit an int. An unsigned parse also refuses a second minus sign. Text after the digits is
    // ignored.
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    (void)ptr;
    if (ec != std::errc())
        return fallback;
    if (negative) {
        if (value > 2147483648u)
            return fallback;
        return static_cast<int>(0u - value);
    }
    if (value > 2147483647u)
        return fallback;
    return static_cast<int>(value);
}

std::string PrintIntWithCommas(long long value)
{
    const lconv* lc = std::localeconv();
    // The "C" locale has an empty thousands separator, and then the comma is used.
    const char separator = (lc && lc->thousands_sep && lc->thousands_sep[0]) ? lc->thousands_sep[0] : ',';
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude has
    // no signed counterpart.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Filled from the end backwards. The longest result has 19 digits, 6 separators and a sign, 26
    // characters in all.
    char buffer[32];
    char* p = buffer + sizeof buffer;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            *--p = separator;
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    return std::string(p, size_t(buffer + sizeof buffer - p));
}

std::string PrintMB(unsigned long long bytes)
{
    const double mb = double(bytes) / 1024.0 / 1024.0;
    // Units step by 1024: 1536 MB prints as "1.50 GB". Below 0.01 MB, about 10486 bytes, the value
    // goes to KB, so 5000 bytes print as "4.88 KB".
    if (mb >= 1024.0)
        return qv::sprintf("%.2f GB", mb / 1024.0);
    if (mb >= 0.01)
        return qv::sprintf("%.2f MB", mb);
    return qv::sprintf("%.2f KB", double(bytes) / 1024.0);
}

std::string PrintNoun(const std::string& noun, int count)
{
    if (noun.empty())
        return {};
    // "box|boxes" carries its own plural, while "file" gets an "s". Every count except 1, zero
    // included, takes the plural. A noun that is not empty yields at least one piece, so pieces[0]
    // exists.
    const qv::vector<std::string> pieces = qx<char>::split(noun, '|');
    if (count == 1)
        return pieces[0];
    if (pieces.size() >= 2)
        return pieces[1];
    return pieces[0] + "s";
}

std::string PrintNounCount(const std::string& noun, int count)
{
    return qv::sprintf("%d %s", count, PrintNoun(noun, count));
}

std::string PrintPartRead(std::string_view damage, long long part, long long whole, const std::string& noun)
{
    // The total is reduced to 1 or 2 for choosing the noun form, since a long long may not fit
    // PrintNoun's int.
    return std::string(damage) + ": " + PrintIntWithCommas(part) + " of " + PrintIntWithCommas(whole) + " " +
           PrintNoun(noun, whole == 1 ? 1 : 2) + " could be read";
}

std::string TR_helper(std::string_view text, bool second)
{
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos)
        return std::string(text);
    return std::string(second ? text.substr(bar + 1) : text.substr(0, bar));
}

std::string TR(std::string_view text)
{
    return TR_helper(text, false);
}

std::string& Webify(std::string& text)
{
    // The ampersand must go first; later it would also escape the ampersands of the entities
    // inserted below, turning "&lt;" into "&amp;lt;".
    qx<char>::replace(text, "&", "&amp;");
    qx<char>::replace(text, "%", "%%");
    qx<char>::replace(text, "<", "&lt;");
    qx<char>::replace(text, ">", "&gt;");
    qx<char>::replace(text, "\"", "&quot;");
    qx<char>::replace(text, "'", "&#39;");
    return text;
}

std::string& Unwebify(std::string& text)
{
    qx<char>::replace(text, "%%", "%");
    qx<char>::replace(text, "&amp;", "&");
    qx<char>::replace(text, "&gt;", ">");
    qx<char>::replace(text, "&lt;", "<");
    return text;
}

std::string UrlEncoded(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Through unsigned char the two halves index the digits with 0 to 15; a negative char
        // would not. The bytes C3 A9 become "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string UrlDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            unsigned value = 0;
            size_t taken = 0;
            // Takes up to two characters after the percent sign, fewer at the end of the text.
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            while (taken < 2 && i + 1 < text.size()) {
                value = value * 16 + qv::detail::hex_values[static_cast<unsigned char>(text[i + 1])];
                ++i;
                ++taken;
            }
            out += static_cast<char>(value & 0xFF);
        } else {
            out += c;
        }
    }
    return out;
}

qv::vector<std::variant<std::string, int>> ParseMaskedString(std::string_view mask, char c)
{
    qv::vector<std::variant<std::string, int>> segments;
    // Holds the segment being built: a string for literal text or an int for the length of a run
    // of c. With '#' as c, "ab##c" gives "ab", 2, "c".
    std::variant<std::string, int> current{std::string()};
    for (const char ch : mask) {
        if (ch == c) {
            if (auto* literal = std::get_if<std::string>(&current)) {
                if (!literal->empty())
                    segments.push_back(std::move(*literal));
                current = 1;
            } else {
                ++std::get<int>(current);
            }
        } else {
            if (auto* literal = std::get_if<std::string>(&current)) {
                *literal += ch;
            } else {
                segments.push_back(current);
                current = std::string(1, ch);
            }
        }
    }
    // The last segment has no change of kind after it to push it. An empty literal is left out, so
    // an empty mask gives no segments.
    if (std::holds_alternative<int>(current) || !std::get<std::string>(current).empty())
        segments.push_back(std::move(current));
    return segments;
}

std::string_view qv::utf8_prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is readable because the text is longer than the limit. For the bytes 61 C3 A9 and
    // limit 2, the byte at 2 is a continuation, so the cut moves back to 1 and leaves "a".
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::optional<std::wstring> qv::utf8_to_wide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Refuses a byte that cannot start a character and a sequence running past the end. For a
        // single byte the added 1 makes the length test always pass.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0))
            return std::nullopt;
        // Keeps the payload bits of the lead byte; each continuation byte adds six more. C3 A9
        // gives 3 * 64 + 41 = 0xE9.
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (n & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is refused.
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}
