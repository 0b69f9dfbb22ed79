/*
 * Evaluates easing curves as plain functions of t and uses them to move a float between two
 * values. The curves hold no state and do not clamp t, so keeping it in range is the caller's
 * part. Apart from the sine, which is one expression, and the elastic, which has three pieces, the
 * in-out curves join two pieces at t = 0.5. Animation::start looks its curve up through qv::easing
 * and keeps the pointer; step then feeds it elapsed / duration until the time is up.
 */
#include "core/Easing.h"

#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// An even power drops the sign of x, so the out curves, which pass t - 1 (negative before the
// end), subtract the result from 1.
float pow4(float x)
{
    return x * x * x * x;
}

// An odd power keeps the sign of x, so for the negative t - 1 the out curves add the result to 1
// instead of subtracting it.
float pow5(float x)
{
    return x * x * x * x * x;
}

} // namespace

float easeInSine(float t)
{
    return sinf(t * kHalfPi);
}

float easeOutSine(float t)
{
    return sinf((t - 1.0f) * kHalfPi) + 1.0f;
}

float easeInOutSine(float t)
{
    return (sinf((t - 0.5f) * kPi) + 1.0f) * 0.5f;
}

float easeInQuad(float t)
{
    return t * t;
}

float easeOutQuad(float t)
{
    return t * (2.0f - t);
}

float easeInOutQuad(float t)
{
    if (t < 0.5f) return 2.0f * t * t;
    // Meets the first piece at the middle: 2 * 0.25 = 0.5 there, and (4 - 1) * 0.5 - 1 = 0.5 here.
    return (4.0f - 2.0f * t) * t - 1.0f;
}

float easeInCubic(float t)
{
    return t * t * t;
}

float easeOutCubic(float t)
{
    const float u = t - 1.0f;
    return u * u * u + 1.0f;
}

float easeInOutCubic(float t)
{
    if (t < 0.5f) return 4.0f * t * t * t;
    const float u = t - 1.0f;
    return 1.0f + 4.0f * u * u * u;
}

float easeInQuart(float t)
{
    return pow4(t);
}

float easeOutQuart(float t)
{
    return 1.0f - pow4(t - 1.0f);
}

float easeInOutQuart(float t)
{
    if (t < 0.5f) return 8.0f * pow4(t);
    return 1.0f - 8.0f * pow4(t - 1.0f);
}

float easeInQuint(float t)
{
    return pow5(t);
}

float easeOutQuint(float t)
{
    return 1.0f + pow5(t - 1.0f);
}

float easeInOutQuint(float t)
{
    if (t < 0.5f) return 16.0f * pow5(t);
    return 1.0f + 16.0f * pow5(t - 1.0f);
}

float easeInExpo(float t)
{
    // The 255 is 2^8 - 1, which brings the curve to exactly 1 at t = 1; change the exponent and
    // the divisor together.
    return (exp2f(8.0f * t) - 1.0f) / 255.0f;
}

float easeOutExpo(float t)
{
    return 1.0f - exp2f(-8.0f * t);
}

float easeInOutExpo(float t)
{
    // At t = 0.5 the exponent is 8, so this piece tends to 255 / 510 = 0.5, the value at which the
    // next one starts.
    if (t < 0.5f) return (exp2f(16.0f * t) - 1.0f) / 510.0f;
    return 1.0f - 0.5f * exp2f(-16.0f * (t - 0.5f));
}

float easeInCirc(float t)
{
    // Needs t no greater than 1, or the root is taken of a negative number and gives NaN.
    return 1.0f - sqrtf(1.0f - t);
}

float easeOutCirc(float t)
{
    return sqrtf(t);
}

float easeInOutCirc(float t)
{
    // The test also keeps both radicands from going negative: 1 - 2t is above 0 here, and 2t - 1
    // is at least 0 below.
    if (t < 0.5f) return (1.0f - sqrtf(1.0f - 2.0f * t)) * 0.5f;
    return (sqrtf(2.0f * t - 1.0f) + 1.0f) * 0.5f;
}

float easeInBack(float t)
{
    // Negative until t reaches about 0.63 (1.70158 / 2.70158), so the value first moves away from
    // its target. The two constants differ by 1, which gives 1 at t = 1.
    return t * t * (2.70158f * t - 1.70158f);
}

float easeOutBack(float t)
{
    const float u = t - 1.0f;
    return 1.0f + u * u * (2.70158f * u + 1.70158f);
}

