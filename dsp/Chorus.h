// A stereo chorus of up to six modulated delay lines in left/right pairs.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/StrongType.h"
#include "dsp/ChorusLines.h"

// Pair 0 is lines 0 and 1, pair 1 lines 2 and 3, pair 2 lines 4 and 5; even
// lines take and feed the left side, odd lines the right. Pair p delays by
// (p + 1) × the base delay; each pair's LFO runs `lineSpread` times faster
// than the previous pair's, and a pair's right line `stereoSpread` times
// faster than its left. Two, four or six lines are in use; the sum is scaled
// so that more lines do not get louder, low-passed at 14 kHz and mixed with
// the dry signal.
class Chorus : public ChorusLines<6>
{
public:
    Chorus();

    void process(int index, double& left, double& right) override;

    // 2 (or fewer): lines 0-1, gain 1; 3: lines 0-3, gain 1; 4 and 5: lines
    // 0-3 and 0-5, gain 1/√2; 6: all six, gain 1/√3.
    void setLines(int n);
    void setModRate(qv::strong_type<double, qv__strong_Frequency> rate);
    void setStereoSpread(double spread);
    void setLineSpread(double spread);
    // The LFO frequencies of all six lines from the three rates.
    void updateFreqs();
    void setModDelay(std::chrono::duration<double> delay);
    void setModDepth(std::chrono::duration<double> depth);
    // Limited to −0.99 .. 0.99, on all six lines.
    void setFeedback(double feedback);

    double modRate = 0.408;
    double lineSpread = 1.1111111;
    double stereoSpread = 1.03;
    std::int32_t lineCount = 4;
    double outputGain = 0.7071067811865475;
};
