/*
 * Runs a modal colour picker around one hue, saturation and lightness triple held by the dialog.
 * Pointer input on the field or the bar and typed values all end in ColorDlg::setHSL, which stores
 * the triple and pushes it to both pickers, the swatch and the six edits. Each picker changes only
 * its own parts of the triple and keeps the rest from its copy, so the copies must stay in step.
 * The caller reads the result from the same triple after the dialog has closed.
 */
#include "ui/ColorDlg.h"

#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Layout.h"
#include "ui/Path.h"
#include "ui/ValueEdit.h"
#include "ui/Window.h"

#include <algorithm>

namespace {

// Lengths of UI units at the scale, each term truncated on its own.
int units(float k, float scale) { return static_cast<int>(k * scale); }

ui::Point pointOf(const MouseEvent& e) { return {static_cast<float>(e.x), static_cast<float>(e.y)}; }

} // namespace

// ---- ColorWidget ------------------------------------------------------------------

ColorWidget::ColorWidget(ui::Window& window) : ui::Widget(window) { setTabStop(false); }

// Goes through the window because augmentedRect() may reach beyond the widget, as the bar's arrow
// does; without a window it does nothing.
void ColorWidget::invalidateValue()
{
    if (ui::Window* w = parent())
        w->invalidateRect(augmentedRect());
}

void ColorWidget::pick(const MouseEvent& e)
{
    // The triple is stored before the signal, so a listener that reads hsl() sees the new value.
    m_hsl = pointToHSL(pointOf(e));
    invalidateValue();
    changed(m_hsl);
}

void ColorWidget::onMouseDown(const MouseEvent& e)
{
    // Set before pick() so that the repaint it requests already finds the drag in progress, which
    // SpectrumCtrl::draw checks.
    m_dragging = true;
    pick(e);
}

void ColorWidget::onMouseMove(const MouseEvent& e)
{
    if (m_dragging)
        pick(e);
}

void ColorWidget::onMouseUp(const MouseEvent&)
{
    m_dragging = false;
    // Needed although the triple is unchanged: the field left its crosshair out during the drag
    // and has to show it again.
    invalidate();
}

void ColorWidget::onMouseDoubleClick(const MouseEvent& e)
{
    m_hsl = pointToHSL(pointOf(e));
    invalidateValue();
    chosen(m_hsl);
}

// The cell is truncated before it is multiplied, which keeps the height a whole number of cells:
// at scale 1.25 it is 37 * 7 = 259, not 277.
int ColorWidget::defaultHeight() const { return 37 * units(6, scaleUIX()); }

// ---- SpectrumCtrl -----------------------------------------------------------------

SpectrumCtrl::SpectrumCtrl(ui::Window& window) : ColorWidget(window) {}

SpectrumCtrl::~SpectrumCtrl() = default;

int SpectrumCtrl::defaultWidth() const { return 74 * units(4, scaleUIX()); }

void SpectrumCtrl::onResize(ui::Size size)
{
    ColorWidget::onResize(size);
    // An unchanged size keeps the rendered image, so the cell loop below runs only when the size
    // differs.
    if (size == m_imageSize)
        return;
    m_imageSize = size;
    m_image.createMemoryPainter(parent(), size);
    m_image.beginDraw();
    const float s = scaleUIX();
    const int cw = units(4, s), ch = units(6, s);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // Cells of no size would never advance: nothing is drawn below a
    // quarter of the base scale.
    if (w > 0 && h > 0 && cw > 0 && ch > 0) {
        // A cell takes the colour of its left top corner, so the far ends are not quite reached:
        // at 296 pixels with cells of 4 the last column starts at 292 and has hue 0.986.
        for (int i = 0; i < w; i += cw)
            for (int j = 0; j < h; j += ch)
                m_image.fillRect({float(i), float(j), float(cw), float(ch)},
                                 Color::fromHSL(float(i) / size.width, 1.0f - float(j) / size.height, 0.5f));
    }
    m_image.endDraw();
    ++m_renders;
}

void SpectrumCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    painter.blit(m_image, rect);
    // Returning before the clip is set keeps clip() and cancelClip() paired.
    if (m_dragging)
        return;
    // Near an edge the bars leave the field: at scale 1 and hue 0 the left one starts at x = -10.
    painter.clip({0, 0, m_imageSize.width, m_imageSize.height});
    const auto [hue, saturation, lightness] = m_hsl;
    // Scaling by the size less one puts the value 1 on the last pixel, 295 of a width of 296,
    // instead of one past it.
    const int cx = static_cast<int>(hue * (m_imageSize.width - 1));
    const int cy = static_cast<int>((1.0f - saturation) * (m_imageSize.height - 1));
    const float s = scaleUIX();
    // Half thickness, gap and length of the bars. Scale 1 gives 1, 4 and 6: bars 3 pixels thick
    // that leave 4 pixels free on each side of the centre; the + 1 in the lower and right bars
    // skips the centre pixel itself.
    const int a = units(1.5f, s), g = units(4, s), c = units(6, s);
    const Color dark = colorSettings().darkColor();
    const auto bar = [&](int x, int y, int w, int h) { painter.fillRect({float(x), float(y), float(w), float(h)}, dark); };
    bar(cx - a, cy - g - c, 2 * a + 1, c);
    bar(cx - a, cy + g + 1, 2 * a + 1, c);
    bar(cx - g - c, cy - a, c, 2 * a + 1);
    bar(cx + g + 1, cy - a, c, 2 * a + 1);
    painter.cancelClip();
}

