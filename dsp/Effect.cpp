/*
 * Turns changes of mix and parameters into per-sample ramps and feeds them to the derived effect.
 * A change taken at once reaches updateParam from setParam, a ramped one from processBuffer as it
 * moves.
 */
#include "dsp/Effect.h"

#include "dsp/AudioRunning.h"

bool Effect::retarget(qv::smoothed_value<double>& value, double target) const
{
    const std::int32_t samples = AudioIsRunning() ? static_cast<std::int32_t>(sampleRate * 0.024) : 0;
    return value.retarget(target, samples);
}

void Effect::setMix(double value)
{
    retarget(mix, value);
}

void Effect::setParam(int index, double value)
{
    // The sign is tested first, since the cast would turn a negative index into a huge one.
    if (index < 0 || static_cast<std::size_t>(index) >= params.size())
        return;
    if (retarget(params[static_cast<std::size_t>(index)], value))
        updateParam(index, value);
}

void Effect::processBuffer(AudioBufferRef<double> buffer)
{
    const int frames = buffer.frames;
    tickSamples(frames);
    if (frames <= 0)
        return;
    double* left = buffer.channels[0];
    double* right = buffer.channels[1];
    const std::size_t paramCount = params.size();
    for (int i = 0; i < frames; ++i) {
        mix.tick();
        for (std::size_t j = 0; j < paramCount; ++j) {
            // Tested before the tick, so the step that ends a ramp is still reported.
            if (params[j].remaining > 0) {
                params[j].tick();
                updateParam(static_cast<int>(j), params[j].current);
            }
        }
        process(i, left[i], right[i]);
    }
}
