/*
 * Checks a JSON tree of settings through its public methods: values are written or parsed under a
 * section and a key, read back by type, and printed for comparison with exact text. An empty
 * section name addresses the root object. Several tests parse the printed text again to show that
 * values and types survive. The last test measures the live heap while values are overwritten, and
 * is skipped where the heap can't be read.
 */
#include "core/Json.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// A failed print is reported here without ending the test, so the comparison in the caller still
// runs.
std::string print(const Json& json)
{
    std::string out;
    EXPECT_TRUE(json.toString(out));
    return out;
}

// Empty text isn't valid JSON, so parsed("", false) is the way these tests get an empty tree while
// also checking that the parse is refused.
Json parsed(const std::string& text, bool expectOk = true)
{
    Json json;
    EXPECT_EQ(json.fromString(text), expectOk) << text;
    return json;
}

} // namespace

TEST(JsonTest, PrintsSectionsAndRootKeysInOrderOfWriting)
{
    Json json = parsed("", false);
    // Members are printed in the order they were first written, with sections and root keys mixed:
    // OnStart comes after Audio because it was added later.
    json.writeInt("Audio", "ApiIndex", 0);
    json.writeInt("Audio", "Exclusive", 1);
    json.writeInt("", "OnStart", 2);
    EXPECT_EQ(print(json), "{\n"
                           "    \"Audio\": {\n"
                           "        \"ApiIndex\": 0,\n"
                           "        \"Exclusive\": 1\n"
                           "    },\n"
                           "    \"OnStart\": 2\n"
                           "}");
}

TEST(JsonTest, EmptyTreePrintsBraces)
{
    EXPECT_EQ(print(Json()), "{}");
    EXPECT_EQ(print(parsed("", false)), "{}");
    EXPECT_EQ(print(parsed("  {  }  ")), "{}");
}

TEST(JsonTest, RootKeyReadAndWrite)
{
    Json json = parsed("{}");
    EXPECT_EQ(json.readInt("", "OnStart", 0), 0);
    json.writeInt("", "OnStart", 2);
    EXPECT_EQ(json.readInt("", "OnStart", 0), 2);
    json.writeInt("Audio", "ApiIndex", 1);
    // Writing a key again changes its value in place, so ApiIndex is still printed before
    // DeviceName.
    json.writeInt("Audio", "ApiIndex", 3);
    json.writeString("Audio", "DeviceName", "Out");
    EXPECT_EQ(json.readInt("Audio", "ApiIndex", -1), 3);
    EXPECT_EQ(json.readString("Audio", "DeviceName", ""), "Out");
    EXPECT_EQ(print(json), "{\n    \"OnStart\": 2,\n    \"Audio\": {\n        \"ApiIndex\": 3,\n"
                           "        \"DeviceName\": \"Out\"\n    }\n}");
}

