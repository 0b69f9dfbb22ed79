#pragma once
// A label showing a rich text (ui/RichText.h) on one line, block after block,
// without wrapping; a bold block uses the label font 300 heavier. Link
// blocks are clickable: web and mail addresses open in the desktop's default
// application, any other link target is handed to the owner (linkClicked).
#include "core/Signal.h"
#include "core/RichText.h"
#include "ui/Widget.h"

#include <string>
#include <vector>

class RichLabel : public ui::Widget
{
public:
    explicit RichLabel(ui::Window& window);

    // The target of a clicked link that is not a web or mail address.
    qv::signal<std::string> linkClicked;
    // Every mouse press on the label.
    qv::signal<> clicked;

    // The rich-text operations of the same names, then calcBlocks.
    void addText(std::string text, bool bold = false, bool underline = false);
    void addColorText(std::string text, std::function<Color()> color, bool bold = false, bool underline = false);
    void addLink(std::string text, std::string link);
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

    // The accessibility text only; the blocks shown stay.
    void setText(const std::string& text) override;
    bool hasCursor() const override { return true; }
    // The pointing hand over a link, else the arrow.
    void onMouseMove(const MouseEvent& e) override;
    // Emits clicked.
    void onMouseDown(const MouseEvent& e) override;
    // Follows the link under the pointer, if any.
    void onMouseUp(const MouseEvent& e) override;
    void onResize(ui::Size size) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    // The total width plus 2 UI units.
    int defaultWidth() const override;

private:
    ui::Font blockFont(const RichText::Block& block) const;
    // The link of the block under the local point; empty for none.
    std::string linkAt(const MouseEvent& e) const;

    RichText m_text;
    std::vector<ui::Rect> m_rects;
    int m_totalWidth = 0;
};
