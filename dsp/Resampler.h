// Sample-rate conversion: Resampler converts a continuous multichannel stream
// block by block with the speexdsp resampler; qv::resample stretches one span
// into another by linear interpolation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/StrongType.h"
#include "dsp/AudioBuffer.h"

struct SpeexResamplerState_;

// The five calls of the speexdsp resampler that Resampler makes. Each default
// forwards to the library; a test derives from it to watch or count calls.
class ResamplerBackend {
public:
    virtual ~ResamplerBackend() = default;

    virtual SpeexResamplerState_* init(std::uint32_t channels, std::uint32_t inRate, std::uint32_t outRate,
                                       int quality, int* err);
    virtual void destroy(SpeexResamplerState_* st);
    virtual int resetMem(SpeexResamplerState_* st);
    virtual int skipZeros(SpeexResamplerState_* st);
    virtual int processFloat(SpeexResamplerState_* st, std::uint32_t channel, const float* in, std::uint32_t* inLen,
                             float* out, std::uint32_t* outLen);

    // The library itself, shared by every Resampler that is given no backend.
    static ResamplerBackend& speex();
};

// Converts a stream from an input rate to an output rate, one block at a
// time. Rates, quality and a request to clear the converter's history may be
// changed from any thread while one audio thread calls resample(); each change
// takes effect at the start of the next block (a setter stores its values and
// raises its flag last; resample() lowers the flags before it reads).
//
// One block takes at most 32768 input frames and gives at most 32768 output
// frames: a larger block is fed to the converter in pieces until the output
// buffer is full, and the rest of its input is dropped.
class alignas(128) Resampler {
public:
    enum Quality : std::int32_t { Linear = 0, Fast = 1, Medium = 2, High = 3, Best = 4 };

    // The display names of the five qualities, indexed by value.
    static inline const std::string QualityName[5] = {"Linear", "Fast", "Medium", "High", "Best"};

    // Frames of the output and conversion buffers.
    static constexpr int kBufferFrames = 32768;

    // channels >= 0; a null backend uses the speexdsp library.
    explicit Resampler(int channels, ResamplerBackend* backend = nullptr);
    ~Resampler();

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Asks for the converter's history to be cleared at the next block.
    void reset();
    // Stores new rates unless both equal the stored ones (a NaN never does).
    void setRates(qv::strong_type<double, qv__strong_Frequency> in, qv::strong_type<double, qv__strong_Frequency> out);
    // Stores a new quality unless it equals the stored one (a new object holds 5).
    void setQuality(Quality q);

    // Converts one block on the audio thread. The result views this object's
    // output buffer (its channels, the frames produced) until the next call.
    // No frames come back while there is no converter (before the first
    // change of rates, or when the library refused the rates or quality:
    // the next change tries again) or when the input carries fewer channels
    // than this object. Allocates nothing unless the converter is replaced.
    AudioBufferRef<double> resample(AudioBufferRef<double> input);

    struct impl;

private:
    alignas(128) std::atomic<bool> m_resetRequest{false};

    alignas(128) std::atomic<double> m_inRate{0.0};
    std::atomic<double> m_outRate{0.0};
    std::atomic<bool> m_ratesChanged{false};

    alignas(128) std::atomic<Quality> m_quality{static_cast<Quality>(5)};
    std::atomic<bool> m_qualityChanged{false};

    AudioBuffer<double> m_output;
    std::unique_ptr<impl> m_impl;
};

namespace qv {

// Fills all of dst from src by linear interpolation at positions advancing by
// src.size() / dst.size(); samples beyond src count as 0. An empty src gives
// zeros; an empty dst is left alone.
void resample(std::span<double> dst, std::span<const double> src);

} // namespace qv
