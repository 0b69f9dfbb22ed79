/*
 * Implements the byte-wise string tools and, on top of them, caseless comparison and the matching
 * of typed text to item names. The in-place functions change their argument and return it, so
 * calls can be chained. The narrow caseless functions all go through fold_ascii_text, and
 * l_find_typed compares names in the folded form without white space that l_istring_compact makes.
 * The wide versions and to_greeklish depend on the current C locale; the rest do not.
 */
#include "core/StringUtils.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace qv::detail {

// Indexed by unsigned byte value. Entries from 128 up are zero, so trimming never cuts into a
// multibyte UTF-8 character.
const unsigned char is_space[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, // 0x00: 9 .. 13
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x10
    1, // 0x20: blank; the rest are zero
};

} // namespace qv::detail

namespace {

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 128)
            return false;
    return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The value of a text made of an optional sign and 1 to 18 digits.
bool wholeNumber(std::string_view text, int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    // Eighteen digits stay below 10^18, which fits int64_t, so the loop needs no overflow check. A
    // sign alone is refused here as empty.
    if (text.empty() || text.size() > 18)
        return false;
    int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    value = negative ? -n : n;
    return true;
}

} // namespace

qv::vector<std::string> qx<char>::split(std::string_view text, char separator)
{
    qv::vector<std::string> out;
    if (text.empty())
        return out;
    // There is one piece more than there are separators: "a,,b" has two commas and gives "a", ""
    // and "b". Counting first lets the vector allocate once.
    size_t count = 1;
    for (char c : text)
        count += c == separator ? 1 : 0;
    out.reserve(count);
    split(text, separator, out);
    return out;
}

void qx<char>::split(std::string_view text, char separator, qv::vector<std::string>& out)
{
    // Pieces are appended; what the vector already holds stays in front of them.
    for_each_token_impl(text, separator, [&out](std::string_view piece) { out.emplace_back(piece); });
}

void qx<char>::split(std::string_view text, std::string_view separators, qv::vector<std::string>& out)
{
    for_each_token_impl(text, separators, [&out](std::string_view piece) { out.emplace_back(piece); });
}

std::string& qx<char>::trim(std::string& text)
{
    size_t first = 0;
    while (first < text.size() && qv::detail::is_space[static_cast<unsigned char>(text[first])])
        ++first;
    text.erase(0, first);
    // The size must be read after the front has been erased. A text of white space only is empty
    // by now, and the loop ends at once.
    size_t last = text.size();
    while (last > 0 && qv::detail::is_space[static_cast<unsigned char>(text[last - 1])])
        --last;
    text.erase(last);
    return text;
}

std::string& qx<char>::trim(std::string& text, const char* set)
{
    if (set == nullptr || *set == '\0')
        return text;
    const size_t first = text.find_first_not_of(set);
    // Every byte belongs to the set, so nothing remains. Past this test at least one byte is kept,
    // and the search from the end below always finds it.
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(set) + 1);
    return text;
}

std::string& qx<char>::trim(std::string& text, char c)
{
    const size_t first = text.find_first_not_of(c);
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(c) + 1);
    return text;
}

std::string& qx<char>::replace(std::string& text, std::string_view what, std::string_view with)
{
    if (what.empty())
        return text;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Continues behind the inserted text. Replacing "a" by "aa" in "aba" gives "aabaa";
        // searching the insertion again would never end.
        pos += with.size();
    }
    return text;
}

std::string& qx<char>::remove(std::string& text, char c)
{
    std::erase(text, c);
    return text;
}

std::string& qx<char>::remove_any(std::string& text, const char* set)
{
    if (set == nullptr)
        return text;
    for (const char* p = set; *p != '\0'; ++p)
        std::erase(text, *p);
    return text;
}

std::string& qx<char>::simplify(std::string& text)
{
    for (char& c : text)
        if (c >= 9 && c <= 13)
            c = ' ';
    std::string out;
    out.reserve(text.size());
    // A blank is dropped only when the output already ends in one. "a", tab, line feed, "b" first
    // becomes "a", two blanks, "b", then "a b". At most one blank is left at either end for trim.
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    text = std::move(out);
    return trim(text);
}

std::string qx<char>::padded(std::string_view text, int width, char fill)
{
    std::string result(text);
    // The width counts bytes, not characters. Its sign is tested first, because a negative width
    // cast to size_t would become huge.
    if (width > 0 && result.size() < size_t(width))
        result.append(size_t(width) - result.size(), fill);
    return result;
}

