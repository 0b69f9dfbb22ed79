// Once prepared, the distortion, the six-line chorus, the phaser and the plate
// reverb process blocks without a single heap allocation.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"
#include "dsp/Chorus.h"
#include "dsp/Distortion.h"
#include "dsp/MVerb.h"
#include "dsp/Phaser.h"
#include "tests/support/AllocationCounter.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// Keeps the allocation reachable from outside the lambda, so that the compiler may not remove it
// as unused. Being at namespace scope, it needs no capture.
std::vector<double>* allocated = nullptr;

TEST(EffectsAllocation, PreparedEffectsAllocateNothingPerBlock)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "allocation counting needs the sanitizer hooks";
    // The counter sees an allocation.
    ASSERT_GT(testsupport::countAllocations([] { allocated = new std::vector<double>(16); }), 0);
    delete allocated;
    // With the output open, setMix starts ramps, so the ramping code is covered by the count as
    // well.
    const AudioOut::ScopedOpenForTest open(true);
    constexpr int kBlock = 512;

    Distortion distortion;
    Chorus chorus;
    Phaser phaser;
    IEffect* effects[] = {&distortion, &chorus, &phaser};
    // All preparation happens before counting starts, as this is where the effects may allocate;
    // the same goes for the six chorus lines set below.
    for (IEffect* fx : effects) {
        fx->prepareEffect(Hz(48000.0), kBlock);
        fx->setMix(0.5);
    }
    chorus.setLines(6);
    MVerb reverb;
    qv::smoothed_value<double> wet;
    // A ramp of length 0 takes 0.3 at once, so the reverb starts with a steady wet level.
    wet.retarget(0.3, 0);

    AudioBuffer<double> buffer(2, kBlock);
    std::vector<double> interleaved(2 * kBlock);
    double phase = 0.0;
    const int count = testsupport::countAllocations([&] {
        for (int block = 0; block < 40; ++block) {
            for (int i = 0; i < kBlock; ++i) {
                phase += 0.01;
                buffer.channel(0)[static_cast<std::size_t>(i)] = std::sin(phase);
                buffer.channel(1)[static_cast<std::size_t>(i)] = std::cos(phase);
            }
            // Halfway through, new targets start ramps inside the counted region, where changing
            // them must not allocate either.
            if (block == 20) {
                for (IEffect* fx : effects)
                    fx->setMix(0.9);
                wet.retarget(0.6, 1000);
            }
            // Full blocks of 512 alternate with short ones of 170 frames, so a change of block
            // length is counted too.
            for (IEffect* fx : effects)
                fx->processBuffer(buffer.ref(block % 2 == 0 ? kBlock : kBlock / 3));
            for (int i = 0; i < kBlock; ++i) {
                interleaved[static_cast<std::size_t>(2 * i)] = buffer.channel(0)[static_cast<std::size_t>(i)];
                interleaved[static_cast<std::size_t>(2 * i + 1)] = buffer.channel(1)[static_cast<std::size_t>(i)];
            }
            // Runs in place: input and output are the same interleaved array of kBlock stereo
            // frames.
            reverb.process(interleaved.data(), interleaved.data(), kBlock, wet);
        }
    });
    EXPECT_EQ(count, 0);
    // Reads one result after the loop, so that a NaN or infinity there does not go unnoticed
    // behind a zero count.
    EXPECT_TRUE(std::isfinite(interleaved[0]));
}

} // namespace
