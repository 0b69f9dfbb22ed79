// LeakDetector counts and qv::scope_guard.
#include "core/LeakDetector.h"
#include "core/ScopeGuard.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The template argument gives each class a counter of its own, so Counted and Throwing never
// disturb each other's numbers.
struct Counted : LeakDetector<Counted>
{
    virtual ~Counted() = default;
};

// Inherits LeakDetector<Counted>, so its objects add to Counted's counter and not to one of their
// own.
struct DerivedCounted : Counted
{
};

struct Throwing : LeakDetector<Throwing>
{
    // The base is already built when this throws, so the language runs the base's destructor
    // though Throwing's own never runs; that is what takes the count back down.
    Throwing() { throw std::runtime_error("no"); }
};

int value(const LeakDetector<Counted>::ObjectCounter& c) { return c.load(); }

} // namespace

TEST(LeakDetector, CountsLiveObjectsIncludingDerivedAndCopies)
{
    const int before = value(LeakDetector<Counted>::counter);
    auto a = std::make_unique<Counted>();
    auto b = std::make_unique<DerivedCounted>();
    auto c = std::make_unique<Counted>();
    b.reset();
    EXPECT_EQ(value(LeakDetector<Counted>::counter), before + 2);
    {
        // A copy must count as well, since its destructor will lower the counter like any other.
        Counted copy(*a);
        EXPECT_EQ(value(LeakDetector<Counted>::counter), before + 3);
    }
    a.reset();
    c.reset();
    EXPECT_EQ(value(LeakDetector<Counted>::counter), before);
}

TEST(LeakDetector, ThrowingConstructorLeavesTheCountUnchanged)
{
    const int before = LeakDetector<Throwing>::counter.load();
    EXPECT_THROW(Throwing(), std::runtime_error);
    EXPECT_THROW(std::make_unique<Throwing>(), std::runtime_error);
    EXPECT_EQ(LeakDetector<Throwing>::counter.load(), before);
}

namespace {

// The guard stands first so that it covers all three exits; on the normal one "end" is logged
// before "cleanup".
void guarded(std::vector<std::string>& log, int how)
{
    qv::scope_guard guard([&log] { log.push_back("cleanup"); });
    if (how == 1)
        return;
    if (how == 2)
        throw std::runtime_error("leaving");
    log.push_back("end");
}

} // namespace

TEST(ScopeGuard, RunsOnEveryWayOutOfTheScope)
{
    struct Case
    {
        const char* name;
        int how;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"normal end", 0, {"end", "cleanup"}},
        {"early return", 1, {"cleanup"}},
        {"exception", 2, {"cleanup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        try {
            guarded(log, c.how);
        } catch (const std::runtime_error&) {
            log.push_back("caught");
            EXPECT_EQ(c.how, 2);
        }
        // Unwinding destroys the guard before the handler's body runs, so "cleanup" comes before
        // "caught".
        if (c.how == 2) {
            EXPECT_EQ(log, (std::vector<std::string>{"cleanup", "caught"}));
        } else {
            EXPECT_EQ(log, c.expected);
        }
    }
}
