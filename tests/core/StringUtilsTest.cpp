/*
 * Runs the text helpers over small literal inputs and compares their results with written-out
 * expectations, much of it through tables of cases. Each split case goes through several entry
 * points, which must all agree on the same pieces. The two tests that need a UTF-8 character type
 * hold a CTypeLocale for their whole body, so that the process gets its earlier locale back on
 * each way out, and they skip when the system lacks that locale.
 */
#include "core/NumberText.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace {

using Pieces = qv::vector<std::string>;

// Switches the character-type locale for one test and restores it.
class CTypeLocale {
public:
    explicit CTypeLocale(const char* name)
    {
        // A null name only asks for the current locale. The answer is copied into a std::string at
        // once, because the next setlocale call may overwrite the buffer it points to.
        m_old = std::setlocale(LC_CTYPE, nullptr);
        // A failed call returns null and leaves the locale as it was, so the restore in the
        // destructor changes nothing then.
        m_ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CTypeLocale() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST(StringUtilsTest, Split)
{
    struct Case {
        std::string text;
        Pieces expected;
    };
    // A text with n separators gives n + 1 pieces, empty ones included: "a,,b" has two and gives
    // three. The empty text is the exception and gives no piece at all.
    const Case cases[] = {
        {"", {}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qx<char>::split(c.text, ','), c.expected) << c.text;
        EXPECT_EQ(qv::s_to_strings(c.text, ','), c.expected) << c.text;
        // The output already holds one piece. This overload has to add to it and not clear it,
        // hence the 1 + in the size below.
        Pieces appended{"x"};
        qx<char>::split(c.text, ',', appended);
        EXPECT_EQ(appended.size(), 1 + c.expected.size());
        Pieces called;
        qx<char>::for_each_token_impl(c.text, ',', [&](std::string_view p) { called.emplace_back(p); });
        EXPECT_EQ(called, c.expected) << c.text;
    }
    // The second argument is a set of separators: each of its characters splits on its own, and
    // ",;" need not occur as a pair.
    Pieces bySet;
    qx<char>::split("a;b,c", ",;", bySet);
    EXPECT_EQ(bySet, (Pieces{"a", "b", "c"}));
    // With an empty set nothing can match, so the whole text comes back as one piece.
    Pieces byEmptySet;
    qx<char>::split("a;b,c", std::string_view(), byEmptySet);
    EXPECT_EQ(byEmptySet, (Pieces{"a;b,c"}));
    // Neighbouring separators are not merged: ';' ends one empty piece, ',' ends a second, and x
    // is left as the third.
    Pieces runs;
    qx<char>::split(";,x", ",;", runs);
    EXPECT_EQ(runs, (Pieces{"", "", "x"}));
}

TEST(StringUtilsTest, StringSplitter)
{
    const qx<char>::string_splitter empty("", ';');
    // Differs from split, which gives nothing for an empty text: the splitter hands out one empty
    // piece and reports the end with it.
    EXPECT_EQ(empty.next(), "");
    EXPECT_TRUE(empty.atEnd);

    const qx<char>::string_splitter s("a;b;", ';');
    EXPECT_EQ(s.next(), "a");
    EXPECT_FALSE(s.atEnd);
    EXPECT_EQ(s.next(), "b");
    // The last ';' has been passed but the empty piece behind it is still due, so atEnd turns true
    // only with the next call.
    EXPECT_FALSE(s.atEnd);
    EXPECT_EQ(s.next(), "");
    EXPECT_TRUE(s.atEnd);

    const qx<char>::string_splitter beyond("ab", ';');
    // The length of "ab" is 2, so 3 lies past the end, and next() must throw for it instead of
    // returning an empty piece. The object is const, so pos has to stay writable in const objects.
    beyond.pos = 3;
    EXPECT_THROW(beyond.next(), std::out_of_range);
}

TEST(StringUtilsTest, Join)
{
    EXPECT_EQ(qx<char>::join(Pieces{}, ","), "");
    EXPECT_EQ(qx<char>::join(Pieces{"one"}, ","), "one");
    EXPECT_EQ(qx<char>::join(Pieces{"a", "", "c"}, ", "), "a, , c");
    // A range that yields its texts by value, as a transform over numbers does.
    struct Texts {
        // Held by reference, so the vector must outlive the range, as indices does below.
        const qv::vector<int>& numbers;
        // Offers no more than dereference, pre-increment and !=. Join must therefore manage
        // without a size, a subtraction of iterators or a second kind of step.
        struct It {
            qv::vector<int>::const_iterator at;
            std::string operator*() const { return qv::itos(*at); }
            It& operator++() { ++at; return *this; }
            bool operator!=(const It& other) const { return at != other.at; }
        };
        It begin() const { return {numbers.begin()}; }
        It end() const { return {numbers.end()}; }
    };
    const qv::vector<int> indices{3, -1, 12};
    EXPECT_EQ(qx<char>::join(Texts{indices}, ","), "3,-1,12");
}

TEST(StringUtilsTest, TrimRemoveSimplifyReplacePad)
{
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // The lambdas take s by value, so each helper gets a modifiable string of its own, whether it
    // works in place or returns a new one.
    auto trimmed = [](std::string s) { return qx<char>::trim(s); };
    auto trimmedSet = [](std::string s, const char* set) { return qx<char>::trim(s, set); };
    auto trimmedChar = [](std::string s, char c) { return qx<char>::trim(s, c); };
    auto simplified = [](std::string s) { return qx<char>::simplify(s); };
    auto replaced = [](std::string s, std::string_view a, std::string_view b) { return qx<char>::replace(s, a, b); };
    auto removed = [](std::string s, char c) { return qx<char>::remove(s, c); };
    auto removedAny = [](std::string s, const char* set) { return qx<char>::remove_any(s, set); };
    // Replaced text is not searched again: the four dashes in "a--b----c" are two matches and
    // leave two dashes, and "aaa" with a to aa ends at six letters. Trim leaves the bytes C2 A0
    // alone, since a no-break space is not white space to it.
    const Case cases[] = {
        {"trim white", trimmed(" \t\r\n  "), ""},
        {"trim vt ff", trimmed("\vx\f"), "x"},
        {"trim inner", trimmed("  a b  "), "a b"},
        {"trim nbsp", trimmed("\xC2\xA0x"), "\xC2\xA0x"},
        {"trim set", trimmedSet("--+a-b+-", "+-"), "a-b"},
        {"trim set all", trimmedSet("+-+", "+-"), ""},
        {"trim empty set", trimmedSet(" a ", ""), " a "},
        {"trim char", trimmedChar("//a/b//", '/'), "a/b"},
        {"simplify", simplified("  a\t\t b \r\n c  "), "a b c"},
        {"simplify high bytes", simplified("\xC3\x84  \xC3\xA4"), "\xC3\x84 \xC3\xA4"},
        {"replace growing", replaced("aaa", "a", "aa"), "aaaaaa"},
        {"replace shrinking", replaced("a--b----c", "--", "-"), "a-b--c"},
        {"replace empty search", replaced("abc", "", "x"), "abc"},
        {"remove", removed("a,b,,c", ','), "abc"},
        {"remove_any", removedAny("a b\tc-d", " \t-"), "abcd"},
        {"remove_any empty", removedAny("a b", ""), "a b"},
        {"padded", qx<char>::padded("abc", 5, '.'), "abc.."},
        {"padded short width", qx<char>::padded("abc", 2, '.'), "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringUtilsTest, ChangeExt)
{
    // The new extension is given without its dot. Only a dot in the last path component counts, so
    // the one in /a/b.c stays, and a name without a dot gets the extension appended.
    EXPECT_EQ(qx<char>::change_ext("take.wav", "aif"), "take.aif");
    EXPECT_EQ(qx<char>::change_ext("take.", "aif"), "take.aif");
    EXPECT_EQ(qx<char>::change_ext("/a/b.c/take.wav", "txt"), "/a/b.c/take.txt");
    EXPECT_EQ(qx<char>::change_ext("/a/b.c/take", "txt"), "/a/b.c/take.txt");
    EXPECT_EQ(qx<char>::change_ext("take", "txt"), "take.txt");
    EXPECT_EQ(qx<char>::change_ext("a.b.X7U", "txt"), "a.b.txt");
}

TEST(StringUtilsTest, AsciiCaseHelpers)
{
    EXPECT_TRUE(qv::l_iequals("Wave", "WAVE"));
    EXPECT_TRUE(qv::l_iequals("ABC", "abc"));
    EXPECT_FALSE(qv::l_iequals("Wave", "Waves"));
    // Only ASCII letters fold: A9 and 89 end the two cases of the same accented letter and stay
    // different.
    EXPECT_FALSE(qv::l_iequals("Caf\xC3\xA9", "CAF\xC3\x89"));
    // Behind a non-ASCII character even b and B count as different, while the identical text in
    // the next line matches. The literals are split because a hex escape would otherwise swallow b
    // as another digit.
    EXPECT_FALSE(qv::l_iequals("\xC3\x84" "b", "\xC3\x84" "B"));
    EXPECT_TRUE(qv::l_iequals("\xC3\x84" "b", "\xC3\x84" "b"));

    // Offsets count from zero: "Loop " fills 0 to 4, so the match is at 5. An empty search text is
    // found at 0, and -1 means no match.
    EXPECT_EQ(qv::l_ifind("Loop Start", "start"), 5);
    EXPECT_EQ(qv::l_ifind("Loop Start", ""), 0);
    EXPECT_EQ(qv::l_ifind("Loop", "Loop Start"), -1);
    EXPECT_EQ(qv::l_ifind("Loop", "x"), -1);

    // Blanks and tabs vanish inside the text too, not just at its ends.
    EXPECT_EQ(qv::l_istring_compact(" Hall  2\tRoom "), "hall2room");
}

TEST(StringUtilsTest, WideCaseHelpersUnderUtf8)
{
    CTypeLocale locale("C.UTF-8");
    if (!locale.ok())
        GTEST_SKIP() << "C.UTF-8 locale not available";
    EXPECT_EQ(qv::w_to_lower(L"\u00C4B"), L"\u00E4b");
    EXPECT_EQ(qv::w_to_lower(L"\u0394\u0391"), L"\u03B4\u03B1"); // Greek, above 255
    EXPECT_TRUE(qv::w_iequals(L"GR\u00D6SSE", L"gr\u00F6sse"));
    EXPECT_FALSE(qv::w_iequals(L"abc", L"abcd"));
    EXPECT_EQ(qv::w_ifind(L"Loop \u00C4nd", L"\u00E4ND"), 5);
    EXPECT_EQ(qv::w_ifind(L"abc", L""), 0);
    EXPECT_EQ(qv::w_ifind(L"abc", L"x"), -1);
}

TEST(StringUtilsTest, ToGreeklish)
{
    CTypeLocale locale("C.UTF-8");
    if (!locale.ok())
        GTEST_SKIP() << "C.UTF-8 locale not available";
    const std::string greek = "\xCE\x94\xCE\xB5\xCE\xBB\xCF\x84\xCE\xB1 1"; // "Δελτα 1"
    // The same bytes are expected back: well-formed text passes through unchanged, Greek letters
    // included.
    EXPECT_EQ(qx<char>::to_greeklish(greek), greek);
    EXPECT_EQ(qx<char>::to_greeklish("plain"), "plain");
    EXPECT_EQ(qx<char>::to_greeklish(""), "");
    // Not decodable from the second byte on: only the converted part, no NULs.
    const std::string cut = qx<char>::to_greeklish("a\xFF" "bc");
    // The byte FF never occurs in UTF-8, so decoding ends after a, and the plain letters behind it
    // are lost too.
    EXPECT_EQ(cut, "a");
}

} // namespace