std::string qx<char>::change_ext(std::string_view name, std::string_view ext)
{
    const size_t slash = name.rfind('/');
    const size_t elementStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    std::string result;
    // A dot before the last slash belongs to a folder. "dir.d/file" with "txt" has its dot at 3
    // and its last element at 6, so it becomes "dir.d/file.txt"; "a/b.c" keeps "a/b." and gets the
    // new extension. The extension is passed without its dot.
    if (dot == std::string_view::npos || dot < elementStart) {
        result.reserve(name.size() + 1 + ext.size());
        result.append(name);
        result += '.';
    } else {
        result.append(name.substr(0, dot + 1));
    }
    result.append(ext);
    return result;
}

std::string qx<char>::to_greeklish(std::string_view text)
{
    // Multibyte to wide, one character at a time, up to the end, a NUL or the
    // first sequence the locale cannot decode.
    std::wstring wide;
    wide.reserve(text.size());
    std::mbstate_t state{};
    size_t i = 0;
    while (i < text.size()) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        // Zero marks a NUL, -1 an invalid sequence and -2 an incomplete one. The last two are huge
        // as size_t, so they must be caught before n is added to i.
        if (n == 0 || n == size_t(-1) || n == size_t(-2))
            break;
        wide += wc;
        i += n;
    }
    // Wide back to multibyte, at most as many bytes as the text had.
    std::string result;
    result.reserve(text.size());
    state = std::mbstate_t{};
    char buffer[MB_LEN_MAX];
    for (wchar_t wc : wide) {
        const size_t n = std::wcrtomb(buffer, wc, &state);
        if (n == size_t(-1) || result.size() + n > text.size())
            break;
        result.append(buffer, n);
    }
    return result;
}

namespace qv {

qv::vector<std::string> s_to_strings(std::string_view text, char separator) { return qx<char>::split(text, separator); }

std::string detail::fold_ascii_text(std::string_view text)
{
    std::string result(text);
    // Folding is decided for the text as a whole: one byte of 128 or more leaves even its ASCII
    // letters as they are. The length never changes, which the size tests and positions of the
    // callers rely on.
    if (isAscii(text))
        for (char& c : result)
            c = asciiLower(c);
    return result;
}

bool l_iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    return detail::fold_ascii_text(a) == detail::fold_ascii_text(b);
}

int l_ifind(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return 0;
    if (pattern.size() > text.size())
        return -1;
    const size_t pos = detail::fold_ascii_text(text).find(detail::fold_ascii_text(pattern));
    return pos == std::string::npos ? -1 : int(pos);
}

std::string l_istring_compact(std::string_view text)
{
    std::string result = detail::fold_ascii_text(text);
    return qx<char>::remove_any(result, " \t\n\v\f\r");
}

// One pass remembers the first numeric match and the first prefix match, while an exact match
// returns at once. With the names "50" and "+5", typing "5" notes 0 as a prefix match and 1 as a
// numeric match, and gives 1.
int l_find_typed(std::string_view typed, std::size_t count, const std::function<std::string_view(std::size_t)>& nameOf)
{
    const std::string wanted = l_istring_compact(typed);
    if (wanted.empty())
        return -1;
    int64_t number = 0;
    const bool byValue = wholeNumber(wanted, number);
    int showsNumber = -1;
    int beginsWith = -1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string name = l_istring_compact(nameOf(k));
        if (name == wanted)
            return int(k);
        int64_t shown = 0;
        if (byValue && showsNumber < 0 && wholeNumber(name, shown) && shown == number)
            showsNumber = int(k);
        if (beginsWith < 0 && name.starts_with(wanted))
            beginsWith = int(k);
    }
    return showsNumber >= 0 ? showsNumber : beginsWith;
}

std::wstring w_to_lower(std::wstring_view text)
{
    std::wstring result(text);
    for (wchar_t& c : result)
        c = wchar_t(std::towlower(wint_t(c)));
    return result;
}

bool w_iequals(std::wstring_view a, std::wstring_view b)
{
    // towlower maps each wide character to exactly one, so texts of different lengths can never be
    // equal.
    if (a.size() != b.size())
        return false;
    return w_to_lower(a) == w_to_lower(b);
}

int w_ifind(std::wstring_view text, std::wstring_view pattern)
{
    if (pattern.empty())
        return 0;
    // The position counts wide characters, not bytes.
    const size_t pos = w_to_lower(text).find(w_to_lower(pattern));
    return pos == std::wstring::npos ? -1 : int(pos);
}

} // namespace qv
