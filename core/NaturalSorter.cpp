/*
 * Builds case-folded sort keys, memoises them by text and compares them with digit runs taken as
 * numbers. The comparison itself folds nothing, so callers that want case ignored pass it memoised
 * keys.
 */
#include "core/NaturalSorter.h"

#include "core/Cache.h"
#include "core/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>

std::string to_iansi(const std::string& text) { return qv::detail::fold_ascii_text(text); }

std::string to_iansi(const std::wstring& text)
{
    const std::wstring lower = qv::w_to_lower(text);
    const size_t bytes = std::wcstombs(nullptr, lower.c_str(), 0);
    if (bytes == size_t(-1))
        return {};
    std::string result(bytes, '\0');
    // The extra byte lets the terminating NUL land on the string's own terminator.
    std::wcstombs(result.data(), lower.c_str(), bytes + 1);
    return result;
}

const char* qv_cache_istring(const std::string& text)
{
    static const char empty[] = "";
    if (text.empty())
        return empty;
    static qv::cache<std::string, std::string> keys;
    std::string& key = keys[text];
    // An empty key means not folded yet: empty texts have returned above, and a key is as long as
    // its text.
    if (key.empty())
        key = to_iansi(text);
    return key.c_str();
}

namespace {
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
} // namespace

int strcmp_ansi_natural(const char* a, const char* b)
{
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    while (*pa != 0 && *pb != 0) {
        const bool da = isDigit(*pa);
        const bool db = isDigit(*pb);
        if (da && db) {
            uint64_t va = 0;
            while (isDigit(*pa))
                va = va * 10 + uint64_t(*pa++ - '0');
            uint64_t vb = 0;
            while (isDigit(*pb))
                vb = vb * 10 + uint64_t(*pb++ - '0');
            if (va != vb)
                return va < vb ? -1 : 1;
            // Equal values go on with what follows, so "a007" and "a7" compare equal, while "a9"
            // comes before "a10".
            continue;
        }
        if (da)
            return -1;
        if (db)
            return 1;
        if (*pa != *pb)
            return int(static_cast<signed char>(*pa)) - int(static_cast<signed char>(*pb));
        ++pa;
        ++pb;
    }
    // At least one text has ended, so a prefix sorts first. Unsigned bytes matter here: a signed
    // byte of 128 or more would put the longer text first.
    return int(*pa) - int(*pb);
}
