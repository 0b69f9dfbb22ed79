// The left, centre and right chorus of the preview synthesizer.
#pragma once

#include <chrono>

#include "core/StrongType.h"
#include "dsp/ChorusLines.h"

// Three modulated delay lines: the centre line takes the mono sum and feeds
// both sides, the left and right lines their own side. Each line swings under
// its own sine LFO (rates 1 : 1.333333 : 1.6666666, the side LFOs a quarter
// cycle apart from the centre one); the wet signal is low-passed at 13 kHz and
// mixed with the dry signal by the effect's mix.
class ChorusLCR : public ChorusLines<3>
{
public:
    enum Line { Centre = 0, Left = 1, Right = 2 };

    ChorusLCR();

    void process(int index, double& left, double& right) override;

    void setModRate(qv::strong_type<double, qv__strong_Frequency> rate);
    void setModDelay(std::chrono::duration<double> delay);
    void setModDepth(std::chrono::duration<double> depth);
    // Each line's share is limited to −0.99 .. 0.99.
    void setFeedback(double feedback);
};
