#pragma once
// A label showing a rich text (ui/RichText.h) on one line, block after block,
// without wrapping; a bold block uses the label font 300 heavier. (Links,
// clicks and cursors join it with the rich-text views.)
#include "ui/RichText.h"
#include "ui/Widget.h"

#include <string>
#include <vector>

class RichLabel : public ui::Widget
{
public:
    explicit RichLabel(ui::Window& window);

    // Replaces the blocks by a copy of `text`, then lays them out.
    void setRichText(const RichText& text);
    // One plain block.
    void setRichText(const std::string& text, bool bold, bool underline);
    void clear();
    // Measures the blocks, places them side by side and repaints.
    void calcBlocks();
    // The index of the block whose rectangle holds `p` (edges included), or -1.
    int hitTest(ui::Point p) const;

    const RichText& richText() const { return m_text; }
    const std::vector<ui::Rect>& blockRects() const { return m_rects; }
    int totalWidth() const { return m_totalWidth; }

    void onResize(ui::Size size) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    // The total width plus 2 UI units.
    int defaultWidth() const override;

private:
    ui::Font blockFont(const RichText::Block& block) const;

    RichText m_text;
    std::vector<ui::Rect> m_rects;
    int m_totalWidth = 0;
};
