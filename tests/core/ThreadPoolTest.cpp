/*
 * Checks a worker pool that hands back a std::future for each submitted task. Results and
 * exceptions travel through the futures, while side effects are gathered in atomics that the tasks
 * capture by reference. The tests therefore wait, by get() or by destroying the pool, before they
 * read what the tasks did.
 */
#include "core/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ThreadPoolTest, ThousandTasksRunAndDeliver)
{
    qv::thread_pool pool(4);
    EXPECT_EQ(pool.get_thread_count(), 4u);
    std::atomic<int> ran{0};
    std::vector<std::future<int>> results;
    for (int i = 0; i < 1000; ++i)
        results.push_back(pool.submit_task([i, &ran] {
            ran.fetch_add(1);
            return i * 2;
        }));
    // Each get() blocks until its task has delivered, so after the loop all increments are in and
    // ran can be compared exactly.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(results[i].get(), i * 2);
    EXPECT_EQ(ran.load(), 1000);
}

TEST(ThreadPoolTest, TasksRunOnWorkerThreads)
{
    qv::thread_pool pool(2);
    std::set<std::thread::id> ids;
    // Waiting for each task before submitting the next lets one worker serve all twenty, so below
    // only an upper limit of two ids can be expected.
    for (int i = 0; i < 20; ++i)
        ids.insert(pool.submit_task([] { return std::this_thread::get_id(); }).get());
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(ids.size(), 2u);
}

TEST(ThreadPoolTest, ExceptionReachesFuture)
{
    qv::thread_pool pool(2);
    auto f = pool.submit_task([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(f.get(), std::runtime_error);
    // The worker survives.
    EXPECT_EQ(pool.submit_task([] { return 5; }).get(), 5);
}

TEST(ThreadPoolTest, DestructorWaitsForQueuedAndNestedTasks)
{
    std::atomic<int> done{0};
    std::future<void> inner;
    std::atomic<bool> innerSubmitted{false};
    {
        // Declared after everything its tasks capture and in an inner scope, so the pool finishes
        // them while those objects still exist.
        qv::thread_pool pool(2);
        for (int i = 0; i < 10; ++i)
            pool.submit_task([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                done.fetch_add(1);
            });
        pool.submit_task([&pool, &done, &inner, &innerSubmitted] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Submitted from a worker while the destructor is most likely already waiting; it has
            // to run all the same. Ten tasks adding 1 and this one adding 100 make 110.
            inner = pool.submit_task([&done] { done.fetch_add(100); });
            innerSubmitted = true;
        });
    }
    EXPECT_EQ(done.load(), 110);
    EXPECT_TRUE(innerSubmitted);
    ASSERT_TRUE(inner.valid());
    // The zero timeout only asks for the state: the result must be there already.
    EXPECT_EQ(inner.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(ThreadPoolTest, MoveOnlyTask)
{
    qv::thread_pool pool(1);
    auto p = std::make_unique<int>(7);
    // The captured unique_ptr makes the lambda uncopyable, so submit_task must move it all the way
    // to the worker.
    auto f = pool.submit_task([p = std::move(p)] { return *p; });
    EXPECT_EQ(f.get(), 7);
}
