// The document base with a fake subclass: load and save paths, the free-space
// check, the error box text, and saves that must never damage the old file.
#include "core/Archive.h"
#include "core/Document.h"

#include "tests/core/RefusedWrites.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using ByteVec = std::vector<unsigned char>;

// Stands in for a real document. Each recorded hook adds its name to calls, so a test can check
// which steps ran and in what order, while load, failHalfway and estimate choose the outcome.
class FakeDocument : public Document
{
public:
    enum class Load { Accept, Refuse, OutOfMemory };

    bool checkHeader(const std::string&) const override { return true; }
    void clearDocument() override
    {
        calls.push_back("clear");
        content.clear();
    }
    void validateFile() override { calls.push_back("validateFile"); }
    void checkFileInvariants() override { calls.push_back("checkFileInvariants"); }
    bool loadDocument(Archive& a) override
    {
        calls.push_back("load");
        if (load == Load::OutOfMemory) {
            // The partial content lets a test see that fromFile empties the document after the
            // exception.
            content = {1, 2, 3}; // half loaded
            throw std::bad_alloc();
        }
        if (load == Load::Refuse) {
            status = "Illegal file";
            return false;
        }
        const auto bytes = a.readData(-1);
        content.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool storeDocument(Archive& a) override
    {
        calls.push_back("store");
        // Half the bytes go out before the failure is reported, so a save that wrote straight into
        // the target would already have damaged it.
        if (failHalfway) {
            a.writeData(std::span(content).first(content.size() / 2));
            status = "Store failed";
            return false;
        }
        a.writeData(content);
        return true;
    }
    uint64_t estimatedSize() override { return estimate; }

    std::vector<std::string> calls;
    ByteVec content;
    Load load = Load::Accept;
    bool failHalfway = false;
    uint64_t estimate = 0;
};

struct Shown
{
    std::string message, title;
};
std::vector<Shown> shown;
// The hooks are free functions without a document or fixture at hand, so they share state through
// these globals.
uint64_t fakeFreeSpace = 0;

void captureError(std::string_view message, std::string_view title)
{
    // The views are copied into strings because the text behind them need not outlive the call.
    shown.push_back({std::string(message), std::string(title)});
}
uint64_t fakeFree(const std::string&) { return fakeFreeSpace; }

// Document's error box and free-space hooks are static, hence shared by all documents. The fixture
// swaps in fakes before each test and restores the originals afterwards.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_errorBox = Document::errorBox;
        m_freeSpace = Document::freeSpace;
        Document::errorBox = &captureError;
        Document::freeSpace = &fakeFree;
        // Zero means the free space is unknown, which lets saves go ahead unless a test sets a
        // figure.
        fakeFreeSpace = 0;
        shown.clear();
    }
    void TearDown() override
    {
        Document::errorBox = m_errorBox;
        Document::freeSpace = m_freeSpace;
    }

    // Counts entries directly in the folder, links included, so a leftover temporary file shows up
    // as one too many.
    static int filesIn(const fs::path& dir)
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        return n;
    }

    TempDir dir;

private:
    Document::ErrorBoxFunction m_errorBox = nullptr;
    Document::FreeSpaceFunction m_freeSpace = nullptr;
};

} // namespace

TEST_F(DocumentTest, FromBufferOfNothingCallsNothing)
{
    FakeDocument doc;
    // Both values are markers: fromBuffer must leave status and loading as they are, unlike
    // fromFile, which sets them.
    doc.status = "kept";
    doc.loading = true;
    EXPECT_FALSE(doc.fromBuffer({}));
    EXPECT_TRUE(doc.calls.empty());

    // A non-empty buffer loads without emptying first or touching the state.
    const ByteVec bytes{7, 8};
    EXPECT_TRUE(doc.fromBuffer(bytes));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"load"}));
    EXPECT_EQ(doc.content, bytes);
    EXPECT_EQ(doc.status, "kept");
    EXPECT_TRUE(doc.loading);
}

TEST_F(DocumentTest, SaveAndLoadRoundTrip)
{
    FakeDocument doc;
    doc.content = {1, 2, 3, 4};
    const std::string path = dir.file("Bank.bin");
    ASSERT_TRUE(doc.toFile(path));
    // The invariants are checked only after the store has succeeded.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"validateFile", "store", "checkFileInvariants"}));
    EXPECT_FALSE(doc.loading);
    EXPECT_EQ(testsupport::readFile(path), (ByteVec{1, 2, 3, 4}));
    EXPECT_EQ(filesIn(dir.path()), 1);

    // A new file gets the ordinary permissions of a new file.
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask can be read only by setting it, so it is zeroed and put back at once. With a mask
    // of 022 the new file should have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    FakeDocument other;
    // The old byte must vanish, which shows that loading replaces the content and does not append
    // to it.
    other.content = {9};
    ASSERT_TRUE(other.fromFile(path));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"clear", "load"}));
    EXPECT_EQ(other.content, (ByteVec{1, 2, 3, 4}));
    EXPECT_TRUE(other.loading);
    EXPECT_EQ(other.status, "");
}

