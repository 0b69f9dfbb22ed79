#include "core/RunBoth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <system_error>

namespace {

template <class Failure>
struct RefusingStart {
    template <class Fn>
    std::thread operator()(Fn&&) const { throw Failure(); }
};

struct NoThreadError : std::system_error {
    NoThreadError() : std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)) {}
};

template <class Start>
void expectBothRanOnce(Start start)
{
    std::atomic<int> first{0}, second{0};
    qv::run_both(true, [&] { ++first; }, [&] { ++second; }, start);
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 1);
}

} // namespace

TEST(RunBoth, BothPiecesRunOnceWhetherOrNotAThreadStarts)
{
    expectBothRanOnce(qv::StartThread{});
    // A thread the system refuses, and one whose start finds no memory
    // (a long import under memory pressure): both pieces run here.
    expectBothRanOnce(RefusingStart<NoThreadError>{});
    expectBothRanOnce(RefusingStart<std::bad_alloc>{});

    std::atomic<int> runs{0};
    qv::run_both(false, [&] { ++runs; }, [&] { ++runs; });
    EXPECT_EQ(runs.load(), 2);
}
