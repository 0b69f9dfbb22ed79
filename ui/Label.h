#pragma once
// A static text: one line (clipped or shortened with an ellipsis) or
// word-wrapped lines, in the own or application font scaled by a size factor
// and weighted by a step, with optional text and background colour
// functions. Mnemonic marks are removed from its text. A label is
// transparent and no tab stop.
#include "core/Color.h"
#include "ui/TextOptions.h"
#include "ui/Widget.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Label : public Widget
{
public:
    Label(const std::string& text, float sizeFactor, int weightStep, Window& window);
    Label(const std::string& text, Window& window) : Label(text, 1.0f, 0, window) {}
    explicit Label(Window& window) : Label({}, 1.0f, 0, window) {}
    ~Label() override;

    // Stores the text without mnemonic marks and forgets the measured width.
    void setText(const std::string& text) override;
    void setTextStyle(float sizeFactor, int weightStep);
    float sizeFactor() const { return m_sizeFactor; }
    int weightStep() const { return m_weightStep; }
    // The line mode of drawText: Clip, Wrap, EllipsisEnd or EllipsisMiddle.
    int textMode() const { return m_textMode; }
    void setTextMode(int mode);
    // For Wrap: the width to wrap at in UI units; 0 or less: the label's own
    // width (no limit when measuring the width).
    int wrapWidth() const { return m_wrapWidth; }
    void setWrapWidth(int units);
    TextAlign alignment() const { return m_alignment; }
    void setAlignment(TextAlign align);
    // The text colour instead of the theme's; empty: the theme's.
    void setTextColor(std::function<Color()> color);
    // A fill under the text; empty: none.
    void setBackgroundColor(std::function<Color()> color);

    // The own or application font, adjusted by the size factor and
    // weighted by the step.
    Font effectiveFont() const;

    void draw(Painter& painter, Rect rect) override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    void onResize(Size size) override;
    void onRescale() override;
    int accessibilityId() const override { return 1; }

private:
    float m_sizeFactor;
    int m_weightStep;
    int m_textMode = Clip;
    int m_wrapWidth = 0;
    TextAlign m_alignment = TextAlign(Left | VCenter);
    std::function<Color()> m_textColor;
    std::function<Color()> m_backgroundColor;
    mutable std::optional<int> m_cachedWidth;
};

} // namespace ui
