#pragma once
// MidiChord: a chord as the instrument reports it: chord type, root note and
// bass note (pitch classes 0-11, C = 0). Types 0-33 have names; type 30 is no
// chord over a bass note, 35 no chord, 36 nothing at all.
#include <cstdint>
#include <string>

struct MidiChord
{
    int8_t type = 0;
    int8_t root = 0;
    int8_t bass = 0;

    // The note's pitch class (0-11, also for negative notes) becomes both root
    // and bass.
    void setRoot(int note);
    // The pitch class becomes the bass; type 35 or 36 turns into 30 with the
    // root on the same note, and with type 30 the root follows the bass.
    void setBass(int note);

    // "Am7/G", "C", "--/E", "--" or "".
    std::string toString() const;
};
