// Once prepared, the mixer with the preview synthesizer playing 16 voices
// renders without a single heap allocation, parameters changing included.
#include <gtest/gtest.h>
#include <thread>

#include "audio/AudioOut.h"
#include "audio/MultiAudioSource.h"
#include "core/CoreApp.h"
#include "tests/audio/WaveSynthFixtures.h"
#include "tests/support/AllocationCounter.h"

TEST(AudioAllocation, MixerAndSynthesizerBlocksAllocateNothing)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "allocation counting needs the sanitizer hooks";
    CoreApp::markGuiThread();
    const AudioOut::ScopedOpenForTest open(true); // ramps and note-ons as with a running stream
    constexpr int kBlock = 512;
    auto synth = std::make_unique<WaveSynth>();
    synth->global.samples.push_back(testsupport::dcSample(0, 127, 0, 127, 0.2, 2));
    synth->global.samples.push_back(testsupport::sineSample(440.0, 69, 2));
    MultiAudioSource mixer;
    mixer.prepareSource(IAudioSource::Rate(44100.0), kBlock);
    mixer.addSource(synth.get()); // no stream runs: placed at once
    for (int n = 40; n < 56; ++n)
        synth->playNote(true, n, MidiValue(0.8));

    int allocations = -1;
    // The audio thread is not the GUI thread: notifications go through the
    // real-time queue.
    std::thread audio([&] {
        AudioBuffer<double> buffer(2, kBlock);
        allocations = testsupport::countAllocations([&] {
            for (int b = 0; b < 1000; ++b) {
                if (b % 10 == 0) {
                    synth->writeParam(0, 60 + b % 60);
                    synth->writeParam(3, b % 128);
                    synth->writeParam(7, 127 - b % 100);
                    synth->writeParam(5, b % 50);
                    synth->writeParam(6, b % 70);
                    synth->writeParam(11, 100 + b % 27);
                }
                for (double& v : buffer.samples())
                    v = 0.0;
                mixer.getNextBlock(buffer.ref());
            }
        });
    });
    audio.join();
    int sounding = 0;
    for (const auto& v : synth->voices)
        sounding += v.playing.load();
    EXPECT_EQ(sounding, 16);
    EXPECT_EQ(allocations, 0);
    mixer.removeSource(synth.get());
    synth.reset();
    CoreApp::runPendingTasks(); // notifications of a destroyed synthesizer are dropped
}
