// Display and URL text conversions.
#include "core/TextConversions.h"

#include <gtest/gtest.h>

#include <climits>

TEST(TextConversions, Stod)
{
    // The fallback is a number that no row spells out, so getting it back proves that the text was
    // refused.
    const double f = -99;
    EXPECT_EQ(qv::stod("1.5e3", f), 1500);
    EXPECT_EQ(qv::stod("2.5 dB", f), 2.5);
    EXPECT_EQ(qv::stod("-0.25", f), -0.25);
    EXPECT_EQ(qv::stod("dB", f), f);
    EXPECT_EQ(qv::stod("", f), f);
    // A leading plus or blank is refused, unlike in the C library's strtod, and so is a value too
    // large for a double.
    EXPECT_EQ(qv::stod("+1", f), f);
    EXPECT_EQ(qv::stod(" 1", f), f);
    EXPECT_EQ(qv::stod("1e999", f), f);
    EXPECT_EQ(qv::stod("0x10", f), 0); // reads the 0, stops at x
}

TEST(TextConversions, Stoi)
{
    EXPECT_EQ(qv::stoi("-42"), -42);
    // Takes the whole text or nothing, whereas qv::stod reads a leading number and ignores the
    // rest. Refused text gives 0, which the caller can't tell from a real 0.
    EXPECT_EQ(qv::stoi("42 "), 0);
    EXPECT_EQ(qv::stoi("0042"), 42);
    EXPECT_EQ(qv::stoi("+1"), 0);
    EXPECT_EQ(qv::stoi("1.5"), 0);
    EXPECT_EQ(qv::stoi(""), 0);
    EXPECT_EQ(qv::stoi("-"), 0);
    EXPECT_EQ(qv::stoi("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(qv::stoi("-9223372036854775808"), INT64_MIN);
    // Overlong numbers wrap instead of overflowing (clean under UBSan):
    // 10^24 + 1234 modulo 2^64.
    const uint64_t wrapped = uint64_t(1000000000000ull) * uint64_t(1000000000000ull) + 1234u;
    EXPECT_EQ(qv::stoi("1000000000000000000001234"), int64_t(wrapped));
    // The negation is done on the unsigned value, where it wraps modulo 2^64 and can't overflow.
    EXPECT_EQ(qv::stoi("-1000000000000000000001234"), int64_t(0u - wrapped));
}

TEST(TextConversions, StringToIntBase)
{
    // The loop passes -1 as the fallback. Digits are read up to the first foreign character, so
    // "12abc" gives 12 and "0x7F" gives the 0 in front of the x. The fallback is returned when
    // there is no digit, when the value does not fit an int, and for base 40.
    const struct { const char* text; int base; int expected; } rows[] = {
        {"7F", 16, 127},          {"7f", 16, 127},          {"0x7F", 16, 0},
        {"12abc", 10, 12},        {"4294967296", 10, -1},   {"-2147483649", 10, -1},
        {"-2147483648", 10, INT_MIN}, {"2147483647", 10, INT_MAX}, {"2147483648", 10, -1},
        {"", 10, -1},             {"-", 10, -1},            {"x1", 16, -1},
        {" 1", 10, -1},           {"+1", 10, -1},           {"-12", 10, -12},
        {"101", 2, 5},            {"5", 40, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(StringToIntBase(r.text, r.base, -1), r.expected) << r.text << " base " << r.base;
    // Another fallback shows that -1 above was the argument and not a fixed error code.
    EXPECT_EQ(StringToIntBase("zz", 10, 7), 7);
}

TEST(TextConversions, PrintIntWithCommas)
{
    EXPECT_EQ(PrintIntWithCommas(0), "0");
    EXPECT_EQ(PrintIntWithCommas(999), "999");
    EXPECT_EQ(PrintIntWithCommas(1000), "1,000");
    EXPECT_EQ(PrintIntWithCommas(-1000), "-1,000");
    EXPECT_EQ(PrintIntWithCommas(1234567), "1,234,567");
    // Three digits fill a group exactly, so no comma may slip in behind the minus sign.
    EXPECT_EQ(PrintIntWithCommas(-999), "-999");
    // The magnitude of LLONG_MIN does not fit a long long, so negating it as one before grouping
    // would overflow.
    EXPECT_EQ(PrintIntWithCommas(LLONG_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(PrintIntWithCommas(LLONG_MAX), "9,223,372,036,854,775,807");
}

TEST(TextConversions, PrintMB)
{
    // The rows sit at the unit changes. 10485 / 1048576 is just below 0.01, so it is shown as
    // 10485 / 1024 = 10.24 KB, and one byte more gives 0.01 MB. One byte short of a GB still
    // counts as MB and rounds up to 1024.00. Nothing above GB is used, so 5 * 2^40 bytes read
    // 5120.00 GB.
    const struct { unsigned long long bytes; const char* text; } rows[] = {
        {0, "0.00 KB"},           {10485, "10.24 KB"},       {10486, "0.01 MB"},
        {1048576, "1.00 MB"},     {1073741823, "1024.00 MB"}, {1073741824, "1.00 GB"},
        {5ull << 40, "5120.00 GB"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PrintMB(r.bytes), r.text) << r.bytes;
}

TEST(TextConversions, Nouns)
{
    // Exactly 1 takes the singular; 0 and -1 take the plural. Without a bar the plural gets an s,
    // with one it is the text behind the bar.
    EXPECT_EQ(PrintNoun("wave", 1), "wave");
    EXPECT_EQ(PrintNoun("wave", 0), "waves");
    EXPECT_EQ(PrintNoun("wave", -1), "waves");
    EXPECT_EQ(PrintNoun("entry|entries", 1), "entry");
    EXPECT_EQ(PrintNoun("entry|entries", 3), "entries");
    // An empty noun stays empty and does not turn into a lone s.
    EXPECT_EQ(PrintNoun("", 3), "");
    EXPECT_EQ(PrintNoun("|", 2), "");
    EXPECT_EQ(PrintNounCount("wave", 2), "2 waves");
    EXPECT_EQ(PrintNounCount("file", 1), "1 file");
    EXPECT_EQ(PrintNounCount("entry|entries", 3), "3 entries");
}

TEST(TextConversions, Translatable)
{
    EXPECT_EQ(TR("Cancel"), "Cancel");
    EXPECT_EQ(TR("Open|Second"), "Open");
    // With true the helper returns what follows the first bar, so a second bar survives in the
    // result. A text without a bar comes back whole either way.
    EXPECT_EQ(TR_helper("Open|Second", true), "Second");
    EXPECT_EQ(TR_helper("Open|Second|Third", true), "Second|Third");
    EXPECT_EQ(TR_helper("Open", true), "Open");
    EXPECT_EQ(TR("|x"), "");
}

TEST(TextConversions, WebifyAndUnwebify)
{
    // An ampersand is escaped even when it already begins an entity, so "&lt;" becomes "&amp;lt;".
    // The ampersands that Webify inserts itself must not be escaped again.
    const struct { const char* plain; const char* web; } rows[] = {
        {"a&b<c>", "a&amp;b&lt;c&gt;"},
        {"50%", "50%%"},
        {"it's \"x\"", "it&#39;s &quot;x&quot;"},
        {"&lt;", "&amp;lt;"},
    };
    for (const auto& r : rows) {
        std::string s = r.plain;
        EXPECT_EQ(Webify(s), r.web);
    }
    // Not an exact inverse of Webify: the quote entities stay, and "&amp;lt;" goes all the way to
    // "<", because the freed ampersand joins the "lt;" behind it and is decoded once more.
    const struct { const char* web; const char* plain; } back[] = {
        {"a&amp;b&lt;c&gt;", "a&b<c>"},
        {"50%%", "50%"},
        {"&quot;&#39;", "&quot;&#39;"},
        {"&amp;lt;", "<"},
    };
    for (const auto& r : back) {
        std::string s = r.web;
        EXPECT_EQ(Unwebify(s), r.plain);
    }
}

TEST(TextConversions, Url)
{
    // Encoding works on bytes, so the two UTF-8 bytes of one letter give two escapes. A blank
    // becomes %20, though the decoder also reads a plus as a blank.
    EXPECT_EQ(UrlEncoded("a b/\xC3\xBC~"), "a%20b%2F%C3%BC~");
    // The explicit length of 8 carries the NUL and the newline along; a view built from the bare
    // literal would end before the NUL.
    EXPECT_EQ(UrlEncoded(std::string_view("A-z.0_\0\n", 8)), "A-z.0_%00%0A");
    // Broken escapes are still decoded: "%4" at the end gives 0x04, in "%G1" the G counts as 0 and
    // leaves 0x01, and a lone "%" gives a NUL.
    EXPECT_EQ(UrlDecoded("a+b%2fc%4"), std::string("a b/c\x04"));
    EXPECT_EQ(UrlDecoded("%G1"), std::string("\x01"));
    EXPECT_EQ(UrlDecoded("x%"), std::string("x\0", 2));
    EXPECT_EQ(UrlDecoded("%41%4a%4A"), "AJJ");
    // The round trip needs the encoder to escape the plus sign, which the decoder would otherwise
    // turn into a blank.
    EXPECT_EQ(UrlDecoded(UrlEncoded("a b/\xC3\xBC~+%")), "a b/\xC3\xBC~+%");
}

TEST(TextConversions, ParseMaskedString)
{
    using Seg = std::variant<std::string, int>;
    using V = std::vector<Seg>;
    // Copied into a std::vector, so the comparison does not depend on the container that
    // ParseMaskedString returns.
    auto parse = [](std::string_view mask) {
        const auto r = ParseMaskedString(mask, '#');
        return V(r.begin(), r.end());
    };
    // A run of mask characters becomes its length as an int, and the text between runs stays a
    // string.
    EXPECT_EQ(parse("###.##"), (V{Seg(3), Seg(std::string(".")), Seg(2)}));
    EXPECT_EQ(parse("(###) ###"), (V{Seg(std::string("(")), Seg(3), Seg(std::string(") ")), Seg(3)}));
    EXPECT_EQ(parse("##"), (V{Seg(2)}));
    EXPECT_EQ(parse("ab"), (V{Seg(std::string("ab"))}));
    EXPECT_EQ(parse(""), V{});
    EXPECT_EQ(parse("#a#"), (V{Seg(1), Seg(std::string("a")), Seg(1)}));
}

TEST(Utf8ToWideTest, DecodesWhateverTheLocaleAndRefusesMalformedText)
{
    struct Case
    {
        const char* text;
        // An empty optional means refused text and so differs from empty text, which decodes to an
        // empty string.
        std::optional<std::wstring> wide;
    };
    // In the third row C3 84 decodes to (0x03 << 6) | 0x04 = 0xC4. The row with U+1D11E expects a
    // single wchar_t, which needs a 32-bit wchar_t as on Linux.
    const Case cases[] = {
        {"", std::wstring()},
        {"abc", std::wstring(L"abc")},
        {"\xC3\x84rger", std::wstring(L"\u00C4rger")},
        {"\xE2\x82\xAC", std::wstring(L"\u20AC")},
        {"\xF0\x9D\x84\x9E", std::wstring(1, wchar_t(0x1D11E))},
        {"ab\xC3", std::nullopt},             // cut inside a character
        {"\xC0\xAF", std::nullopt},           // overlong "/"
        {"\xED\xA0\x80", std::nullopt},       // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},   // past U+10FFFF
        {"\x80", std::nullopt},               // a lone continuation byte
        {"\xC3\x28", std::nullopt},           // no continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::utf8_to_wide(c.text), c.wide) << c.text;
}
