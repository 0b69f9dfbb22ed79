// Regular expressions and the HTML text helpers.
#include "core/Regex.h"

#include <gtest/gtest.h>

// A pattern that does not compile keeps its message in error() and matches nothing, not even text
// identical to itself. The failed consume must leave the view where it was.
TEST(Regex, UnbalancedParenthesisReportsErrorAndNeverMatches)
{
    Regex bad("Patch(");
    EXPECT_FALSE(bad.error().empty());
    RegexSearch s;
    EXPECT_FALSE(s.search("Patch(", bad, true));
    EXPECT_FALSE(s.search("Patch(", bad, false));
    std::string_view view = "Patch(";
    EXPECT_FALSE(s.search_consume(view, bad));
    EXPECT_EQ(view, "Patch(");
}

// A broken pattern is turned down before any matching, so the groups of the last search survive. A
// valid pattern that merely fails to match empties them instead, as FullAndPartialMatch shows.
TEST(Regex, BadPatternKeepsPreviousGroups)
{
    Regex good("a(b)");
    Regex bad("(");
    RegexSearch s;
    ASSERT_TRUE(s.search("xab", good, false));
    EXPECT_FALSE(s.search("xab", bad, false));
    EXPECT_EQ(s.match(0), "b");
}

TEST(Regex, FullAndPartialMatch)
{
    Regex re("Patch\\[(.*)\\]");
    EXPECT_TRUE(re.error().empty());
    RegexSearch s;
    // The last argument asks for the whole text to match; with false, a match anywhere is enough.
    // match(0) is the first group in parentheses, not the whole match.
    ASSERT_TRUE(s.search("Patch[12]", re, true));
    EXPECT_EQ(s.match(0), "12");
    EXPECT_FALSE(s.search("xPatch[12]", re, true));
    EXPECT_EQ(s.match(0), ""); // a failed match empties the groups
    ASSERT_TRUE(s.search("xPatch[12]", re, false));
    EXPECT_EQ(s.match(0), "12");
}

TEST(Regex, SearchConsumeAdvancesPastTheMatch)
{
    Regex re("a(b)");
    RegexSearch s;
    // The match covers "ab" at offsets 2 to 4, and the view moves to its end, so the skipped "xx"
    // is gone too.
    std::string_view view = "xxabyy";
    ASSERT_TRUE(s.search_consume(view, re));
    EXPECT_EQ(s.match(0), "b");
    EXPECT_EQ(view, "yy");
    EXPECT_FALSE(s.search_consume(view, re));
    EXPECT_EQ(view, "yy");
}

TEST(Regex, ConsumeLoopCollectsEveryMatch)
{
    Regex re("(\\d+)");
    RegexSearch s;
    std::string_view view = "a1 b22 c333";
    std::vector<std::string> found;
    // The view goes from "a1 b22 c333" to " b22 c333", " c333" and then empty. The loop ends
    // because each match takes at least one digit; a pattern able to match empty text might not
    // shorten the view.
    while (s.search_consume(view, re))
        found.push_back(s.match(0));
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
}

TEST(Regex, MultiLineAndBytes)
{
    RegexSearch s;
    // '^' and '$' also match at line breaks inside the text, not just at its two ends.
    EXPECT_TRUE(s.search("a\nb", Regex("^b"), false));
    EXPECT_TRUE(s.search("a\nb", Regex("a$"), false));
    EXPECT_FALSE(s.search("a\nb", Regex("^a.b"), false)); // dot does not cross lines
    // Byte based: "." takes one byte of a two-byte UTF-8 character.
    EXPECT_TRUE(s.search("\xC3\xBC", Regex("^..$"), true));
}

TEST(Regex, UnmatchedGroupIsEmpty)
{
    Regex re("(a)|(b)");
    RegexSearch s;
    // Groups are numbered by their position in the pattern, so the unused first alternative still
    // holds index 0 and reads as empty.
    ASSERT_TRUE(s.search("b", re, true));
    EXPECT_EQ(s.match(0), "");
    EXPECT_EQ(s.match(1), "b");
}

TEST(Regex, Replace)
{
    EXPECT_EQ(RegexReplace("a1b22c", Regex("\\d+"), "#"), "a#b#c");
    // In the replacement \0 is the whole match and \1 the first group, one higher than the index
    // match() takes. A doubled backslash gives a single one.
    EXPECT_EQ(RegexReplace("key=value", Regex("(\\w+)=(\\w+)"), "\\2:\\1 \\0 \\\\"), "value:key key=value \\");
    // With a broken pattern the text comes back unchanged.
    EXPECT_EQ(RegexReplace("abc", Regex("("), "x"), "abc");
}

