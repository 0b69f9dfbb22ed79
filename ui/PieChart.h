#pragma once
// A pie of integer values, each wedge in its own colour, counter-clockwise
// from three o'clock.
#include "core/Color.h"
#include "ui/Widget.h"

#include <vector>

namespace ui {

class PieChart : public Widget
{
public:
    struct Entry
    {
        int value = 0;
        Color color;
    };

    explicit PieChart(Window& window);
    ~PieChart() override;

    // Filled by the owner.
    std::vector<Entry> entries;

    void draw(Painter& painter, Rect rect) override;
};

} // namespace ui
