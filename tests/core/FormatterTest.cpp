/*
 * Pins down the exact text that qv::sprintf returns, by comparing it with literal strings or with
 * what std::snprintf prints. The small types at the top are sample arguments: they reach the
 * formatter through a toString method, as an enum, or marked as secret. A table covers single
 * conversions, and the tests after it cover pointers, character arrays, long results, the
 * formatter object and its letter table. The last test formats on several threads at once and
 * compares each line with one built by the C library.
 */
#include "core/Formatter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A program patch (bank MSB, bank LSB, program) as the MIDI code describes it.
struct Patch {
    int value = 0;
    // The formatter calls this for %s, so formatting a Patch runs one qv::sprintf inside another
    // on the same thread. The lowest byte counts from zero and is printed from one: 0x3F0000 has
    // the bytes 63, 0 and 0 and gives "063/000:001".
    std::string toString() const
    {
        return qv::sprintf("%03d/%03d:%03d", (value >> 16) & 0xFF, (value >> 8) & 0xFF, (value & 0xFF) + 1);
    }
};

// The values differ from the positions 0 and 1, so a row that expects "7" or "3" shows that the
// underlying value is printed.
enum class Format { Linear16 = 3, Compressed = 7 };

// A secret type: it must never be written by a generic writer.
struct Secret {
    // It has the same toString shape as Patch, so the empty result expected in the table comes
    // from the is_secret mark and not from the lack of a text form.
    std::string toString() const { return "plain secret"; }
};

} // namespace

// The unnamed namespace is closed around this because a template of qv can't be specialized from
// inside it. It has to come before the first qv::sprintf call that takes a Secret, since a
// specialization declared after its first use is ill-formed.
template <>
struct qv::is_secret<Secret> : std::true_type {};

