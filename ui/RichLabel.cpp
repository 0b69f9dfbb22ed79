/*
 * Lays out styled text blocks in one row, paints them and turns mouse positions into links. Each
 * change to the text or the widget's size goes through calcBlocks, which measures the blocks into
 * m_rects. Hit testing and painting then read those rectangles by block index, so m_rects has to
 * stay in step with m_text. A released button over a link either opens it through the desktop or
 * hands it to the owner.
 */
#include "ui/RichLabel.h"

#include "core/OSServices.h"
#include "ui/ColorSettings.h"
#include "ui/MouseCursor.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/WaitCursor.h"

RichLabel::RichLabel(ui::Window& window) : ui::Widget(window) {}

ui::Font RichLabel::blockFont(const RichText::Block& block) const
{
    const ui::Font f = font();
    return block.bold ? f.weighted(300) : f;
}

void RichLabel::addText(std::string text, bool bold, bool underline)
{
    m_text.addText(std::move(text), bold, underline);
    calcBlocks();
}

void RichLabel::addColorText(std::string text, std::function<Color()> color, bool bold, bool underline)
{
    m_text.addColorText(std::move(text), std::move(color), bold, underline);
    calcBlocks();
}

void RichLabel::addLink(std::string text, std::string link)
{
    m_text.addLink(std::move(text), std::move(link));
    calcBlocks();
}

void RichLabel::setRichText(const RichText& text)
{
    // A caller may pass this label's own richText(); the copy is then skipped, but the layout is
    // still redone.
    if (&text != &m_text)
        m_text = text;
    calcBlocks();
}

void RichLabel::setRichText(const std::string& text, bool bold, bool underline)
{
    m_text.clear();
    m_text.addText(text, bold, underline);
    calcBlocks();
}

void RichLabel::clear()
{
    m_text.clear();
    calcBlocks();
}

void RichLabel::calcBlocks()
{
    m_rects.clear();
    // The height is stored in every rectangle, which is why onResize has to run this again.
    const float h = rect().height;
    float x = 0;
    for (const RichText::Block& block : m_text.blocks()) {
        const float w = GetTextWidthF(scaleDPI(), blockFont(block), block.text);
        m_rects.push_back({x, 0, w, h});
        x += w;
    }
    // Widths add up unrounded and only the total is rounded to the nearest pixel: 10.4 + 10.4 =
    // 20.8 gives 21.
    m_totalWidth = int(x + 0.5f);
    invalidate();
}

int RichLabel::hitTest(ui::Point p) const
{
    for (std::size_t i = 0; i < m_rects.size(); ++i) {
        const ui::Rect& r = m_rects[i];
        // Neighbouring blocks share an edge, and the first match wins: with blocks at 0 to 50 and
        // 50 to 90, x = 50 belongs to the first.
        if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height)
            return int(i);
    }
    return -1;
}

void RichLabel::setText(const std::string& text) { ui::Widget::setText(text); }

std::string RichLabel::linkAt(const MouseEvent& e) const
{
    const int i = hitTest({static_cast<float>(e.x), static_cast<float>(e.y)});
    return i < 0 ? std::string() : m_text[static_cast<std::size_t>(i)].link;
}

void RichLabel::onMouseMove(const MouseEvent& e)
{
    WaitCursor::setCursor(linkAt(e).empty() ? ui::ArrowCursor : ui::PointingHandCursor);
}

void RichLabel::onMouseDown(const MouseEvent&)
{
    // Emitted at once on the GUI thread, posted from any other.
    clicked();
}

void RichLabel::onMouseUp(const MouseEvent& e)
{
    const std::string link = linkAt(e);
    if (link.empty())
        return;
    // The prefixes are compared case-sensitively; a target with any other start goes to
    // linkClicked unchanged.
    if (link.starts_with("http://") || link.starts_with("https://") || link.starts_with("mailto:"))
        ShellOpen(link);
    else
        linkClicked(link);
}

void RichLabel::onResize(ui::Size size)
{
    ui::Widget::onResize(size);
    calcBlocks();
}

void RichLabel::draw(ui::Painter& painter, ui::Rect rect)
{
    float x = rect.x;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const RichText::Block& block = m_text[i];
        // The colour is a function called on each paint, so a block can follow a changing colour
        // without being rebuilt.
        if (block.color)
            painter.setColor(block.color());
        else
            painter.setColor(isOnPanel() ? colorSettings().panelTextColor() : colorSettings().darkColor());
        painter.setFont(blockFont(block));
        painter.drawText({x, rect.y, rect.width, rect.height}, block.text, ui::TextAlign(ui::Left | ui::VCenter),
                         {block.underline, ui::Clip});
        // The width calcBlocks measured at the widget's scale.
        x += i < m_rects.size() ? m_rects[i].width : 0;
    }
}

int RichLabel::defaultWidth() const
{
    return m_totalWidth + int(2 * scaleUIX());
}
