// The amplitude envelope of a voice: idle, attack, decay, sustain, release.
#pragma once

#include <cstdint>
#include <functional>

#include "core/LookupTable.h"

// Each timed stage advances a phase from 0 to 1 by a fixed step per sample and
// reads its shape from a curve table (not owned: the curves must outlive the
// envelope). tick() returns the level of the phase before its step, and the
// stage's end value on the tick that finds the phase at 1 or beyond.
//
// A retriggered note continues from the current level: keyOn finds the attack
// phase by a lower-bound search of the level on the attack curve. A sustain
// level changed while the audio output is open moves over 24 ms.
//
// One owner, one thread at a time; no locks, no allocation.
class ADSR
{
public:
    enum State : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    using Curve = std::reference_wrapper<const qv::lookup_table_t<1024>>;

    struct Stage
    {
        Curve curve;
        double from;    // level at phase 0
        double to;      // level at phase 1
        double step;    // phase increment per sample
        double seconds; // duration

        // The level of the stage at phase p in [0, 1).
        double levelAt(double p) const { return from + (to - from) * curve.get()(p); }

        // step = 1 / (rate × seconds), or 1 when that is one sample or less.
        void setTime(double s, double rate)
        {
            seconds = s;
            const double n = rate * s;
            step = n > 1.0 ? 1.0 / n : 1.0;
        }
    };

    ADSR(Curve attackCurve, Curve decayCurve, Curve releaseCurve);

    // Starts or restarts the attack from the current level; the velocity is
    // not used.
    void keyOn(double velocity);
    // Releases unless the pedal holds the note; the velocity is not used.
    void keyOff(double velocity);
    void pedalOn();
    void pedalOff();

    // Ramped over int(sampleRate × 0.024) samples when `ramp` is set and the
    // audio output is open, else applied at once.
    void setSustainLevel(double level, bool ramp);
    // Applies a sustain level to the stages at once; sustainLevel is left as
    // it is.
    void updateSustainLevel(double level);

    // Whether every tick from here returns `level` unchanged (sustain or
    // idle with no sustain ramp running); tickBlock then only fills.
    bool holds() const { return rampRemaining == 0 && (state == Sustain || state == Idle); }

    // Advances one sample and returns the level.
    double tick();
    // Advances n samples and writes their levels: the values of n calls of
    // tick(), a sustained or idle run filled at once.
    void tickBlock(double* out, int n);

    // Repeats `phase += step` while phase < 1, at most `count` times, with the
    // very results of the repeated additions; returns how many were made.
    // Within one binade every sum rounds to the phase plus the same multiple
    // of the binade's spacing (unless the step lies halfway between two
    // multiples), so runs of additions become one product of integers.
    static int advancePhase(double& phase, double step, int count);

    void setSampleRate(double rate)
    {
        sampleRate = rate;
        attack.setTime(attack.seconds, rate);
        decay.setTime(decay.seconds, rate);
        release.setTime(release.seconds, rate);
    }
    void setAttackTime(double seconds) { attack.setTime(seconds, sampleRate); }
    void setDecayTime(double seconds) { decay.setTime(seconds, sampleRate); }
    void setReleaseTime(double seconds) { release.setTime(seconds, sampleRate); }

    State state = Idle;
    bool keyDown = false;
    bool pedalDown = false;
    double phase = 0.0;
    double level = 0.0;
    double sustainLevel = 0.0;  // the sustain level as ramped so far
    double sustainTarget = 0.0; // where the running ramp ends
    double sustainStep = 0.0;
    std::int32_t rampRemaining = 0;
    double sampleRate = 22050.0;
    Stage attack;
    Stage decay; // decay.to is the sustain level in force
    Stage release; // release.from is the level the release started at

private:
    void startRelease();
    // Evaluates the timed stage of the current state; `next` is the state it
    // ends in.
    double runStage(Stage& stage, State next);
};
