// The source mixer: slots, preparation and the hand-over to a running
// (scripted) audio thread.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOut.h"
#include "audio/MultiAudioSource.h"
#include "tests/audio/FakeAudioBackend.h"

namespace {

// Checks the mixer's slot table in two settings: with no stream open, and as the source of an
// output opened on a scripted backend, where the audio thread takes part in the hand-over.
// LoggingSource keeps the values it was last prepared with and counts its blocks, so a test can
// tell whether the mixer still renders it. That counter is atomic because the audio thread raises
// it while the test reads it. RunningMixer puts the mixer in before the stream opens and takes it
// out after the stream has closed.
class LoggingSource : public IAudioSource
{
public:
    explicit LoggingSource(int id = 0, std::vector<int>* log = nullptr) : id(id), log(log) {}
    void prepareSource(Rate rate, int block) override
    {
        preparedRate = rate.get();
        preparedBlock = block;
        if (log)
            log->push_back(id);
    }
    void getNextBlock(AudioBufferRef<double> buffer) override
    {
        // Adds instead of assigning, so the first sample of a mixed block tells how many sources
        // were rendered into it.
        buffer.channels[0][0] += 1.0;
        blocks.fetch_add(1, std::memory_order_relaxed);
    }
    int id;
    std::vector<int>* log;
    double preparedRate = 0;
    int preparedBlock = 0;
    std::atomic<long> blocks{0};
};

// Gives the lowest slot that holds the pointer, or -1 if none does. A null pointer would find the
// first free slot.
int slotOf(const MultiAudioSource& mixer, const IAudioSource* s)
{
    for (int i = 0; i < MultiAudioSource::kMaxSources; ++i)
        if (mixer.slots()[static_cast<std::size_t>(i)] == s)
            return i;
    return -1;
}

// The mixer as the output's source on a scripted stream.
struct RunningMixer
{
    // Declared first, so the backend is in place before the constructor opens the output, and is
    // destroyed after the mixer.
    testsupport::FakeAudioBackend fake;
    MultiAudioSource mixer;
    IAudioSource* previous = nullptr;
    RunningMixer()
    {
        previous = AudioOut::setAudioSource(&mixer);
        Audio::Settings s;
        s.bufferSize = 32;
        EXPECT_TRUE(AudioOut::open(s));
    }
    ~RunningMixer()
    {
        // The thread stops first, so no callback runs while the stream closes; the earlier source
        // returns once nothing renders. The output is shared by the whole process, so a later test
        // would otherwise meet a dead mixer.
        fake.stopThread();
        AudioOut::close();
        AudioOut::setAudioSource(previous);
    }
};

} // namespace

TEST(MultiAudioSource, SlotsWithoutAStream)
{
    ASSERT_FALSE(AudioOut::isOpen());
    MultiAudioSource mixer;
    LoggingSource a, b, c, d;
    mixer.addSource(&a);
    mixer.addSource(&b);
    mixer.addSource(&c);
    EXPECT_EQ(slotOf(mixer, &a), 0);
    EXPECT_EQ(slotOf(mixer, &b), 1);
    EXPECT_EQ(slotOf(mixer, &c), 2);
    EXPECT_EQ(a.preparedRate, 22050.0); // prepared with the mixer's values
    EXPECT_EQ(a.preparedBlock, 2);

    mixer.removeSource(&b);
    EXPECT_EQ(slotOf(mixer, &b), -1);
    EXPECT_EQ(mixer.slots()[1], nullptr);
    mixer.addSource(&d);
    EXPECT_EQ(slotOf(mixer, &d), 1); // the lowest free slot again

    const auto before = mixer.slots();
    LoggingSource stranger;
    mixer.removeSource(&stranger);
    EXPECT_EQ(mixer.slots(), before);

    AudioBuffer<double> buffer(2, 4);
    mixer.getNextBlock(buffer.ref());
    // Sources a, c and d add 1.0 apiece. The removed b and the stranger would have raised the sum.
    EXPECT_EQ(buffer.channel(0)[0], 3.0);
    EXPECT_EQ(a.blocks.load() + c.blocks.load() + d.blocks.load(), 3);
}

