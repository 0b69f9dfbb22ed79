/*
 * Checks natural name ordering from the bottom up: lower-casing, the cache of lower-cased strings,
 * the comparison of two C strings, and the sorter used with std::sort. Runs of digits compare as
 * numbers. The comparison itself heeds case, while the sorter ignores it and puts empty names last
 * in both directions.
 */
#include "core/NaturalSorter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

// Sorts with the standard library's debug mode checking the comparator
// (NaturalSorterDebugOrder.cpp).
std::string naturalSortChecked(const char* const* names, int count, bool descending);

namespace {

TEST(NaturalSorterTest, ToIansi)
{
    EXPECT_EQ(to_iansi(std::string("WAVE 1")), "wave 1");
    EXPECT_EQ(to_iansi(std::string("\xC3\x84RGER")), "\xC3\x84RGER");
    EXPECT_EQ(to_iansi(std::string("")), "");
}

TEST(NaturalSorterTest, WideToIansiKeepsWholeCharacters)
{
    // Copied into a string, as a later setlocale call may overwrite the buffer. The locale belongs
    // to the whole process, so it is put back at the end.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "C.UTF-8 locale not available";
    EXPECT_EQ(to_iansi(std::wstring(L"GR\u00D6SSE")), "gr\xC3\xB6sse");
    EXPECT_EQ(to_iansi(std::wstring(L"\u0394")), "\xCE\xB4");
    std::setlocale(LC_CTYPE, "C");
    // One character that cannot be converted empties the whole result, the plain x included.
    EXPECT_EQ(to_iansi(std::wstring(L"\u0394x")), ""); // not representable
    std::setlocale(LC_CTYPE, old.c_str());
}

TEST(NaturalSorterTest, CacheHandsOutStablePointers)
{
    const char* first = qv_cache_istring("Cache Probe A");
    EXPECT_STREQ(first, "cache probe a");
    for (int i = 0; i < 2000; ++i) // rehashes the table
        qv_cache_istring("probe " + std::to_string(i));
    // Callers may keep the pointer: the same text still yields the same address after 2000 more
    // entries.
    EXPECT_EQ(qv_cache_istring("Cache Probe A"), first);
    EXPECT_STREQ(first, "cache probe a");
    EXPECT_STREQ(qv_cache_istring(""), "");
}

TEST(NaturalSorterTest, StrcmpAnsiNatural)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Digit runs are taken modulo 2^64, and 110680464442257309701 is 6 * 2^64 + 5, so it sorts
    // before 7. Leading zeros do not count, and byte 0xC3 sorts below 'a', as a negative char
    // does.
    const Case cases[] = {
        {"a2", "a10", -1},
        {"a02", "a2", 0},
        {"a", "a1", -1},
        {"1a", "a", -1},
        {"B", "a", -1},
        {"a", "B", 1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "x", -1},
        {"\xC3\x84", "a", -1},
        {"x7", "x", 1},
        {"n18446744073709551617", "n2", -1}, // 2^64 + 1 wraps to 1
        {"n110680464442257309701", "n7", -1}, // 21 digits, wraps to 5
    };
    for (const auto& c : cases) {
        const int r = strcmp_ansi_natural(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(NaturalSorterTest, SorterRows)
{
    const NaturalSorter<qv::SortDir::Ascending> up;
    const NaturalSorter<qv::SortDir::Descending> down;
    EXPECT_TRUE(up("Track 9", "track 10"));
    EXPECT_FALSE(up("track 10", "Track 9"));
    EXPECT_TRUE(up("x", ""));
    EXPECT_FALSE(up("", "x"));
    // An element must never come before itself, or std::sort's requirements are broken.
    EXPECT_FALSE(up("", ""));
    EXPECT_TRUE(down("track 10", "Track 9"));
    EXPECT_FALSE(down("", "x"));
    EXPECT_TRUE(down("x", ""));
}

TEST(NaturalSorterTest, SortsFixtureInBothDirections)
{
    const char* names[] = {"Wave 10b", "", "n7", "a1", "Track 9", "wave 10", "\xC3\x84rger", "aB", "",
                           "n110680464442257309701", "track 10", "Wave 2"};
    // The two empty names end the list, hence the two trailing bars. They are the only equal
    // entries, so an unstable sort still has just one possible result.
    EXPECT_EQ(naturalSortChecked(names, 12, false),
              "\xC3\x84rger|a1|aB|n110680464442257309701|n7|Track 9|track 10|Wave 2|wave 10|Wave 10b||");
    EXPECT_EQ(naturalSortChecked(names, 12, true),
              "Wave 10b|wave 10|Wave 2|track 10|Track 9|n7|n110680464442257309701|aB|a1|\xC3\x84rger||");
}

} // namespace
