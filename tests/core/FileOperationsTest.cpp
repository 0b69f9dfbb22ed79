// File and folder operations in a private temporary folder.
#include "core/FileOperations.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::readText;
using testsupport::ScopedEnv;

TEST(FileOperations, SizesAndKinds)
{
    TempDir t;
    const std::string f = t.write("a.wav", "12345");
    const std::string empty = t.write("e.wav", "");
    // The target is never created, so this link points at nothing throughout the test.
    fs::create_symlink(t.path() / "gone.wav", t.path() / "dangling");
    fs::create_symlink(f, t.path() / "good");

    EXPECT_EQ(GetFileSize(f), 5u);
    EXPECT_EQ(GetFileSize(empty), 0u);
    // Folders and missing paths give 0 as well, so a size of 0 does not prove that an empty file
    // is there.
    EXPECT_EQ(GetFileSize(t.path().string()), 0u);
    EXPECT_EQ(GetFileSize(t.file("missing")), 0u);
    EXPECT_EQ(GetFileSize(t.file("good")), 5u);

    EXPECT_TRUE(FileExists(f));
    EXPECT_TRUE(FileExists(t.path().string()));
    EXPECT_FALSE(FileExists(t.file("missing")));
    // Links are judged by what they point to, so one without a target counts as not existing.
    EXPECT_FALSE(FileExists(t.file("dangling")));
    EXPECT_TRUE(PathIsFile(f));
    EXPECT_TRUE(PathIsFile(t.file("good")));
    EXPECT_FALSE(PathIsFile(t.path().string()));
    EXPECT_TRUE(PathIsFolder(t.path().string()));
    EXPECT_FALSE(PathIsFolder(f));
    EXPECT_FALSE(PathIsFolder(t.file("missing")));
}

// FileStatus tells a path that is not there (what FileExists calls false)
// from one whose existence cannot be told: a file in a folder the user may
// not enter is out of reach, not missing.
TEST(FileOperations, FileStatusTellsMissingFromOutOfReach)
{
    TempDir t;
    const std::string f = t.write("a.wav", "12345");
    t.write("locked/b.wav", "x");
    fs::create_symlink(t.path() / "gone.wav", t.path() / "dangling");
    // A regular file used as a folder gives ENOTDIR, which still means the path is missing. EACCES
    // comes from the locked folder, where the file's existence stays unknown.
    const struct
    {
        std::string path;
        int status;
    } cases[] = {{f, 0},
                 {t.path().string(), 0},
                 {t.file("missing"), ENOENT},
                 {t.file("dangling"), ENOENT},
                 {f + "/inside", ENOTDIR},
                 {"", ENOENT},
                 {t.file("locked/b.wav"), EACCES}};
    std::string why;
    const auto told = testsupport::asUnprivileged(t.path(), [&] {
        // Locked only now, since the file inside had to be written first.
        fs::permissions(t.path() / "locked", fs::perms::none);
        bool all = true;
        for (const auto& c : cases) {
            const int status = FileStatus(c.path);
            // Three answers must agree for each path. Status 0 means it exists, and ENOENT or
            // ENOTDIR means it is missing. For EACCES both FileIsMissing and FileExists are false,
            // which is how a caller can recognise a path out of reach.
            if (status != c.status || FileIsMissing(status) != (c.status == ENOENT || c.status == ENOTDIR) ||
                FileExists(c.path) != (c.status == 0)) {
                // The callback hands back a single bool, so the path at fault is printed here. The
                // loop goes on, to show all mismatches in one run.
                std::fprintf(stderr, "%s: status %d, wanted %d\n", c.path.c_str(), status, c.status);
                all = false;
            }
        }
        return all;
    }, why);
    // Unlocked on every way out, the skip included, so the folder can be removed again.
    fs::permissions(t.path() / "locked", fs::perms::owner_all);
    if (!told)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*told);
}