TEST(MultiAudioSource, PrepareReachesSlotsInOrderAndA65thIsDropped)
{
    MultiAudioSource mixer;
    std::vector<int> log;
    std::vector<std::unique_ptr<LoggingSource>> sources;
    for (int i = 0; i < 65; ++i) {
        // The mixer holds plain pointers. With one allocation per source, growth of the vector
        // moves the owners and leaves the sources where they are.
        sources.push_back(std::make_unique<LoggingSource>(i, &log));
        mixer.addSource(sources.back().get());
    }
    EXPECT_EQ(slotOf(mixer, sources[64].get()), -1);
    EXPECT_EQ(slotOf(mixer, sources[63].get()), 63);
    mixer.removeSource(sources[5].get());
    // Adding a source prepares it too, so the log already holds entries that would spoil the
    // count.
    log.clear();
    mixer.prepareSource(IAudioSource::Rate(48000.0), 256);
    ASSERT_EQ(log.size(), 63u);
    int expected = 0;
    for (int id : log) {
        // Slot 5 is empty, so after id 4 the next expected id is 6. The ids 0 to 4 and 6 to 63
        // make the 63 entries.
        if (expected == 5)
            ++expected;
        EXPECT_EQ(id, expected++);
    }
    EXPECT_EQ(sources[0]->preparedRate, 48000.0);
    EXPECT_EQ(sources[0]->preparedBlock, 256);
    EXPECT_NE(sources[5]->preparedBlock, 256);
}

TEST(MultiAudioSource, RunningStreamTakesTheSourceItself)
{
    RunningMixer run;
    run.fake.startThread(32);
    LoggingSource a;
    run.mixer.addSource(&a);
    // The audio thread answered: no fallback stopped the stream.
    EXPECT_EQ(run.fake.calls, (std::vector<std::string>{"open 0", "start"}));
    EXPECT_EQ(a.preparedBlock, 32);
    while (a.blocks.load() < 3)
        std::this_thread::yield();
    run.mixer.removeSource(&a);
    const long after = a.blocks.load();
    // Counts the backend's blocks, since the source's own counter should now stand still and
    // waiting for it would not end. Three more callbacks give a forgotten pointer the chance to
    // show itself.
    const long mixerBlocks = run.fake.blocks.load();
    while (run.fake.blocks.load() < mixerBlocks + 3)
        std::this_thread::yield();
    EXPECT_EQ(a.blocks.load(), after); // never rendered after removeSource returned
    run.fake.stopThread();
    EXPECT_EQ(slotOf(run.mixer, &a), -1);
    EXPECT_EQ(run.fake.calls, (std::vector<std::string>{"open 0", "start"}));
}

TEST(MultiAudioSource, UnansweredHandOverCompletesWithTheStreamStopped)
{
    RunningMixer run; // open, but nobody pumps: the audio thread never answers
    LoggingSource a;
    run.mixer.addSource(&a);
    EXPECT_EQ(slotOf(run.mixer, &a), 0);
    // The first start belongs to the opening. The stop and the second start enclose the fallback,
    // which places the source while the stream is at rest.
    EXPECT_EQ(run.fake.calls, (std::vector<std::string>{"open 0", "start", "stop", "start"}));
    // The stream runs again and renders the source.
    ASSERT_TRUE(run.fake.pump(32));
    EXPECT_EQ(a.blocks.load(), 1);
}

TEST(MultiAudioSource, LateAudioThreadNeverMeetsTheFallback)
{
    RunningMixer run;
    run.fake.stallMs = 300; // the next callback answers after the time-out
    run.fake.startThread(32);
    auto a = std::make_unique<LoggingSource>();
    run.mixer.addSource(a.get());
    run.mixer.removeSource(a.get());
    // Freed while the thread still runs, so a late answer that kept the pointer would touch dead
    // memory.
    a.reset(); // must not be rendered any more
    const long blocks = run.fake.blocks.load();
    while (run.fake.blocks.load() < blocks + 3)
        std::this_thread::yield();
    run.fake.stopThread();
    for (IAudioSource* s : run.mixer.slots())
        EXPECT_EQ(s, nullptr);
}

TEST(MultiAudioSource, ManyAddRemoveCyclesWithTheAudioThreadRunning)
{
    RunningMixer run;
    LoggingSource resident;
    // Added before the thread runs, so it enters by the fallback and takes slot 0. The cycles
    // below then reuse slot 1.
    run.mixer.addSource(&resident);
    run.fake.startThread(32);
    for (int i = 0; i < 10000; ++i) {
        // The source dies at the end of its turn, so removeSource must not return while the audio
        // thread can still reach it.
        auto s = std::make_unique<LoggingSource>(i);
        run.mixer.addSource(s.get());
        run.mixer.removeSource(s.get());
    }
    run.fake.stopThread();
    EXPECT_EQ(slotOf(run.mixer, &resident), 0);
    int used = 0;
    for (IAudioSource* s : run.mixer.slots())
        used += s != nullptr;
    EXPECT_EQ(used, 1);
}
