// The program binary: it opens its main window, ends cleanly on a terminate
// request and leaves its options in the settings.
#include "core/CoreApp.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XServerSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

TEST(Program, OpensItsWindowAndQuitsOnTerminateStoringItsOptions)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());

    ferrotest::ProgramRun run;
    ASSERT_TRUE(run.started());
    // The main window, on a new backup file (the splash is named after the program).
    EXPECT_FALSE(run.waitForWindow("^ZodoverBackup$", std::chrono::seconds(60)).empty());
    // The request is repeated until the program has ended.
    EXPECT_TRUE(run.end()) << "the run did not end by itself with 0 on a terminate request";

    {
        CoreApp settings;
        EXPECT_EQ(settings.readProfileInt("", "OnStart", -99), 2);
        EXPECT_EQ(settings.readProfileInt("", "Color1", -99), 13369344);
        EXPECT_EQ(settings.readProfileInt("", "Volume", -99), 100);
    }
}

TEST(Program, TerminateAtItsFirstWindowEndsIt)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    ferrotest::RootEvents root;
    ASSERT_TRUE(root.ok());
    root.take();

    ferrotest::ProgramRun run;
    ASSERT_TRUE(run.started());
    // One SIGTERM as the program's first window maps (its splash).
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mapped && !run.ended() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : root.take())
            if (e.kind == ferrotest::RootEvents::Event::Map && root.pidOf(e.window) == run.pid())
                mapped = true;
        if (mapped)
            kill(run.pid(), SIGTERM);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(mapped);
    ASSERT_TRUE(run.waitFor([&run] { return run.ended(); }, std::chrono::seconds(60)))
        << "the program ran on after the terminate request";
    EXPECT_TRUE(run.end()) << "the program did not exit with 0";
}
