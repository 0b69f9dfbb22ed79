// Paths and file names: decomposition, repair, absolute forms and comparison.
#include "core/Paths.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(Paths, DecompositionTable)
{
    struct Row { const char* path; const char* name; const char* title; const char* ext; const char* parent; };
    // Only the last dot splits off an extension, and a dot at the very start does not. A trailing
    // dot leaves the extension empty and is missing from the title as well. After a trailing slash
    // the name is empty and the whole folder is the parent.
    const Row rows[] = {
        {"/a/b/Piano.WAV", "Piano.WAV", "Piano", "WAV", "/a/b"},
        {"/a/b/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "/a/b"},
        {"/a/b/.hidden", ".hidden", ".hidden", "", "/a/b"},
        {"/a/b/name.", "name.", "name", "", "/a/b"},
        {"/a/b/", "", "", "", "/a/b"},
        {"Piano.wav", "Piano.wav", "Piano", "wav", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(GetFileName(r.path), r.name);
        EXPECT_EQ(GetCompactPath(r.path), r.name);
        EXPECT_EQ(GetFileTitle(r.path), r.title);
        EXPECT_EQ(GetFileExtension(r.path), r.ext);
        EXPECT_EQ(GetParentPathRel(r.path), r.parent);
    }
}

TEST(Paths, ValidFilenameTable)
{
    // std::string rather than const char*, because two inputs contain a NUL and must carry their
    // length.
    struct Row { std::string in, out; };
    const Row rows[] = {
        {"Intro: Live", "Intro  Live"},
        {"*2*", "2"},
        {"  lead  ", "  lead"},
        {"a/b\\c", "abc"},
        {"???", ""},
        {"name...", "name..."},
        {"Say \"hi\"", "Say 'hi'"},
        {"Bass /", "Bass"},
        {"<a|b>\t\r\n", "ab"},
        {".", "_"},
        {"..", "_"},
        {"/..", "_"},
        {"...", "..."},
        {std::string("ev\0il", 5), "evil"},
        {std::string("..\0", 3), "_"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const Row& r : rows) EXPECT_EQ(ValidFilename(r.in), r.out) << "'" << r.in << "'";
}

TEST(Paths, FixPathTurnsBackslashesOnly)
{
    std::string p = "C:\\Samples\\Kick.wav";
    EXPECT_EQ(GetFileName(p), p); // a backslash does not separate elements
    FixPath(p);
    EXPECT_EQ(p, "C:/Samples/Kick.wav");
    // Backslashes are swapped one for one: a doubled separator is not merged and the final slash
    // stays.
    std::string q = "a\\\\b/";
    FixPath(q);
    EXPECT_EQ(q, "a//b/");
}

TEST(Paths, NiceTitleAndReturnedPathsFollowSeparatorRule)
{
    // Each underscore becomes a space, even the last one, and the result is not trimmed.
    EXPECT_EQ(GetNiceFileTitle("/x/Grand_Piano_.wav"), "Grand Piano ");
    EXPECT_EQ(GetNiceFileTitle("My_Piano_C3.wav"), "My Piano C3");
    // Elements keep backslashes; returned paths do not.
    EXPECT_EQ(GetFileName("/x/a\\b.wav"), "a\\b.wav");
    EXPECT_EQ(GetParentPathRel("/x\\y/a.wav"), "/x/y");
    EXPECT_EQ(GetAbsolutePath("/x\\y/a.wav"), "/x/y/a.wav");
}

TEST(Paths, MatchesExtensions)
{
    const qv::vector<std::string> wav = {"wav"}, audio = {"aif", "WAV"}, none, withEmpty = {"wav", ""};
    EXPECT_EQ(GetFileExtension("Piano.WAV"), "WAV");
    EXPECT_TRUE(MatchesExtensions("Piano.WAV", wav));
    EXPECT_TRUE(MatchesExtensions("/x/a.wav", audio));
    // An empty list matches no file, not even one without an extension; that takes an empty entry
    // in the list.
    EXPECT_FALSE(MatchesExtensions("Piano.WAV", none));
    EXPECT_FALSE(MatchesExtensions("", none));
    EXPECT_FALSE(MatchesExtensions("/x/a.wave", audio));
    // Only the part after the last dot is compared, here "gz", so an entry with a dot inside
    // cannot match.
    EXPECT_FALSE(MatchesExtensions("/x/archive.tar.gz", {"tar.gz"}));
    EXPECT_FALSE(MatchesExtensions("/x/noext", wav));
    EXPECT_TRUE(MatchesExtensions("/x/noext", withEmpty));
    EXPECT_TRUE(MatchesExtensions("/x/.hidden", withEmpty));
    // Non-ASCII texts compare exactly.
    EXPECT_FALSE(MatchesExtensions("a.\xC3\x89T", {"\xC3\xA9t"}));
    EXPECT_TRUE(MatchesExtensions("a.\xC3\x89T", {"\xC3\x89T"}));
}

TEST(Paths, AbsoluteParentAndRoot)
{
    const std::string cwd = fs::current_path().string();
    // GetParentPath makes the path absolute first, so a bare name lies in the current folder,
    // where GetParentPathRel gives an empty text.
    EXPECT_EQ(GetParentPath("Kick.wav"), cwd);
    EXPECT_EQ(GetParentPathRel("Kick.wav"), "");
    EXPECT_EQ(GetParentPath("a/b.txt"), cwd + "/a");
    EXPECT_EQ(GetAbsolutePath("/a/./b/../c"), "/a/./b/../c"); // never normalised
    EXPECT_EQ(GetAbsolutePath("x/../y"), cwd + "/x/../y");
    // The empty path is joined like any other, which leaves the separator at the end.
    EXPECT_EQ(GetAbsolutePath(""), cwd + "/");
    EXPECT_EQ(GetRootPath("rel/x"), "/");
    EXPECT_EQ(GetRootPath("/a/b"), "/");
    EXPECT_EQ(GetCurrentPath(), cwd);
}

TEST(Paths, CanonicalResolvesAndRaisesForMissing)
{
    testsupport::TempDir t;
    const std::string f = t.write("a.wav", "x");
    const std::string base = fs::canonical(t.path()).string();
    // The folder must exist, because "sub/.." is resolved through the file system and not by
    // cutting text.
    fs::create_directory(t.path() / "sub");
    EXPECT_EQ(GetCanonicalPath(t.path().string() + "/sub/../a.wav"), base + "/a.wav");
    EXPECT_THROW(GetCanonicalPath(t.file("missing")), fs::filesystem_error);
}

TEST(Paths, PathCompare)
{
    testsupport::TempDir t;
    const std::string a = t.write("a.wav", "x");
    const std::string b = t.write("b.wav", "x");
    // Equality means the same file on disk: a link equals its target, but b.wav differs from a.wav
    // despite equal contents.
    fs::create_symlink(a, t.path() / "link.wav");
    EXPECT_TRUE(PathCompare(a, t.path().string() + "/./a.wav"));
    EXPECT_TRUE(PathCompare(t.file("link.wav"), a));
    EXPECT_FALSE(PathCompare(a, b));
    // A missing file equals nothing, not even the same path.
    EXPECT_FALSE(PathCompare(t.file("missing.wav"), t.file("missing.wav")));
    EXPECT_FALSE(PathCompare(a, t.file("missing.wav")));
}

TEST(Paths, SetCurrentPathUsesFolderOfFileAndIgnoresMissing)
{
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // temporary folder goes away.
    const fs::path before = fs::current_path();
    testsupport::TempDir t;
    fs::create_directory(t.path() / "d");
    const std::string f = t.write("d/f.txt", "x");
    SetCurrentPath(t.file("missing"));
    EXPECT_EQ(fs::current_path(), before);
    SetCurrentPath(f);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), t.path() / "d"));
    fs::current_path(before);
}
