/*
 * Measures and paints a static text, and builds the captioned rows of a vertical layout from such
 * texts. The style setters store a value and ask for a repaint; measuring and drawing then read
 * it, sharing effectiveFont. The one-line width is cached until text, style, size or scale
 * changes, while wrapped text is measured anew each time.
 */
#include "ui/Label.h"

#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Layout.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

#include <cmath>

namespace ui {

Label::Label(const std::string& text, float sizeFactor, int weightStep, Window& window)
    : Widget(window, RemoveMnemonicMarkers(text)), m_sizeFactor(sizeFactor), m_weightStep(weightStep)
{
    setTransparent(true);
    setTabStop(false);
}

Label::~Label() = default;

void Label::setText(const std::string& text)
{
    Widget::setText(RemoveMnemonicMarkers(text));
    m_cachedWidth.reset();
}

void Label::setTextStyle(float sizeFactor, int weightStep)
{
    m_sizeFactor = sizeFactor;
    m_weightStep = weightStep;
    m_cachedWidth.reset();
    invalidate();
}

// The cached width survives a mode change: it is the one-line width, and Wrap never reads it.
void Label::setTextMode(int mode)
{
    m_textMode = mode;
    invalidate();
}

void Label::setWrapWidth(int units)
{
    m_wrapWidth = units;
    invalidate();
}

void Label::setAlignment(TextAlign align)
{
    m_alignment = align;
    invalidate();
}

void Label::setTextColor(std::function<Color()> color)
{
    m_textColor = std::move(color);
    invalidate();
}

void Label::setBackgroundColor(std::function<Color()> color)
{
    m_backgroundColor = std::move(color);
    invalidate();
}

Font Label::effectiveFont() const { return font().adjustedf(m_sizeFactor).weighted(m_weightStep); }

int Label::defaultWidth() const
{
    if (m_textMode == Wrap) {
        // A wrap width of 200 units at a scale of 1.5 gives a limit of 300 pixels.
        const float limit = m_wrapWidth < 1 ? 32767.0f : std::trunc(scaleUIX() * float(m_wrapWidth));
        return int(GetWrapTextSize(scaleDPI(), effectiveFont(), text(), limit).width);
    }
    // Rounded up so that a fraction of a pixel does not cut off the end of the text.
    if (!m_cachedWidth)
        m_cachedWidth = int(std::ceil(GetTextWidthF(scaleDPI(), effectiveFont(), text())));
    return *m_cachedWidth;
}

int Label::defaultHeight() const
{
    if (m_textMode == Wrap) {
        // Without a wrap width the height follows from the label's current width, so that width
        // must be set first.
        const float limit = m_wrapWidth < 1 ? rect().width : std::trunc(scaleUIX() * float(m_wrapWidth));
        return int(GetWrapTextSize(scaleDPI(), effectiveFont(), text(), std::trunc(limit)).height);
    }
    return GetFontHeight(scaleDPI(), effectiveFont());
}

void Label::onResize(Size size)
{
    m_cachedWidth.reset();
    Widget::onResize(size);
}

void Label::onRescale() { m_cachedWidth.reset(); }

void Label::draw(Painter& painter, Rect rect)
{
    painter.save();
    if (m_backgroundColor)
        painter.fillRect(rect, m_backgroundColor());
    const ColorSettings& cs = colorSettings();
    // An own colour function wins and is called at each draw, so a changed colour shows with the
    // next repaint.
    painter.setColor(m_textColor ? m_textColor() : isOnPanel() ? cs.panelTextColor() : cs.darkColor());
    painter.setFont(effectiveFont());
    painter.drawText(rect, text(), m_alignment, DrawTextOptions{false, m_textMode});
    painter.cancelClip();
}

// ---- Captioned rows of a vertical layout ------------------------------------------

Label* VLayout::addVerticalLabel(const std::string& text, Window& window)
{
    return addVerticalLabel(new Label(text, 1.0f, 0, window));
}

Label* VLayout::addVerticalLabel(Label* label)
{
    addRow(label);
    // The gap is a row of its own, made in the window the label already belongs to.
    addSpacer(*label->parent(), 4);
    return label;
}

void VLayout::addCaptionBefore(const std::string& caption, int labelWidth, LayoutItem* object, Window& window)
{
    auto* row = new HLayout(*this);
    row->addItemFixed(new Label(caption, 1.0f, 0, window), labelWidth);
    row->addExpanded(object, 1);
    addRow(row);
}

void VLayout::addCaptionAbove(const std::string& caption, LayoutItem* object, DynValue width, Window& window)
{
    addVerticalLabel(caption, window);
    auto* row = new HLayout(*this);
    row->addFixed(object, std::move(width));
    addRow(row);
}

void VLayout::addCaptionRight(const std::string& caption, int labelWidth, int spacing, LayoutItem* object, int width,
                              Window& window)
{
    auto* row = new HLayout(*this, spacing);
    auto* label = new Label(caption, 1.0f, 0, window);
    // Right-aligned so that the caption ends next to its object, with the row's spacing between
    // them.
    label->setAlignment(Right);
    row->addItemFixed(label, labelWidth);
    row->addFixed(object, width);
    addRow(row);
}

} // namespace ui
