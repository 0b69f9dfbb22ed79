// The audio path of the preview synthesizer allocates nothing and takes no
// lock once prepared: this unit replaces the global operator new and puts an
// interposer in front of pthread_mutex_lock for the whole test binary, both
// counting only on a thread that switches the counting on.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "core/EnvelopeTables.h"
#include "dsp/ADSR.h"
#include "dsp/ChorusLCR.h"
#include "dsp/LFO.h"
#include "dsp/ReverbSC.h"
#include "dsp/simd_hwy.h"

namespace {

// Counting state is kept per thread, so work on other threads does not disturb a measurement. It
// starts switched off, which leaves allocations during start-up uncounted. The operators, the lock
// interposer and the malloc hook below add to these counters, and count() resets and reads them.
thread_local bool t_counting = false;
thread_local int t_news = 0;
thread_local int t_locks = 0;
thread_local int t_mallocs = 0;

// Common body of the unaligned operator new forms. The request is counted before it is tried, so a
// failed one counts too.
void* allocate(std::size_t size)
{
    if (t_counting)
        ++t_news;
    // malloc(0) may return null, but operator new has to return a real pointer for size 0, so one
    // byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (t_counting)
        ++t_news;
    const auto a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128. Size 0 stays 0 and is replaced by one alignment unit below.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

using LockFunction = int (*)(pthread_mutex_t*);
// The C library's own lock function, null until the first lock looks it up.
std::atomic<LockFunction> g_realLock{nullptr};

} // namespace

// Replaces the global operator for the whole binary. Each form goes straight to one of the two
// helpers, so one request adds one to the count.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The helper reports failure by throwing, which has to become null here: an exception leaving
    // a noexcept function would end the program.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
// Types aligned more strictly than the default arrive through these forms, which would escape the
// count if only the plain ones were replaced.
void* operator new(std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
// The delete forms must be replaced along with new, since the memory comes from malloc or
// aligned_alloc. Both are released with free, so the size and alignment arguments of the other
// forms can be ignored. Releases are not counted.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// A definition in the executable is found before the one in the C library, so dynamically bound
// calls such as those of std::mutex arrive here, are counted if wanted and are passed on.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (t_counting)
        ++t_locks;
    LockFunction real = g_realLock.load(std::memory_order_acquire);
    // Two threads may both find null and look the function up; they store the same address, so the
    // race is harmless. A lock or a guarded static here could lead back into this function.
    if (real == nullptr) {
        // RTLD_NEXT searches the objects after this one. A default lookup could return this very
        // function and recurse without end.
        real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        g_realLock.store(real, std::memory_order_release);
    }
    return real(mutex);
}

// Every allocation of the C library as well (aligned_alloc included), where
// the sanitizers offer a hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace {

// Sees allocations below the operators as well, so a single new can raise both t_news and
// t_mallocs.
void onMalloc(const volatile void*, size_t)
{
    if (t_counting)
        ++t_mallocs;
}
void onFree(const volatile void*) {}

// Tells whether malloc counts mean anything in this build. The tests call it before counting, so
// that installing the hooks is not measured.
bool mallocHooksInstalled()
{
    // The weak symbol has a null address when no sanitizer provides it, so it is tested before the
    // call. The static makes the installation happen once, however many tests ask.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

struct Counts {
    int news = 0;
    int locks = 0;
    int mallocs = 0;
};

// Runs f on the calling thread and returns what it requested there. The counters are cleared
// before counting goes on and read after it goes off; work f hands to another thread would not
// appear.
template <class F>
Counts count(F&& f)
{
    t_news = t_locks = t_mallocs = 0;
    t_counting = true;
    f();
    t_counting = false;
    return {t_news, t_locks, t_mallocs};
}

// Proves that the instruments respond. Without it, the zeros expected in the next test could also
// come from counters that never move.
TEST(RealTime, CountersSeeAllocationsAndLocks)
{
    const bool hooks = mallocHooksInstalled();
    std::mutex m;
    // Declared outside the lambda so that the vector outlives the counted stretch and is deleted
    // after it.
    std::vector<int>* v = nullptr;
    const Counts c = count([&] {
        v = new std::vector<int>(100);
        std::lock_guard<std::mutex> lock(m);
    });
    delete v;
    EXPECT_EQ(c.news, 2); // the vector object and its storage
    EXPECT_EQ(c.locks, 1);
    if (hooks) {
        // A lower bound only, since the hook may also report allocations made inside the
        // libraries.
        EXPECT_GE(c.mallocs, 2);
    }
}

TEST(RealTime, PreviewEffectChainAllocatesNothingAndTakesNoLock)
{
    const bool hooks = mallocHooksInstalled();
    // Initialisation, preparation and the filling of the envelope vector all happen before
    // count(), because they may allocate or lock.
    simdInit();
    constexpr int kBlock = 512;
    using Hz = qv::strong_type<double, qv__strong_Frequency>;

    ChorusLCR chorus;
    ReverbSC reverb;
    chorus.prepareEffect(Hz(48000.0), kBlock);
    reverb.prepareEffect(Hz(48000.0), kBlock);
    chorus.setMix(0.5);
    reverb.setMix(0.4);

    LFO preview;
    preview.type = LFO::Tri;
    preview.setFrequency(5.6);
    preview.prepare(48000.0, kBlock);

    std::vector<ADSR> envelopes;
    envelopes.reserve(16);
    for (int v = 0; v < 16; ++v) {
        envelopes.emplace_back(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve);
        envelopes.back().setSampleRate(48000.0);
        // Attack times run from 0.01 to 0.16 seconds, so the sixteen envelopes change stage at
        // different moments of the run.
        envelopes.back().setAttackTime(0.01 * (v + 1));
        envelopes.back().setReleaseTime(0.3);
        envelopes.back().keyOn(1.0);
    }

    AudioBuffer<double> buffer(2, kBlock);
    double sum = 0.0;
    const Counts c = count([&] {
        // 1000 blocks of 512 frames are about 10.7 seconds at 48 kHz, enough to cover attack, the
        // held stretch and release.
        for (int block = 0; block < 1000; ++block) {
            // Fills preview.out for the whole block, which the sample loop then reads by index.
            preview.tickSamples(kBlock);
            for (int i = 0; i < kBlock; ++i) {
                double voice = 0.0;
                for (ADSR& env : envelopes)
                    voice += p6::aeg_level(env.tick());
                const double x = voice * 0.01 * preview.out[static_cast<std::size_t>(i)];
                buffer.channel(0)[static_cast<std::size_t>(i)] = x;
                buffer.channel(1)[static_cast<std::size_t>(i)] = -x;
            }
            // Key releases and mix changes come in the middle of the counted run, so these calls
            // are held to the same rule as the processing.
            if (block == 500) {
                for (ADSR& env : envelopes)
                    env.keyOff(0.0);
                chorus.setMix(0.8);
                reverb.setMix(0.9);
            }
            chorus.processBuffer(buffer.ref());
            reverb.processBuffer(buffer.ref());
            sum += buffer.channel(0)[0];
        }
    });
    // The checks stand outside the counted lambda, since the test framework may itself allocate or
    // lock.
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.locks, 0);
    if (hooks) {
        EXPECT_EQ(c.mallocs, 0);
    }
    // A NaN or infinity in the first left sample of any block stays in the sum as a non-finite
    // value, so one check at the end covers all 1000 blocks.
    EXPECT_TRUE(std::isfinite(sum));
}

} // namespace
