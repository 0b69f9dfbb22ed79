/*
 * Checks the oscillator source by rendering blocks and measuring the samples: pitch from zero
 * crossings, gain from a square of 0 and 1, and the fade from the last sample of a stopped block.
 * A note or a stop request leaves work for the rendering side, and the envelope follows when
 * getNextBlock runs; tests therefore render between an event and a look at the envelope. Voice
 * supplies an open output, a chosen kind and preparation for 48 kHz. One test renders on a second
 * thread while the notes come from its own.
 */
#include "audio/OscillatorSource.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"
#include "core/EnvelopeTables.h"
#include "tests/support/AllocationCounter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Renders `frames` frames of channel 0 (blocks of kBlock), checking that
// channel 1 carries the same.
std::vector<double> renderFrames(OscillatorSource& src, std::size_t frames)
{
    std::vector<double> out;
    AudioBuffer<double> block(2, kBlock);
    while (out.size() < frames) {
        // The source adds to what the buffer holds, so without clearing, the blocks would pile up
        // on one another.
        for (double& x : block.samples())
            x = 0.0;
        src.getNextBlock(block.ref());
        for (int i = 0; i < kBlock; ++i)
            EXPECT_EQ(block.channel(0)[i], block.channel(1)[i]);
        out.insert(out.end(), block.channel(0).begin(), block.channel(0).end());
    }
    // Whole blocks are rendered and the surplus is cut, so the source may stand further on than
    // the result shows: 52800 frames take 104 blocks, or 53248 frames.
    out.resize(frames);
    return out;
}

// Estimates the frequency from the upward zero crossings, which works for waves that rise through
// zero once per period, whatever their shape.
double crossingFrequency(std::span<const double> x)
{
    // A crossing cannot lie before frame 0, so -1 can mark that none has been found.
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            // Places the crossing between two frames on a straight line. With -0.1 at frame 10 and
            // 0.3 at frame 11 it lies at 10 + 0.1 / 0.4 = 10.25.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    // The crossings enclose one period fewer than their number: crossings at 100, 200 and 300 give
    // 2 * 48000 / 200 = 480 Hz. With fewer than two there is no distance to divide by, and 0 is
    // returned.
    return count < 2 ? 0.0 : (count - 1) * kRate / (last - first);
}

struct Voice
{
    // Comes before the source, so the output counts as open when the source is built and still
    // does when it is destroyed.
    AudioOut::ScopedOpenForTest open{true};
    OscillatorSource src;
    explicit Voice(int kind)
    {
        // The kind is chosen first, so that the rate and block size reach the oscillator that will
        // play.
        src.setKind(kind);
        src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    }
};

TEST(OscillatorSource, NoteFormula)
{
    EXPECT_NEAR(OscillatorSource::noteFrequency(69), 440.0, 1e-12);
    EXPECT_NEAR(OscillatorSource::noteFrequency(81), 880.0, 1e-11);
    // Nine semitones below note 69: 440 * 2^(-9/12) is about 261.63 Hz.
    EXPECT_NEAR(OscillatorSource::noteFrequency(60), 261.6255653005986, 1e-10);
}

TEST(OscillatorSource, EveryKindPlaysTheNotesFrequency)
{
    const std::pair<int, double> notes[] = {{69, 440.0}, {81, 880.0}, {60, 261.6255653005986}};
    for (int kind = 0; kind < OscillatorSource::kNoise; ++kind) {
        for (auto [note, hz] : notes) {
            Voice v(kind);
            ASSERT_EQ(v.src.kind(), kind);
            v.src.noteOn(note, MidiValue(0.8));
            ASSERT_TRUE(v.src.playing.load());
            const auto out = renderFrames(v.src, 48000 + 4800);
            // Leaves out the first 4800 frames, a tenth of a second, so the onset cannot sway the
            // result. One full second remains, in which even the lowest note passes about 261
            // periods.
            const double f = crossingFrequency(std::span<const double>(out).subspan(4800));
            EXPECT_NEAR(f, hz, hz * 0.001) << "kind " << kind << " note " << note;
        }
    }
}

