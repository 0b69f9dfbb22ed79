// The ordering used wherever names are sorted for the user: ASCII
// case-insensitive keys (a text holding any byte of 128 or more keeps its
// exact bytes), memoised per process, compared so that runs of digits compare
// by their numeric value, with empty names last in both directions.
#pragma once

#include <string>

namespace qv {
enum class SortDir { Ascending = 0, Descending = 1 };
} // namespace qv

// The case-insensitive key of a text; always as long as the text.
std::string to_iansi(const std::string& text);
// A wide text lower-cased (towlower) and converted to the locale's multibyte
// encoding, whole; a text that does not convert gives the empty text.
std::string to_iansi(const std::wstring& text);

// The key of `text` from a process-wide memo, NUL-terminated and owned by the
// memo for the life of the process. GUI thread only.
const char* qv_cache_istring(const std::string& text);

// Natural comparison: digit runs compare by value (modulo 2^64), a digit sorts
// before a non-digit, other bytes as signed 8-bit values; case-sensitive.
int strcmp_ansi_natural(const char* a, const char* b);

template <qv::SortDir Dir>
struct NaturalSorter {
    bool operator()(const std::string& a, const std::string& b) const
    {
        if (a.empty())
            return false;
        if (b.empty())
            return true;
        const int order = strcmp_ansi_natural(qv_cache_istring(a), qv_cache_istring(b));
        return Dir == qv::SortDir::Ascending ? order < 0 : order > 0;
    }
};
