#include "dsp/ADSR.h"

#include <algorithm>
#include <cmath>

#include "dsp/AudioRunning.h"
#include "dsp/BinadeStep.h"

ADSR::ADSR(Curve attackCurve, Curve decayCurve, Curve releaseCurve)
    : attack{attackCurve, 0.0, 1.0, 1.0, 0.0},
      decay{decayCurve, 1.0, 1.0, 1.0 / 22050.0, 1.0},
      release{releaseCurve, 1.0, 0.0, 1.0 / 441.0, 0.02}
{
}

void ADSR::keyOn(double)
{
    release.from = decay.to;
    state = Attack;
    keyDown = true;

    // The attack curve is taken as rising; continue from the first point at
    // or above the current level.
    const double span = attack.to - attack.from;
    const double c = std::fabs(attack.from - attack.to) <= 0x1p-22 ? 1.0 : (level - attack.from) / span;
    const auto& values = attack.curve.get().values;
    const auto first = values.begin();
    const auto found = std::lower_bound(first, first + 1024, c);
    phase = static_cast<double>(found - first) / 1024.0;
}

void ADSR::startRelease()
{
    state = Release;
    release.from = level;
    phase = 0.0;
}

void ADSR::keyOff(double)
{
    keyDown = false;
    if (pedalDown || state == Idle || state == Release)
        return;
    startRelease();
}

void ADSR::pedalOn()
{
    pedalDown = true;
}

void ADSR::pedalOff()
{
    pedalDown = false;
    if (keyDown || state == Idle || state == Release)
        return;
    startRelease();
}

void ADSR::setSustainLevel(double value, bool ramp)
{
    sustainTarget = value;
    if (ramp && AudioIsRunning()) {
        rampRemaining = static_cast<std::int32_t>(sampleRate * 0.024);
        if (rampRemaining != 0) {
            sustainStep = (value - sustainLevel) / rampRemaining;
            return;
        }
    } else {
        rampRemaining = 0;
    }
    sustainLevel = value;
    updateSustainLevel(value);
}

void ADSR::updateSustainLevel(double value)
{
    decay.to = value;
    if (state == Release)
        return;
    release.from = value;
    if (state == Sustain) {
        level = value;
    } else if (state == Decay && value >= level) {
        state = Sustain;
        level = value;
    }
}

double ADSR::runStage(Stage& stage, State next)
{
    if (phase >= 1.0) {
        level = stage.to;
        state = next;
        if (next == Decay)
            phase = 0.0;
        return level;
    }
    level = stage.levelAt(phase);
    phase += stage.step;
    return level;
}

double ADSR::tick()
{
    if (rampRemaining > 0) {
        --rampRemaining;
        const double v = rampRemaining == 0 ? sustainTarget : sustainLevel + sustainStep;
        sustainLevel = v;
        decay.to = v;
        if (state != Release) {
            release.from = v;
            if (state == Sustain || (state == Decay && v >= level)) {
                state = Sustain;
                level = v;
                return level;
            }
        }
    }

    switch (state) {
    case Attack:
        return runStage(attack, Decay);
    case Decay:
        return runStage(decay, Sustain);
    case Release:
        return runStage(release, Idle);
    case Idle:
    case Sustain:
    default:
        return level;
    }
}

void ADSR::tickBlock(double* out, int n)
{
    int i = 0;
    while (i < n) {
        if (rampRemaining != 0) {
            out[i++] = tick();
            continue;
        }
        Stage* stage = state == Attack ? &attack : state == Decay ? &decay : state == Release ? &release : nullptr;
        if (!stage) {
            // Sustain or idle: the level holds.
            std::fill(out + i, out + n, level);
            return;
        }
        // The run of the stage up to its end. A stage between two equal
        // levels (not zero) is that level at every phase: from + 0 × curve.
        const Stage& s = *stage;
        const bool flat = s.from == s.to && s.from != 0.0 && std::isfinite(s.from);
        const double step = s.step;
        double p = phase;
        if (flat) {
            const int k = advancePhase(p, step, n - i);
            std::fill(out + i, out + i + k, s.from);
            i += k;
            if (k > 0)
                level = s.from;
        } else {
            for (; i < n && p < 1.0; ++i) {
                level = s.levelAt(p);
                out[i] = level;
                p += step;
            }
        }
        phase = p;
        if (i < n)
            out[i++] = tick(); // the tick that ends the stage (or a phase that is not a number)
    }
}

int ADSR::advancePhase(double& phase, double step, int count)
{
    int done = 0;
    double p = phase;
    while (done < count && p < 1.0) {
        BinadeStep b;
        if (!b.set(p, step)) {
            p += step; // a tie (the rounding depends on the phase), or no closed form
            ++done;
            continue;
        }
        const double u = b.spacing;
        const double increment = b.increment;
        if (increment == 0.0) {
            done = count; // every sum rounds back to the phase
            break;
        }
        // Sums stay below the binade's end while P + k·increment + q < T
        // (P = p / u, q = step / u, T = end / u = 2^53); two steps of margin
        // for rounding.
        const double P = p * b.perSpacing;
        const double q = step * b.perSpacing;
        const double room = std::floor((0x1p53 - P - q) / increment) - 2.0;
        if (room >= 1.0) {
            const double k = std::min(room, static_cast<double>(count - done));
            p = (P + k * increment) * u;
            done += static_cast<int>(k);
        }
        if (done < count && p < 1.0) {
            p += step; // across the binade's end
            ++done;
        }
    }
    phase = p;
    return done;
}