TEST_F(DocumentTest, LoadFailures)
{
    FakeDocument doc;
    doc.content = {5};
    const std::string empty = dir.write("empty.bin", std::string_view{});
    EXPECT_FALSE(doc.fromFile(empty));
    EXPECT_EQ(doc.status, "The file is empty");
    // The document is emptied even though the file has nothing to load, and loadDocument is never
    // reached.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"clear"}));
    EXPECT_FALSE(doc.fromFile(dir.file("missing.bin")));
    EXPECT_EQ(doc.status, "No such file");
    EXPECT_FALSE(doc.fromFile(dir.path().string()));
    EXPECT_EQ(doc.status, "It is a folder");

    const std::string data = dir.write("data.bin", std::string_view("abc"));
    doc.calls.clear();
    doc.load = FakeDocument::Load::Refuse;
    EXPECT_FALSE(doc.fromFile(data));
    EXPECT_EQ(doc.status, "Illegal file");
    // The second clear follows the refusal, so a failed load leaves an empty document and not a
    // partial one.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"clear", "load", "clear"}));

    doc.calls.clear();
    doc.load = FakeDocument::Load::OutOfMemory;
    EXPECT_FALSE(doc.fromFile(data));
    EXPECT_EQ(doc.status, "Out of memory");
    // The three bytes stored before the exception are gone.
    EXPECT_TRUE(doc.content.empty());
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"clear", "load", "clear"}));
}

TEST_F(DocumentTest, FreeSpaceCheck)
{
    struct Case { uint64_t free, estimate; bool saves; };
    // A save needs the estimate plus 1 MiB: 1000000 + 1048576 = 2048576 is just enough, and one
    // byte less for one byte more is refused. In the last row that sum would wrap round to 1048575
    // in 64 bits and seem to fit, so the comparison must not overflow.
    const Case cases[] = {
        {1048575, 0, false},
        {1048576, 0, true},
        {0, 0, true}, // unknown
        {0, std::numeric_limits<uint64_t>::max(), true},
        {2048576, 1000000, true},
        {2048575, 1000001, false},
        {std::numeric_limits<uint64_t>::max() - 1, std::numeric_limits<uint64_t>::max(), false},
    };
    for (const Case& c : cases) {
        // The old content is written anew for each row, because a successful row replaces it.
        const std::string path = dir.write("Bank.bin", std::string_view("old"));
        FakeDocument doc;
        doc.content = {1, 2};
        doc.estimate = c.estimate;
        fakeFreeSpace = c.free;
        EXPECT_EQ(doc.toFile(path), c.saves) << c.free << " " << c.estimate;
        if (c.saves) {
            EXPECT_EQ(testsupport::readFile(path), (ByteVec{1, 2}));
        } else {
            EXPECT_EQ(doc.status, "There is not enough available disk space");
            EXPECT_EQ(testsupport::readFile(path), (ByteVec{'o', 'l', 'd'}));
            // The document is made ready before the space is known; nothing is stored.
            EXPECT_EQ(doc.calls, (std::vector<std::string>{"validateFile"}));
        }
    }
}

