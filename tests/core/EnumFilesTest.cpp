// File enumeration, dialog filters and the stderr colour scope.
#include "core/EnumFiles.h"

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

// Copies the project's vector into a std::vector, so that results can be compared directly with
// the V lists written in the tests.
V vec(const qv::vector<std::string>& v)
{
    return V(v.begin(), v.end());
}

// Takes its list by value and sorts the copy. It serves checks where only the set of paths
// matters, since readdir promises no order.
V sorted(V v)
{
    std::sort(v.begin(), v.end());
    return v;
}

qv::vector<std::string> exts(std::initializer_list<std::string> e)
{
    return qv::vector<std::string>(e);
}

// Only the name's extension is lowered, so ext must be given in lower case: "Kick.WAV" matches
// "wav".
bool hasExt(const std::string& name, const std::string& ext)
{
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name and not an extension, so ".wav" counts as having none.
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string e = name.substr(dot + 1);
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return e == ext;
}

// A reference walk straight over readdir: matching files, and each folder's
// files where the folder was met.
void referenceWalk(const std::string& folder, const std::string& ext, V& out)
{
    DIR* d = opendir(folder.c_str());
    // The fatal assertions return from the current function and need it to be void, which is why
    // the paths come back through out.
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        // stat looks through links, so a dangling one would stop the walk here; the trees walked
        // by this function hold no links.
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            if (hasExt(name, ext))
                out.push_back(path);
        } else if (S_ISDIR(st.st_mode)) {
            referenceWalk(path, ext, out);
        }
    }
    closedir(d);
}

// A tree of wave files and others, three levels deep.
std::string makeTree(const testsupport::TempDir& dir)
{
    dir.write("t/Kick.WAV", "x");
    // Has no extension by the rule in hasExt. Five files of this tree match "wav": Kick.WAV,
    // snare.wav, hat.wav, tom.wav and z.wav.
    dir.write("t/.wav", "x");
    dir.write("t/readme.txt", "x");
    dir.write("t/a/snare.wav", "x");
    dir.write("t/a/b/hat.wav", "x");
    dir.write("t/a/b/hat.aif", "x");
    dir.write("t/c/tom.wav", "x");
    dir.write("t/z.wav", "x");
    // A folder without files adds nothing to a file walk but must still show up where folders are
    // listed.
    fs::create_directories(dir.path() / "t" / "empty");
    return dir.file("t");
}

} // namespace

TEST(EnumFiles, OneLevel)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    EXPECT_EQ(sorted(vec(EnumFiles(t, exts({"wav"}), false))), (V{t + "/Kick.WAV", t + "/z.wav"}));
    // An empty extension list matches nothing; it does not mean every file.
    EXPECT_TRUE(EnumFiles(t, exts({}), true).empty());
    EXPECT_TRUE(EnumFiles(dir.file("missing"), exts({"wav"}), true).empty());
    // A file stands for its folder.
    EXPECT_EQ(sorted(vec(EnumFiles(t + "/z.wav", exts({"wav"}), false))), (V{t + "/Kick.WAV", t + "/z.wav"}));
    // The trailing slash must not be doubled in the results, and "WAV" finds z.wav as well, so
    // case is ignored on both sides.
    EXPECT_EQ(sorted(vec(EnumFiles(t + "/", exts({"txt", "WAV"}), false))),
              (V{t + "/Kick.WAV", t + "/readme.txt", t + "/z.wav"}));
}

TEST(EnumFiles, RecursiveFollowsDirectoryOrder)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    V expected;
    referenceWalk(t, "wav", expected);
    // Guards the comparison below, which would also pass if both walks found nothing.
    ASSERT_EQ(expected.size(), 5u);
    // Compared unsorted: both walks read the same unchanged folders, so the order has to agree
    // too.
    EXPECT_EQ(vec(EnumFiles(t, exts({"wav"}), true)), expected);
}

TEST(EnumFiles, ExpandDir)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    const std::string readme = t + "/readme.txt";
    // Only the folder is filtered by extension. The text file and the path that does not exist are
    // passed on as given.
    const qv::vector<std::string> input{t + "/a", readme, dir.file("not there.xyz")};
    // The folder's files in walk order, then the entries given directly.
    const V out = vec(ExpandDir(input, exts({"wav"})));
    // Two files from the folder (snare.wav and hat.wav) plus the two direct entries. It is fatal
    // because the lines below index up to out[3].
    ASSERT_EQ(out.size(), 4u);
    V walk;
    referenceWalk(t + "/a", "wav", walk);
    EXPECT_EQ(V(out.begin(), out.begin() + 2), walk);
    EXPECT_EQ(out[2], readme);
    EXPECT_EQ(out[3], dir.file("not there.xyz"));
}

