/*
 * Checks the easing curves and the Animation that runs on them. The curves are plain functions
 * from progress to a factor, looked up by kind. Animation adds up the time given to each step,
 * sends the fraction of the duration through its curve and blends between its start and end
 * values. Reaching the end drops the curve, after which further steps return the end value.
 */
#include "core/Easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qv::EasingType;

TEST(Easing, EveryCurveRunsFromZeroToOne)
{
    for (int k = 0; k < 30; ++k) {
        const auto f = qv::easing(static_cast<EasingType>(k));
        ASSERT_NE(f, nullptr) << k;
        EXPECT_NEAR(f(0.0f), 0.0f, 1e-6f) << k;
        // The exponential curves stop short of 1. OutExpo ends at 1 - 1/256 = 0.99609375, and
        // InOutExpo misses by half as much.
        if (k == int(EasingType::OutExpo)) {
            EXPECT_EQ(f(1.0f), 0.99609375f);
        } else if (k == int(EasingType::InOutExpo)) {
            EXPECT_EQ(f(1.0f), 1.0f - 0.5f * 0x1p-8f);
        } else {
            EXPECT_NEAR(f(1.0f), 1.0f, 2e-6f) << k;
        }
    }
}

TEST(Easing, KindsMapToTheirFunctionsInOrder)
{
    const qv::easing_function expected[30] = {
        qv::easeInSine,    qv::easeOutSine,    qv::easeInOutSine,    qv::easeInQuad,    qv::easeOutQuad,
        qv::easeInOutQuad, qv::easeInCubic,    qv::easeOutCubic,     qv::easeInOutCubic, qv::easeInQuart,
        qv::easeOutQuart,  qv::easeInOutQuart, qv::easeInQuint,      qv::easeOutQuint,  qv::easeInOutQuint,
        qv::easeInExpo,    qv::easeOutExpo,    qv::easeInOutExpo,    qv::easeInCirc,    qv::easeOutCirc,
        qv::easeInOutCirc, qv::easeInBack,     qv::easeOutBack,      qv::easeInOutBack, qv::easeInElastic,
        qv::easeOutElastic, qv::easeInOutElastic, qv::easeInBounce,  qv::easeOutBounce, qv::easeInOutBounce,
    };
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(qv::easing(static_cast<EasingType>(k)), expected[k]) << k;
        EXPECT_EQ(qv::easing(static_cast<EasingType>(k)), qv::easing(static_cast<EasingType>(k)));
    }
    // Kinds outside 0 to 29 give a null pointer, so a caller must check before calling it.
    EXPECT_EQ(qv::easing(static_cast<EasingType>(30)), nullptr);
    EXPECT_EQ(qv::easing(static_cast<EasingType>(-1)), nullptr);
}

TEST(Easing, SplitCurvesMeetInTheMiddle)
{
    EXPECT_EQ(qv::easeInOutCubic(0.5f), 0.5f);
    // The closest float below one half still takes the first formula, four times the cube.
    EXPECT_EQ(qv::easeInOutCubic(std::nextafter(0.5f, 0.0f)), 4.0f * std::nextafter(0.5f, 0.0f) *
                                                                     std::nextafter(0.5f, 0.0f) *
                                                                     std::nextafter(0.5f, 0.0f));
    EXPECT_NEAR(qv::easeInOutElastic(0.5f), 0.5f, 2e-7f);
    // Each threshold selects the first formula only strictly below it.
    EXPECT_EQ(qv::easeInOutQuad(0.5f), (4.0f - 2.0f * 0.5f) * 0.5f - 1.0f);
    // At exactly 0.45 the middle formula applies already, and at 0.55 the last one does. There
    // 0.2025 is (0.55 - 1) squared.
    EXPECT_NEAR(qv::easeInOutElastic(0.45f), 0.5f + 0.75f * sinf(4.0f * 3.1415927f * 0.45f), 1e-7f);
    EXPECT_NEAR(qv::easeInOutElastic(0.55f), 1.0f - 8.0f * 0.2025f * 0.2025f * sinf(9.0f * 3.1415927f * 0.55f), 1e-6f);
    // Curves that overshoot.
    EXPECT_LT(qv::easeInBack(0.3f), 0.0f);
    EXPECT_GT(qv::easeOutBack(0.7f), 1.0f);
}

TEST(Animation, StepsAlongTheCurve)
{
    Animation a;
    a.start(EasingType::InQuad, 10.0f, 20.0f, 2.0f);
    // Half a second of two is progress 0.25; squared, that is 0.0625, so the value is 10 + 0.0625
    // * 10. The next call adds to the elapsed time and reaches progress 0.5.
    EXPECT_FLOAT_EQ(a.step(0.5f), 10.625f);
    EXPECT_FLOAT_EQ(a.step(0.5f), 12.5f);
    EXPECT_EQ(a.step(1.0f), 20.0f);
    EXPECT_EQ(a.ease, nullptr);
    EXPECT_EQ(a.step(0.0f), 20.0f);

    // Restart from the beginning.
    a.start(EasingType::OutQuad, 0.0f, 1.0f, 4.0f);
    // Progress is 2 / 4, which shows that start also reset the elapsed time.
    EXPECT_FLOAT_EQ(a.step(2.0f), 0.75f);
}

TEST(Animation, ZeroDurationAndNeverStarted)
{
    Animation a;
    a.start(EasingType::InSine, 1.0f, 5.0f, 0.0f);
    // With no duration, the first step must finish at once, as dividing 0 by 0 would give NaN.
    EXPECT_EQ(a.step(0.0f), 5.0f);
    EXPECT_EQ(a.ease, nullptr);

    Animation idle;
    idle.to = 7.0f;
    // Without a curve, step returns the end value, which is 0 by default.
    EXPECT_EQ(idle.step(1.0f), 7.0f);
    EXPECT_EQ(Animation{}.step(1.0f), 0.0f);
}

} // namespace
