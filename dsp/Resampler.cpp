/*
 * Converts blocks of double samples through float buffers, the format of the speexdsp call used
 * here. The setters only store values and raise flags; the next Resampler::resample() lowers the
 * flags, clears or replaces the converter and passes the block to impl, which feeds it piece by
 * piece and returns a view of m_output. Every library call goes through the backend reference, so
 * a substitute backend sees the same sequence as the library. qv::resample at the end shares none
 * of this and keeps no state between calls.
 */
#include "dsp/Resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp/simd.h"

// ---- The library calls

SpeexResamplerState_* ResamplerBackend::init(std::uint32_t channels, std::uint32_t inRate, std::uint32_t outRate,
                                             int quality, int* err)
{
    return speex_resampler_init(channels, inRate, outRate, quality, err);
}

void ResamplerBackend::destroy(SpeexResamplerState_* st)
{
    speex_resampler_destroy(st);
}

int ResamplerBackend::resetMem(SpeexResamplerState_* st)
{
    return speex_resampler_reset_mem(st);
}

int ResamplerBackend::skipZeros(SpeexResamplerState_* st)
{
    return speex_resampler_skip_zeros(st);
}

// inLen and outLen work both ways: on entry they hold the frames offered and the room available,
// on return the frames consumed and written.
int ResamplerBackend::processFloat(SpeexResamplerState_* st, std::uint32_t channel, const float* in,
                                   std::uint32_t* inLen, float* out, std::uint32_t* outLen)
{
    return speex_resampler_process_float(st, channel, in, inLen, out, outLen);
}

ResamplerBackend& ResamplerBackend::speex()
{
    // Built on the first call. It holds no data of its own, so any number of Resamplers can share
    // it while each keeps its own converter.
    static ResamplerBackend library;
    return library;
}

// ---- Resampler

namespace {

constexpr int kFrames = Resampler::kBufferFrames;
// The output room handed to the converter beyond frames × ratio.
constexpr double kRoomMargin = 512.0;

// The speexdsp quality of a quality value.
int speexQuality(Resampler::Quality q)
{
    switch (static_cast<std::int32_t>(q)) {
    case Resampler::Medium:
        return 5;
    case Resampler::High:
        return 8;
    case Resampler::Best:
        return 10;
    // Linear and Fast end here, and so does a value outside the enum such as the 5 that a new
    // Resampler holds.
    default:
        return 3;
    }
}

// A rate truncated toward zero to whole hertz; 0 (which the library refuses)
// for a NaN, a rate below 1 Hz or one beyond 32 bits.
std::uint32_t wholeHertz(double rate)
{
    // A comparison with a NaN is false, so the negated form sends it to 0. The upper bound keeps
    // the cast below defined.
    if (!(rate >= 1.0) || rate >= 4294967296.0)
        return 0;
    return static_cast<std::uint32_t>(rate);
}

} // namespace

// Owns the converter, which is either null or a handle made by this backend. The destructor still
// calls the backend, so a backend passed in must outlive the Resampler.
struct Resampler::impl {
    SpeexResamplerState_* converter = nullptr;
    double ratio = 1.0; // output rate ÷ input rate at the converter's creation
    AudioBuffer<float> floatInput;
    AudioBuffer<float> floatOutput;
    ResamplerBackend& backend;

    impl(int channels, ResamplerBackend& b)
        : floatInput(channels, kFrames), floatOutput(channels, kFrames), backend(b)
    {
    }

    ~impl() { destroyConverter(); }

    void destroyConverter()
    {
        if (converter != nullptr)
            backend.destroy(converter);
        converter = nullptr;
    }

    // Replaces the converter; on a refusal of the library none is kept.
    void recreate(int channels, double inRate, double outRate, Quality quality)
    {
        destroyConverter();
        int err = RESAMPLER_ERR_SUCCESS;
        SpeexResamplerState_* created = backend.init(static_cast<std::uint32_t>(channels), wholeHertz(inRate),
                                                     wholeHertz(outRate), speexQuality(quality), &err);
        // A state returned together with an error is destroyed here, otherwise it would leak.
        if (created != nullptr && err != RESAMPLER_ERR_SUCCESS) {
            backend.destroy(created);
            created = nullptr;
        }
        converter = created;
        // Taken from the untruncated rates. With rates of 0 and 0 this is a NaN, but the ratio is
        // read only while a converter exists.
        ratio = outRate / inRate;
        if (converter != nullptr && ratio > 1.0)
            backend.skipZeros(converter);
    }

