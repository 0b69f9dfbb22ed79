#include "dsp/ADSR.h"

#include <algorithm>
#include <cmath>

#include "dsp/AudioRunning.h"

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
