/*
 * Turns the scale that an object reports into whole pixel lengths. Nothing is cached: the line
 * width and the control metrics are computed from the current scale on each call, while the fixed
 * table ignores the scale.
 */
#include "ui/Scaler.h"

namespace ui {

int Scaler::lineWidth() const
{
    const float s = scaleUIX();
    // The offset is just under one half and the cast drops the fraction: 1.25 gives 1, 1.5 gives
    // 2.
    const int w = static_cast<int>(s + (s < 0 ? -0.49999997f : 0.49999997f));
    return w < 1 ? 1 : w;
}

int Scaler::getMetric(int metric)
{
    static const int table[MetricCount] = {20, 10, 22, 7, 620, 22, 7, 24, 10, 22, 90, 60, 25};
    return metric >= 0 && metric < MetricCount ? table[metric] : 0;
}

int Scaler::uixMetric(int metric) const
{
    const float s = scaleUIX();
    // Factors with decimals (and 28 and 22) are multiplied in double
    // precision, the other whole factors in single precision.
    const auto d = [s](double k) { return static_cast<int>(k * static_cast<double>(s)); };
    const auto f = [s](float k) { return static_cast<int>(k * s); };
    switch (metric) {
    case 0: return d(28);
    case 1: return d(22);
    case 2: return f(3);
    case 3: return f(2);
    case 4: return d(5.94);
    case 5: return f(1);
    case 6: return d(2.86);
    // Each part is truncated before adding: at scale 1.25 this is 3 + 2 = 5, where 4.86 x 1.25 in
    // one product would give 6.
    case 7: return d(2.86) + f(2);
    case 8: return d(2.86);
    case 9: return d(4.84) + f(1) + d(2.86) + f(2);
    case 10: return d(2.42);
    case 11: return d(4.84);
    case 12: return f(27);
    case 13: return f(33);
    case 14: return d(3.52);
    case 15: return d(4.84);
    case 16: return d(1.54);
    case 17: return d(1.54);
    case 18: return d(2.42);
    case 19: return d(16.06);
    case 20: return f(7);
    case 21: return f(3);
    case 22: return d(16.06);
    default: return 0;
    }
}

} // namespace ui
