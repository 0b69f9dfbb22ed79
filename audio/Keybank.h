#pragma once
// Keybank: the zone of one sample - which wave it plays, over which keys and
// velocities, with which root key, loop, level, pan and tuning. A plain
// record, copied by value. Frame positions count sample frames, not bytes.
#include <cstdint>

struct Keybank
{
    int wave = -1;           // index into the owner's list of waves; -1 none
    uint8_t rootKey = 60;    // note that plays at the recorded pitch
    uint8_t highKey = 127;
    uint8_t lowKey = 0;
    uint8_t highVel = 127;
    uint8_t lowVel = 0;
    uint8_t loopMode = 0;    // 0 none, 1 forward, 2 backward, 3 alternating
    int start = 0;           // first frame that plays
    int loopStart = 0;       // first frame of the loop
    int loopEnd = 0;         // frame just past the loop
    int coarseTune = 0;      // semitones
    double level = 1.0;      // linear gain
    double pan = 0.5;        // 0 left, 0.5 centre, 1 right
    double fineTune = 0.0;   // semitones
};
