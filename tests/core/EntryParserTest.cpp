// Values from sample file names through {placeholder} patterns.
#include "core/EntryParser.h"

#include <gtest/gtest.h>

namespace {

// The table the sample import passes.
qv::vector<Entry> keybankEntries()
{
    qv::vector<Entry> e;
    e.push_back({"Instrument Name", qv::vector<std::string>{"name"}});
    e.push_back({"Root Key", qv::vector<std::string>{"key", "root"}});
    e.push_back({"Velocity Limit", qv::vector<std::string>{"velo", "velocity"}});
    return e;
}

std::vector<std::string> parse(const std::string& pattern, std::string_view name)
{
    EntryParser p(pattern);
    EXPECT_TRUE(p.regex.has_value()) << pattern;
    if (!p.regex)
        return {};
    EXPECT_EQ(p.regex->error(), "") << pattern;
    const auto r = p.parseEntries(keybankEntries(), name);
    return std::vector<std::string>(r.begin(), r.end());
}

using V = std::vector<std::string>;

} // namespace

TEST(EntryParser, Table)
{
    const struct { const char* pattern; const char* name; V expected; } rows[] = {
        {"{name}_{key}_{velo}", "Strings_C3_100", {"Strings", "C3", "100"}},
        {"x{name}", "ax_y", {"_y", "", ""}},
        {"A.B{name}", "AxBq", {"", "", ""}},
        {"A.B{name}", "A.Bq", {"q", "", ""}},
        {"{other}_{name}", "a_b", {"b", "", ""}},
        {"{key}-{root}", "C3-D4", {"", "D4", ""}},
        {"{key}-{root}", "C3-", {"", "C3", ""}},
        {"{name}_{key}", "Grand_Piano_C3", {"Grand_Piano", "C3", ""}},
        {"", "anything", {"", "", ""}},
        {"({name})+[{velocity}]$", "x(Pad)+[64]$", {"Pad", "", "64"}},
        {"{name}^{key}", "Bass^E1", {"Bass", "E1", ""}},
        {"{name} {key}?", "Lead A", {"Lead", "A", ""}}, // "?" keeps its meaning
        {"{Name}", "x", {"", "", ""}},                  // names compare exactly
    };
    for (const auto& r : rows)
        EXPECT_EQ(parse(r.pattern, r.name), r.expected) << r.pattern << " on " << r.name;
}

TEST(EntryParser, Fields)
{
    EntryParser p("{name}_{}_{key}");
    EXPECT_EQ(std::vector<std::string>(p.fields.begin(), p.fields.end()), (V{"name", "", "key"}));
    EXPECT_TRUE(EntryParser("").fields.empty());
}

TEST(EntryParser, UnpairedBracketsLeaveNoExpression)
{
    for (const char* pattern : {"{name", "{nam}e}", "name}", "{a}}"})
        EXPECT_FALSE(EntryParser(pattern).regex.has_value()) << pattern;
    // Absent expression: parsing gives empty texts instead of failing.
    EntryParser p("{name");
    EXPECT_EQ(p.parseEntries(keybankEntries(), "x").size(), 3u);
}

TEST(EntryParser, CompileErrorsAreReported)
{
    for (const char* pattern : {"*{name}", "{name}\\"}) {
        EntryParser p(pattern);
        ASSERT_TRUE(p.regex.has_value()) << pattern;
        EXPECT_NE(p.regex->error(), "") << pattern;
        const auto r = p.parseEntries(keybankEntries(), "abc");
        EXPECT_EQ(std::vector<std::string>(r.begin(), r.end()), (V{"", "", ""}));
    }
}

TEST(EntryParser, RunawayBacktrackingEndsAsNoMatch)
{
    // Nested repeats over a title the pattern cannot match would backtrack
    // for ages; the bound stops the search and the title gives no values.
    const std::string title(60, 'a');
    EntryParser p("{name}*{key}*{velo}*!");
    ASSERT_TRUE(p.regex.has_value());
    EXPECT_EQ(p.regex->error(), "");
    const auto r = p.parseEntries(keybankEntries(), title);
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.end()), (V{"", "", ""}));
    // The same expression still matches a title it fits.
    RegexSearch search;
    EXPECT_TRUE(search.search("Pad C3 64!", *p.regex, false));
    EXPECT_FALSE(search.search(title, *p.regex, false));
}
