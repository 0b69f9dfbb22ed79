// The interface of the stereo audio effects and the base of the effects that
// compute one stereo sample at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/StrongType.h"
#include "dsp/AudioBuffer.h"
#include "dsp/SmoothedValue.h"

// A stereo effect, processed in place on channels 0 (left) and 1 (right) of a
// block; further channels are left alone. The owner serializes every call.
class IEffect
{
public:
    virtual ~IEffect() = default;

    // Returns the effect to silence (delay lines and filter states cleared,
    // oscillators restarted).
    virtual void stop() {}
    // Prepares for a sample rate and a largest block length; allocates.
    virtual void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int /*blockSize*/)
    {
        sampleRate = rate.get();
    }
    virtual void processBuffer(AudioBufferRef<double> buffer) = 0;
    // Dry/wet position, 0 all dry to 1 all wet.
    virtual void setMix(double mix) = 0;
    virtual void setParam(int /*index*/, double /*value*/) {}

    double sampleRate = 22050.0;
};

// Owns the dry/wet mix and the numbered parameters, each a ramp that moves to
// a new value over 24 ms while the audio output is open (at once otherwise),
// and drives the derived effect through three hooks: tickSamples once per
// block, process once per sample, updateParam whenever a parameter moves.
class Effect : public IEffect
{
public:
    // tickSamples(frames), then per sample: the mix ramp, each running
    // parameter ramp followed by updateParam, then process.
    void processBuffer(AudioBufferRef<double> buffer) override;
    void setMix(double value) override;
    // Ignored for an index outside params.
    void setParam(int index, double value) override;

    // Computes sample `index` of the block in place.
    virtual void process(int index, double& left, double& right) = 0;
    // Once per block before its samples, even for an empty block.
    virtual void tickSamples(int /*count*/) {}
    virtual void updateParam(int /*index*/, double /*value*/) {}

    // Retargets `value` to `target`: over int(sampleRate × 0.024) samples when
    // the audio output is open and that count is not 0, else at once. Returns
    // true when the value was taken at once.
    bool retarget(qv::smoothed_value<double>& value, double target) const;

    qv::smoothed_value<double> mix;
    std::vector<qv::smoothed_value<double>> params;
};
