#pragma once
// What a window, widget or painter answers about its scale: the UI scale
// (points of the base UI unit) and the display scale.

namespace ui {

class Scaler
{
public:
    virtual ~Scaler() = default;

    virtual float scaleUIX() const = 0;
    virtual float scaleDPI() const = 0;

    // The line width for drawing: the UI scale rounded, at least 1.
    int lineWidth() const;

    enum Metrics { MetricCount = 13 };
    // A length of the fixed metric table in UI units; 0 for other metrics.
    static int getMetric(int metric);
};

} // namespace ui
