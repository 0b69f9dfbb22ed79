// The part every chorus shares: its modulated delay lines, whose wet sum is
// low-passed and mixed with the dry signal.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "core/LookupTable.h"
#include "core/StrongType.h"
#include "dsp/Effect.h"
#include "dsp/Filter.h"
#include "dsp/ModDelay.h"

template <std::size_t N>
class ChorusLines : public Effect
{
public:
    void stop() override
    {
        for (auto& line : lines)
            line.reset();
        lowPass.kernel.clear();
    }

    void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize) override
    {
        sampleRate = rate.get();
        for (auto& line : lines)
            line.prepareMod(rate, blockSize, std::chrono::duration<double>(kMaxDelaySeconds));
        lowPass.prepare(sampleRate);
    }

    // Every line's LFO advances, in use or not.
    void tickSamples(int count) override
    {
        for (auto& line : lines)
            line.modulate(count);
    }

    void setModType(LFO::Type type)
    {
        for (auto& line : lines)
            line.lfo.type = type;
    }

    std::array<ModDelay<InterpolationType::Cubic>, N> lines;
    Filter<OnePoleSection> lowPass;

protected:
    static constexpr double kMaxDelaySeconds = 2.0;

    // Low-passes the wet pair and mixes it into the dry signal.
    void mixWet(double wetLeft, double wetRight, double& left, double& right)
    {
        lowPass.kernel.tick(wetLeft, wetRight);
        const auto [dry, wet] = qv::xfade_drywet(mix.current);
        left = left * dry + wetLeft * wet;
        right = right * dry + wetRight * wet;
    }
};
