// File access helpers: stream and mapping owners, whole-file reads and the
// atomic whole-file writes.
#include "core/FileAccess.h"

#include "tests/core/RefusedWrites.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Sorted because a directory iterator has no fixed order. Comparing the full list of names shows
// that a write left no extra file behind.
std::vector<std::string> folderNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileAccess, FileOwnsItsStream)
{
    TempDir t;
    const std::string p = t.write("a.txt", "abc");
    {
        qv::file f(p, "rb");
        ASSERT_TRUE(f);
        EXPECT_EQ(f.path(), p);
        // One byte more than is read, and zeroed, so the three bytes form a terminated string.
        char buf[4] = {};
        EXPECT_EQ(std::fread(buf, 1, 3, f), 3u);
        EXPECT_STREQ(buf, "abc");
    }
    qv::file missing(t.file("missing"), "rb");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), nullptr);
    // A failed open keeps no path, not even the one that was tried.
    EXPECT_EQ(missing.path(), "");
}

TEST(FileAccess, MemoryMappedFile)
{
    TempDir t;
    const std::string p = t.write("a.bin", std::vector<unsigned char>{1, 2, 3, 4});
    const std::string empty = t.write("empty.bin", "");

    qv::memory_mapped_file m;
    EXPECT_EQ(m.data(), nullptr);
    EXPECT_EQ(m.size(), 0u);
    ASSERT_TRUE(m.open(p));
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.data()[3], 4);
    EXPECT_EQ(m.path(), p);

    // A mapping of length zero is not possible, so an empty file counts as a failed open, and the
    // object must end up as if nothing had ever been opened.
    EXPECT_FALSE(m.open(empty)); // closes the old mapping first
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.data(), nullptr);
    EXPECT_EQ(m.path(), "");

    qv::memory_mapped_file byPath(p);
    EXPECT_EQ(byPath.size(), 4u);
    byPath.close();
    EXPECT_EQ(byPath.size(), 0u);
    EXPECT_EQ(byPath.data(), nullptr);

    EXPECT_FALSE(m.open(t.file("missing")));
    EXPECT_FALSE(m.open(t.path().string())); // a folder has no bytes to map
}

TEST(FileAccess, FileToStringKeepsBytes)
{
    TempDir t;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // Carriage returns must survive as well.
    const std::string bin("a\r\n\0b", 5);
    EXPECT_EQ(qv::file_to_string(t.write("a.txt", bin)), bin);
    // A missing file and an empty one give the same result, so a caller cannot tell them apart by
    // the text.
    EXPECT_EQ(qv::file_to_string(t.file("missing")), "");
    EXPECT_EQ(qv::file_to_string(t.write("e.txt", "")), "");
}

TEST(FileAccess, FileToStrings)
{
    TempDir t;
    using Lines = std::vector<std::string>;
    // Each call rewrites the same file, then copies the lines out for comparison.
    auto lines = [&](const std::string& body) {
        const auto v = qv::file_to_strings(t.write("f.txt", body));
        return Lines(v.begin(), v.end());
    };
    // A newline separates lines instead of ending them, so a final one leaves an empty last line.
    // "\r" stays part of its line, and an empty file has no lines at all, not one empty line.
    EXPECT_EQ(lines("a\nb\n"), (Lines{"a", "b", ""}));
    EXPECT_EQ(lines("a\r\n"), (Lines{"a\r", ""}));
    EXPECT_EQ(lines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(lines(""), Lines{});
    EXPECT_TRUE(qv::file_to_strings(t.file("missing")).empty());
}

TEST(FileAccess, FileToBuffer)
{
    TempDir t;
    // Starts filled to show both outcomes: a failed read leaves the old bytes alone, while a
    // successful one replaces them all, even with nothing.
    Buffer b = Buffer::fromString("AA BB CC DD EE");
    EXPECT_FALSE(qv::file_to_buffer(t.file("missing"), b));
    EXPECT_EQ(PrintBuffer(b), "AA BB CC DD EE");

    EXPECT_TRUE(qv::file_to_buffer(t.write("a.bin", std::vector<unsigned char>{0xF0, 0x43}), b));
    EXPECT_EQ(PrintBuffer(b), "F0 43");
    EXPECT_TRUE(qv::file_to_buffer(t.write("e.bin", ""), b));
    EXPECT_TRUE(b.empty());
}

TEST(FileAccess, CheckFileHeader)
{
    TempDir t;
    // Twelve bytes in total, so a file much shorter than the 256-byte window must still be
    // searched.
    const std::string wav = t.write("a.wav", testsupport::Bytes().text("RIFF").le32(4).text("WAVE").data());
    const std::string shortFile = t.write("short.wav", "RIFF\x04\x00");
    const std::string far = t.write("far.bin", std::string(100, 'x') + "MAGIC");

    EXPECT_TRUE(CheckFileHeader<256>(wav, {"RIFF", "WAVE"}));
    EXPECT_FALSE(CheckFileHeader<256>(shortFile, {"RIFF", "WAVE"}));
    // With no patterns there is nothing left to fail, but the file must still open, as the missing
    // one in the next check shows.
    EXPECT_TRUE(CheckFileHeader<256>(shortFile, {}));
    EXPECT_FALSE(CheckFileHeader<256>(t.file("missing"), {}));
    EXPECT_TRUE(CheckFileHeader<256>(wav, {"", "AVE"})); // an empty pattern is always found
    // MAGIC occupies bytes 100 to 104, inside a window of 256 but outside one of 64.
    EXPECT_TRUE(CheckFileHeader<256>(far, {"MAGIC"}));
    EXPECT_FALSE(CheckFileHeader<64>(far, {"MAGIC"})); // beyond the first 64 bytes
    // The pattern is one byte longer than the window. The temporary string lives until the full
    // expression ends, so the view stays valid during the call.
    EXPECT_FALSE(CheckFileHeader<64>(far, {std::string_view(std::string(65, 'x'))}));
}

TEST(FileAccess, StringAndBufferToFile)
{
    TempDir t;
    const std::string p = t.file("out.txt");
    EXPECT_TRUE(qv::string_to_file("first", p));
    EXPECT_EQ(testsupport::readText(p), "first");
    EXPECT_TRUE(qv::string_to_file("2nd", p)); // replaces the whole file
    EXPECT_EQ(testsupport::readText(p), "2nd");
    const std::vector<unsigned char> bytes = {0, 1, 2, 0xFF};
    EXPECT_TRUE(qv::buffer_to_file(bytes, t.file("out.bin")));
    EXPECT_EQ(testsupport::readFile(t.file("out.bin")), bytes);
    // Empty contents are a valid write and must leave an empty file, not the earlier text.
    EXPECT_TRUE(qv::string_to_file("", p));
    EXPECT_EQ(fs::file_size(p), 0u);

    EXPECT_FALSE(qv::string_to_file("x", t.file("missing/out.txt")));
    EXPECT_FALSE(qv::string_to_file("x", t.path().string())); // a folder is never replaced
    // Neither the successful writes nor the two refused ones may leave a temporary file in the
    // folder.
    EXPECT_EQ(folderNames(t.path()), (std::vector<std::string>{"out.bin", "out.txt"}));
}

TEST(FileAccess, AtomicWriteKeepsLinkAndPermissions)
{
    TempDir t;
    const std::string real = t.write("real.txt", "old");
    // Mode 0640, chosen so that a replacement file made with default permissions would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.txt", t.path() / "link.txt");

    // Writing through the link must change the file it points to. Replacing the link itself would
    // leave real.txt with the old text.
    EXPECT_TRUE(qv::string_to_file("new", t.file("link.txt")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.path() / "link.txt")));
    EXPECT_EQ(testsupport::readText(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folderNames(t.path()), (std::vector<std::string>{"link.txt", "real.txt"}));

    // A dangling link is written through to the file it names.
    fs::create_symlink("later.txt", t.path() / "dangling.txt");
    // The link's target is relative, so the new file has to appear beside the link.
    EXPECT_TRUE(qv::string_to_file("made", t.file("dangling.txt")));
    EXPECT_EQ(testsupport::readText(t.file("later.txt")), "made");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.path() / "dangling.txt")));
}