TEST(OscillatorSource, NoiseIgnoresTheNote)
{
    Voice v(OscillatorSource::kNoise);
    v.src.noteOn(69, MidiValue(1.0));
    const auto out = renderFrames(v.src, 4096);
    // A second generator in its starting state foretells the source's samples one by one. This
    // holds as long as the source draws one value per frame, starting at the first.
    WhiteNoise ref;
    const double gain = 0.2 * p6::aeg_level(1.0);
    // Attack time 0 and sustain 1: the envelope is at 1 from the first frame.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Drawn for the first four frames as well, though they are not compared; skipping the draw
        // would put the two generators out of step.
        const double expected = ref.tick() * gain;
        if (i >= 4) {
            ASSERT_NEAR(out[i], expected, 1e-12) << i;
        }
    }
    double peak = 0.0;
    for (double x : out)
        peak = std::max(peak, std::fabs(x));
    // The lower bound shows that the noise nearly fills its range of 0.2, and the upper one that
    // it does not leave it.
    EXPECT_GT(peak, 0.15);
    EXPECT_LE(peak, 0.2 + 1e-9);
}

// A constant oscillator (the unipolar square's first half) shows the gain.
TEST(OscillatorSource, VelocityAndFullEnvelopeGiveTheGain)
{
    Voice v(0);
    std::get<0>(v.src.osc).function = simd::osc_uni_square;
    v.src.noteOn(69, MidiValue(0.8));
    const auto out = renderFrames(v.src, 4096);
    double peak = 0.0;
    for (double x : out)
        peak = std::max(peak, x);
    EXPECT_NEAR(peak, 0.16 * p6::aeg_level(1.0), 1e-12);
    // The full level is 0.2, so velocity 0.8 gives 0.16. The line before uses the envelope table's
    // own value at 1.0; this one shows that the table comes within rounding of 1 there.
    EXPECT_NEAR(peak, 0.16, 1e-9);
}

TEST(OscillatorSource, StopFadesTheBlockToZeroAndIdles)
{
    // One frame is the edge case: the ramp has frames - 1 steps, and a plain division by that
    // would be a division by zero. The check for finite values would show it.
    for (int frames : {kBlock, 7, 2, 1}) {
        Voice v(0);
        std::get<0>(v.src.osc).function = simd::osc_uni_square;
        v.src.noteOn(69, MidiValue(1.0));
        renderFrames(v.src, 2048); // phase of the square is irrelevant below
        AudioBuffer<double> block(2, frames);
        v.src.stopRequest.store(true);
        v.src.getNextBlock(block.ref());
        const auto c = block.channel(0);
        for (double x : c)
            ASSERT_TRUE(std::isfinite(x)) << frames;
        // The ramp must end on exactly zero, not near it. With 7 frames, the bound below allows
        // 0.2 at frame 0 and 0.1 at frame 3.
        EXPECT_EQ(c[static_cast<std::size_t>(frames - 1)], 0.0) << frames;
        // Under the fading ramp (the square itself alternates 0 and 1).
        for (int i = 0; i + 1 < frames; ++i)
            EXPECT_LE(c[static_cast<std::size_t>(i)], 0.2 * (frames - 1 - i) / (frames - 1.0) + 1e-12) << i;
        EXPECT_FALSE(v.src.playing.load()) << frames;
        EXPECT_FALSE(v.src.stopRequest.load());
        // With the key still marked as down, the same note played again would count as held and
        // change nothing.
        EXPECT_FALSE(v.src.keyDown.load());
        EXPECT_EQ(v.src.envelope.level, v.src.envelope.attack.from); // the next note starts from silence
        // Idle: the next block adds nothing.
        for (double& x : block.samples())
            x = 0.5;
        // The buffer was filled with 0.5, so this shows that an idle source neither overwrites nor
        // adds.
        v.src.getNextBlock(block.ref());
        for (double x : block.samples())
            EXPECT_EQ(x, 0.5);
    }
}