namespace {

// Both texts are finished when the array is built, so the loop only compares; `what` names the row
// in a failure message.
struct Row {
    const char* what;
    std::string actual;
    std::string expected;
};

TEST(FormatterTest, ConversionTable)
{
    using namespace std::string_literals;
    // The length is passed because the constructor without it would stop at the NUL. The same five
    // bytes then show a difference: a std::string is printed up to the NUL as "ab", a string_view
    // in full.
    const std::string nulString("ab\0cd", 5);
    const std::string_view nulView(nulString.data(), 5);
    // Several rows differ from the C library on purpose of the table. Negative values under %X are
    // widened to 64 bits, so -1 gives sixteen F digits. Hex is padded for widths such as 8 but not
    // for 10, which gives plain "FF". Halves round away from zero: 0.125 with %.2f gives "0.13". A
    // zero-padded width includes the sign, so -5 with %03d gives "-05". An argument that doesn't
    // suit its conversion prints nothing, and the text after it still follows.
    const Row rows[] = {
        {"%d%%", qv::sprintf("%d%%", 50), "50%"},
        {"100%", qv::sprintf("100%"), "100"},
        {"a%%%d", qv::sprintf("a%%%d", 7), "a%7"},
        {"%02d 5", qv::sprintf("%02d", 5), "05"},
        {"%02d -5", qv::sprintf("%02d", -5), "-5"},
        {"%03d -5", qv::sprintf("%03d", -5), "-05"},
        {"% 4d -5", qv::sprintf("% 4d", -5), "-  5"},
        {"% 4d 42", qv::sprintf("% 4d", 42), "  42"},
        {"%04d -42", qv::sprintf("%04d", -42), "-042"},
        {"%5d 42", qv::sprintf("%5d", 42), "   42"},
        {"%02d 123", qv::sprintf("%02d", 123), "123"},
        {"%02X 255", qv::sprintf("%02X", 255), "FF"},
        {"%02X int -1", qv::sprintf("%02X", -1), "FFFFFFFFFFFFFFFF"},
        {"%X 255", qv::sprintf("%X", 255), "FF"},
        {"%x 255", qv::sprintf("%x", 255), "ff"},
        {"%04X uchar 10", qv::sprintf("%04X", (unsigned char)10), "000A"},
        {"%-8X 255", qv::sprintf("%-8X", 255), "000000FF"},
        {"% 8X 255", qv::sprintf("% 8X", 255), "000000FF"},
        {"%08X 255", qv::sprintf("%08X", 255), "000000FF"},
        {"%+08X 255", qv::sprintf("%+08X", 255), "FF"},
        {"%10X 255", qv::sprintf("%10X", 255), "FF"},
        {"%lX 255", qv::sprintf("%lX", 255L), "FF"},
        {"%10d 42", qv::sprintf("%10d", 42), "        42"},
        {"%X char -1", qv::sprintf("%X", char(-1)), "FFFFFFFFFFFFFFFF"},
        {"%x char -1", qv::sprintf("%x", char(-1)), "ffffffff"},
        {"%d char -1", qv::sprintf("%d", char(-1)), "-1"},
        {"%X uchar 255", qv::sprintf("%X", (unsigned char)255), "FF"},
        {"%d uchar 255", qv::sprintf("%d", (unsigned char)255), "255"},
        {"%u int -1", qv::sprintf("%u", -1), "18446744073709551615"},
        {"%d uint max", qv::sprintf("%d", 4294967295u), "4294967295"},
        {"%d ll min", qv::sprintf("%d", -9223372036854775807LL - 1), "-9223372036854775808"},
        {"%02u 7", qv::sprintf("%02u", 7u), "07"},
        {"%b 0", qv::sprintf("%b", 0), "false"},
        {"%b 3", qv::sprintf("%b", 3), "true"},
        {"%c 65", qv::sprintf("%c", 65), "A"},
        {"%c 0x141", qv::sprintf("%c", 0x141), "A"},
        {"%s int -12", qv::sprintf("%s", -12), "-12"},
        {"%s uchar 10", qv::sprintf("%s", (unsigned char)10), "0x0A"},
        {"%s ushort 255", qv::sprintf("%s", (unsigned short)255), "0x00FF"},
        {"%s char A", qv::sprintf("%s", 'A'), "A"},
        {"%s double", qv::sprintf("%s", 3.14159265), " 3.14159"},
        {"%5s int", qv::sprintf("[%5s]", 12), "[]"},
        {"%ld long -5", qv::sprintf("%ld", -5L), "-5"},
        {"%lld long long -5", qv::sprintf("%lld", -5LL), "-5"},
        {"%d string", qv::sprintf("<%d>", "abc"), "<>"},
        {"%d string rest", qv::sprintf("%d and %d", "abc", 4), " and 4"},
        {"%.2f 0.125", qv::sprintf("%.2f", 0.125), "0.13"},
        {"%f 0.125", qv::sprintf("%f", 0.125), "0.125000"},
        {"%.1f -1.25", qv::sprintf("%.1f", -1.25), "-1.3"},
        {"%.0f 2.5", qv::sprintf("%.0f", 2.5), "3"},
        {"%8.3f", qv::sprintf("%8.3f", 2.5), "   2.500"},
        {"%.2f 1e10", qv::sprintf("%.2f", 1e10), "10000000000.00"},
        {"%.2f -3e9", qv::sprintf("%.2f", -3e9), "-3000000000.00"},
        {"%d double", qv::sprintf("<%d>", 1.5), "<>"},
        {"%.2f int", qv::sprintf("<%.2f>", 1), "<>"},
        {"%g double", qv::sprintf("%g", 0.5), "0.5"},
        {"%s std::string", qv::sprintf("%s", nulString), "ab"},
        {"%s string_view", qv::sprintf("%s", nulView), std::string("ab\0cd", 5)},
        {"%.3s string_view", qv::sprintf("%.3s", std::string_view("abcdef")), "abc"},
        {"%10s", qv::sprintf("%10s", "ab"), "        ab"},
        {"%-4s|", qv::sprintf("%-4s|", "ab"), "ab  |"},
        {"%s literal", qv::sprintf("[%s]", "text"), "[text]"},
        {"Value: %d, %d", qv::sprintf("Value: %d, %d", 1), "Value: 1, "},
        {"%i items", qv::sprintf("%i items", 3), "3 items"},
        {"surplus", qv::sprintf("x%d", 1, 2), "x1"},
        {"lone %", qv::sprintf("%d%", 5), "5"},
        {"unfinished", qv::sprintf("ab%5", 1), "ab%5"},
        {"% ends unfinished", qv::sprintf("%5%d", 7), "%57"},
        {"% ends unfinished, %%", qv::sprintf("%5%%d", 7), "%5%d"},
        {"no conversion", qv::sprintf("plain", 1), "plain"},
        {"enum %d", qv::sprintf("%d", Format::Compressed), "7"},
        {"enum %s", qv::sprintf("%s", Format::Linear16), "3"},
        {"enum %02d", qv::sprintf("%02d", Format::Linear16), "03"},
        {"Patch %s", qv::sprintf("[%s]", Patch{0x3F0000}), "[063/000:001]"},
        {"Patch %d", qv::sprintf("[%d]", Patch{0x3F0000}), "[]"},
        {"Patch %5s", qv::sprintf("[%5s]", Patch{0x3F0000}), "[]"},
        {"array %s", qv::sprintf("v%s", std::array<int, 4>{1, 5, 0, 2}), "v1.50.2"},
        {"array %d", qv::sprintf("v%d", std::array<int, 4>{1, 5, 0, 2}), "v"},
        {"secret %s", qv::sprintf("[%s]", Secret{}), "[]"},
        {"%*d refused", qv::sprintf("[%*d]", 5), "[]"},
        {"%n refused", qv::sprintf("[%nd]", 5), "[]"},
        {"%1$s refused", qv::sprintf("[%1$s]", "abc"s), "[]"},
        {"%ls refused", qv::sprintf("[%ls]", "abc"), "[]"},
        {"%5s double", qv::sprintf("[%5s]", 1.0), "[]"},
        {"%d size_t", qv::sprintf("%d", size_t(18446744073709551615u)), "18446744073709551615"},
        {"%s size_t", qv::sprintf("%s", size_t(12)), "12"},
        {"%zu size_t", qv::sprintf("%zu", size_t(12)), "12"},
        {"%d short", qv::sprintf("%d", short(-3)), "-3"},
        {"%03d int8_t", qv::sprintf("%03d", int8_t(-9)), "-09"},
        {"%.1f float", qv::sprintf("%.1f", 0.25f), "0.3"},
        {"%b bool", qv::sprintf("%b", true), "true"},
        {"%d bool", qv::sprintf("%d", false), "0"},
        {"%c char", qv::sprintf("%c", 'z'), "z"},
    };
    // A failed EXPECT lets the loop go on, so one run reports all the wrong rows.
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
}

TEST(FormatterTest, PointersAreUpperCaseHex)
{
    // The address is made up and must not be read: %p has to print the pointer itself even though
    // its type is that of a C string. Eight digits are the minimum, and longer addresses such as
    // the ten-digit one below keep all of theirs.
    const char* p = reinterpret_cast<const char*>(uintptr_t(0xAB));
    EXPECT_EQ(qv::sprintf("%p", p), "0x000000AB");
    const char* q = reinterpret_cast<const char*>(uintptr_t(0x123456789A));
    EXPECT_EQ(qv::sprintf("%p", q), "0x123456789A");
    char name[4] = {'a', 'b', 'c', 'd'}; // a full fixed-width field holds no NUL
    // The formatter has to know the array's length of four here, since a plain pointer would be
    // read past the end in search of a NUL.
    EXPECT_EQ(qv::sprintf("%s|", name), "abcd|");
    char shortName[8] = "ab";
    // With room to spare the text ends at the first NUL, so the unused bytes of the array don't
    // show up before the bar.
    EXPECT_EQ(qv::sprintf("%s|", shortName), "ab|");
}

TEST(FormatterTest, LongPassthroughIsComplete)
{
    const std::string long300(300, 'q');
    // A width smaller than the text neither cuts nor pads it.
    const std::string text = qv::sprintf("%-20s", long300.c_str());
    EXPECT_EQ(text, long300);
    const std::string padded = qv::sprintf("%300d", 7);
    ASSERT_EQ(padded.size(), 300u);
    EXPECT_EQ(padded, std::string(299, ' ') + "7");
    EXPECT_EQ(qv::sprintf("<%300d>", 7).size(), 302u);
    // 1e300 has 301 integer digits: the own conversion falls back to the C library.
    char expected[512];
    // The text needs 301 digits, a point and two decimals, 304 characters in all, which fits the
    // 512 bytes.
    std::snprintf(expected, sizeof expected, "%.2f", 1e300);
    EXPECT_EQ(qv::sprintf("%.2f", 1e300), expected);
}

TEST(FormatterTest, LongTextMovesToTheHeapAndIsComplete)
{
    std::string expected;
    std::vector<int> values;
    for (int i = 0; i < 300; ++i)
        expected += qv::itos_width(i, 3) + ",";
    // Built piecewise so the inline buffer overflows in the middle of a conversion.
    std::string built;
    // One call gives twelve characters, such as "000,001,002,", and a hundred calls add up to the
    // 1,200 of the expected text.
    for (int i = 0; i < 300; i += 3)
        built += qv::sprintf("%03d,%03d,%03d,", i, i + 1, i + 2);
    EXPECT_EQ(built, expected);

    const std::string big(1000, 'x');
    // The same text goes in once as a std::string and once as a string_view, which take different
    // paths in the table above.
    const std::string text = qv::sprintf("%s-%s-%05d", big, std::string_view(big), 42);
    EXPECT_EQ(text, big + "-" + big + "-00042");

    // The formatter is used directly here to check its size: 1000 + 1 + 1000 characters, with no
    // terminator counted.
    qv::detail::formatter<char> f("%s|%s", big, big);
    EXPECT_EQ(f.size(), 2001u);
    EXPECT_EQ(f.view(), big + "|" + big);
}

TEST(FormatterTest, FormatterObjectHoldsTheText)
{
    const qv::detail::formatter<char> f("%s=%02d", "key", 3);
    // The range from begin to end must hold the six characters only; a terminator inside it would
    // make the strings unequal.
    EXPECT_EQ(std::string(f.begin(), f.end()), "key=03");
}

TEST(FormatterTest, ConversionLetterTable)
{
    // A conversion letter maps to itself and any other character to 0. The letter i is absent,
    // although the table above expects %i to print a number.
    const std::string letters = "AEFGXabcdefgopsux";
    for (int c = 0; c < 128; ++c) {
        const bool isLetter = letters.find(char(c)) != std::string::npos && c != 0;
        EXPECT_EQ(qv::detail::char_values[c], isLetter ? char(c) : 0) << c;
    }
    EXPECT_STREQ(qv::detail::hex_digits, "0123456789ABCDEF");
}

// Spells out in plain C conversions what the thread test asks of the custom ones. For t = 1 and i
// = 2, v is 100002 and the line is "100002|6250.12500|001/134:163|1.22.2|00002|186A2|0x02|abc". A
// sixteenth has at most four decimals, so five decimals print d without rounding. The formula for
// v must stay the same as in the test.
std::string expectedLine(int t, int i)
{
    char buf[256];
    const int v = t * 100000 + i;
    const double d = v / 16.0;
    std::snprintf(buf, sizeof buf, "%d|%8.5f|%03d/%03d:%03d|%d.%d%d.%d|%05d|%X|0x%02X|%.3s", v, d, (v >> 16) & 0xFF,
                  (v >> 8) & 0xFF, (v & 0xFF) + 1, t, i % 10, i % 7, i % 3, i % 100000, unsigned(v),
                  unsigned(i & 0xFF), "abcdef");
    return buf;
}

TEST(FormatterTest, ThreadsFormatIndependently)
{
    constexpr int threads = 8;
    constexpr int count = 10000;
    // Each thread adds only to its own element, so the counters need no lock.
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The thread index is captured by value because the loop changes it while the threads run;
        // the counters are shared by reference and outlive the threads, which are joined below.
        pool.emplace_back([t, &failures] {
            for (int i = 0; i < count; ++i) {
                const int v = t * 100000 + i;
                const std::string text = qv::sprintf(
                    "%s|%s|%s|%s|%05d|%X|%s|%.3s", v, v / 16.0, Patch{v}, std::array<int, 4>{t, i % 10, i % 7, i % 3},
                    i % 100000, v, (unsigned char)(i & 0xFF), "abcdef");
                if (text != expectedLine(t, i))
                    ++failures[t];
            }
        });
    }
    // The counters may be read only after the joins, which make the threads' writes visible here.
    for (auto& th : pool)
        th.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