// Each value is read with every typed reader: only a value of exactly the
// requested kind is returned, everything else gives the default.
TEST(JsonTest, TypeTable)
{
    // The flags say which reader has to return the value. Where a flag is false the column beside
    // it is not used, and the reader's default is expected instead.
    struct Case
    {
        const char* text; // value of key "k" in section "S"
        bool isInt;
        int intValue;
        bool isDouble;
        double doubleValue;
        bool isString;
        const char* stringValue;
    };
    // The spelling decides the kind: 2 is an int, while 2.0 and 1e3 are doubles. 3000000000 is
    // above the largest int, 2147483647, and neither number reader returns it. The string with an
    // escaped NUL is valid but is read only up to the NUL.
    const Case cases[] = {
        {"12", true, 12, false, 0, false, ""},
        {"-2147483648", true, std::numeric_limits<int>::min(), false, 0, false, ""},
        {"\"12\"", false, 0, false, 0, true, "12"},
        {"2.0", false, 0, true, 2.0, false, ""},
        {"2", true, 2, false, 0, false, ""},
        {"5.0", false, 0, true, 5.0, false, ""},
        {"1e3", false, 0, true, 1000.0, false, ""},
        {"3000000000", false, 0, false, 0, false, ""},
        {"true", false, 0, false, 0, false, ""},
        {"null", false, 0, false, 0, false, ""},
        {"[1]", false, 0, false, 0, false, ""},
        {"{\"a\": 1}", false, 0, false, 0, false, ""},
        {"\"a\\u0000b\"", false, 0, false, 0, true, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json json = parsed(std::string("{\"S\": {\"k\": ") + c.text + "}}");
        // The defaults 77, 7.5 and "def" appear nowhere in the table, so a returned default can't
        // be mistaken for a value.
        const int intRead = json.readInt("S", "k", 77);
        const double doubleRead = json.readDouble("S", "k", 7.5);
        const std::string stringRead = json.readString("S", "k", "def");
        EXPECT_EQ(intRead, c.isInt ? c.intValue : 77);
        EXPECT_EQ(doubleRead, c.isDouble ? c.doubleValue : 7.5);
        EXPECT_EQ(stringRead, c.isString ? std::string(c.stringValue) : std::string("def"));
    }
}

TEST(JsonTest, DoubleWrittenWithFraction)
{
    Json json = parsed("", false);
    json.writeDouble("Audio", "Gain", 2.0);
    EXPECT_EQ(json.readDouble("Audio", "Gain", 0.0), 2.0);
    // A double isn't converted for the int reader, even when it is a whole number. This is why it
    // must be printed as 2.0: a plain 2 would come back as an int.
    EXPECT_EQ(json.readInt("Audio", "Gain", 9), 9);
    EXPECT_EQ(print(json), "{\n    \"Audio\": {\n        \"Gain\": 2.0\n    }\n}");

    // The printed form reads back to the same value and type.
    json.writeDouble("", "x", 0.1);
    Json again = parsed(print(json));
    // The comparison is exact, so the printed text needs enough digits to give the same double
    // again.
    EXPECT_EQ(again.readDouble("", "x", 0.0), 0.1);
    EXPECT_EQ(again.readDouble("Audio", "Gain", 0.0), 2.0);
}

TEST(JsonTest, NonFiniteDoubleLeavesKeyAndFileValid)
{
    Json json = parsed("", false);
    json.writeDouble("", "Volume", 0.5);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // JSON has no form for these numbers, so the write is ignored and the old value stays. In
        // a section that doesn't exist yet, not even the section is created, as the printed text
        // below shows.
        json.writeDouble("", "Volume", bad);
        json.writeDouble("S", "New", bad);
    }
    EXPECT_EQ(json.readDouble("", "Volume", 0.0), 0.5);
    const std::string text = print(json);
    EXPECT_EQ(text, "{\n    \"Volume\": 0.5\n}");
    EXPECT_TRUE(Json().fromString(text));
}

TEST(JsonTest, SectionNamesAreCaseSensitive)
{
    Json json = parsed("", false);
    json.writeInt("audio", "k", 1);
    json.writeInt("Audio", "k", 2);
    EXPECT_EQ(json.readInt("audio", "k", 0), 1);
    EXPECT_EQ(json.readInt("Audio", "k", 0), 2);
    // The third spelling matches neither section and gives the default.
    EXPECT_EQ(json.readInt("AUDIO", "k", 0), 0);
}

TEST(JsonTest, DuplicateKeyUsesFirstAndPrintsBoth)
{
    Json json = parsed("{\"k\": 1, \"k\": 2}");
    EXPECT_EQ(json.readInt("", "k", 0), 1);
    // Writing changes the same member that reading finds, the first one. The second is left alone
    // and is still printed.
    json.writeInt("", "k", 5);
    EXPECT_EQ(json.readInt("", "k", 0), 5);
    EXPECT_EQ(print(json), "{\n    \"k\": 5,\n    \"k\": 2\n}");
}

TEST(JsonTest, FailedParseKeepsTree)
{
    Json json = parsed("{\"k\": 1}");
    // Three of these texts hold a complete k = 2 before the error. The old value 1 must still be
    // read afterwards, so the tree may be replaced only once the whole text has parsed.
    for (const char* bad : {"{\"k\": 2} x", "{\"k\": 2,}", "", "{\"k\": 2 // c\n}", "{\"a\": NaN}"}) {
        EXPECT_FALSE(json.fromString(bad)) << bad;
        EXPECT_EQ(json.readInt("", "k", 0), 1);
    }
    // A new tree that did not parse is empty.
    Json fresh = parsed("{\"k\": 1} trailing", false);
    EXPECT_EQ(fresh.readInt("", "k", 0), 0);
    EXPECT_EQ(print(fresh), "{}");
}

TEST(JsonTest, NonObjectContainersReadAsAbsentAndAreReplacedOnWrite)
{
    // An array at the root is valid JSON but has no keys, so reads give their default. The first
    // write replaces it with an object.
    Json json = parsed("[1, 2]");
    EXPECT_EQ(json.readInt("", "k", 4), 4);
    EXPECT_EQ(json.readInt("S", "k", 4), 4);
    json.writeInt("", "k", 1);
    EXPECT_EQ(print(json), "{\n    \"k\": 1\n}");

    Json section = parsed("{\"Audio\": 7, \"Other\": \"x\"}");
    EXPECT_EQ(section.readInt("Audio", "ApiIndex", 4), 4);
    // The number under Audio gives way to a section, and the member beside it is untouched.
    section.writeInt("Audio", "ApiIndex", 1);
    EXPECT_EQ(section.readInt("Audio", "ApiIndex", 4), 1);
    EXPECT_EQ(section.readString("", "Other", ""), "x");

    // A root key may turn a section into a value and back.
    section.writeString("", "Audio", "text");
    EXPECT_EQ(section.readString("", "Audio", ""), "text");
    EXPECT_EQ(section.readInt("Audio", "ApiIndex", 4), 4);
}