TEST(FileAccess, FailedWriteKeepsOldFileAndLeavesNoTemporary)
{
    TempDir t;
    const std::string oldText = "the old contents";
    const std::string p = t.write("doc.txt", oldText);
    const std::string q = t.write("doc.bin", oldText);

    // The file-size limit of a child process makes every write beyond 64 KiB fail.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit with a number of its own for each failed step, because a
    // gtest failure recorded here would never reach the parent. _exit also skips the exit handlers
    // and stream flushing inherited from the parent.
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with EFBIG,
        // which is the case wanted here.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
        // 1 MiB against a limit of 64 KiB, so the write fails part way and not at the first byte.
        const std::string big(1 << 20, 'x');
        if (qv::string_to_file(big, p)) _exit(11);
        // errno is read straight after the failed write, before another call can change it. Any
        // cleanup inside the write must have kept it too.
        if (qv::file_error_text(errno, true) != "The file is too large") _exit(13);
        const std::vector<unsigned char> bytes(1 << 20, 0x55);
        if (qv::buffer_to_file(bytes, q)) _exit(12);
        if (qv::file_error_text(errno, true) != "The file is too large") _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code is only meaningful if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Checked in the parent, where the limit does not apply: both old files must be whole, with no
    // partial text.
    EXPECT_EQ(testsupport::readText(p), oldText);
    EXPECT_EQ(testsupport::readText(q), oldText);
    EXPECT_EQ(folderNames(t.path()), (std::vector<std::string>{"doc.bin", "doc.txt"}));
}

// A whole-file write that a folder or a disk refuses leaves errno telling
// why, for the words of the caller's message; the old file stays.
TEST(FileAccess, RefusedWriteLeavesWhyInErrno)
{
    coretest::RefusedWrites places;
    const std::string text(coretest::RefusedWrites::kBytes, 'x');
    const std::string leftOut = places.forEachRow([&text](const coretest::RefusedWrites::Row& row) {
        // Taken before the attempt, to be compared with what the target holds afterwards.
        const std::string old = coretest::RefusedWrites::contents(row.target);
        // Cleared so that an error from an earlier row cannot pass for this one.
        errno = 0;
        const bool written = qv::string_to_file(text, row.target);
        // Saved at once, since the checks below may make calls that set errno themselves.
        const int error = errno;
        EXPECT_FALSE(written);
        EXPECT_EQ(qv::file_error_text(error, true), row.why);
        EXPECT_EQ(coretest::RefusedWrites::contents(row.target), old);
    });
    // Rows that could not be set up here are named in the skip. A failure already recorded by
    // another row still fails the test.
    if (!leftOut.empty())
        GTEST_SKIP() << "left out: " << leftOut;
}
