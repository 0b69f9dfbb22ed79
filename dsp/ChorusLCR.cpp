/*
 * Runs a three-line chorus in which the centre line takes the sum of both inputs and feeds both
 * outputs, while the left and right lines stay on their own sides. The setters derive the side
 * lines' values from the centre's by fixed, slightly different ratios, so the three do not move in
 * step.
 */
#include "dsp/ChorusLCR.h"

#include <algorithm>

namespace {

constexpr double kInputGain = 0.707;

double clampFeedback(double fb)
{
    return std::clamp(fb, -0.99, 0.99);
}

} // namespace

ChorusLCR::ChorusLCR()
{
    setModRate(qv::strong_type<double, qv__strong_Frequency>(0.409));
    setModDelay(std::chrono::duration<double>(0.0263));
    setModDepth(std::chrono::duration<double>(0.00211));
    setFeedback(0.01);
    lines[Centre].lfo.startPhase = 0.0;
    lines[Left].lfo.startPhase = 0.25;
    lines[Right].lfo.startPhase = 0.25;
    lowPass.setCutoff(13000.0);
}

void ChorusLCR::setModRate(qv::strong_type<double, qv__strong_Frequency> rate)
{
    const double f = rate.get();
    // A rate of 0.409 gives about 0.545 on the left and 0.682 on the right.
    lines[Centre].lfo.setFrequency(f);
    lines[Left].lfo.setFrequency(f * 1.333333);
    lines[Right].lfo.setFrequency(f * 1.6666666);
}

void ChorusLCR::setModDelay(std::chrono::duration<double> delay)
{
    const double d = delay.count();
    lines[Centre].delay.setSeconds(d);
    lines[Left].delay.setSeconds(d * 1.11111);
    lines[Right].delay.setSeconds(d * 1.01111);
}

void ChorusLCR::setModDepth(std::chrono::duration<double> depth)
{
    const double d = depth.count();
    lines[Centre].depth.setSeconds(d);
    lines[Left].depth.setSeconds(d * 1.01111);
    lines[Right].depth.setSeconds(d * 1.11111111);
}

void ChorusLCR::setFeedback(double feedback)
{
    lines[Centre].feedback = clampFeedback(feedback);
    // Limiting follows the scaling, so a feedback of 1 gives 0.99, 0.988888 and 0.99.
    lines[Left].feedback = clampFeedback(feedback * 0.988888);
    lines[Right].feedback = clampFeedback(feedback * 0.999888);
}

void ChorusLCR::process(int index, double& left, double& right)
{
    const double m = (left + right) * kInputGain;
    const double yC = lines[Centre].tick(index, m);
    const double yL = lines[Left].tick(index, left);
    const double yR = lines[Right].tick(index, right);
    // Each side sums two lines, so the gain of about 1/√2 is applied here as well as to the
    // centre's input.
    const double wL = (yC + yL) * kInputGain;
    const double wR = (yC + yR) * kInputGain;
    mixWet(wL, wR, left, right);
}