TEST(OscillatorSource, StopRampRunsFromTheLevelToZero)
{
    Voice v(0);
    std::get<0>(v.src.osc).function = simd::osc_uni_square;
    v.src.noteOn(69, MidiValue(1.0));
    renderFrames(v.src, 512); // takes the note's frequency
    // Hold the square in its first half (1 throughout the next block).
    std::get<0>(v.src.osc).phase = 0.0;
    // At 1 Hz, five frames cover 5/48000 of a period, so the square stays at 1. The note's own
    // frequency had to be taken up before, or it would replace this one in the next block.
    std::get<0>(v.src.osc).setFrequency(1.0);
    v.src.stopRequest.store(true);
    AudioBuffer<double> block(2, 5);
    v.src.getNextBlock(block.ref());
    const auto c = block.channel(0);
    // Five frames make four steps, so frame i is scaled by (4 - i) / 4.
    const double ramp[] = {1.0, 0.75, 0.5, 0.25, 0.0};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(c[i], 0.2 * ramp[i], 1e-12) << i;
    EXPECT_EQ(c[4], 0.0);
}

TEST(OscillatorSource, AttackTimeZeroGivesIncrementOne)
{
    OscillatorSource src;
    src.envelope.setAttackTime(0.0);
    src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    EXPECT_EQ(src.envelope.attack.step, 1.0);
    src.envelope.setAttackTime(0.01);
    src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    // 0.01 s at 48 kHz is 480 frames, and each moves the attack on by 1/480. Time zero has no such
    // quotient and takes the whole attack in one step.
    EXPECT_DOUBLE_EQ(src.envelope.attack.step, 1.0 / 480.0);
}

TEST(OscillatorSource, HeldKeyNotes)
{
    Voice v(2); // BLEP sawtooth
    // Half a second is 24000 frames, so the 4096 frames rendered below end well inside the attack.
    v.src.envelope.setAttackTime(0.5);
    v.src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    v.src.noteOn(69, MidiValue(1.0));
    renderFrames(v.src, 4096);
    ASSERT_EQ(v.src.envelope.state, ADSR::Attack);
    const double phase = v.src.envelope.phase;

    // The same note again: nothing changes.
    v.src.noteOn(69, MidiValue(0.3));
    EXPECT_EQ(v.src.envelope.phase, phase);
    EXPECT_EQ(v.src.envelope.state, ADSR::Attack);
    // The repeated note's velocity of 0.3 is dropped along with the note.
    EXPECT_EQ(v.src.velocity.get(), 1.0);

    // Another note: the envelope runs on, the frequency moves.
    v.src.noteOn(81, MidiValue(1.0));
    EXPECT_EQ(v.src.envelope.phase, phase);
    EXPECT_EQ(v.src.envelope.state, ADSR::Attack);
    const auto out = renderFrames(v.src, 48000);
    EXPECT_GT(v.src.envelope.phase, phase);
    // The attack has 24000 - 4096 = 19904 frames left at the change of note, so the second half of
    // this render lies behind it. The tolerance is a thousandth of 880 Hz.
    EXPECT_NEAR(crossingFrequency(std::span<const double>(out).subspan(24000)), 880.0, 0.88);
}

TEST(OscillatorSource, SetSineGivesOneKilohertz)
{
    AudioOut::ScopedOpenForTest open{true};
    OscillatorSource src;
    // Starts from another kind, so setSine has to change it, and the oscillator it leaves must
    // still have the rate and block size given before.
    src.setKind(4);
    src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    src.setSine();
    ASSERT_EQ(src.kind(), 0);
    const auto& sine = std::get<0>(src.osc);
    EXPECT_EQ(sine.function, &simd::osc_sin);
    EXPECT_EQ(sine.frequency, 1000.0);
    EXPECT_EQ(sine.phase, 0.0);
    EXPECT_EQ(sine.sampleRate, kRate);
    EXPECT_EQ(sine.phases.size(), static_cast<std::size_t>(kBlock));
}

