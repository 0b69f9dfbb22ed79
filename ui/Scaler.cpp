#include "ui/Scaler.h"

#include <cmath>

namespace ui {

int Scaler::lineWidth() const
{
    const int w = static_cast<int>(std::lround(scaleUIX()));
    return w < 1 ? 1 : w;
}

int Scaler::getMetric(int metric)
{
    static const int table[MetricCount] = {20, 10, 22, 7, 620, 22, 7, 24, 10, 22, 90, 60, 25};
    return metric >= 0 && metric < MetricCount ? table[metric] : 0;
}

} // namespace ui