TEST(JsonTest, KeyChangesTypeOnWrite)
{
    Json json = parsed("", false);
    json.writeString("S", "k", "12");
    // A key holds one value of one kind, so the int removes the text, and the string reader gives
    // its default although the digits are the same.
    json.writeInt("S", "k", 12);
    EXPECT_EQ(json.readString("S", "k", "d"), "d");
    EXPECT_EQ(json.readInt("S", "k", 0), 12);
}

TEST(JsonTest, TextsAreCutAtNulAndEscapedOnPrint)
{
    Json json = parsed("", false);
    // The explicit lengths carry the NULs into the call; without them the literals would already
    // be cut and the test would show nothing. Key and value are stored as "ke" and "va".
    json.writeString("", std::string("ke\0y", 4), std::string("va\0lue", 6));
    EXPECT_EQ(json.readString("", "ke", ""), "va");
    // The quote, the backslash and the control characters are escaped on printing, while the two
    // bytes of the UTF-8 character pass through unchanged.
    json.writeString("", "q", "a\"b\\c\n\x01\xC3\xA9");
    EXPECT_EQ(print(json), "{\n    \"ke\": \"va\",\n    \"q\": \"a\\\"b\\\\c\\n\\u0001\xC3\xA9\"\n}");
    Json again = parsed(print(json));
    EXPECT_EQ(again.readString("", "q", ""), "a\"b\\c\n\x01\xC3\xA9");
}

TEST(JsonTest, FindString)
{
    Json json = parsed("{\"a\": \"x\", \"b\": 1, \"S\": {\"c\": \"y\"}}");
    // Only a text directly at the root is found. The number b, the key c inside a section and a
    // missing key all give an empty optional.
    EXPECT_EQ(json.findString("a"), std::optional<std::string>("x"));
    EXPECT_FALSE(json.findString("b"));
    EXPECT_FALSE(json.findString("c"));
    EXPECT_FALSE(json.findString("missing"));
}

// The settings are written to for as long as the program runs (a font or a
// folder stored each time the user picks one): a value written over another
// gives the old one's memory back.
TEST(JsonTest, RewritingValuesKeepsTheTreeItsSize)
{
    if (!testsupport::liveHeapBytes())
        GTEST_SKIP() << "needs a sanitizer build to read the heap's size";
    // Both texts are too long for the inline storage of std::string, and their lengths differ, so
    // a value can't always be replaced by one of equal size.
    const std::string longText(100, 'f'), otherText(120, 'g');
    struct Case
    {
        const char* name;
        // The round number lets a case alternate between two kinds of value, so that each write
        // replaces something different.
        std::function<void(Json&, int round)> write;
    };
    const Case cases[] = {
        {"a long text over a long text",
         [&](Json& j, int round) { j.writeString("Appearance", "font", round % 2 ? longText : otherText); }},
        {"a text over a number and back",
         [&](Json& j, int round) {
             if (round % 2)
                 j.writeString("Color0", "color01", longText);
             else
                 j.writeInt("Color0", "color01", round);
         }},
        {"a section over a text and back",
         [&](Json& j, int round) {
             if (round % 2)
                 j.writeString("", "Audio", longText);
             else
                 j.writeString("Audio", "DeviceName", otherText);
         }},
    };
    for (const Case& c : cases) {
        // Audio starts as a number, so the last case has to replace it on its first write.
        Json json = parsed("{\"Appearance\": {\"font\": \"" + longText + "\"}, \"Audio\": 1}");
        // These rounds let one-time allocations happen before the first reading. Both loops end on
        // an odd round, 19 and 1999, so the tree holds the same values at the two readings.
        for (int round = 0; round < 20; ++round)
            c.write(json, round);
        const std::size_t before = *testsupport::liveHeapBytes();
        for (int round = 0; round < 2000; ++round)
            c.write(json, round);
        const std::size_t after = *testsupport::liveHeapBytes();
        // 2,000 writes of 100 bytes and more: anything kept per write shows.
        EXPECT_LT(after, before + 8192) << c.name << ": grew by " << after - before << " bytes";
    }
}
