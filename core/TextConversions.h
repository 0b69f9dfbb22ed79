#pragma once
// Conversions between numbers and the texts users see or that travel in
// files and URLs: lenient number parsing with a fallback, thousands
// separators, byte sizes, singular and plural nouns, the "|" convention of
// translatable texts, HTML entity escaping, percent-encoding, and input masks
// of segmented edit fields. None depends on the locale's decimal separator.
#include "core/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

// The floating-point number at the start of the text (fixed or exponent
// form; no leading blank, plus sign or hexadecimal form); the fallback when
// there is none or it is out of range. What follows the number is ignored.
double stod(std::string_view text, double fallback);

// Strict decimal: an optional leading "-", then digits only; anything else
// gives 0. Overlong numbers wrap modulo 2^64.
int64_t stoi(std::string_view text);

// The longest start of the UTF-8 text that is at most `limit` bytes and does
// not end inside a character (for length-prefixed text fields).
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// The UTF-8 text as wide characters, decoded whatever the process locale;
// no value for a malformed or overlong sequence.
std::optional<std::wstring> utf8_to_wide(std::string_view text);

} // namespace qv

// Unsigned digits of `base` after an optional "-" (parsing stops at the
// first non-digit); the fallback when no digit was read or the value does not
// fit an int.
int StringToIntBase(std::string_view text, int base, int fallback);

// "1,234,567" (the numeric locale's group separator, "," in the C locale).
std::string PrintIntWithCommas(long long value);

// Binary units: "%.2f GB" from 1024 MB, "%.2f MB" from 0.01 MB, else "%.2f KB".
std::string PrintMB(unsigned long long bytes);

// "file" / "files"; a noun written "entry|entries" gives its plural form.
std::string PrintNoun(const std::string& noun, int count);
// "%d %s" of the count and PrintNoun.
std::string PrintNounCount(const std::string& noun, int count);
// What a reader of a damaged file could read of what the file announces:
// "The file ends early: 1,000 of 2,000 frames could be read" of the damage,
// the counts (grouped by thousands) and the noun for the whole.
std::string PrintPartRead(std::string_view damage, long long part, long long whole, const std::string& noun);

// The displayed part of a text: what precedes its first "|".
std::string TR(std::string_view text);
// The part before (second false) or after (second true) the first "|"; the
// whole text when it has none.
std::string TR_helper(std::string_view text, bool second);

// & % < > " ' escaped for HTML and XML output, in place.
std::string& Webify(std::string& text);
// "%%", "&amp;", "&gt;", "&lt;" turned back, in that order, in place.
std::string& Unwebify(std::string& text);

// Percent-encoding of every byte outside A-Z a-z 0-9 - . _ ~ ("%2F").
std::string UrlEncoded(std::string_view text);
// "+" to a blank and "%XY" to the byte XY (non-digits count as 0, a short
// escape at the end takes what is there).
std::string UrlDecoded(std::string_view text);

// The segments of an input mask: literal texts and the widths of runs of the
// mask character ("###.##" gives 3, ".", 2).
qv::vector<std::variant<std::string, int>> ParseMaskedString(std::string_view mask, char c);