TEST_F(DocumentTest, ErrorBoxText)
{
    FakeDocument doc;
    // This is below the 1 MiB reserve, so the save fails before any file is created.
    fakeFreeSpace = 1000;
    ASSERT_FALSE(doc.toFile(dir.file("Bank.bin")));
    EXPECT_FALSE(fs::exists(dir.file("Bank.bin")));
    doc.showDocError(dir.file("Bank.bin"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message,
              "Error saving file\n\nBank.bin\n\nStatus: There is not enough available disk space");
    EXPECT_EQ(shown[0].title, "Document Error");

    struct Case { bool loading; std::string status, expected; };
    // Dots and exclamation marks are stripped from the end of the status, in any mix, but the dot
    // inside "Bad. Worse" stays. If nothing remains, as with "...", the status paragraph is left
    // out altogether.
    const Case cases[] = {
        {false, "Disk full!!", "Error saving file\n\nSong.X7U\n\nStatus: Disk full"},
        {true, "...", "Error loading file\n\nSong.X7U"},
        {true, "", "Error loading file\n\nSong.X7U"},
        {true, "Bad. Worse.!", "Error loading file\n\nSong.X7U\n\nStatus: Bad. Worse"},
    };
    for (const Case& c : cases) {
        shown.clear();
        doc.loading = c.loading;
        doc.status = c.status;
        // Only the last part of the path appears in the message.
        doc.showDocError("/some/folder/Song.X7U");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, c.expected);
    }

    // After a fromFile the box says "loading"; an aborted load shows nothing.
    shown.clear();
    doc.fromFile(dir.file("missing.bin"));
    doc.showDocError(dir.file("missing.bin"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Error loading file\n\nmissing.bin\n\nStatus: No such file");
    shown.clear();
    doc.aborted = true;
    doc.showDocError(dir.file("missing.bin"));
    EXPECT_TRUE(shown.empty());
    // The next load or save clears the flag.
    doc.fromFile(dir.file("missing.bin"));
    EXPECT_FALSE(doc.aborted);
}

TEST_F(DocumentTest, FailedStoreKeepsTheOldFile)
{
    const ByteVec old{'o', 'l', 'd', '!'};
    const std::string path = dir.write("Bank.bin", old);
    FakeDocument doc;
    // The store gets 500 bytes out before it fails, far more than the four in the old file.
    doc.content = ByteVec(1000, 7);
    doc.failHalfway = true;
    EXPECT_FALSE(doc.toFile(path));
    EXPECT_EQ(doc.status, "Store failed");
    EXPECT_EQ(testsupport::readFile(path), old);
    EXPECT_EQ(filesIn(dir.path()), 1);
    // After a failed store the invariants check is skipped.
    EXPECT_EQ(std::find(doc.calls.begin(), doc.calls.end(), "checkFileInvariants"), doc.calls.end());
}

TEST_F(DocumentTest, WriteErrorDuringSaveKeepsTheOldFile)
{
    ByteVec old(1000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<unsigned char>(i * 7);
    const std::string path = dir.write("Bank.bin", old);

    // The size limit applies to a whole process, and an unprivileged one cannot raise its hard
    // limit again. A child takes the limit so that the test runner keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child may write files of at most 64 KiB; the save needs 1 MiB.
        struct rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal kills the process. Once ignored, the oversized write fails with
        // EFBIG, and toFile can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        FakeDocument doc;
        doc.content = ByteVec(1 << 20, 0x55);
        // The exit code carries the result to the parent: 0 for a refusal with the expected
        // status, 1 for a save that went through, 2 for another status. Leaving by _exit skips the
        // fixture's teardown and destructors in the child.
        const bool saved = doc.toFile(path);
        ::_exit(saved ? 1 : doc.status == "The file is too large" ? 0 : 2);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(testsupport::readFile(path), old);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST_F(DocumentTest, SaveThroughALinkKeepsTheLinkAndThePermissions)
{
    // The mode set below, 0640, differs from the 0644 a new file gets under the common mask 022,
    // so finding it afterwards shows that it was carried over.
    const std::string real = dir.write("real.bin", std::string_view("old"));
    ::chmod(real.c_str(), 0640);
    const std::string link = dir.file("link.bin");
    fs::create_symlink(real, link);

    FakeDocument doc;
    doc.content = {4, 5, 6};
    ASSERT_TRUE(doc.toFile(link));
    // Renaming a new file over the link's own path would leave a regular file here and the target
    // unchanged.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::readFile(real), (ByteVec{4, 5, 6}));
    struct stat st{};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir.path()), 2);
}

// Each way a folder or a disk refuses the save is named in the user's
// words, and nothing is left behind: the old file, where there was one,
// stays as it was.
TEST_F(DocumentTest, RefusedSaveSaysWhy)
{
    coretest::RefusedWrites places;
    const std::string leftOut = places.forEachRow([](const coretest::RefusedWrites::Row& row) {
        // Taken before the save so that the target can be compared with its own earlier state.
        const std::string old = coretest::RefusedWrites::contents(row.target);
        FakeDocument doc;
        doc.content = ByteVec(coretest::RefusedWrites::kBytes, 0x55);
        EXPECT_FALSE(doc.toFile(row.target));
        EXPECT_EQ(doc.status, row.why);
        EXPECT_EQ(coretest::RefusedWrites::contents(row.target), old);
        const auto folder = std::filesystem::path(row.target).parent_path();
        // A row's folder may not exist, and directory_iterator would throw on it.
        if (std::filesystem::exists(folder)) {
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
        }
    });
    if (!leftOut.empty())
        GTEST_SKIP() << "left out: " << leftOut;
}

TEST_F(DocumentTest, SaveIntoAMissingFolderSaysSo)
{
    FakeDocument doc;
    doc.content = {1};
    EXPECT_FALSE(doc.toFile(dir.file("no/such/Bank.bin")));
    EXPECT_EQ(doc.status, "The folder does not exist");
    // The missing folder is noticed after validateFile but before anything is stored.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"validateFile"}));
}
