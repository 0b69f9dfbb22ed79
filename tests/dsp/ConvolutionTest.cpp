// Convolution: a small worked case, a sequence of changing lengths against a
// naive sum, the one-tap kernel, empty operands and no allocation once the
// lengths are known.
#include "dsp/Convolution.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

using Doubles = std::vector<double>;

// Full-length sum: each product x[k]·h[j] lands at index k + j, so the result has x.size() +
// h.size() − 1 entries. The size arithmetic is unsigned, so two empty operands would wrap around;
// the empty cases below therefore never come here.
Doubles naive(const Doubles& x, const Doubles& h)
{
    Doubles y(x.size() + h.size() - 1, 0.0);
    for (std::size_t k = 0; k < x.size(); ++k)
        for (std::size_t j = 0; j < h.size(); ++j)
            y[k + j] += x[k] * h[j];
    return y;
}

// Copies the span into a vector of its own, because std::span has no operator== for EXPECT_EQ and
// a copy no longer depends on the Convolution object.
Doubles view(std::span<const double> s)
{
    return {s.begin(), s.end()};
}

TEST(Convolution, SmallCase)
{
    Convolution conv(32768);
    EXPECT_EQ(view(conv.process(Doubles{1, 2, 3}, Doubles{1, 1})), (Doubles{1, 3, 5, 3}));
}

TEST(Convolution, ChangingLengthsGiveThePlainConvolutionEachTime)
{
    Convolution conv(0);
    // One object runs through all pairs, so state left from earlier lengths would show. The list
    // repeats a pair, has the kernel longer than the signal, tries a single tap, grows to 120
    // outputs and shrinks to 4.
    const std::pair<int, int> lengths[] = {{5, 3}, {5, 3}, {2, 3}, {2, 6}, {7, 1}, {40, 81}, {3, 2}};
    std::uint64_t seed = 10;
    for (const auto& [na, nb] : lengths) {
        SCOPED_TRACE(testing::Message() << na << " by " << nb);
        // The seed moves on for each operand, so the repeated 5 by 3 pair gets new data and a
        // stale result could not pass.
        const Doubles x = simdtest::seededVector<double>(seed++, static_cast<std::size_t>(na));
        const Doubles h = simdtest::seededVector<double>(seed++, static_cast<std::size_t>(nb));
        const Doubles want = naive(x, h);
        const Doubles got = view(conv.process(x, h));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-13) << i;
    }
}

TEST(Convolution, OneTapKernelScales)
{
    Convolution conv(16);
    const Doubles x{1.5, -2, 0.25, 8};
    // Exact comparison works because these products, such as −0.5 · 0.25 = −0.125, have no
    // rounding in binary.
    EXPECT_EQ(view(conv.process(x, Doubles{-0.5})), (Doubles{-0.75, 1, -0.125, -4}));
}

TEST(Convolution, EmptyOperandGivesEmptyResult)
{
    Convolution conv(8);
    EXPECT_TRUE(conv.process(Doubles{}, Doubles{1, 2}).empty());
    EXPECT_TRUE(conv.process(Doubles{1, 2}, Doubles{}).empty());
    EXPECT_TRUE(conv.process(Doubles{}, Doubles{}).empty());
    // After three empty calls the same object must still convolve: 2 · 3 = 6.
    EXPECT_EQ(view(conv.process(Doubles{2}, Doubles{3})), (Doubles{6}));
}

TEST(Convolution, SecondCallWithSameLengthsAllocatesNothing)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    Convolution conv(0);
    const Doubles x = simdtest::seededVector<double>(1, 512), h = simdtest::seededVector<double>(2, 81);
    const Doubles x2 = simdtest::seededVector<double>(3, 512);
    EXPECT_GT(testsupport::countAllocations([&] { conv.process(x, h); }), 0); // new lengths: the counter sees it
    // Declared outside the lambda so that the counted call only assigns a span. Copying the result
    // into a vector there would be counted too.
    std::span<const double> y;
    EXPECT_EQ(testsupport::countAllocations([&] { y = conv.process(x2, h); }), 0);
    // The second signal differs from the first, so this also shows that the 592 values were
    // computed anew and not kept from x.
    const Doubles want = naive(x2, h);
    ASSERT_EQ(y.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(y[i], want[i], 1e-13) << i;
}

} // namespace