    AudioBufferRef<double> resample(AudioBuffer<double>& output, AudioBufferRef<double> input)
    {
        const int channels = output.channelCount();
        const int frames = input.frames;
        int produced = 0;
        if (converter != nullptr && frames > 0 && input.channelCount >= static_cast<std::uint64_t>(channels)) {
            // The input goes in pieces whose room (piece × ratio + 512) fits
            // what is left of the output buffer; a block that fits goes whole.
            int consumed = 0;
            while (consumed < frames) {
                const int space = kFrames - produced;
                // The largest piece whose output fits the space left. At ratio 2 an empty buffer
                // allows floor((32768 − 512) / 2) = 16128 frames, which need a room of 16128 × 2 +
                // 512 = 32768.
                const double fit = std::floor((static_cast<double>(space) - kRoomMargin) / ratio);
                // The minimum is taken in double because a very small ratio can make fit too large
                // for an int. kFrames is also the capacity of floatInput.
                int piece = static_cast<int>(std::min({fit, static_cast<double>(frames - consumed),
                                                       static_cast<double>(kFrames)}));
                // Rounding in the division can leave the piece one frame too long. The loop
                // shortens it until the room, once truncated, is no more than space, so the
                // converter cannot write past the end of floatOutput.
                while (piece > 0 && static_cast<double>(piece) * ratio + kRoomMargin >= space + 1.0)
                    --piece;
                if (piece <= 0)
                    break;
                const auto room = static_cast<std::uint32_t>(static_cast<double>(piece) * ratio + kRoomMargin);
                const auto pieceSize = static_cast<std::size_t>(piece);
                for (int c = 0; c < channels; ++c)
                    simd::convert(floatInput.channel(c).first(pieceSize),
                                  std::span<const double>(input.channel(static_cast<std::size_t>(c)))
                                      .subspan(static_cast<std::size_t>(consumed), pieceSize));
                std::uint32_t outCount = 0;
                for (int c = 0; c < channels; ++c) {
                    std::uint32_t inCount = static_cast<std::uint32_t>(piece);
                    // Set again for each channel because the call overwrites it with the frames
                    // written. All channels get the same piece and room, so the count left by the
                    // last one serves for all.
                    outCount = room;
                    backend.processFloat(converter, static_cast<std::uint32_t>(c), floatInput.channel(c).data(),
                                         &inCount, floatOutput.channel(c).data() + produced, &outCount);
                }
                produced += static_cast<int>(outCount);
                consumed += piece;
            }
            for (int c = 0; c < channels; ++c)
                simd::convert(output.channel(c).first(static_cast<std::size_t>(produced)),
                              std::span<const float>(floatOutput.channel(c)).first(static_cast<std::size_t>(produced)));
        }
        return AudioBufferRef<double>(output.channelPointers(), static_cast<std::uint64_t>(channels), produced);
    }
};

Resampler::Resampler(int channels, ResamplerBackend* backend)
    : m_output(channels, kFrames),
      m_impl(std::make_unique<impl>(channels, backend != nullptr ? *backend : ResamplerBackend::speex()))
{
}

// Defined here, where impl is a complete type, as the unique_ptr needs in order to delete it.
Resampler::~Resampler()
{
    m_impl.reset();
}

void Resampler::reset()
{
    // Only the flag is touched, since the converter belongs to the thread that calls resample().
    // Several requests before one block count as one.
    m_resetRequest.store(true);
}

void Resampler::setRates(qv::strong_type<double, qv__strong_Frequency> in,
                         qv::strong_type<double, qv__strong_Frequency> out)
{
    if (in.get() == m_inRate.load() && out.get() == m_outRate.load())
        return;
    m_inRate.store(in.get());
    m_outRate.store(out.get());
    // Raised after both stores: a block that caught one new and one old rate is followed by
    // another that finds the flag up and replaces the converter with the full pair.
    m_ratesChanged.store(true);
}

void Resampler::setQuality(Quality q)
{
    if (q == m_quality.load())
        return;
    m_quality.store(q);
    m_qualityChanged.store(true);
}

AudioBufferRef<double> Resampler::resample(AudioBufferRef<double> input)
{
    // The exchange comes first in the condition, so the request is used up even when there is no
    // converter to clear.
    if (m_resetRequest.exchange(false) && m_impl->converter != nullptr)
        m_impl->backend.resetMem(m_impl->converter);
    // Both flags are lowered before the test. Inside the || the second would be skipped whenever
    // the first was set, and the next block would replace the converter again.
    const bool ratesChanged = m_ratesChanged.exchange(false);
    const bool qualityChanged = m_qualityChanged.exchange(false);
    if (ratesChanged || qualityChanged)
        m_impl->recreate(m_output.channelCount(), m_inRate.load(), m_outRate.load(), m_quality.load());
    return m_impl->resample(m_output, input);
}

// ---- qv::resample

namespace qv {

// Stretching {1, 3} to four samples gives a step of 0.5 and the values 1, 2, 3 and 1.5; the last
// lies halfway between 3 and the 0 assumed beyond the end.
void resample(std::span<double> dst, std::span<const double> src)
{
    if (dst.empty())
        return;
    const double step = static_cast<double>(src.size()) / static_cast<double>(dst.size());
    const auto size = static_cast<std::ptrdiff_t>(src.size());
    double position = 0.0;
    for (double& out : dst) {
        const auto k = static_cast<std::int32_t>(position);
        const double a = k >= 0 && k < size ? src[static_cast<std::size_t>(k)] : 0.0;
        const double b = k + 1 >= 0 && k + 1 < size ? src[static_cast<std::size_t>(k) + 1] : 0.0;
        out = a + (b - a) * (position - static_cast<double>(k));
        position += step;
    }
}

} // namespace qv