TEST(Regex, StripHtml)
{
    EXPECT_EQ(StripHtml("<b>x</b><br/>y"), "x\r\ny");
    EXPECT_EQ(StripHtml("<table><tr><td>a</td></tr></table>"), "a\r\n\r\n");
    // A tag may run across a line break and is still removed whole, while entities such as &amp;
    // are not decoded.
    EXPECT_EQ(StripHtml("p<p/>q<span\nclass='c'>r</span>&amp;"), "p\r\nqr&amp;");
}

TEST(Regex, ReplaceEmptyLines)
{
    // A run of blank lines is replaced once as a whole: "  \n\n" becomes a single "\n". The break
    // that ends the line "a" is not part of the run.
    EXPECT_EQ(ReplaceEmptyLines("a\n  \n\nb", "\n"), "a\n\nb");
    // Tabs count as blank, and a lone \r ends a line just as \r\n does, so "\t\r\n\r\r" is one
    // run.
    EXPECT_EQ(ReplaceEmptyLines("a\r\n\t\r\n\r\rb\n", "-"), "a\r\n-b\n");
    EXPECT_EQ(ReplaceEmptyLines("no blank lines", "X"), "no blank lines");
}

TEST(Regex, ProduceHtmlGoldenPage)
{
    // The page is compared byte for byte, including its mix of \n in the style part and \r\n
    // around the body. Only "x\r\n<br/>y" near the end comes from the argument: its line break is
    // kept and gains a <br/>.
    const std::string expected =
        "<html>\r\n"
        "\n"
        "<head>\n"
        "\n"
        "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>\n"
        "\n"
        "<style>\n"
        "\n"
        "body {\n"
        "    margin: 16px;\n"
        "    font-family: Segoe UI, Helvetica Neue, Helvetica, Arial, sans-serif;\n"
        "    font-size: 14px;\n"
        "    color: #30313d;\n"
        "}\n"
        "\n"
        "b\n"
        "{\n"
        "    font-weight: 600;\n"
        "}\n"
        "\n"
        "div.dashed\n"
        "{\n"
        "    border: 1px dashed #c1c2c5;\n"
        "    border-radius: 8px;\n"
        "    padding: 11px;\n"
        "    width: 430px;\n"
        "}\n"
        "\n"
        "tr.sep\n"
        "{\n"
        "    height: 11px;\n"
        "}\n"
        "\n"
        "td\n"
        "{\n"
        "    font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Calibri, Helvetica, Arial, sans-serif;\n"
        "    font-size: 14px;\n"
        "    color: #30313d;\n"
        "    vertical-align: middle;\n"
        "    background-clip: padding-box;\n"
        "    border-radius: 2px;\n"
        "}\n"
        "\n"
        "td.head\n"
        "{\n"
        "    font-size: 14px;\n"
        "    padding: 3px 5px 3px 5px;\n"
        "    background-color: #e2e3e8;\n"
        "}\n"
        "\n"
        "td.white\n"
        "{\n"
        "    padding: 3px 4px 3px 4px;\n"
        "    background-color: #f7f8fa;\n"
        "}\n"
        "\n"
        "td.white0\n"
        "{\n"
        "    padding: 3px 4px 3px 4px;\n"
        "    background-color: #f3f4f6;\n"
        "}\n"
        "\n"
        "td.white1\n"
        "{\n"
        "    padding: 3px 4px 3px 4px;\n"
        "    background-color: #f0f1f3;\n"
        "}\n"
        "\n"
        "</style>\n"
        "\n"
        "</head>\n"
        "\r\n"
        "<body>\r\n"
        "x\r\n<br/>y"
        "\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(ProduceHtml("x\r\ny"), expected);
}

TEST(Regex, ProduceHtmlBreaksBeforeBlockTags)
{
    const std::string page = ProduceHtml("<table><tr><td>a</td></tr></table><p>b</p>");
    // 8 is the length of "<body>\r\n", so the text begins right after it, with the break put
    // before <table>.
    const auto body = page.substr(page.find("<body>\r\n") + 8);
    // Each table tag, opening or closing, gets a break before it, but of the paragraph tags only
    // the opening one does.
    EXPECT_EQ(body.substr(0, body.find("\r\n</body>")),
              "\r\n<table>\r\n<tr>\r\n<td>a\r\n</td>\r\n</tr>\r\n</table>\r\n<p>b</p>");
}