TEST(OscillatorSource, BlocksAllocateNothing)
{
    if (!testsupport::allocationHooksInstalled())
        GTEST_SKIP() << "allocation hooks need the sanitizer build";
    for (int kind = 0; kind < OscillatorSource::kKinds; ++kind) {
        Voice v(kind);
        v.src.noteOn(60, MidiValue(0.7));
        // Built outside the counted part, since the buffer's own storage would otherwise be
        // counted.
        AudioBuffer<double> block(2, kBlock);
        const int count = testsupport::countAllocations([&] {
            for (int i = 0; i < 1000; ++i) {
                if (i == 500)
                    v.src.noteOn(64, MidiValue(0.7)); // a frequency change on the way
                v.src.getNextBlock(block.ref());
            }
        });
        EXPECT_EQ(count, 0) << "kind " << kind;
        EXPECT_TRUE(v.src.playing.load());
    }
}

} // namespace

// Notes retriggered during the release while another thread renders: the
// envelope is only ever touched by the rendering thread (ThreadSanitizer
// stays quiet), and the last note-on restarts the attack.
TEST(OscillatorSource, RetriggerDuringReleaseWhileRendering)
{
    Voice v(0);
    v.src.envelope.setAttackTime(0.001);
    // Five seconds are 240000 frames, or 3750 blocks of 64, so the next note-on can arrive while
    // the release is still under way. All envelope times are set before the thread starts, because
    // from then on the envelope belongs to it.
    v.src.envelope.setReleaseTime(5.0);
    v.src.prepareSource(IAudioSource::Rate(kRate), kBlock);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        AudioBuffer<double> block(2, 64);
        while (!stop.load()) {
            v.src.getNextBlock(block.ref());
            ++blocks;
        }
    });
    // Waits for n more finished blocks. The first may have begun before the event was queued, so
    // two are needed to be sure that one whole block began after it.
    auto waitBlocks = [&](int n) {
        const int until = blocks.load() + n;
        while (blocks.load() < until)
            std::this_thread::yield();
    };
    for (int i = 0; i < 200; ++i) {
        v.src.noteOn(60 + i % 12, MidiValue(1.0));
        waitBlocks(2);
        v.src.noteOff(MidiValue(0.5)); // into the release
        waitBlocks(2);
    }
    v.src.noteOn(72, MidiValue(1.0)); // a retrigger during the release
    waitBlocks(3);
    stop = true;
    // The envelope's state is plain data of the rendering thread, so it is read after the join.
    audio.join();
    EXPECT_TRUE(v.src.playing.load());
    EXPECT_NE(v.src.envelope.state, ADSR::Release);
    EXPECT_NE(v.src.envelope.state, ADSR::Idle);
}

// Events queued before a block are applied in their order at its start.
TEST(OscillatorSource, QueuedEventsApplyInOrder)
{
    Voice v(0);
    v.src.envelope.setReleaseTime(5.0);
    v.src.noteOn(60, MidiValue(1.0));
    v.src.noteOff(MidiValue(0.5));
    EXPECT_EQ(v.src.envelope.state, ADSR::Idle); // nothing rendered yet
    renderFrames(v.src, kBlock);
    // On and then off within one block must end in the release; taken the other way round, the
    // note would still be held. The release lasts 240000 frames, so one block of 512 cannot run it
    // down to Idle.
    EXPECT_EQ(v.src.envelope.state, ADSR::Release);
    v.src.noteOn(62, MidiValue(1.0));
    renderFrames(v.src, kBlock);
    EXPECT_NE(v.src.envelope.state, ADSR::Release);
}
