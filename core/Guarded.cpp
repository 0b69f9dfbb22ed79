#include "core/Guarded.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace qv {

namespace {

struct Reported
{
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> seen;
};

Reported& reported()
{
    // Never destroyed: callbacks may still fail while the process exits.
    static Reported* const r = new Reported;
    return *r;
}

std::atomic<unsigned long> g_failures{0};

// Distinct failures remembered; failures new after that are all written.
constexpr std::size_t kRemembered = 256;

} // namespace

void reportFailure(const char* where, const char* what) noexcept
{
    g_failures.fetch_add(1, std::memory_order_relaxed);
    const char* place = where ? where : "callback";
    const char* message = what ? what : "unknown exception";
    Reported& r = reported();
    try {
        std::lock_guard lock(r.mutex);
        std::pair<std::string, std::string> key(place, message);
        if (r.seen.count(key))
            return;
        if (r.seen.size() < kRemembered)
            r.seen.insert(std::move(key));
    } catch (...) {
        // Out of memory for the record: write the line all the same.
    }
    std::fprintf(stderr, "%s failed: %s\n", place, message);
}

unsigned long failureCount() noexcept { return g_failures.load(std::memory_order_relaxed); }

} // namespace qv
