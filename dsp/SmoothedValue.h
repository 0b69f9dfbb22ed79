// A value that moves linearly to a new target over a number of samples.
#pragma once

#include <cstdint>

namespace qv {

// The ramp of one value: `current` is the value read, `target` the value the
// ramp ends on, `step` the change per sample and `remaining` the samples left.
// tick() advances one sample; the last sample of a ramp lands exactly on the
// target, whatever the rounding of the steps before it.
template <class T>
struct smoothed_value
{
    T current{};
    T target{};
    T step{}; // meaningful only while remaining > 0
    std::int32_t remaining = 0;

    // Starts a ramp to `value` over `samples` samples from the current value;
    // a count of 0 (or less) takes the value at once. Returns true when the
    // value was taken at once.
    bool retarget(T value, std::int32_t samples)
    {
        target = value;
        if (samples > 0) {
            remaining = samples;
            step = (value - current) / static_cast<T>(samples);
            return false;
        }
        remaining = 0;
        current = value;
        return true;
    }

    // One sample of the ramp; returns the current value.
    T tick()
    {
        if (remaining > 0) {
            --remaining;
            current = remaining == 0 ? target : current + step;
        }
        return current;
    }

    bool isRamping() const { return remaining > 0; }
};

} // namespace qv
