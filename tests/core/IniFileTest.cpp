// The INI reader and the printer of INI sections.
#include "core/IniFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Positions that were skipped in the text show up as empty strings, so a comparison checks the
// gaps as well as the values.
std::vector<std::string> list(const IniSection& s)
{
    return std::vector<std::string>(s.intValues.begin(), s.intValues.end());
}

// Sorting keeps the tests independent of the order in which the section names come back.
std::vector<std::string> sorted(const qv::vector<std::string>& v)
{
    std::vector<std::string> out(v.begin(), v.end());
    std::sort(out.begin(), out.end());
    return out;
}

// A missing title fails the test but still gives a reference to an empty section, so the caller
// can go on without following the end iterator. That section is static because the reference
// outlives the call.
const IniSection& section(const IniFile& ini, const std::string& title)
{
    static const IniSection none("", "");
    const auto it = ini.sections.find(title);
    EXPECT_NE(it, ini.sections.end()) << title;
    return it == ini.sections.end() ? none : *it->second;
}

// On Linux this is in kilobytes. It is a peak and doesn't fall when memory is freed, so a
// difference of two readings also catches memory that was used only for a moment.
long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a forked child and returns true when it returned true and
// the child's peak resident size grew by less than `limitMb` meanwhile.
bool inChildWithin(long limitMb, const std::function<bool()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A child that hangs is ended by the signal, and the parent then returns false instead of
        // waiting forever.
        alarm(120);
        const long before = maxRssKb();
        const bool ok = work();
        const long grown = maxRssKb() - before;
        // _exit leaves out the exit handlers and the flushing of output buffers that the child
        // inherited from the parent. The limit is in megabytes, so 100 becomes 102,400 kilobytes.
        _exit(ok && grown < limitMb * 1024 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, such as after a crash or the alarm, counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(IniFile, EmptyTextAndComments)
{
    IniFile ini;
    // The result tells whether there was any text, not whether a section was found: the comments
    // below give true and still leave no section.
    EXPECT_FALSE(ini.addString(""));
    EXPECT_TRUE(ini.sections.empty());
    EXPECT_TRUE(ini.addString("; one\n;two\n"));
    EXPECT_TRUE(ini.sections.empty());
}

TEST(IniFile, LinesBeforeTheFirstSectionAreIgnored)
{
    IniFile ini;
    // The two value lines are dropped for want of a section, but the group line is kept and
    // applies to the section that follows.
    ini.addString("x=1\n=a\n.Group\n[A]\ny=2\n");
    ASSERT_EQ(ini.sections.size(), 1u);
    const IniSection& a = section(ini, "A");
    EXPECT_EQ(a.stringValue("x"), "");
    EXPECT_EQ(a.stringValue("y"), "2");
    EXPECT_TRUE(a.intValues.empty());
    EXPECT_EQ(a.group, "Group");
    EXPECT_EQ(a.title, "A");
}

TEST(IniFile, KeyedValues)
{
    IniFile ini;
    // The first value of a key stays, so x remains 1. A line is split at its first "=", which
    // leaves "v=w" as the value of k, and spaces stay part of the key and the value. A line
    // without "=" is stored with its text as both.
    ini.addString("[A]\nx=1\nx=2\na = 1\nabc\ntotal=5\nk=v=w\n");
    const IniSection& a = section(ini, "A");
    EXPECT_EQ(a.stringValue("x"), "1");
    EXPECT_EQ(a.stringValue("a "), " 1");
    EXPECT_EQ(a.stringValue("a"), "");
    EXPECT_EQ(a.stringValue("abc"), "abc");
    EXPECT_EQ(a.stringValue("total"), "5");
    EXPECT_EQ(a.stringValue("k"), "v=w");
    // The string_view selects the overload that prints by key; the one taking an int prints by
    // position.
    EXPECT_EQ(a.printLine(std::string_view("x")), "x=1\n");
    EXPECT_EQ(a.printLine(std::string_view("missing")), "");
    EXPECT_EQ(a.printTitle(), "[A]\n");
}

TEST(IniFile, NumberedValues)
{
    // A number past the end fills the gap with empty values, while a number already passed just
    // appends. In the third row 2=b gives two gaps and b, and 1=a then lands at position 3. A bare
    // number such as 12 is its own value at that position. In the last row only "=" with its
    // carriage return is long enough to count.
    const struct { const char* text; std::vector<std::string> list; } rows[] = {
        {"[A]\n=a\n=b\n", {"a", "b"}},
        {"[A]\n1=a\n2=b\n", {"", "a", "b"}},
        {"[A]\n2=b\n1=a\n", {"", "", "b", "a"}},
        {"[A]\n12\n", {"", "", "", "", "", "", "", "", "", "", "", "", "12"}},
        {"[A]\n=a\n0=b\n0=c\n", {"a", "b", "c"}},
        {"[A]\n=\r\n=\n", {""}},
    };
    for (const auto& r : rows) {
        IniFile ini;
        ini.addString(r.text);
        EXPECT_EQ(list(section(ini, "A")), r.list) << r.text;
    }
    IniFile ini;
    ini.addString("[A]\n=a\n=b\n");
    const IniSection& a = section(ini, "A");
    EXPECT_EQ(a.intValue(0), "a");
    EXPECT_EQ(a.intValue(1), "b");
    EXPECT_EQ(a.intValue(2), "");
    EXPECT_EQ(a.intValue(-1), "");
    // The position isn't printed, so reading the lines back depends on their order.
    EXPECT_EQ(a.printLine(1), "=b\n");
    EXPECT_EQ(a.printLine(2), "");
}

TEST(IniFile, SectionTitles)
{
    IniFile ini;
    // A title ends at the closing bracket or, without one, at the end of the line, and text after
    // the bracket is ignored. An empty title makes a section like the others.
    ini.addString("[B\n=1\n[]\n=2\n[C]trailing\n=3\n [D]\n");
    EXPECT_EQ(list(section(ini, "B")), (std::vector<std::string>{"1"}));
    EXPECT_EQ(list(section(ini, "")), (std::vector<std::string>{"2"}));
    EXPECT_EQ(list(section(ini, "C")), (std::vector<std::string>{"3"}));
    // A line that does not begin with "[" is a key line.
    EXPECT_EQ(section(ini, "C").stringValue(" [D]"), " [D]");
    EXPECT_EQ(ini.sections.count("D"), 0u);
}

TEST(IniFile, SameTitleReplacesTheSection)
{
    IniFile ini;
    // The second [A] starts from nothing: neither the key nor the positional value of the first is
    // merged in.
    ini.addString("[A]\nx=1\n=a\n[A]\ny=2\n");
    const IniSection& a = section(ini, "A");
    EXPECT_EQ(a.stringValue("x"), "");
    EXPECT_EQ(a.stringValue("y"), "2");
    EXPECT_TRUE(a.intValues.empty());
    // Also across calls, and group text does not carry over.
    ini.addString(".G\n[B]\n");
    ini.addString("[A]\nz=3\n[C]\n");
    EXPECT_EQ(section(ini, "A").stringValue("z"), "3");
    EXPECT_EQ(section(ini, "A").stringValue("y"), "");
    EXPECT_EQ(section(ini, "B").group, "G");
    EXPECT_EQ(section(ini, "C").group, "");
}

TEST(IniFile, GroupLines)
{
    IniFile ini;
    // A group line applies to the sections after it until the next group line, so both banks share
    // the first one. No section here is without a group, hence the empty result for "".
    ini.addString(".Patch Names\n[Bank 1]\n[Bank 2]\n.Drums\n[Kit]\n");
    EXPECT_EQ(sorted(ini.getSectionNames("Patch Names")), (std::vector<std::string>{"Bank 1", "Bank 2"}));
    EXPECT_EQ(sorted(ini.getSectionNames("Drums")), (std::vector<std::string>{"Kit"}));
    EXPECT_TRUE(ini.getSectionNames("").empty());
}

TEST(IniFile, Include)
{
    IniFile ini;
    // The values are copied in at the place of the include line, ahead of z. Only sections already
    // read can be found, so the include of Later adds nothing, even though that section follows.
    ini.addString("[B]\n=x\n=y\n[C]\n_include=B\n=z\n_include=Later\n[Later]\n=l\n");
    EXPECT_EQ(list(section(ini, "C")), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(section(ini, "C").stringValue("_include"), "");

    // A section is included at most once into each section, itself too.
    IniFile self;
    // The first include doubles a and b, c is appended, and the second include is ignored. T then
    // takes the five finished values of S once.
    self.addString("[S]\n=a\n=b\n_include=S\n=c\n_include=S\n[T]\n_include=S\n_include=S\n");
    EXPECT_EQ(list(section(self, "S")), (std::vector<std::string>{"a", "b", "a", "b", "c"}));
    EXPECT_EQ(list(section(self, "T")), (std::vector<std::string>{"a", "b", "a", "b", "c"}));
}

// Lines that include a section into itself over and over, or a chain of
// sections each doubling the one before, stay bounded.
TEST(IniFile, IncludesCannotExplode)
{
    // Only the first of the 64 lines takes effect, giving two values; if each one doubled the
    // section there would be 2^64.
    std::string text = "[S]\n=a\n";
    for (int i = 0; i < 64; ++i)
        text += "_include=S\n";
    IniFile self;
    self.addString(text);
    EXPECT_EQ(section(self, "S").intValues.size(), 2u);

    // Each section takes the one before and then itself, which doubles the count: 2, 4, 8, 16 for
    // S0 to S3. Without a limit S63 would reach 2^64 values.
    std::string chain = "[S0]\n=a\n=b\n";
    for (int i = 1; i < 64; ++i)
        chain += "[S" + std::to_string(i) + "]\n_include=S" + std::to_string(i - 1) + "\n_include=S" +
                 std::to_string(i) + "\n";
    IniFile doubled;
    doubled.addString(chain);
    size_t total = 0;
    for (int i = 0; i < 64; ++i) {
        const size_t n = section(doubled, "S" + std::to_string(i)).intValues.size();
        EXPECT_LE(n, size_t(IniFile::max_position) + 1);
        total += n;
    }
    // The 2 stands for the lines written in S0 itself, which are not included from anywhere.
    EXPECT_LE(total, size_t(IniFile::max_included) + 2);
    EXPECT_EQ(section(doubled, "S3").intValues.size(), 16u); // small chains expand in full
}

TEST(IniFile, LineEnds)
{
    IniFile crlf, lf;
    crlf.addString("[A]\r\nx=1\r\n=a\r\n=\r\n;c\r\n");
    lf.addString("[A]\nx=1\n=a\n=\n;c\n");
    EXPECT_EQ(section(crlf, "A").stringValue("x"), "1");
    // The one-character line counts two characters with its carriage return.
    EXPECT_EQ(list(section(crlf, "A")), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(list(section(lf, "A")), (std::vector<std::string>{"a"}));
    // The last line needs no line end.
    IniFile last;
    last.addString("[A]\n=end");
    EXPECT_EQ(list(section(last, "A")), (std::vector<std::string>{"end"}));
}

TEST(IniFile, Total)
{
    IniFile ini;
    // A numeric Total reserves room for the positional values but adds none, and it stays readable
    // as a key. The text "12x" is no number, so nothing is reserved for C.
    ini.addString("[A]\nTotal=300\n=a\n[B]\nTotal=-5\nTotal=7\n[C]\nTotal=12x\n");
    const IniSection& a = section(ini, "A");
    EXPECT_GE(a.intValues.capacity(), 300u);
    EXPECT_EQ(a.stringValue("Total"), "300");
    EXPECT_EQ(list(a), (std::vector<std::string>{"a"}));
    EXPECT_EQ(section(ini, "B").stringValue("Total"), "-5");
    EXPECT_EQ(section(ini, "C").intValues.capacity(), 0u);
}

TEST(IniFile, HugePositionsAndTotalsStaySmall)
{
    // Two billion positions would take about 2 GB even at one byte each, far over the limit of 100
    // MB. The key is dropped, so y gets position 0. The child process keeps the measurement apart
    // from the other tests.
    EXPECT_TRUE(inChildWithin(100, [] {
        IniFile ini;
        ini.addString("[A]\n2000000000=x\n=y\n");
        return section(ini, "A").intValues.size() == 1 && section(ini, "A").intValue(0) == "y";
    }));
    EXPECT_TRUE(inChildWithin(100, [] {
        IniFile ini;
        ini.addString("[A]\nTotal=2000000000\n=y\n");
        return section(ini, "A").intValues.size() == 1 && section(ini, "A").stringValue("Total") == "2000000000";
    }));
    // Keys and totals far beyond 64 bits are read without overflow.
    IniFile ini;
    // The line with 65536 is accepted and fills 0 to 65535 with empty values. The larger keys are
    // ignored rather than moved to the highest position, where x would otherwise stand.
    ini.addString("[A]\n99999999999=x\n9999999999999999999999999=y\nTotal=99999999999999999999999\n65536=z\n");
    const IniSection& a = section(ini, "A");
    ASSERT_EQ(a.intValues.size(), 65537u);
    EXPECT_EQ(a.intValue(65536), "z");
    EXPECT_EQ(a.intValue(0), "");
}

TEST(IniFile, AddFile)
{
    testsupport::TempDir dir;
    IniFile ini;
    // A missing file and an empty one give the same result, and neither leaves a section behind.
    EXPECT_FALSE(ini.addFile(dir.file("missing.ini")));
    EXPECT_FALSE(ini.addFile(dir.write("empty.ini", "")));
    EXPECT_TRUE(ini.sections.empty());
    EXPECT_TRUE(ini.addFile(dir.write("a.ini", "[Bank]\n=One\n=Two\n")));
    EXPECT_EQ(list(section(ini, "Bank")), (std::vector<std::string>{"One", "Two"}));
}

TEST(IniFile, PrintedSectionReadsBack)
{
    // Values added directly may be empty, unlike those from a text with plain line feeds, which is
    // why the list read back below is shorter.
    IniSection s("Bank 1", "");
    s.addInt(0, "Piano");
    s.addInt(1, "");
    s.addInt(2, "a=b");
    std::string text = s.printTitle();
    for (int i = 0; i < int(s.intValues.size()); ++i)
        text += s.printLine(i);
    EXPECT_EQ(text, "[Bank 1]\n=Piano\n=\n=a=b\n");
    IniFile ini;
    ini.addString(text);
    // The line of an empty value ("=") is one character long and is skipped.
    EXPECT_EQ(list(section(ini, "Bank 1")), (std::vector<std::string>{"Piano", "a=b"}));

    IniSection copy(s);
    EXPECT_EQ(copy.title, "Bank 1");
    EXPECT_EQ(list(copy), list(s));
}