ColorWidget::HSL SpectrumCtrl::pointToHSL(ui::Point p) const
{
    // Measures against the rendered image, not the widget's rect: the point (148, 111) in 296 by
    // 222 gives hue 0.5 and saturation 0.5. Lightness is carried over, since the field has no axis
    // for it.
    const float w = m_imageSize.width, h = m_imageSize.height;
    const float x = std::clamp(p.x, 0.0f, w), y = std::clamp(p.y, 0.0f, h);
    // An image of no size picks the origin.
    const float hue = w > 0 ? x / w : 0.0f;
    const float saturation = h > 0 ? 1.0f - y / h : 1.0f;
    return {hue, saturation, std::get<2>(m_hsl)};
}

// ---- BarCtrl --------------------------------------------------------------------

int BarCtrl::defaultWidth() const
{
    // The gap, the arrow and a strip of four cells: 2 + 14 + 16 = 32 at scale 1. draw() subtracts
    // the same gap and arrow again to find the strip's width, so the two must change together.
    const float s = scaleUIX();
    return units(2, s) + units(14, s) + 4 * units(4, s);
}

void BarCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    const float s = scaleUIX();
    const auto [hue, saturation, lightness] = m_hsl;
    const int bw = static_cast<int>(rect.width - float(units(14, s)) - float(units(2, s)));
    const int bh = units(6, s);
    const int h = static_cast<int>(rect.height);
    // A step of 0 would never advance y, so the strip is left out at very small scales.
    if (bh > 0)
        for (int y = 0; y < h; y += bh)
            painter.fillRect({0, float(y), float(bw), float(bh)},
                             Color::fromHSL(hue, saturation, 1.0f - float(y) / rect.height));

    painter.setColor(isOnPanel() ? colorSettings().panelTextColor() : colorSettings().darkColor());
    painter.brushFromPen();
    const int m = units(14, s);
    if (m < 1)
        return;
    // Top of the arrow, placed so that its tip meets the current lightness: with height 222 and
    // lightness 0.5 the tip is at 110 and the top at 103. At lightness 1 the top is -7, above the
    // widget, which is why augmentedRect() adds room.
    const int y0 = static_cast<int>((rect.height - 1) * (1.0f - lightness)) - m / 2;
    const int x0 = bw + units(2, s);
    // The arrow is half as wide as it is high and centred in its square: m = 14 gives a width of
    // 7, starting 3 pixels in, with the tip towards the strip.
    const int half = (m + 1) / 2;
    const int xs = x0 + static_cast<int>((m - half) * 0.5f);
    ui::Path path;
    path.begin({float(xs + half), float(y0)}, ui::PathFilled);
    path.lineTo({float(xs), float(y0) + 0.5f * float(m)});
    path.lineTo({float(xs + half), float(y0 + m)});
    path.end(ui::PathClosed);
    painter.drawPath(path, 0, ui::EdgeSquare);
}

ColorWidget::HSL BarCtrl::pointToHSL(ui::Point p) const
{
    // Only the height counts; hue and saturation are carried over from the bar's own triple. A bar
    // of no height picks lightness 1.
    const float h = rect().height;
    const float y = std::clamp(p.y, 0.0f, h);
    return {std::get<0>(m_hsl), std::get<1>(m_hsl), h > 0 ? 1.0f - y / h : 1.0f};
}

ui::Rect BarCtrl::augmentedRect() const
{
    const ui::Rect r = rect();
    const float m = float(units(14, scaleUIX()));
    const float top = r.y - m;
    const float x = std::max(r.x, 0.0f), y = std::max(top, 0.0f);
    // What is cut at the left or top is also taken off the size, so the right and bottom edges
    // stay put: y = 5, height 222 and m = 14 give a top of 0 and a height of 241, ending at 5 +
    // 222 + 14.
    return {x, y, std::max(r.width - (x - r.x), 0.0f), std::max(r.height + 2 * m - (y - top), 0.0f)};
}

// ---- ColorCtrl ------------------------------------------------------------------

ColorCtrl::ColorCtrl(ui::Window& window) : ui::Widget(window) { setTabStop(false); }

void ColorCtrl::setColor(Color color)
{
    m_color = color;
    invalidate();
}

void ColorCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    ui::DrawColorRect(painter, rect, m_color, std::nullopt, std::nullopt, ColorSettings::BoxRadius(painter));
}

// ---- ColorDlg -------------------------------------------------------------------

ColorDlg::ColorDlg(Color color, std::string_view title, WindowId parent) : ui::Dialog(title, parent, ui::AcrylicNone)
{
    m_spectrum = new SpectrumCtrl(*this);
    m_bar = new BarCtrl(*this);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (ColorWidget* w : {static_cast<ColorWidget*>(m_spectrum), static_cast<ColorWidget*>(m_bar)}) {
        connect(w->changed, [this](ColorWidget::HSL hsl) { setHSL(hsl); });
        connect(w->chosen, [this](ColorWidget::HSL hsl) {
            // The triple has to be stored before the dialog ends, because the caller takes color()
            // afterwards.
            setHSL(hsl);
            endDialog(ui::ResultOK);
        });
    }
    m_swatch = new ColorCtrl(*this);
    for (size_t i = 0; i < m_edits.size(); ++i) {
        m_edits[i] = new ui::ValueEdit(*this);
        m_edits[i]->setRange(0, 255, {});
        // Captured by value, as the loop variable is gone when the signal fires. Indices 0 to 2
        // are red, green and blue; 3 to 5 become components 0 to 2, so index 4 sets the
        // saturation.
        const int k = static_cast<int>(i);
        if (k < 3)
            connect(m_edits[i]->valueChanged, [this, k](int v) { setChannel(k, v); });
        else
            connect(m_edits[i]->valueChanged, [this, k](int v) { setComponent(k - 3, v); });
    }

    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(12, 12, 12, 12);
    auto* pickers = new ui::HLayout(*this);
    pickers->addCell(m_spectrum);
    pickers->addSpacer(*this, 12);
    pickers->addCell(m_bar);
    layout->addRow(pickers);

    auto* values = new ui::HLayout(*this, 12);
    values->addExpanded(m_swatch, 1);
    // The order must match the Edit enum and the values array in setHSL, since all three index
    // m_edits.
    static const char* const captions[6] = {"Red:", "Green:", "Blue:", "Hue:", "Sat:", "Lum:"};
    for (int group = 0; group < 2; ++group) {
        auto* column = new ui::VLayout(*this, 4);
        for (int i = group * 3; i < group * 3 + 3; ++i)
            column->addRow(captions[i], group == 0 ? 44 : 35, 8, m_edits[size_t(i)], 56, *this);
        values->addColumn(column);
    }
    layout->addRow(values);
    layout->addSpacer(*this, 18);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();

    // Must come after the pickers, swatch and edits exist, because setHSL uses them without a null
    // check.
    setHSL(color.toHSL());
}

Color ColorDlg::color() const { return Color::fromHSL(std::get<0>(m_hsl), std::get<1>(m_hsl), std::get<2>(m_hsl)); }

void ColorDlg::setChannel(int channel, int value)
{
    // The two channels not edited come from the current triple, so the edit makes a round trip
    // through RGB and may move all three HSL parts.
    Color c = color();
    const int v = value & 0xFF;
    c.setRgb(channel == 0 ? v : c.red(), channel == 1 ? v : c.green(), channel == 2 ? v : c.blue());
    c.setAlpha(255);
    setHSL(c.toHSL());
}

void ColorDlg::setComponent(int component, int value)
{
    // Replaces one part directly, without a trip through RGB, so the hue survives even while a
    // saturation of 0 makes the colour grey. A value of 51 becomes 0.2.
    ColorWidget::HSL hsl = m_hsl;
    const float f = static_cast<float>(value) / 255.0f;
    if (component == 0)
        std::get<0>(hsl) = f;
    else if (component == 1)
        std::get<1>(hsl) = f;
    else
        std::get<2>(hsl) = f;
    setHSL(hsl);
}

void ColorDlg::setHSL(const ColorWidget::HSL& hsl)
{
    // Stored first, because color() on the next line is computed from it.
    m_hsl = hsl;
    const Color c = color();
    m_spectrum->setHSL(hsl);
    m_spectrum->invalidateValue();
    m_bar->setHSL(hsl);
    m_bar->invalidateValue();
    m_swatch->setColor(c);
    const auto [h, s, l] = hsl;
    // HSL parts are truncated to the scale of 0 to 255, so 0.5 shows as 127.
    const int values[6] = {c.red(), c.green(), c.blue(), static_cast<int>(h * 255), static_cast<int>(s * 255),
                           static_cast<int>(l * 255)};
    for (size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i]->silentSetValue(values[i]);
}

std::optional<Color> PromptColor(std::string_view title, Color color, WindowId parent)
{
    ColorDlg dialog(color, title, parent);
    if (dialog.doModal() == ui::ResultOK)
        return dialog.color();
    return std::nullopt;
}
