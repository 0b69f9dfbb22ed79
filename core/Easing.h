#pragma once
// Easing functions and a simple value animation.
//
// Thirty easing curves of the usual families, each mapping a position t
// (normally 0..1) to an eased position, 0 at t = 0 and 1 at t = 1. All
// arithmetic is single precision. qv::easing(kind) gives the function of a
// kind; Animation interpolates one float along a curve as its owner steps time.
#include <cstdint>

namespace qv {

enum class EasingType : std::int32_t
{
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

using easing_function = float (*)(float);

float easeInSine(float t);
float easeOutSine(float t);
float easeInOutSine(float t);
float easeInQuad(float t);
float easeOutQuad(float t);
float easeInOutQuad(float t);
float easeInCubic(float t);
float easeOutCubic(float t);
float easeInOutCubic(float t);
float easeInQuart(float t);
float easeOutQuart(float t);
float easeInOutQuart(float t);
float easeInQuint(float t);
float easeOutQuint(float t);
float easeInOutQuint(float t);
float easeInExpo(float t);
float easeOutExpo(float t);    // ends at 1 - 2^-8
float easeInOutExpo(float t);  // ends at 1 - 0.5 * 2^-8
float easeInCirc(float t);
float easeOutCirc(float t);
float easeInOutCirc(float t);
float easeInBack(float t);
float easeOutBack(float t);
float easeInOutBack(float t);
float easeInElastic(float t);
float easeOutElastic(float t);
float easeInOutElastic(float t);
float easeInBounce(float t);
float easeOutBounce(float t);
float easeInOutBounce(float t);

// The function of a kind, or null for a value that names no kind. The map
// behind it is built on the first call (GUI side only).
easing_function easing(EasingType kind);

} // namespace qv

// One animated value. Idle until start(); running while its easing function
// is set; finished (and idle again) once a step reaches the duration. The
// caller owns the clock and steps in whatever unit the duration is given in.
struct Animation
{
    qv::easing_function ease = nullptr;
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;

    void start(qv::EasingType kind, float from, float to, float duration);
    // Advances by dt and returns the value at the new time; the end value once
    // finished or when never started.
    float step(float dt);
};