float easeInOutBack(float t)
{
    if (t < 0.5f) return 2.0f * t * t * (7.0f * t - 2.5f);
    const float u = t - 1.0f;
    return 1.0f + 2.0f * u * u * (7.0f * u + 2.5f);
}

float easeInElastic(float t)
{
    return pow4(t) * sinf(4.5f * kPi * t);
}

float easeOutElastic(float t)
{
    return 1.0f - pow4(t - 1.0f) * cosf(4.5f * kPi * t);
}

float easeInOutElastic(float t)
{
    if (t < 0.45f) return 8.0f * pow4(t) * sinf(9.0f * kPi * t);
    // A plain sine carries the value through 0.5 at the middle. The seams are close but not exact:
    // at t = 0.45 the first piece gives about 0.051 and this one about 0.059.
    if (t < 0.55f) return 0.5f + 0.75f * sinf(4.0f * kPi * t);
    return 1.0f - 8.0f * pow4(t - 1.0f) * sinf(9.0f * kPi * t);
}

float easeInBounce(float t)
{
    return exp2f(6.0f * (t - 1.0f)) * fabsf(sinf(3.5f * kPi * t));
}

float easeOutBounce(float t)
{
    return 1.0f - exp2f(-6.0f * t) * fabsf(cosf(3.5f * kPi * t));
}

float easeInOutBounce(float t)
{
    // The factor 8 makes the halves meet: at t = 0.5, 8 * 2^-4 * 1 = 0.5 from either side.
    if (t < 0.5f) return 8.0f * exp2f(8.0f * (t - 1.0f)) * fabsf(sinf(7.0f * kPi * t));
    return 1.0f - 8.0f * exp2f(-8.0f * t) * fabsf(sinf(7.0f * kPi * t));
}

easing_function easing(EasingType kind)
{
    static const std::unordered_map<EasingType, easing_function> map = {
        {EasingType::InSine, easeInSine},           {EasingType::OutSine, easeOutSine},
        {EasingType::InOutSine, easeInOutSine},     {EasingType::InQuad, easeInQuad},
        {EasingType::OutQuad, easeOutQuad},         {EasingType::InOutQuad, easeInOutQuad},
        {EasingType::InCubic, easeInCubic},         {EasingType::OutCubic, easeOutCubic},
        {EasingType::InOutCubic, easeInOutCubic},   {EasingType::InQuart, easeInQuart},
        {EasingType::OutQuart, easeOutQuart},       {EasingType::InOutQuart, easeInOutQuart},
        {EasingType::InQuint, easeInQuint},         {EasingType::OutQuint, easeOutQuint},
        {EasingType::InOutQuint, easeInOutQuint},   {EasingType::InExpo, easeInExpo},
        {EasingType::OutExpo, easeOutExpo},         {EasingType::InOutExpo, easeInOutExpo},
        {EasingType::InCirc, easeInCirc},           {EasingType::OutCirc, easeOutCirc},
        {EasingType::InOutCirc, easeInOutCirc},     {EasingType::InBack, easeInBack},
        {EasingType::OutBack, easeOutBack},         {EasingType::InOutBack, easeInOutBack},
        {EasingType::InElastic, easeInElastic},     {EasingType::OutElastic, easeOutElastic},
        {EasingType::InOutElastic, easeInOutElastic}, {EasingType::InBounce, easeInBounce},
        {EasingType::OutBounce, easeOutBounce},     {EasingType::InOutBounce, easeInOutBounce},
    };
    // A value cast from an unknown number gives null, which Animation::step treats as already
    // finished.
    const auto it = map.find(kind);
    return it == map.end() ? nullptr : it->second;
}

} // namespace qv

void Animation::start(qv::EasingType kind, float start, float end, float length)
{
    from = start;
    to = end;
    duration = length;
    ease = qv::easing(kind);
    // Clearing the time lets a running animation be restarted; it then begins at the new start
    // value, not where the old one stood.
    elapsed = 0.0f;
}

float Animation::step(float dt)
{
    if (!ease) return to;
    elapsed += dt;
    // Tested before the division, so a duration of 0 ends on the first step with a non-negative
    // dt. Returning the end value itself also hides curves that stop just short of 1.
    if (elapsed >= duration) {
        ease = nullptr;
        return to;
    }
    // From 10 to 20 over 0.5 with InQuad, a first step of 0.125 gives t = 0.25, eased 0.0625, so
    // 10.625.
    return from + (to - from) * ease(elapsed / duration);
}
