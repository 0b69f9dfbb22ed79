// The direct transforms, the running sum and the filter-design helpers.
#include "dsp/DirectTransforms.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using V = std::vector<double>;

TEST(DirectTransforms, AnalysisOfSmallSignals)
{
    struct Case {
        V x;
        V re, im;
    };
    // Four samples give K = 2 bins. For {0, 1, 0, −1} the sine sum of bin 1 is 1·1 + (−1)·(−1) =
    // 2, and divided by K that is an amplitude of +1 in im[1].
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 0}, {0, 0}},
        {{0, 1, 0, -1}, {0, 0}, {0, 1}},
        {{3, 1, 3, 1}, {2, 0}, {0, 0}}, // the mean; the alternation is the Nyquist term, left out
    };
    for (const Case& c : cases) {
        // Zeroed for each case because dft adds to what the bins already hold.
        V re(2, 0.0), im(2, 0.0);
        qv::dft({re, im}, c.x);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(re[k], c.re[k], 1e-15) << k;
            EXPECT_NEAR(im[k], c.im[k], 1e-15) << k;
        }
    }
}

TEST(DirectTransforms, AnalysisAddsToWhatTheBinsHold)
{
    V re{10, 0}, im{0, 0};
    qv::dft({re, im}, V{1, 1, 1, 1});
    // 10 + 4 summed, then divided by K = 2 and halved for bin 0.
    EXPECT_NEAR(re[0], 3.5, 1e-15);
}

TEST(DirectTransforms, SynthesisOfTwoBins)
{
    const V re{1, 0}, im{0, 1};
    V y(4, 0.0);
    qv::idft(y, {std::span<const double>(re), std::span<const double>(im)});
    // The mean 1 plus one sine cycle over four points: 1 + 0, 1 + 1, 1 + 0, 1 − 1.
    const V want{1, 2, 1, 0};
    for (std::size_t j = 0; j < 4; ++j)
        EXPECT_NEAR(y[j], want[j], 1e-15) << j;
    // An empty output has no expectation to check; the call just has to return.
    V none;
    qv::idft(none, {std::span<const double>(re), std::span<const double>(im)});
}

TEST(DirectTransforms, RoundTripOfASeries)
{
    // x of 2K samples analysed, then synthesised at the same points, gives x
    // back without its Nyquist term.
    const V x{0.5, 1.25, -0.75, 2.0, 0.0, -1.0, 0.25, 0.75};
    V re(4, 0.0), im(4, 0.0);
    qv::dft({re, im}, x);
    V y(8, 0.0);
    qv::idft(y, {std::span<const double>(re), std::span<const double>(im)});
    double nyquist = 0.0;
    // Projects x on the alternating series +1, −1, and so on. Here the even samples sum to 0 and
    // the odd ones to 3, giving −3 / 8 = −0.375.
    for (std::size_t n = 0; n < 8; ++n)
        nyquist += x[n] * (n % 2 == 0 ? 1.0 : -1.0) / 8.0;
    // Four bins, 0 to 3, cannot hold that alternation, so it is added back before comparing with
    // x.
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_NEAR(y[n] + nyquist * (n % 2 == 0 ? 1.0 : -1.0), x[n], 1e-14) << n;
}

TEST(DirectTransforms, RunningSum)
{
    // The −1 filling shows that the sums replace the old contents instead of adding to them.
    V dst(3, -1.0);
    qv::running_sum(dst, V{1, 2, 3});
    EXPECT_EQ(dst, (V{1, 3, 6}));
    // With an empty source the two existing values stay, although the destination is longer.
    V untouched{7, 7};
    qv::running_sum(untouched, V{});
    EXPECT_EQ(untouched, (V{7, 7}));
}

TEST(FilterDesignHelpers, PolarCoefficients)
{
    // The pair is −2r·cos(angle) and r²: for r = 0.5 at angle 0 that is −1 and 0.25.
    const auto [a1, a2] = polar_coeff(0.5, 0);
    EXPECT_EQ(a1, -1.0);
    EXPECT_EQ(a2, 0.25);
    // The angle is in degrees. The cosine of 90° comes out only close to zero in floating point,
    // hence the tolerance for b1 alone.
    const auto [b1, b2] = polar_coeff(1, 90);
    EXPECT_NEAR(b1, 0.0, 1e-15);
    EXPECT_EQ(b2, 1.0);
}

TEST(FilterDesignHelpers, QuadraticRoots)
{
    // The root with the plus sign comes first: (3 + 1) / 2 = 2, then (3 − 1) / 2 = 1.
    const auto [r1, r2] = quad_roots(1, -3, 2);
    EXPECT_EQ(r1, std::complex<double>(2, 0));
    EXPECT_EQ(r2, std::complex<double>(1, 0));
    // A negative discriminant, here −4, gives a conjugate pair with the positive imaginary part
    // first.
    const auto [c1, c2] = quad_roots(1, 0, 1);
    EXPECT_EQ(c1, std::complex<double>(0, 1));
    EXPECT_EQ(c2, std::complex<double>(0, -1));
    const auto [d1, d2] = quad_roots(2, 4, 4); // −1 ± i
    EXPECT_EQ(d1, std::complex<double>(-1, 1));
    EXPECT_EQ(d2, std::complex<double>(-1, -1));
}

} // namespace