TEST(FileOperations, DeleteFile)
{
    TempDir t;
    const std::string f = t.write("a.wav", "x");
    t.write("full/inner.wav", "x");
    fs::create_directory(t.path() / "empty");
    fs::create_symlink(t.path() / "gone.wav", t.path() / "dangling");

    DeleteFile(f);
    EXPECT_FALSE(fs::exists(f));
    // A folder that still holds something is left alone, and no exception is raised; only an empty
    // one is removed below.
    DeleteFile(t.file("full"));
    EXPECT_TRUE(fs::exists(t.path() / "full" / "inner.wav"));
    DeleteFile(t.file("empty"));
    EXPECT_FALSE(fs::exists(t.path() / "empty"));
    DeleteFile(t.file("dangling")); // "missing": left alone
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.path() / "dangling")));
    EXPECT_NO_THROW(DeleteFile(t.file("missing")));
}

TEST(FileOperations, CopyFileRules)
{
    TempDir t;
    const std::string a = t.write("d/a.wav", "AAA");
    fs::create_directory(t.path() / "y");

    EXPECT_TRUE(CopyFile(a, "b.wav", false)); // bare name: beside the source
    EXPECT_EQ(readText(t.file("d/b.wav")), "AAA");

    EXPECT_TRUE(CopyFile(a, t.file("y"), false)); // into an existing folder
    EXPECT_EQ(readText(t.file("y/a.wav")), "AAA");

    const std::string c = t.write("d/c.wav", "CCC");
    // The last argument allows overwriting. Without it an existing destination refuses the copy
    // and both files keep their contents.
    EXPECT_FALSE(CopyFile(a, c, false));
    EXPECT_EQ(readText(a), "AAA");
    EXPECT_EQ(readText(c), "CCC");
    EXPECT_TRUE(CopyFile(a, c, true));
    EXPECT_EQ(readText(c), "AAA");

    // Overwriting is allowed here, so the refusal can only come from the source.
    EXPECT_FALSE(CopyFile(t.file("d/missing.wav"), t.file("z.wav"), true));
    EXPECT_FALSE(CopyFile(t.file("y"), t.file("z.wav"), true)); // a folder is no file
    EXPECT_FALSE(fs::exists(t.file("z.wav")));

    // A failed copy raises: the destination folder does not exist.
    EXPECT_THROW(CopyFile(a, t.file("nowhere/x.wav"), false), fs::filesystem_error);
}

