/*
 * Checks how a chord's type, root and bass become text and how its setters keep them consistent.
 * Notes count half tones up from C = 0. The setters wrap them into 0-11, while toString takes them
 * as they stand.
 */
#include "midi/MidiChord.h"

#include <gtest/gtest.h>

TEST(MidiChord, Texts)
{
    struct Row
    {
        int type, root, bass;
        const char* text;
    };
    const Row rows[] = {
        {10, 9, 7, "Am7/G"}, {0, 0, 0, "C"},   {10, 9, 9, "Am7"}, {30, 2, 4, "--/E"}, {35, 0, 4, "--"},
        {36, 0, 0, ""},      {34, 9, 9, "A"},  {40, 9, 9, "A"},   {-1, 9, 9, "A"},    {33, 6, 6, "F#sus2"},
        {8, 13, 13, "m"}, // a note outside 0-11 has no name
    };
    for (const Row& r : rows) {
        const MidiChord c{int8_t(r.type), int8_t(r.root), int8_t(r.bass)};
        EXPECT_EQ(c.toString(), r.text) << r.type << " " << r.root << " " << r.bass;
    }
}

TEST(MidiChord, SetRootAndBass)
{
    MidiChord c{35, 0, 0};
    c.setBass(4);
    EXPECT_EQ(c.type, 30);
    EXPECT_EQ(c.toString(), "--/E");

    MidiChord d{10, 0, 0};
    // -1 wraps to 11, B, and the bass follows.
    d.setRoot(-1);
    EXPECT_EQ(d.root, 11);
    EXPECT_EQ(d.bass, 11);
    EXPECT_EQ(d.toString(), "Bm7");
    d.setBass(19); // 19 mod 12 = G
    EXPECT_EQ(d.toString(), "Bm7/G");
    EXPECT_EQ(d.root, 11);

    MidiChord e{30, 0, 0};
    // -3 + 12 = 9; for type 30 the root follows the bass.
    e.setBass(-3);
    EXPECT_EQ(e.bass, 9);
    EXPECT_EQ(e.root, 9);
    MidiChord f{36, 1, 1};
    f.setBass(2);
    EXPECT_EQ(f.type, 30);
    EXPECT_EQ(f.root, 2);
}
