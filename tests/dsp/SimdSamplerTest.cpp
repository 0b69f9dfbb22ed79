// The sample-run kernel on every target against its scalar formula, bit for
// bit: loops that wrap to their start, a wave's end (zero past it), runs that
// reach the last frames of the wave (the vector path must not read past it),
// steps too long for the vector window, a step of zero, counts off the vector
// width and waves shorter than one vector.
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "dsp/simd_sampler.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

struct RunCase
{
    int frames, end, wrapTo;
    double x0, dx; // dyadic, so that every x0 + j·dx is exact
    int count;
};

double plainFrame(const std::vector<double>& src, const RunCase& c, int j)
{
    const double x = c.x0 + j * c.dx;
    const int k = static_cast<int>(x);
    const double f = x - k;
    const double b = k + 1 < c.end ? src[static_cast<std::size_t>(k + 1)]
                     : c.wrapTo < 0 ? 0.0
                                    : src[static_cast<std::size_t>(c.wrapTo)];
    return src[static_cast<std::size_t>(k)] + (b - src[static_cast<std::size_t>(k)]) * f;
}

} // namespace

TEST(SimdSampler, InterpLinearRunGivesTheScalarFormulaOnEveryTarget)
{
    const RunCase cases[] = {
        {1051, 1047, 1034, 1034.25, 0.3125, 41},     // a short loop at the wave's end, up to its last frame
        {1051, 1051, -1, 1000.5, 0.75, 67},          // a one-shot up to the wave's last frame
        {4000, 3000, 100, 120.0078125, 0.0859375, 300}, // a low note, many vectors
        {64, 64, 0, 5.0, 0.0, 37},                   // a step that rounds to nothing
        {5000, 5000, -1, 1.0, 2.5, 1000},            // steps too long for the window
        {5000, 4000, 100, 3.0, 1.9375, 2000},        // the longest steps the window holds
        {20, 17, 3, 3.5, 0.0625, 9},                 // one vector and one frame
        {9, 9, -1, 0.0, 1.0, 9},                     // a wave shorter than a window
        {1051, 1047, 1034, 1046.5, 0.25, 2},          // the loop's last frame blends into its start
    };
    simdtest::forEachTarget([&](std::int64_t) {
        for (const RunCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " dx " << c.dx << " count " << c.count);
            ASSERT_LT(c.x0 + (c.count - 1) * c.dx, c.end);
            const std::vector<double> src = simdtest::seededVector<double>(static_cast<std::uint64_t>(c.frames),
                                                                           static_cast<std::size_t>(c.frames), -1.0, 1.0);
            std::vector<double> dst(static_cast<std::size_t>(c.count) + 3, 7.0);
            simd::interp_linear_run(dst.data(), src.data(), c.frames, c.x0, c.dx, c.end, c.wrapTo, c.count);
            for (int j = 0; j < c.count; ++j)
                ASSERT_TRUE(simdtest::sameBits(dst[static_cast<std::size_t>(j)], plainFrame(src, c, j))) << j;
            for (std::size_t j = static_cast<std::size_t>(c.count); j < dst.size(); ++j)
                EXPECT_EQ(dst[j], 7.0); // nothing past the run is written
        }
    });
}

// The three ways a zone joins the voice's mix, with signed zeros in the
// samples and in what the destination holds (0 + x turns −0 into +0), over
// lengths around the vector widths.
TEST(SimdSampler, VoiceMixGivesTheScalarSumsOnEveryTarget)
{
    simdtest::forEachTarget([&](std::int64_t) {
        for (const int n : {0, 1, 7, 8, 9, 31, 512}) {
            std::vector<double> src = simdtest::seededVector<double>(11, static_cast<std::size_t>(n) + 1, -1.0, 1.0);
            std::vector<double> held = simdtest::seededVector<double>(12, static_cast<std::size_t>(n) + 1, -1.0, 1.0);
            for (std::size_t i = 0; i < src.size(); i += 3) {
                src[i] = -0.0;
                held[i] = i % 2 ? -0.0 : 0.0;
            }
            const double g = 0.7071067811865476, w = 0.31;
            for (const simd::VoiceMix how : {simd::VoiceMix::First, simd::VoiceMix::Add, simd::VoiceMix::Out}) {
                std::vector<double> dst = held;
                simd::voice_mix(dst.data(), src.data(), g, w, how, n);
                for (std::size_t i = 0; i < dst.size(); ++i) {
                    const double t = g * src[i] * w;
                    const double want = i >= static_cast<std::size_t>(n)          ? held[i]
                                        : how == simd::VoiceMix::First ? 0.0 + t
                                        : how == simd::VoiceMix::Add   ? held[i] + t
                                                                       : held[i] + (0.0 + t);
                    ASSERT_TRUE(simdtest::sameBits(dst[i], want)) << n << " " << static_cast<int>(how) << " " << i;
                }
            }
        }
    });
}
