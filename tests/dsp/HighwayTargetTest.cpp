// The vector kernels are dispatched at run time to the best target that both
// the build and the processor support; there must always be one.
#include <gtest/gtest.h>
#include <hwy/targets.h>

TEST(HighwayTargets, ProcessorSupportsACompiledTarget)
{
    const int64_t supported = hwy::SupportedTargets();
    EXPECT_NE(supported & HWY_TARGETS, 0) << "no compiled SIMD target runs on this processor";
}
