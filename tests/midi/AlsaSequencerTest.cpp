// Machines without a MIDI sequencer (CI has none) must not fail: opening the
// sequencer either works or reports an error, and never crashes.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

TEST(AlsaSequencer, OpensOrFailsCleanly)
{
    snd_seq_t* seq = nullptr;
    const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        EXPECT_EQ(seq, nullptr);
        EXPECT_NE(snd_strerror(rc), nullptr);
    } else {
        ASSERT_NE(seq, nullptr);
        EXPECT_GE(snd_seq_client_id(seq), 0);
        snd_seq_close(seq);
    }
}
