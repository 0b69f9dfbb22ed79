/*
 * Sets up and runs up to three left/right pairs of modulated delay lines. The setters write to all
 * six lines whatever the line count, so setLines can bring a pair into use without setting it up
 * again. For each sample, process sums the active lines per side, scales the sums and mixes them
 * into the dry signal.
 */
#include "dsp/Chorus.h"

#include <algorithm>

Chorus::Chorus()
{
    setModRate(qv::strong_type<double, qv__strong_Frequency>(0.408));
    setModDelay(std::chrono::duration<double>(0.028));
    setModDepth(std::chrono::duration<double>(0.00228));
    // The two lines of each pair start 0.5 apart, so left and right are modulated in opposition at
    // first.
    constexpr double startPhases[6] = {0.25, 0.75, 0.75, 0.25, 0.0, 0.5};
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].lfo.startPhase = startPhases[i];
    setLines(4);
    lowPass.setCutoff(14000.0);
}

void Chorus::setLines(int n)
{
    lineCount = n;
    // With 2, 4 or 6 lines each side sums 1, 2 or 3 of them, and the gain is one over the square
    // root of that number.
    if (n >= 6)
        outputGain = 0.5773502691896258;
    else if (n >= 4)
        outputGain = 0.7071067811865475;
    else
        outputGain = 1.0;
}

void Chorus::setModRate(qv::strong_type<double, qv__strong_Frequency> rate)
{
    modRate = rate.get();
    updateFreqs();
}

void Chorus::setStereoSpread(double spread)
{
    stereoSpread = spread;
    updateFreqs();
}

void Chorus::setLineSpread(double spread)
{
    lineSpread = spread;
    updateFreqs();
}

void Chorus::updateFreqs()
{
    lines[0].lfo.setFrequency(modRate);
    lines[1].lfo.setFrequency(modRate * stereoSpread);
    lines[2].lfo.setFrequency(modRate * lineSpread);
    lines[3].lfo.setFrequency(modRate * stereoSpread * lineSpread);
    lines[4].lfo.setFrequency(modRate * lineSpread * lineSpread);
    lines[5].lfo.setFrequency(modRate * stereoSpread * lineSpread * lineSpread);
}

void Chorus::setModDelay(std::chrono::duration<double> delay)
{
    const double d = delay.count();
    const double perPair[3] = {d, d + d, d * 3.0};
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].delay.setSeconds(perPair[i / 2]);
}

void Chorus::setModDepth(std::chrono::duration<double> depth)
{
    for (auto& line : lines)
        line.depth.setSeconds(depth.count());
}

void Chorus::setFeedback(double feedback)
{
    for (auto& line : lines)
        line.feedback = std::clamp(feedback, -0.99, 0.99);
}

void Chorus::process(int index, double& left, double& right)
{
    double yL = lines[0].tick(index, left);
    double yR = lines[1].tick(index, right);
    if (lineCount >= 3) {
        yL += lines[2].tick(index, left);
        yR += lines[3].tick(index, right);
        if (lineCount >= 5) {
            yL += lines[4].tick(index, left);
            yR += lines[5].tick(index, right);
        }
    }
    const double wL = yL * outputGain;
    const double wR = yR * outputGain;
    mixWet(wL, wR, left, right);
}
