/*
 * Tests the application core as an object: its identity, settings, thread pool and private
 * folders. The fixture points the configuration and temporary folders into a directory of its own
 * before a core is built. A core reads its settings when constructed and writes them when
 * destroyed, so the tests put it in an inner block and look at the files after that block ends.
 * Steps that could hang or that change process limits run in a child process, whose exit status is
 * checked by the parent.
 */
#include "core/CoreApp.h"

#include "core/FileOperations.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads in binary, so the text is compared byte for byte. A missing file gives an empty string,
// not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own configuration and temporary folders.
class CoreAppTest : public ::testing::Test
{
protected:
    // The folders are made before the variables point to them, and both steps come before the test
    // body constructs a core.
    void SetUp() override
    {
        fs::create_directories(dir.file("config"));
        fs::create_directories(dir.file("tmp"));
        configHome.emplace("XDG_CONFIG_HOME", dir.file("config"));
        tmpDir.emplace("TMPDIR", dir.file("tmp"));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, while the directory they point into still exists.
        tmpDir.reset();
        configHome.reset();
    }

    std::string configFile(const std::string& vendor) const
    {
        // The vendor name is known only from a live core, so tests pass app.vendor and keep the
        // path for use after the core has gone.
        return dir.file("config/" + vendor + "/Ferrowin/config.txt");
    }
    std::string userTempFolder(const std::string& vendor) const
    {
        // The user id in the name gives each user a separate folder below a shared temporary
        // directory.
        return dir.file("tmp/" + vendor + "-" + std::to_string(getuid()));
    }

    // Declared first and so destroyed last, after the two variables that refer to it.
    testsupport::TempDir dir;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<testsupport::ScopedEnv> tmpDir;
};

} // namespace

TEST(CoreAppStatic, WorkerCount)
{
    // hardware_concurrency() may return 0 when the number is unknown, which gives 4 workers. Other
    // values are limited to the range 2 to 4.
    const std::pair<unsigned, unsigned> cases[] = {{0, 4}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& [hardware, workers] : cases)
        EXPECT_EQ(CoreApp::workerCount(hardware), workers) << hardware;
}

TEST_F(CoreAppTest, IdentityAndInstance)
{
    // Holds only while no other core is alive, so each test has to destroy its own.
    EXPECT_EQ(CoreApp::instance(), nullptr);
    {
        CoreApp app;
        EXPECT_EQ(CoreApp::instance(), &app);
        EXPECT_TRUE(CoreApp::isGuiThread());
        EXPECT_EQ(app.title, "Ferrowin");
        EXPECT_EQ(app.version, "2.5.1");
        EXPECT_FALSE(app.vendor.empty());
        EXPECT_EQ(app.fullName(), app.vendor + " Ferrowin v2.5.1");
        const unsigned n = app.pool.get_thread_count();
        EXPECT_EQ(n, CoreApp::workerCount(std::thread::hardware_concurrency()));
    }
    EXPECT_EQ(CoreApp::instance(), nullptr);
}

TEST_F(CoreAppTest, SettingsReadInConstructorAndWrittenInDestructor)
{
    std::string file;
    {
        CoreApp app;
        file = configFile(app.vendor);
        EXPECT_TRUE(fs::is_directory(fs::path(file).parent_path()));
        // Construction makes the folder but not the file, which appears when the core is
        // destroyed.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(app.readProfileInt("", "OnStart", 0), 0);
        app.writeProfileInt("Audio", "ApiIndex", 0);
        app.writeProfileInt("Audio", "Exclusive", 1);
        // An empty section name puts the key at the top level of the file.
        app.writeProfileInt("", "OnStart", 2);
        app.writeProfileDouble("", "Volume", 0.5);
        app.writeProfileString("Audio", "DeviceName", "Out");
        // Items are joined with ';', so a ';' inside an item gets a backslash. JSON doubles that
        // backslash, which is why the file holds /a\\;b.X7U;c.
        app.writeProfileStrings("FileDialog", "MRU", {"/a;b.X7U", "c"});
    }
    ASSERT_TRUE(fs::exists(file));
    // Keys keep the order of their first writing. DeviceName was written after OnStart but still
    // lands in the Audio group, which already existed.
    EXPECT_EQ(slurp(file), "{\n    \"Audio\": {\n        \"ApiIndex\": 0,\n        \"Exclusive\": 1,\n"
                           "        \"DeviceName\": \"Out\"\n    },\n    \"OnStart\": 2,\n    \"Volume\": 0.5,\n"
                           "    \"FileDialog\": {\n        \"MRU\": \"/a\\\\;b.X7U;c\"\n    }\n}");

    // A second core reads the file back, which proves that the escaped list splits into the same
    // two items.
    CoreApp app;
    EXPECT_EQ(app.readProfileInt("", "OnStart", 0), 2);
    EXPECT_EQ(app.readProfileDouble("", "Volume", 0.0), 0.5);
    EXPECT_EQ(app.readProfileString("Audio", "DeviceName", ""), "Out");
    EXPECT_EQ(app.readProfileStrings("FileDialog", "MRU"), (Settings::StringList{"/a;b.X7U", "c"}));
    EXPECT_TRUE(app.readProfileStrings("FileDialog", "none").empty());
}