TEST(EnumFiles, FoldersAndFiles)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    // Without extensions only folders are listed, and only those of the first level: a/b stays
    // out.
    EXPECT_EQ(sorted(vec(EnumFoldersAndFiles(t, exts({})))), (V{t + "/a", t + "/c", t + "/empty"}));
    EXPECT_EQ(sorted(vec(EnumFoldersAndFiles(t, exts({"wav"})))),
              (V{t + "/Kick.WAV", t + "/a", t + "/c", t + "/empty", t + "/z.wav"}));
    EXPECT_TRUE(EnumFoldersAndFiles(dir.file("missing"), exts({"wav"})).empty());
}

TEST(EnumFiles, LinksAreFollowedButLoopsEnd)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    // Followed blindly, this link would lead through a/b/loop/a/b/loop without end.
    fs::create_directory_symlink(t, t + "/a/b/loop");  // back to the top
    fs::create_directory_symlink(t + "/a", t + "/c/up"); // to a sibling's parent
    fs::create_symlink(t + "/z.wav", t + "/c/link.wav");
    fs::create_symlink(t + "/gone.wav", t + "/c/dangling.wav");
    // The dangling link in c must be passed over without raising.
    const V files = vec(EnumFiles(t, exts({"wav"}), true));
    // Every file once: the link to a file counts as a file of its own.
    V names;
    for (const auto& f : files)
        names.push_back(fs::path(f).filename().string());
    // Names are compared instead of paths, because folder a may be met directly or first through
    // c/up, depending on directory order. The five files of the tree plus link.wav make six.
    EXPECT_EQ(sorted(names), (V{"Kick.WAV", "hat.wav", "link.wav", "snare.wav", "tom.wav", "z.wav"}));
}

TEST(EnumFiles, UnreadableFolderRaises)
{
    testsupport::TempDir dir;
    const std::string t = makeTree(dir);
    std::string why;
    // Root may read a folder whatever its mode, so the check has to run as an ordinary user. An
    // empty result means that was not possible, with the reason in why.
    const auto raised = testsupport::asUnprivileged(dir.path(), [&] {
        fs::permissions(t + "/a", fs::perms::none);
        try {
            EnumFiles(t, exts({"wav"}), true);
        } catch (const fs::filesystem_error&) {
            return true;
        }
        return false;
    }, why);
    // Comes before the skip, so that on either way out the folder can be entered again and the
    // tree removed.
    fs::permissions(t + "/a", fs::perms::owner_all);
    if (!raised)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*raised);
}

TEST(DialogFilter, Build)
{
    // Each extension gets "*." put in front without a look at what it holds, so "*.wav" turns into
    // "*.*.wav" in the last case.
    EXPECT_EQ(BuildFilter("Audio Files", exts({"wav", "aif"})), "Audio Files (*.wav;*.aif)");
    EXPECT_EQ(BuildFilter("Audio Files", exts({})), "Audio Files ()");
    EXPECT_EQ(BuildFilter("X", exts({"*.wav"})), "X (*.*.wav)");
}

TEST(DialogFilter, Parse)
{
    // The list is taken from the parentheses that end the text, so "(new)" is passed over. A space
    // after them spoils the match while a single newline does not. Commas, quotes and non-ASCII
    // letters give an empty list, and an entry with nothing after "*." or after the last semicolon
    // gives an empty text.
    const struct { const char* filter; bool keep; V expected; } rows[] = {
        {"Wave Files (*.wav;*.WAV)", false, {"wav", "WAV"}},
        {"Wave Files (*.wav;*.WAV)", true, {"*.wav", "*.WAV"}},
        {"Audio Files ()", false, {}},
        {"Audio (new) Files (*.wav)", false, {"wav"}},
        {"Audio Files (*.wav) ", false, {}},
        {"Audio Files (*.wav)\n", false, {"wav"}},
        {"Files (*.wav;)", false, {"wav", ""}},
        {"All Files (*.*)", false, {"*"}},
        {"Files (*.wav,*.aif)", false, {}},
        {"Files (\"x\")", false, {}},
        {"Files (*.w\xC3\xA4v)", false, {}},
        {"Files (*)", false, {"*"}},
        {"Odd (a;*;*.;x.y)", false, {"a", "*", "", "x.y"}},
        {"no parentheses", false, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vec(ParseFilter(r.filter, r.keep)), r.expected) << r.filter;
}

TEST(ConsoleColor, WritesEscapeSequencesToStderr)
{
    // Code 4 has no colour of its own and starts with the same plain sequence as 0.
    const struct { uint32_t code; const char* start; } rows[] = {
        {0, "\x1b[00m"}, {1, "\x1b[92m"}, {2, "\x1b[96m"}, {3, "\x1b[91m"}, {4, "\x1b[00m"},
    };
    for (const auto& r : rows) {
        testing::internal::CaptureStderr();
        {
            // The inner block ends the object's life, and so writes the closing reset, before the
            // captured text is fetched.
            qv::console_color colour(static_cast<qv::console_color::code_t>(r.code));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(r.start) + "\x1b[00m") << r.code;
    }
}
