// The vector kernels are dispatched at run time to the best target that both
// the build and the processor support; there must always be one.
#include <gtest/gtest.h>
#include <hwy/targets.h>

TEST(HighwayTargets, ProcessorSupportsACompiledTarget)
{
    const int64_t supported = hwy::SupportedTargets();
    EXPECT_NE(supported & HWY_TARGETS, 0) << "no compiled SIMD target runs on this processor";
}

// Every x86 target the installed Highway offers above the static SSSE3 target
// is built, and nothing below it (no scalar build).
TEST(HighwayTargets, EveryOfferedX86TargetIsBuilt)
{
    EXPECT_EQ(HWY_TARGETS, HWY_AVX3_DL | HWY_AVX3 | HWY_AVX2 | HWY_SSE4 | HWY_SSSE3);
    EXPECT_EQ(HWY_STATIC_TARGET, HWY_SSSE3);
}
