// Everyday byte-wise operations on UTF-8 std::string values: splitting,
// joining, trimming, replacing, removing, collapsing white space, padding,
// changing a file extension and the locale re-encoding of file-system names
// (static members of qx<char>), plus the case-insensitive helpers of
// namespace qv. Nothing here decodes UTF-8.
#pragma once

#include "core/Vector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace qv::detail {
// 1 for tab, line feed, vertical tab, form feed, carriage return and blank.
extern const unsigned char is_space[256];

// The framework's case folding: a text made only of ASCII bytes with A-Z
// lowered; a text holding any byte of 128 or more comes back unchanged.
std::string fold_ascii_text(std::string_view text);
} // namespace qv::detail

template <typename Ch>
class qx;

template <>
class qx<char> {
public:
    qx() = delete;

    // Lazy splitter over text it does not own. Call next() until atEnd is set
    // after a call; the piece returned by that call is the last one. An empty
    // text gives one empty piece, a trailing separator a final empty piece.
    class string_splitter {
    public:
        string_splitter(std::string_view text, char separator) : text(text), separator(separator) {}

        // The next piece, a view into the text. Throws std::out_of_range when
        // the position lies beyond the text.
        std::string_view next() const
        {
            const std::string_view rest = text.substr(size_t(pos));
            const size_t k = rest.find(separator);
            if (k == std::string_view::npos) {
                atEnd = true;
                pos = int32_t(text.size());
                return rest;
            }
            pos += int32_t(k + 1);
            return rest.substr(0, k);
        }

        std::string_view text;
        char separator;
        mutable int32_t pos = 0;
        mutable bool atEnd = false;
    };

    // The pieces between separators, empty ones included; an empty text gives
    // no piece at all.
    static qv::vector<std::string> split(std::string_view text, char separator);
    static void split(std::string_view text, char separator, qv::vector<std::string>& out);
    // Every byte of `separators` separates; an empty set gives the whole text.
    static void split(std::string_view text, std::string_view separators, qv::vector<std::string>& out);

    // Calls `f` with each piece (a std::string_view), as split would give them.
    template <typename F>
    static void for_each_token_impl(std::string_view text, char separator, F&& f)
    {
        if (text.empty())
            return;
        size_t start = 0;
        for (;;) {
            const size_t k = text.find(separator, start);
            if (k == std::string_view::npos) {
                f(text.substr(start));
                return;
            }
            f(text.substr(start, k - start));
            start = k + 1;
        }
    }
    template <typename F>
    static void for_each_token_impl(std::string_view text, std::string_view separators, F&& f)
    {
        if (text.empty())
            return;
        if (separators.empty()) {
            f(text);
            return;
        }
        size_t start = 0;
        for (;;) {
            const size_t k = text.find_first_of(separators, start);
            if (k == std::string_view::npos) {
                f(text.substr(start));
                return;
            }
            f(text.substr(start, k - start));
            start = k + 1;
        }
    }

    // The elements with `separator` between them. Elements may be strings,
    // string views or the texts of a transform view (e.g. qv::itos over ints).
    template <typename Range>
    static std::string join(Range&& items, std::string_view separator)
    {
        std::string result;
        bool first = true;
        for (auto&& item : items) {
            if (!first)
                result += separator;
            first = false;
            result += item;
        }
        return result;
    }

    // The elements as a list in a sentence: "a", "a, and b", "a, b, and c".
    template <typename Range>
    static std::string join_list(Range&& items)
    {
        std::string result;
        const size_t count = static_cast<size_t>(std::distance(std::begin(items), std::end(items)));
        size_t i = 0;
        for (auto&& item : items) {
            if (i > 0)
                result += i + 1 == count ? ", and " : ", ";
            result += item;
            ++i;
        }
        return result;
    }

    // In place; each returns its argument.
    static std::string& trim(std::string& text);                  // white space (is_space)
    static std::string& trim(std::string& text, const char* set); // every byte of the set
    static std::string& trim(std::string& text, char c);
    // Every occurrence; replaced text is not searched again. An empty search
    // text leaves the string as it is.
    static std::string& replace(std::string& text, std::string_view what, std::string_view with);
    static std::string& remove(std::string& text, char c);
    static std::string& remove_any(std::string& text, const char* set);
    // Control white space to blanks, runs of blanks to one, then trimmed.
    static std::string& simplify(std::string& text);

    // Padded on the right with `fill` to `width`; never cut.
    static std::string padded(std::string_view text, int width, char fill);
    // Replaces the extension of the last path element (after its last '.'),
    // or appends "." and the extension when that element has none.
    static std::string change_ext(std::string_view name, std::string_view ext);
    // The text passed through the locale's multibyte conversion (to wide and
    // back); a text the locale cannot decode gives its converted part only.
    static std::string to_greeklish(std::string_view text);
};

namespace qv {

// Same pieces as qx<char>::split.
qv::vector<std::string> s_to_strings(std::string_view text, char separator);

bool l_iequals(std::string_view a, std::string_view b);
// Byte position of the first match ignoring ASCII case, 0 for an empty
// pattern, -1 when there is none.
int l_ifind(std::string_view text, std::string_view pattern);
// Folded and without white space: the key under which typed values are matched.
std::string l_istring_compact(std::string_view text);
// The index of the item that a typed text names among `count` items, -1 for
// none; `nameOf` gives an item's name. Texts compare in their compact form:
// an item named exactly so comes first, then, for a whole number (a sign and
// digits), the first item that shows that number ("5" finds "+5"), then the
// first item whose name begins with the text. An empty text names none.
int l_find_typed(std::string_view typed, std::size_t count, const std::function<std::string_view(std::size_t)>& nameOf);

// Lower case under the current locale (towlower).
std::wstring w_to_lower(std::wstring_view text);
bool w_iequals(std::wstring_view a, std::wstring_view b);
int w_ifind(std::wstring_view text, std::wstring_view pattern);

} // namespace qv
