#pragma once
// Picking one colour in the hue, saturation and lightness model: the
// hue-saturation field (SpectrumCtrl), the lightness bar of the current hue
// and saturation (BarCtrl), a swatch (ColorCtrl) and edits for the six
// components, in a modal dialog (ColorDlg) that PromptColor runs.
#include "core/Color.h"
#include "ui/Dialog.h"
#include "ui/Painter.h"
#include "ui/Widget.h"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace ui {
class ValueEdit;
}

// A widget that turns pointer input into HSL triples (each 0 to 1).
class ColorWidget : public ui::Widget
{
public:
    using HSL = std::tuple<float, float, float>;

    explicit ColorWidget(ui::Window& window);

    // A press or a drag picked the triple.
    qv::signal<HSL> changed;
    // A double click picked the triple.
    qv::signal<HSL> chosen;

    const HSL& hsl() const { return m_hsl; }
    void setHSL(const HSL& hsl) { m_hsl = hsl; }
    // Between a press and the next release.
    bool isPicking() const { return m_dragging; }

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    // 37 cells of int(6 x scale).
    int defaultHeight() const override;

    // The triple at a point of the widget (points outside are clamped).
    virtual HSL pointToHSL(ui::Point p) const = 0;
    // What a change of the triple repaints (window coordinates): the widget.
    virtual ui::Rect augmentedRect() const { return rect(); }
    // Repaints augmentedRect().
    void invalidateValue();

protected:
    HSL m_hsl{0.0f, 0.0f, 0.0f};
    bool m_dragging = false;

private:
    void pick(const MouseEvent& e);
};

// Hue grows to the right, saturation upward, at lightness 0.5; the field is
// rendered once per size into an off-screen image in cells of
// int(4 x scale) by int(6 x scale) pixels and only copied when painted.
class SpectrumCtrl : public ColorWidget
{
public:
    explicit SpectrumCtrl(ui::Window& window);
    ~SpectrumCtrl() override;

    void onResize(ui::Size size) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    // 74 cells of int(4 x scale).
    int defaultWidth() const override;
    HSL pointToHSL(ui::Point p) const override;

    // The off-screen image and the number of times it was rendered.
    ui::Painter& image() { return m_image; }
    int renderCount() const { return m_renders; }

private:
    ui::Size m_imageSize{0, 0};
    ui::Painter m_image;
    int m_renders = 0;
};

// The lightness of the current hue and saturation, white at the top, with an
// arrow at the current lightness.
class BarCtrl : public ColorWidget
{
public:
    explicit BarCtrl(ui::Window& window) : ColorWidget(window) {}

    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultWidth() const override;
    HSL pointToHSL(ui::Point p) const override;
    // The widget's rect with room for the arrow above and below, cut at the
    // window's left and top edges.
    ui::Rect augmentedRect() const override;
};

// A swatch of one colour; laid out expanded.
class ColorCtrl : public ui::Widget
{
public:
    explicit ColorCtrl(ui::Window& window);

    Color color() const { return m_color; }
    void setColor(Color color);

    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultWidth() const override { return 1; }
    int defaultHeight() const override { return 1; }

private:
    Color m_color = Color(0.0f, 0.0f, 0.0f, 1.0f);
};

class ColorDlg : public ui::Dialog
{
public:
    ColorDlg(Color color, std::string_view title, WindowId parent);

    // Makes the triple current and shows it in every part of the dialog;
    // the edits take their values silently.
    void setHSL(const ColorWidget::HSL& hsl);
    const ColorWidget::HSL& hsl() const { return m_hsl; }
    // The opaque colour of the current triple.
    Color color() const;

    enum Edit { Red = 0, Green, Blue, Hue, Saturation, Lightness };
    SpectrumCtrl* spectrum() const { return m_spectrum; }
    BarCtrl* bar() const { return m_bar; }
    ColorCtrl* swatch() const { return m_swatch; }
    ui::ValueEdit* edit(Edit which) const { return m_edits[size_t(which)]; }

private:
    void setChannel(int channel, int value);
    void setComponent(int component, int value);

    ColorWidget::HSL m_hsl{0.0f, 0.0f, 0.0f};
    SpectrumCtrl* m_spectrum = nullptr;
    BarCtrl* m_bar = nullptr;
    ColorCtrl* m_swatch = nullptr;
    std::array<ui::ValueEdit*, 6> m_edits{};
};

// Runs the colour dialog on the colour; the chosen (opaque) colour on OK.
std::optional<Color> PromptColor(std::string_view title, Color color, WindowId parent);
