#pragma once
// KeybankOsc: plays one keybank zone. It reads the samples of a Wave at a
// pitch given per output frame (a note number with fractions), with linear
// interpolation, looping between the zone's loop points or stopping at its
// end. The oscillator does not own the wave, which must outlive every render.
#include <atomic>
#include <cstdint>
#include <span>

#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "core/StrongType.h"

class KeybankOsc
{
public:
    using Rate = qv::strong_type<double, qv__strong_Frequency>;
    static constexpr std::uint64_t kJumpRequest = std::uint64_t(1) << 32;

    KeybankOsc() = default;
    KeybankOsc(const KeybankOsc&) = delete;
    KeybankOsc& operator=(const KeybankOsc&) = delete;

    void setSampleRate(Rate rate);
    void updateStep();
    // Stores the wave and a copy of the zone whose start and loop points are
    // brought inside the wave; a loop whose end is not above its start plays
    // as no loop. The position is kept.
    void attach(const Wave* wave, const Keybank& zone);
    // Sets the start position: the zone start, or a fraction of the way to
    // the loop start / loop end / wave end.
    void keyOn(double fraction) const;
    // One block. `pitch` holds one note number per frame and may be
    // overwritten (a pitch that changes within the block becomes the steps).
    // True when a zone that does not loop has reached its end.
    bool render(std::span<double> pitch, std::span<double> left, std::span<double> right);
    // One block at one note number: render with every frame's pitch `note`.
    // With `copyMono` false a mono wave leaves `right` as it was (the
    // caller reads `left` for both).
    bool renderNote(double note, std::span<double> left, std::span<double> right, bool copyMono = true);
    // Whether the attached wave has a right channel of its own.
    bool stereoWave() const;
    // The block with the position advanced by steps[i] after frame i. While
    // the step holds still, the frames between two wraps (or up to the end)
    // are read at once, at the very positions the additions reach.
    void renderLooping(std::span<const double> steps, std::span<double> left, std::span<double> right);
    bool renderNoLooping(std::span<const double> steps, std::span<double> left, std::span<double> right);

    // Frames of the attached wave (0 without one).
    int frameCount() const;

    double outputPeriod = 1.0 / 44100.0;
    const Wave* wave = nullptr;
    Keybank zone;
    double step = 0.0;
    mutable std::atomic<double> position{0.0};
    std::atomic<std::uint64_t> pendingPosition{0};

private:
    // Takes a jump the GUI asked for, if any.
    void takePendingPosition();
    // steps == nullptr: every step is `constantStep`.
    void loopFrames(const double* steps, double constantStep, double* left, double* right, std::size_t n,
                    bool copyMono = true);
    bool oneShotFrames(const double* steps, double constantStep, double* left, double* right, std::size_t n,
                       bool copyMono = true);
};
