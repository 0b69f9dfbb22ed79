#include "ui/RichLabel.h"

#include "ui/ColorSettings.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

RichLabel::RichLabel(ui::Window& window) : ui::Widget(window) {}

ui::Font RichLabel::blockFont(const RichText::Block& block) const
{
    const ui::Font f = font();
    return block.bold ? f.weighted(300) : f;
}

void RichLabel::setRichText(const RichText& text)
{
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
    const float h = rect().height;
    float x = 0;
    for (const RichText::Block& block : m_text.blocks()) {
        const float w = GetTextWidthF(scaleDPI(), blockFont(block), block.text);
        m_rects.push_back({x, 0, w, h});
        x += w;
    }
    m_totalWidth = int(x + 0.5f);
    invalidate();
}

int RichLabel::hitTest(ui::Point p) const
{
    for (std::size_t i = 0; i < m_rects.size(); ++i) {
        const ui::Rect& r = m_rects[i];
        if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height)
            return int(i);
    }
    return -1;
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
