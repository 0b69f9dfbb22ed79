#pragma once
// A fixed set of worker threads that run submitted tasks in submission order
// (several at once, one per thread). The destructor waits for every task
// already submitted, including tasks that those tasks submit, and joins the
// threads.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qv {

class thread_pool
{
public:
    // Starts `threads` workers at once (at least one).
    explicit thread_pool(unsigned threads);
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    unsigned get_thread_count() const noexcept { return static_cast<unsigned>(m_threads.size()); }

    // Queues `f` and returns the future of its result; an exception thrown by
    // `f` is delivered through the future.
    template <class F, class R = std::invoke_result_t<std::decay_t<F>&>>
    std::future<R> submit_task(F&& f)
    {
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        push([task] { (*task)(); });
        return result;
    }

private:
    void push(std::function<void()> job);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace qv
