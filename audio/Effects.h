#pragma once
// Effects: the sample-editing operations on a decoded Wave. Each works in
// place on every channel of the wave (left, and right when channels is 2),
// runs on the calling thread and reports nothing. Positions are sample
// indices. A range that does not lie within the wave's samples leaves the
// wave as it was.
#include "audio/AudioWave.h"

class Effects
{
public:
    // Every channel resampled linearly to `length` samples (0 empties them).
    static void resize(Wave& wave, int length);

    // The number of guard samples that crossfade and trim copy past the loop
    // end for interpolating players; 0 unless changed.
    static void set_interpolation_points(int points);
    static int interpolation_points();

    // Scales the wave so that its largest absolute sample becomes `amount`;
    // a silent wave stays silent.
    static void normalize(Wave& wave, double amount);

    // Fades over [first, end) with the exponential curve whose midpoint value
    // is rate / 127 (rate 0 to 127).
    static void fadein(Wave& wave, int rate, int first, int end);
    static void fadeout(Wave& wave, int rate, int first, int end);

    // Constant-power loop crossfade: the last len samples of the loop blend
    // into the len samples before the loop start, len being `ratio` times the
    // smaller of the loop length and the loop start. `n` is not used.
    static void crossfade(Wave& wave, int n, double ratio, int loopStart, int loopEnd);

    // Appends the loop played backwards after the loop end and crossfades the
    // doubled loop with ratio 0.1.
    static void pingpong(Wave& wave, int loopStart, int loopEnd);

    // Keeps the samples from start to end (padding with silence past the old
    // length) and moves the points so that start becomes 0.
    static void trim(Wave& wave, int& start, int& loop, int& end);

    static void reverse(Wave& wave);

    // Mixes a stereo wave to mono: left = (left + right) * 0.5.
    static void mix_channels(Wave& wave);
};