TEST_F(CoreAppTest, BrokenSettingsFileIsKeptAsBackup)
{
    std::string file;
    {
        // This core serves only to learn the vendor name and to create the folder that the broken
        // file is written into.
        CoreApp probe;
        file = configFile(probe.vendor);
    }
    // The comma before the closing brace is not valid JSON, so the whole file is rejected and
    // OnStart reads as its default.
    const std::string broken = "{\"OnStart\": 2,}";
    {
        std::ofstream(file, std::ios::binary) << broken;
    }
    {
        CoreApp app;
        EXPECT_EQ(app.readProfileInt("", "OnStart", 0), 0);
        app.writeProfileInt("", "OnStart", 1);
    }
    // The backup holds the original bytes; without it the write at destruction would destroy the
    // user's text.
    EXPECT_EQ(slurp(file + ".bak"), broken);
    EXPECT_EQ(slurp(file), "{\n    \"OnStart\": 1\n}");
}

// A disk that fills up while the settings are written leaves the old file.
TEST_F(CoreAppTest, FailedSettingsWriteKeepsOldFile)
{
    std::string file;
    {
        CoreApp app;
        file = configFile(app.vendor);
        app.writeProfileInt("", "OnStart", 2);
    }
    const std::string before = slurp(file);
    // An empty string here would also match a missing file later, so the first write has to be
    // confirmed.
    ASSERT_FALSE(before.empty());

    // The limit and the signal setting below apply to a whole process, so they are confined to a
    // child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No file may grow past 1024 bytes. The settings below hold 2000 values of 40 characters,
        // over 80000 bytes, so the write has to fail part way.
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal ends the process. Ignored, it lets the write return an error that
        // the core can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        {
            CoreApp app;
            for (int i = 0; i < 2000; ++i)
                app.writeProfileString("Big", "key" + std::to_string(i), std::string(40, 'x'));
        }
        // Reached after the core's block has ended, so its destructor has already tried to write.
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must end by itself; a failed write must not bring the program down.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(slurp(file), before);
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) {
        (void)e;
        ++entries;
    }
    // The one entry is the settings file.
    EXPECT_EQ(entries, 1);
}

TEST_F(CoreAppTest, PoolRunsTasks)
{
    CoreApp app;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 1000; ++i)
        results.push_back(app.pool.submit_task([i] { return i + 1; }));
    long sum = 0;
    for (auto& f : results)
        sum += f.get();
    // The sum of 1 to 1000 is 500500; a task lost or run twice would change it.
    EXPECT_EQ(sum, 1000L * 1001 / 2);
}