TEST(FileOperations, MoveFileNeverOverwrites)
{
    TempDir t;
    const std::string a = t.write("a.wav", "AAA");
    const std::string b = t.write("b.wav", "BBB");
    // An empty result means nothing was moved; on success the new path comes back, as in the move
    // to c.wav below.
    EXPECT_EQ(MoveFile(a, b), "");
    EXPECT_EQ(readText(a), "AAA");
    EXPECT_EQ(readText(b), "BBB");

    fs::create_symlink(t.path() / "gone", t.path() / "dangling");
    EXPECT_EQ(MoveFile(a, t.file("dangling")), ""); // any kind counts as taken
    EXPECT_EQ(readText(a), "AAA");

    // A bare name is placed in the source's own folder, not in the working directory.
    const std::string moved = MoveFile(a, "c.wav");
    EXPECT_EQ(moved, t.file("c.wav"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(readText(moved), "AAA");

    EXPECT_EQ(MoveFile(t.file("missing.wav"), t.file("x.wav")), "");
    // A missing source is answered with an empty text, but a destination folder that does not
    // exist raises.
    EXPECT_THROW(MoveFile(moved, t.file("nowhere/x.wav")), fs::filesystem_error);
}

TEST(FileOperations, MoveFileAcrossVolumesRaises)
{
    TempDir t;
    const std::string a = t.write("a.wav", "AAA");
    struct stat here{}, shm{};
    // Equal device numbers mean one file system, where a rename would simply work and the test
    // would show nothing.
    if (stat(t.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    // The process id keeps test runs going on at the same time from using one name.
    const std::string target = "/dev/shm/ferrowin-move-" + std::to_string(getpid()) + ".wav";
    // A rename cannot cross file systems. The move must raise and not fall back to copying, and
    // the source has to stay in place.
    EXPECT_THROW(MoveFile(a, target), fs::filesystem_error);
    EXPECT_EQ(readText(a), "AAA");
    EXPECT_FALSE(fs::exists(target));
    // Does nothing when the check above holds; it clears the shared folder if a file did arrive
    // there.
    fs::remove(target);
}

TEST(FileOperations, CreatePathAndUniquePath)
{
    TempDir t;
    const std::string abc = t.file("a/b/c");
    // All three missing levels are made in one call, and the path comes back unchanged.
    EXPECT_EQ(CreatePath(abc), abc);
    EXPECT_TRUE(fs::is_directory(abc));

    const std::string f = t.write("file.txt", "x");
    // An existing path is returned as it is, even if it is a file, so the result is not proof of a
    // folder.
    EXPECT_EQ(CreatePath(f), f);
    EXPECT_TRUE(fs::is_regular_file(f));

    const std::string e = t.file("Export");
    fs::create_directory(e);
    t.write("Export (2)", "a file counts as taken");
    // Numbering starts at 2. "Export" is a folder and "Export (2)" a file, so 3 is the first free
    // number.
    EXPECT_EQ(CreateUniquePath(e), e + " (3)");
    EXPECT_TRUE(fs::is_directory(e + " (3)"));
    EXPECT_EQ(CreateUniquePath(t.file("Fresh")), t.file("Fresh"));
    EXPECT_TRUE(fs::is_directory(t.file("Fresh")));
}

// The first free name puts the number before the tail, counts a file or a
// folder as taken and a name the caller claims too, and creates nothing.
TEST(FileOperations, FirstFreePathPutsTheNumberBeforeTheTail)
{
    TempDir t;
    t.write("Song.X7U", "x");
    t.write("Song (2).X7U", "x");
    fs::create_directory(t.file("Song (4).X7U"));
    const std::string song = t.file("Song");
    // Stands for a name the caller has already promised elsewhere, though nothing with that name
    // is on disk.
    const auto claims = [&](const std::string& name) { return name == song + " (3).X7U"; };
    // In the third row "Song.X7U" and (2) are files, (3) is claimed and (4) is a folder, which
    // leaves (5). An empty function claims nothing. With no tail the number goes after the whole
    // name, extension included.
    const struct
    {
        const char* name;
        std::string path;
        std::string tail;
        std::function<bool(const std::string&)> taken;
        std::string expected;
    } rows[] = {
        {"free as it is", t.file("Other"), ".X7U", {}, t.file("Other.X7U")},
        {"taken twice", song, ".X7U", {}, song + " (3).X7U"},
        {"a claimed name and a folder are taken", song, ".X7U", claims, song + " (5).X7U"},
        {"no tail", song + ".X7U", "", {}, song + ".X7U (2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FirstFreePath(row.path, row.tail, row.taken), row.expected);
    }
    // A name that was handed out is not reserved on disk, so two calls in a row may give the same
    // one.
    EXPECT_FALSE(fs::exists(t.file("Other.X7U")));
    EXPECT_FALSE(fs::exists(song + " (3).X7U"));
}

TEST(FileOperations, CopyFolderTree)
{
    TempDir t;
    t.write("src/a.wav", "A");
    t.write("src/sub/b.wav", "B");
    t.write("outside/c.wav", "C");
    fs::create_directory_symlink(t.path() / "outside", t.path() / "src" / "linkdir");
    fs::create_symlink(t.path() / "outside" / "c.wav", t.path() / "src" / "linkfile.wav");
    // Shows that copying into an existing folder replaces files of the same name.
    t.write("dst/a.wav", "old");

    CopyFolder(t.file("src"), t.file("dst"));
    EXPECT_EQ(readText(t.file("dst/a.wav")), "A");
    EXPECT_EQ(readText(t.file("dst/sub/b.wav")), "B");
    EXPECT_EQ(readText(t.file("dst/linkfile.wav")), "C"); // a link to a file is copied as a file
    EXPECT_TRUE(fs::is_directory(t.file("dst/linkdir")));
    EXPECT_TRUE(fs::is_empty(t.file("dst/linkdir"))); // a link to a folder is not entered

    // A missing source still creates the destination; a relative destination does nothing.
    CopyFolder(t.file("missing"), t.file("made"));
    EXPECT_TRUE(fs::is_directory(t.file("made")));
    EXPECT_NO_THROW(CopyFolder(t.file("src"), "relative-target"));
    // Looked up in the working directory, where a relative target would have been created.
    EXPECT_FALSE(fs::exists("relative-target"));
}

TEST(FileOperations, CopyFolderRaisesWhenAFolderCannotBeCreated)
{
    TempDir t;
    t.write("src/sub/x.wav", "x");
    // A file already has the name the subfolder needs. The copy must raise and not carry on
    // without that part of the tree.
    t.write("dst/sub", "a file where the folder belongs");
    EXPECT_THROW(CopyFolder(t.file("src"), t.file("dst")), fs::filesystem_error);
    t.write("blocked", "a file where the destination belongs");
    EXPECT_THROW(CopyFolder(t.file("src"), t.file("blocked/inner")), fs::filesystem_error);
}

// Turns the expected exception into a bool that a callback can return. Any other exception passes
// through.
template <class F>
bool raisesFilesystemError(F&& f)
{
    try {
        f();
    } catch (const fs::filesystem_error&) {
        return true;
    }
    return false;
}

TEST(FileOperations, CopyFolderRaisesOnUnreadableFolder)
{
    TempDir t;
    t.write("src/locked/x.wav", "x");
    std::string why;
    const auto raised = testsupport::asUnprivileged(t.path(), [&] {
        fs::permissions(t.path() / "src" / "locked", fs::perms::none);
        // The folder is listed in its parent but cannot be opened, so the copy would lack x.wav;
        // that has to raise and not pass as complete.
        return raisesFilesystemError([&] { CopyFolder(t.file("src"), t.file("dst")); });
    }, why);
    fs::permissions(t.path() / "src" / "locked", fs::perms::owner_all);
    if (!raised)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*raised);
}

TEST(FileOperations, CreatePathRaisesWhenExistenceTestFails)
{
    TempDir t;
    fs::create_directory(t.path() / "closed");
    std::string why;
    const auto held = testsupport::asUnprivileged(t.path(), [&] {
        fs::permissions(t.path() / "closed", fs::perms::none);
        // Functions that change the disk raise when they cannot tell whether a path exists, while
        // the two queries answer false and 0. DeleteFile accepts a path known to be missing, but
        // not one out of reach. The chain stops at the first part that fails.
        return raisesFilesystemError([&] { CreatePath(t.file("closed/x/y")); }) &&
               raisesFilesystemError([&] { DeleteFile(t.file("closed/x")); }) && !FileExists(t.file("closed/x")) &&
               GetFileSize(t.file("closed/x")) == 0u;
    }, why);
    // Has to come before the skip, or the closed folder would be left behind without permissions.
    fs::permissions(t.path() / "closed", fs::perms::owner_all);
    if (!held)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*held);
}

TEST(FileOperations, TempFolderDropsTrailingSeparators)
{
    {
        // The variable holds only within this block. The folder has to exist, because TempFolder
        // raises for one that does not, as the second block shows.
        ScopedEnv env("TMPDIR", "/var/tmp/");
        EXPECT_EQ(TempFolder(), "/var/tmp");
    }
    TempDir t;
    {
        ScopedEnv env("TMPDIR", t.file("missing").c_str());
        // A missing folder in TMPDIR is an error; no other folder is used in its place.
        EXPECT_THROW(TempFolder(), fs::filesystem_error);
    }
}
