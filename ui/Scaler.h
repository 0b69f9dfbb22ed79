#pragma once
// What a window, widget, layout item or painter answers about its scale: the
// UI scale (pixels per UI unit) and the device scale of its screen, with the
// fixed metric tables of the toolkit's controls.

namespace ui {

class Scaler
{
public:
    virtual ~Scaler() = default;

    virtual float scaleUIX() const = 0;
    virtual float scaleDPI() const = 0;

    // The width of a one-unit line: the UI scale rounded half away from zero
    // (in single precision), at least 1.
    int lineWidth() const;

    enum Metrics { MetricCount = 13 };
    // A length of the fixed metric table in UI units, unscaled; 0 for other
    // metrics. Entry 5 (22) is the default widget height.
    static int getMetric(int metric);

    enum UixMetrics { UixMetricCount = 23 };
    // A scaled control metric in whole pixels (each product truncated toward
    // zero); 0 for other metrics.
    int uixMetric(int metric) const;
};

} // namespace ui
