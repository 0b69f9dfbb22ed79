#pragma once
// SynthSample: one playable sample of the preview synthesizer - a decoded
// wave and the zone that places it on the keyboard. SynthSamplesOwner: the
// owning, ordered list of them that the synthesizer plays. Samples are moved,
// never copied; voices keep pointers to a sample's wave, so a list must not
// change while the synthesizer renders from it.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "core/Vector.h"

struct SynthSample
{
    Wave wave;
    Keybank zone;

    SynthSample() = default;
    SynthSample(Wave&& w, const Keybank& z) : wave(std::move(w)), zone(z) {}
    SynthSample(SynthSample&&) noexcept = default;
    SynthSample& operator=(SynthSample&&) noexcept = default;
    SynthSample(const SynthSample&) = delete;
    SynthSample& operator=(const SynthSample&) = delete;
};

class SynthSamplesOwner : public qv::vector<SynthSample>
{
public:
    SynthSamplesOwner() = default;
    SynthSamplesOwner(SynthSamplesOwner&&) noexcept = default;
    SynthSamplesOwner& operator=(SynthSamplesOwner&&) noexcept = default;
    SynthSamplesOwner(const SynthSamplesOwner&) = delete;
    SynthSamplesOwner& operator=(const SynthSamplesOwner&) = delete;
};
