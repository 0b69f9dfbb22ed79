/*
 * Checks when and on which thread a message box appears. With no CoreApp, or on the GUI thread,
 * the box is shown within the call; from a worker while a CoreApp exists, the call blocks until
 * the GUI thread's queue has shown it. The recorder notes each box with its thread, and the tests
 * read those notes back.
 */
#include "core/MessageBoxes.h"

#include "core/CoreApp.h"
#include "core/HeadlessGuiDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;

TEST(MessageBoxesTest, WithoutApplicationCoreTheBoxIsShownAtOnce)
{
    ASSERT_EQ(CoreApp::instance(), nullptr);
    qv::ScopedRecordingMessageBoxes boxes;
    std::thread worker([] { qv::warning("From a thread", "Title"); });
    // Joining first fixes the order of the two recorded boxes.
    worker.join();
    qv::error("Here", "");
    const auto seen = boxes.boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Warning);
    EXPECT_EQ(seen[0].text, "From a thread");
    EXPECT_EQ(seen[0].title, "Title");
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[1].kind, qv::MessageBoxKind::Error);
    EXPECT_EQ(seen[1].text, "Here");
    EXPECT_EQ(seen[1].title, "");
    EXPECT_EQ(seen[1].window, nullptr);
}

TEST(MessageBoxesTest, OnTheGuiThreadTheBoxIsShownAtOnce)
{
    CoreApp app;
    qv::ScopedRecordingMessageBoxes boxes;
    qv::error("Now", "");
    const auto seen = boxes.boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].guiThread);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST(MessageBoxesTest, AWorkerWaitsUntilTheGuiThreadShowedTheBox)
{
    CoreApp app;
    HeadlessGuiDriver driver;
    qv::ScopedRecordingMessageBoxes boxes;
    std::atomic<bool> returned{false};
    auto work = std::async(std::launch::async, [&] {
        qv::warning(std::string("Not all\n\n") + "done", "");
        returned = true;
        // Counted right after the call returns, so the 1 expected below proves that the box was
        // shown before the worker went on.
        return boxes.boxes().size();
    });
    // Nothing is shown, and the worker stays blocked, until the queue drains.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(boxes.boxes().empty());
    // This thread must run the queue before it calls work.get(); waiting on the future first would
    // deadlock, as the worker waits for this thread.
    ASSERT_TRUE(driver.runUntil([&] { return returned.load(); }, 10s));
    EXPECT_EQ(work.get(), 1u);
    const auto seen = boxes.boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Not all\n\ndone");
    EXPECT_TRUE(seen[0].guiThread);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}