// Destruction waits for running tasks, which still see the instance and may
// post to the GUI thread.
TEST_F(CoreAppTest, RunningTasksFinishBeforeInstanceIsCleared)
{
    // The counters stand outside the block because the posted functions use delivered after the
    // core has been destroyed.
    std::atomic<int> finished{0};
    std::atomic<int> sawInstance{0};
    std::atomic<int> delivered{0};
    std::atomic<int> started{0};
    {
        CoreApp app;
        for (int i = 0; i < 3; ++i)
            app.pool.submit_task([&] {
                started.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (CoreApp::instance())
                    sawInstance.fetch_add(1);
                // The queue does not belong to the core, so tasks posted during destruction are
                // still there for the drain below.
                CoreApp::post([&delivered] { delivered.fetch_add(1); });
                finished.fetch_add(1);
            });
        // Makes sure that destruction begins with at least one task started. With only two workers
        // the third task may still be queued, and it has to run as well.
        while (started.load() == 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(sawInstance.load(), 3);
    EXPECT_EQ(CoreApp::instance(), nullptr);
    CoreApp::runPendingTasks();
    EXPECT_EQ(delivered.load(), 3);
}

// Destruction refuses the sends of the pool's workers, as no event loop
// serves them any more: one waiting in send as it begins and one that sends
// afterwards get SendRefused, their functions unrun, instead of holding the
// pool's join for ever. Once the core has gone, sends are served again. In a
// child process, which SIGALRM ends should the join hang.
TEST_F(CoreAppTest, DestructionRefusesTheWorkersSendsInsteadOfWaitingForThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            std::atomic<int> ran{0};
            std::atomic<int> refused{0};
            std::atomic<bool> sending{false};
            auto sendOnce = [&] {
                // Runs on the workers. A refusal must arrive as an exception with the function
                // unrun, which is why ran has to stay 0.
                try {
                    CoreApp::send([&] { ++ran; });
                } catch (const CoreApp::SendRefused&) {
                    ++refused;
                }
            };
            {
                CoreApp app;
                app.pool.submit_task([&] {
                    // Set before the call, so destruction may begin just before the send or while
                    // it waits. Either way it must be refused.
                    sending = true;
                    sendOnce();
                });
                app.pool.submit_task([&] {
                    // Waits for the first refusal, so this send surely starts after destruction
                    // has begun. It needs a second worker while the first is blocked, and the pool
                    // has at least two.
                    while (refused.load() == 0)
                        std::this_thread::yield();
                    sendOnce();
                });
                while (!sending.load())
                    std::this_thread::yield();
            }
            int served = 0;
            std::atomic<bool> done{false};
            std::thread later([&] {
                // Answered by the processTasks loop below, which shows that the refusal ends
                // together with the core.
                served = CoreApp::send([] { return 7; });
                done = true;
            });
            while (!done.load())
                CoreApp::processTasks();
            later.join();
            std::fprintf(stderr, "ran %d, refused %d, served %d\n", ran.load(), refused.load(), served);
            std::_Exit(ran.load() == 0 && refused.load() == 2 && served == 7 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CoreAppTest, AppTempFolderWithoutCoreIsSystemFolder)
{
    ASSERT_EQ(CoreApp::instance(), nullptr);
    // With no core there is no vendor or program name, so the plain system folder, here taken from
    // TMPDIR, is returned.
    EXPECT_EQ(AppTempFolder(), TempFolder());
    EXPECT_EQ(AppTempFolder(), dir.file("tmp"));
}

TEST_F(CoreAppTest, TempFolderIsPrivateAndCleanedOnce)
{
    CoreApp app;
    const std::string expected = userTempFolder(app.vendor) + "/Ferrowin";
    fs::create_directories(expected);
    // The mode given by create_directories depends on the umask, so it is set explicitly. A folder
    // open to others would not be accepted.
    chmod(userTempFolder(app.vendor).c_str(), 0700);
    chmod(expected.c_str(), 0700);
    const std::string victim = dir.write("victim.tmp", "keep");
    // The capital letters check that the extension is matched without regard to case.
    dir.write("tmp/" + app.vendor + "-" + std::to_string(getuid()) + "/Ferrowin/x.TMP", "old");
    dir.write("tmp/" + app.vendor + "-" + std::to_string(getuid()) + "/Ferrowin/keep.txt", "old");
    // A link with a matching name that leads outside the folder. Cleaning must not reach through
    // it and touch the target.
    fs::create_symlink(victim, expected + "/y.tmp");

    EXPECT_EQ(app.tempFolder(), expected);
    struct stat st;
    // lstat does not follow links, so a link in place of the folder would not pass as a directory.
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_FALSE(fs::exists(expected + "/x.TMP"));
    EXPECT_TRUE(fs::exists(expected + "/keep.txt"));
    EXPECT_EQ(slurp(victim), "keep");

    // The second call deletes nothing.
    const std::string later = expected + "/z.tmp";
    std::ofstream(later) << "live";
    EXPECT_EQ(app.tempFolder(), expected);
    EXPECT_TRUE(fs::exists(later));
    EXPECT_EQ(AppTempFolder(), expected);
}

TEST_F(CoreAppTest, TempFolderIsCreatedWhenMissing)
{
    CoreApp app;
    const std::string folder = app.tempFolder();
    EXPECT_EQ(folder, userTempFolder(app.vendor) + "/Ferrowin");
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(userTempFolder(app.vendor).c_str(), &st), 0);
    // Both levels must be private: whoever can write to the parent could replace the inner folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CoreAppTest, UnsafeTempFolderIsNotUsed)
{
    // Kind 0 is a folder that anyone may write to; kind 1 is a link to a directory elsewhere.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        CoreApp app;
        const std::string user = userTempFolder(app.vendor);
        fs::remove_all(user);
        const std::string planted = dir.file("planted" + std::to_string(kind));
        fs::create_directories(planted);
        if (kind == 0) {
            fs::create_directories(user);
            chmod(user.c_str(), 0777);
        } else {
            fs::create_directory_symlink(planted, user);
        }
        const std::string folder = app.tempFolder();
        EXPECT_NE(folder, user + "/Ferrowin");
        // rfind from position 0 is a prefix test: the replacement folder still has to lie below
        // TMPDIR.
        EXPECT_EQ(folder.rfind(dir.file("tmp") + "/", 0), 0u) << folder;
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // For the link this shows that nothing was created through it.
        EXPECT_TRUE(fs::is_empty(planted));
        // Removes a link itself and not the directory it leads to.
        fs::remove_all(user);
    }
}

TEST_F(CoreAppTest, ConfigFolderIsVendorFolder)
{
    CoreApp app;
    EXPECT_EQ(app.configFolder(), dir.file("config/" + app.vendor));
    EXPECT_TRUE(fs::is_directory(app.configFolder()));
}

TEST_F(CoreAppTest, TempFilePathNumbers)
{
    CoreApp app;
    const std::string folder = app.tempFolder();
    const std::string first = GetTempFilePath("x_@.tmp");
    ASSERT_EQ(first.rfind(folder + "/x_", 0), 0u);
    // Skips the folder and the three characters "/x_"; stoi stops at the dot. The first number is
    // read instead of assumed, because earlier calls in the process may have advanced the counter.
    const int n = std::stoi(first.substr(folder.size() + 3));
    EXPECT_EQ(first, folder + "/x_" + std::to_string(n) + ".tmp");
    EXPECT_EQ(GetTempFilePath("x_@.tmp"), folder + "/x_" + std::to_string(n + 1) + ".tmp");
    const std::string m = std::to_string(n + 2);
    // One call takes one number and puts it in place of each '@' in the name.
    EXPECT_EQ(GetTempFilePath("a@b@"), folder + "/a" + m + "b" + m);
    // Without an '@' the name is not made unique, so repeated calls give the same path.
    EXPECT_EQ(GetTempFilePath("plain.tmp"), folder + "/plain.tmp");
    EXPECT_EQ(GetTempFilePath("plain.tmp"), folder + "/plain.tmp");
    // A backslash in the name becomes a forward slash, so it separates folders here.
    EXPECT_EQ(GetTempFilePath("sub\\x.tmp"), folder + "/sub/x.tmp");
    // No file is made.
    EXPECT_FALSE(fs::exists(first));
}

TEST_F(CoreAppTest, TempFilePathsFromManyThreadsDiffer)
{
    CoreApp app;
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread collects in its own vector and locks only once at the end, so the calls
            // themselves can overlap.
            std::vector<std::string> mine;
            for (int i = 0; i < 1000; ++i)
                mine.push_back(GetTempFilePath("ul_@.tmp"));
            std::lock_guard<std::mutex> lock(mutex);
            names.insert(mine.begin(), mine.end());
        });
    for (auto& t : threads)
        t.join();
    // 8 x 1000 names; a set drops duplicates, so any number handed out twice would make it
    // smaller.
    EXPECT_EQ(names.size(), 8000u);
}
