/*
 * Implements the toolkit's painter on cairo, for windows and off-screen images alike. createMemory
 * gives a painter a surface of its own; without one, beginDraw takes the context that a
 * ScopedDrawContext has made current, and with neither the drawing calls do nothing. beginDraw and
 * endDraw bracket the drawing, and saves are counted so that they can be unwound. Between
 * beginShadow and endShadow the same calls draw into a mask instead of the target. The end of the
 * file offers the surfaces to other code and installs the backends.
 */
#include "platform/CairoPainter.h"

#include "platform/DragDrop.h"
#include "platform/DrawOnImage.h"
#include "platform/Fonts.h"
#include "platform/ImageLoader.h"
#include "platform/NativeWindowGtk.h"
#include "ui/Image.h"
#include "ui/Window.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ui {

namespace {

// The context window painters draw on. It is borrowed: ScopedDrawContext sets it without taking a
// reference, and beginDraw takes one for as long as it draws.
cairo_t* g_current = nullptr;

void replay(cairo_t* cr, const Path::SubPath& sub)
{
    cairo_new_path(cr);
    for (const Path::Op& op : sub.ops) {
        switch (op.kind) {
        case Path::Op::MoveTo:
            cairo_move_to(cr, op.p.x, op.p.y);
            break;
        case Path::Op::LineTo:
            cairo_line_to(cr, op.p.x, op.p.y);
            break;
        case Path::Op::CurveTo:
            cairo_curve_to(cr, op.c1.x, op.c1.y, op.c2.x, op.c2.y, op.p.x, op.p.y);
            break;
        case Path::Op::Arc:
            // Cairo joins the current point to the arc's start with a straight line, so an arc
            // after other segments continues the outline. Angles are in radians and grow from the
            // x axis towards the y axis.
            cairo_arc(cr, op.p.x, op.p.y, op.radius, op.a0, op.a1);
            break;
        case Path::Op::ArcNegative:
            cairo_arc_negative(cr, op.p.x, op.p.y, op.radius, op.a0, op.a1);
            break;
        case Path::Op::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

// Sets the brush as the source; false for NoBrush.
bool setSource(cairo_t* cr, const Brush& brush)
{
    if (const Color* c = std::get_if<Color>(&brush)) {
        cairo_set_source_rgba(cr, c->redf(), c->greenf(), c->bluef(), c->alphaf());
        return true;
    }
    if (const auto* g = std::get_if<std::shared_ptr<const Gradient>>(&brush)) {
        // A null gradient counts as no brush: the caller then paints nothing, rather than painting
        // with whatever source was set before.
        if (!*g)
            return false;
        cairo_pattern_t* p = cairo_pattern_create_linear((*g)->start.x, (*g)->start.y, (*g)->end.x, (*g)->end.y);
        for (const GradientStop& s : (*g)->stops)
            cairo_pattern_add_color_stop_rgba(p, s.location, s.color.redf(), s.color.greenf(), s.color.bluef(),
                                              s.color.alphaf());
        // The gradient covers only the band between its end points.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
        cairo_set_source(cr, p);
        // The context holds its own reference to the pattern by now, so this one can go.
        cairo_pattern_destroy(p);
        return true;
    }
    return false;
}

// The radii of three box passes that together approach a Gaussian of the
// given sigma (the widths of the "almost Gaussian" box filter).
void boxRadii(double sigma, int radii[3])
{
    // For sigma 2 the ideal width is sqrt(17), about 4.12, so lower becomes 3 and upper 5. Then m
    // is (48 - 27 - 36 - 9) / -16 = 1.5, which rounds to 2: two passes of width 3 and one of width
    // 5, that is radii 1, 1 and 2. Widths must be odd for a box to be centred on its pixel.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(m));
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
}

// Box blurs of the given radii along rows (step 1) or columns (step =
// stride) of an 8-bit mask.
void boxBlur(unsigned char* data, int count, int length, int lineStep, int step, const int radii[3])
{
    // Each pass reads from this copy, because the running sum still has to subtract values that
    // the pass has already overwritten in the mask.
    std::vector<unsigned char> line(static_cast<size_t>(length));
    for (int i = 0; i < count; ++i) {
        unsigned char* base = data + size_t(i) * size_t(lineStep);
        for (int pass = 0; pass < 3; ++pass) {
            const int radius = radii[pass];
            if (radius <= 0)
                continue;
            const int window = 2 * radius + 1;
            for (int k = 0; k < length; ++k)
                line[size_t(k)] = base[size_t(k) * size_t(step)];
            // The sum starts as the window around pixel 0. Pixels beyond the ends count as zero,
            // yet the divisor stays the full width, so the mask fades out at its borders.
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                if (k >= 0 && k < length)
                    sum += line[size_t(k)];
            for (int k = 0; k < length; ++k) {
                // Half the window is added to round to nearest. With radius 1 a lone 255 spreads
                // as (255 + 1) / 3 = 85 over three pixels. After the write the sum moves on to be
                // centred on k + 1, so the cost per pixel does not depend on the radius.
                base[size_t(k) * size_t(step)] = static_cast<unsigned char>((sum + window / 2) / window);
                const int out = k - radius;
                const int in = k + radius + 1;
                if (out >= 0)
                    sum -= line[size_t(out)];
                if (in < length)
                    sum += line[size_t(in)];
            }
        }
    }
}

class CairoPainterPrivate final : public PainterPrivate
{
public:
    CairoPainterPrivate() : m_font(to_ns(Font())) {}

    ~CairoPainterPrivate() override
    {
        endDraw();
        if (m_surface)
            cairo_surface_destroy(m_surface);
        if (m_text)
            g_object_unref(m_text);
    }

    cairo_surface_t* surface() const { return m_surface; }

    // Device-space bounding box of a user-space rectangle.
    void deviceBounds(double x1, double y1, double x2, double y2, double& minX, double& minY, double& maxX,
                      double& maxY) const
    {
        // All four corners are needed: under a rotation any of them can be the outermost one, and
        // two opposite corners would give too small a box.
        double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
        minX = minY = 1e30;
        maxX = maxY = -1e30;
        for (int i = 0; i < 4; ++i) {
            cairo_user_to_device(m_cr, &xs[i], &ys[i]);
            minX = std::min(minX, xs[i]);
            maxX = std::max(maxX, xs[i]);
            minY = std::min(minY, ys[i]);
            maxY = std::max(maxY, ys[i]);
        }
    }

    // ---- Binding ---------------------------------------------------------

    void beginDraw() override
    {
        // Ending first releases a context left from an earlier beginDraw and unwinds its saves
        // before the count starts again at 0.
        endDraw();
        if (m_surface)
            m_cr = cairo_create(m_surface);
        else if (g_current)
            m_cr = cairo_reference(g_current);
        m_depth = 0;
    }

    void endDraw() override
    {
        // An unfinished shadow has m_cr pointing at the mask. Ending it puts the target context
        // and its save count back, so that the steps below unwind and release the right one.
        if (m_shadowCr)
            endShadow(Color());
        if (!m_cr)
            return;
        // Whatever the caller left saved is dropped with the context (a
        // window's context is shared: put its state back).
        while (m_depth > 0) {
            cairo_restore(m_cr);
            --m_depth;
        }
        // Completes pending drawing so that code reading the surface's pixels directly sees the
        // result.
        if (m_surface)
            cairo_surface_flush(m_surface);
        cairo_destroy(m_cr);
        m_cr = nullptr;
    }

    void createMemory(Size size, bool acrylic) override
    {
        // The context draws on the old surface, so it has to end before that surface is replaced.
        endDraw();
        if (m_surface)
            cairo_surface_destroy(m_surface);
        // The fraction is cut off, so a width of 10.7 gives 10 pixels, while memorySize keeps
        // reporting 10.7. Negative sizes become 0, since cairo answers them with an error surface.
        const int w = std::max(0, int(size.width));
        const int h = std::max(0, int(size.height));
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        m_size = size;
        m_acrylic = acrylic;
    }

    Size windowContentSize(const Window& window) const override
    {
        GtkWidget* view = ContentViewOf(window);
        if (!view)
            return {};
        return {float(gtk_widget_get_allocated_width(view)), float(gtk_widget_get_allocated_height(view))};
    }

    bool isWindowTranslucent(const Window& window) const override
    {
        // Translucent windows draw with the screen's RGBA visual.
        GtkWindow* native = GtkWindowOf(window.windowId());
        if (!native)
            return false;
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(native));
        GdkVisual* rgba = screen ? gdk_screen_get_rgba_visual(screen) : nullptr;
        return rgba && gtk_widget_get_visual(GTK_WIDGET(native)) == rgba;
    }

    bool isMemory() const override { return m_surface != nullptr; }
    bool isAcrylic() const override { return m_acrylic; }
    Size memorySize() const override { return m_size; }

    void blit(PainterPrivate& source, Rect r) override
    {
        auto* src = dynamic_cast<CairoPainterPrivate*>(&source);
        if (!m_cr || !src || !src->m_surface || r.width <= 0 || r.height <= 0)
            return;
        cairo_surface_flush(src->m_surface);
        const int sw = cairo_image_surface_get_width(src->m_surface);
        const int sh = cairo_image_surface_get_height(src->m_surface);
        if (sw <= 0 || sh <= 0)
            return;
        cairo_save(m_cr);
        cairo_translate(m_cr, r.x, r.y);
        // After scaling, one unit is one source pixel, so the rectangle below is given in source
        // pixels. An image 100 pixels wide drawn into a width of 200 is scaled by 2.
        cairo_scale(m_cr, r.width / sw, r.height / sh);
        cairo_set_source_surface(m_cr, src->m_surface, 0, 0);
        // Filtering at the border samples beyond the image; repeating the edge pixels there keeps
        // the border from blending with transparency.
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(m_cr, 0, 0, sw, sh);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
    }

    void* handle() const override { return m_cr; }

    // ---- State -----------------------------------------------------------

    void save() override
    {
        if (!m_cr)
            return;
        cairo_save(m_cr);
        ++m_depth;
    }

    void restore() override
    {
        // An unmatched restore would put the context into an error state
        // that stops all further drawing; it is ignored instead.
        if (!m_cr || m_depth == 0)
            return;
        cairo_restore(m_cr);
        --m_depth;
    }

    void clip(Rect r) override
    {
        if (!m_cr)
            return;
        cairo_new_path(m_cr);
        // Cairo would take a negative extent as a rectangle running the other way; limited to 0 it
        // leaves an empty clip. A clip only ever narrows the one in force, so a wider area comes
        // back only through restore.
        cairo_rectangle(m_cr, r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height));
        cairo_clip(m_cr);
    }

    void clipInv(Rect outer, Rect inner) override
    {
        if (!m_cr)
            return;
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, outer.x, outer.y, outer.width, outer.height);
        cairo_rectangle(m_cr, inner.x, inner.y, inner.width, inner.height);
        // Under the even-odd rule a point inside both rectangles is outside the clip. An outer
        // square of 100 with an inner one of 80 centred in it leaves a frame 10 wide. The inner
        // rectangle has to lie within the outer, because a part sticking out would be counted once
        // and stay drawable.
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(m_cr);
        // The rule stays set in the context, and clip and the rectangle fills rely on the winding
        // rule without setting it.
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    }

    void translate(float dx, float dy) override
    {
        if (m_cr)
            cairo_translate(m_cr, dx, dy);
    }

    void rotate(float radians, Point c) override
    {
        if (!m_cr)
            return;
        // Cairo applies the last transform to points first: they move so that c is the origin,
        // turn, and move back, which leaves c itself in place.
        cairo_translate(m_cr, c.x, c.y);
        cairo_rotate(m_cr, radians);
        cairo_translate(m_cr, -c.x, -c.y);
    }

    void setDash(std::span<const double> dashes) override
    {
        // An empty span passes a count of 0, which turns dashing off. The dash belongs to the
        // state that save and restore keep.
        if (m_cr)
            cairo_set_dash(m_cr, dashes.data(), int(dashes.size()), 0);
    }

    // ---- Drawing ---------------------------------------------------------

    void fillPath(const Path::SubPath& path, const Brush& brush) override
    {
        if (!m_cr || brush.index() == NoBrush)
            return;
        replay(m_cr, path);
        if (setSource(m_cr, brush)) {
            cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(m_cr);
        }
        // With a null gradient nothing has consumed the path. Left in place, it would be painted
        // along with the rectangle of the next blit or clearRect, which add to the current path
        // without starting a new one.
        cairo_new_path(m_cr);
    }

    void strokePath(const Path::SubPath& path, const Brush& pen, float width, bool rounded) override
    {
        if (!m_cr || width == 0 || pen.index() == NoBrush)
            return;
        replay(m_cr, path);
        cairo_set_line_width(m_cr, width);
        cairo_set_line_cap(m_cr, rounded ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(m_cr, rounded ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        if (setSource(m_cr, pen))
            cairo_stroke(m_cr);
        cairo_new_path(m_cr);
    }

    void clearRect(Rect r) override
    {
        if (!m_cr)
            return;
        cairo_save(m_cr);
        // This operator makes the pixels transparent whatever the source is. The save around it
        // keeps later drawing from erasing as well.
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
    }

    // ---- Shadow ----------------------------------------------------------
    // The shape goes into an alpha mask covering the clip (in device space)
    // widened by the blur padding and the offset; the mask is blurred and
    // the colour painted through it, moved by the offset. The shape itself
    // is never drawn.

    void beginShadow(Rect r, Point offset, float blur) override
    {
        // Shadows do not nest: while one is being collected, another beginShadow is ignored and
        // its shape goes into the mask already open.
        if (!m_cr || m_shadowCr)
            return;
        const double sigma = std::max(0.0f, blur) / 2.0;
        // Three sigma leaves room for the reach of all three passes. A blur of 4 gives sigma 2 and
        // a padding of 6, while radii 1, 1 and 2 spread by 4 pixels in all.
        m_shadowPad = int(std::ceil(3 * sigma));
        m_shadowRadii[0] = m_shadowRadii[1] = m_shadowRadii[2] = 0;
        if (sigma > 0)
            boxRadii(sigma, m_shadowRadii);
        m_shadowOffset = offset;

        // The mask covers the shape's rectangle and the blur around it, as
        // far as the shadow can reach into the clip.
        double minX, minY, maxX, maxY;
        deviceBounds(r.x, r.y, r.x + r.width, r.y + r.height, minX, minY, maxX, maxY);
        double cx1, cy1, cx2, cy2;
        cairo_clip_extents(m_cr, &cx1, &cy1, &cx2, &cy2);
        double clipMinX, clipMinY, clipMaxX, clipMaxY;
        deviceBounds(cx1, cy1, cx2, cy2, clipMinX, clipMinY, clipMaxX, clipMaxY);
        const double grow = m_shadowPad;
        // A shape much larger than the clip needs a mask only about the size of the clip. With a
        // clip from 0 to 100, padding 6, offset 3 and a shape from -500 to 500, the mask runs from
        // -9 to 109. The offset widens both sides, so its sign does not matter.
        minX = std::max(minX - grow, clipMinX - grow - std::fabs(offset.x));
        minY = std::max(minY - grow, clipMinY - grow - std::fabs(offset.y));
        maxX = std::min(maxX + grow, clipMaxX + grow + std::fabs(offset.x));
        maxY = std::min(maxY + grow, clipMaxY + grow + std::fabs(offset.y));
        // A context without a bounded clip is limited to a sane area.
        const double limit = 16384;
        minX = std::clamp(minX, -limit, limit);
        minY = std::clamp(minY, -limit, limit);
        maxX = std::clamp(maxX, -limit, limit);
        maxY = std::clamp(maxY, -limit, limit);
        // Rounding outwards to whole pixels lines the mask up with the device's pixels. For a
        // shape wholly outside the clip the maximum can fall below the minimum; the mask is then
        // one pixel wide or high instead of having a negative size.
        m_shadowX = int(std::floor(minX));
        m_shadowY = int(std::floor(minY));
        const int w = std::max(1, int(std::ceil(maxX)) - m_shadowX);
        const int h = std::max(1, int(std::ceil(maxY)) - m_shadowY);

        m_shadowMask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mask = cairo_create(m_shadowMask);
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        // The order matters: a point first goes through the target's matrix to device space and is
        // then moved by the mask's origin. The target's clip is not carried over, since parts of
        // the shape outside it can still blur into it.
        cairo_translate(mask, -m_shadowX, -m_shadowY);
        cairo_transform(mask, &m);
        // A new context starts with solid lines, so the dash has to be copied for a dashed stroke
        // to cast a dashed shadow.
        const int dashes = cairo_get_dash_count(m_cr);
        if (dashes > 0) {
            std::vector<double> d(static_cast<size_t>(dashes));
            double phase = 0;
            cairo_get_dash(m_cr, d.data(), &phase);
            cairo_set_dash(mask, d.data(), dashes, phase);
        }
        // From here on the drawing methods reach the mask through m_cr. The target's save count is
        // set aside, so a restore during the shadow cannot undo a save made before it.
        m_shadowCr = m_cr;
        m_shadowDepth = m_depth;
        m_cr = mask;
        m_depth = 0;
    }

    void endShadow(Color color) override
    {
        if (!m_shadowCr)
            return;
        while (m_depth > 0) {
            cairo_restore(m_cr);
            --m_depth;
        }
        cairo_destroy(m_cr);
        m_cr = m_shadowCr;
        m_depth = m_shadowDepth;
        m_shadowCr = nullptr;

        // The pixels are changed behind cairo's back: it has to finish its own drawing before
        // that, and be told of the change afterwards with mark_dirty.
        cairo_surface_flush(m_shadowMask);
        unsigned char* data = cairo_image_surface_get_data(m_shadowMask);
        const int w = cairo_image_surface_get_width(m_shadowMask);
        const int h = cairo_image_surface_get_height(m_shadowMask);
        const int stride = cairo_image_surface_get_stride(m_shadowMask);
        if (data) {
            // Blurring the rows and then the columns gives the two-dimensional blur at the cost of
            // two line passes. The second call swaps the steps: neighbouring lines are 1 byte
            // apart and neighbouring pixels a whole stride.
            boxBlur(data, h, w, stride, 1, m_shadowRadii);
            boxBlur(data, w, h, 1, stride, m_shadowRadii);
        }
        cairo_surface_mark_dirty(m_shadowMask);

        cairo_save(m_cr);
        // The mask is already in device pixels, so the target's transform would be applied twice.
        // The offset therefore counts in device pixels too. The target's clip stays in force and
        // cuts the shadow.
        cairo_identity_matrix(m_cr);
        cairo_set_source_rgba(m_cr, color.redf(), color.greenf(), color.bluef(), color.alphaf());
        cairo_mask_surface(m_cr, m_shadowMask, m_shadowX + m_shadowOffset.x, m_shadowY + m_shadowOffset.y);
        cairo_restore(m_cr);
        cairo_surface_destroy(m_shadowMask);
        m_shadowMask = nullptr;
    }

    // ---- Text ------------------------------------------------------------

    void setFont(const Font& font) override
    {
        // When no description can be made for the font, the previous one stays, which at first is
        // the default font from the constructor.
        if (FontDescription d = to_ns(font))
            m_font = std::move(d);
    }

    void selectFont(std::span<const unsigned char> ttf, int size, int weight) override
    {
        // The font data is registered first, and the family name this returns is then used to ask
        // for the font like any other.
        const std::string family = RegisterFontData(ttf);
        m_font = to_ns(Font(family, size, weight));
    }

    Font font() const override { return from_ns(m_font.get()); }

    float textWidth(std::string_view text) override { return nsTextWidthF(m_font.get(), text); }

    int fontHeight() override { return nsFontHeight(m_font.get()); }

    void drawText(Rect rect, std::string_view text, TextAlign align, DrawTextOptions options, Color pen) override
    {
        if (!m_cr)
            return;
        // Made at the first text drawn and kept until the painter is destroyed, so later calls and
        // later contexts, a shadow's mask among them, share it.
        if (!m_text)
            m_text = CreateTextContext(m_cr);
        DrawTextOn(m_cr, m_text, m_font.get(), rect, text, align, options, pen);
    }

    // ---- Images ----------------------------------------------------------

    void drawBitmap(const Bitmap& bitmap, Rect source, Rect target, float opacity, bool nearest) override
    {
        if (!m_cr || bitmap.isEmpty() || source.width <= 0 || source.height <= 0 || target.width <= 0 ||
            target.height <= 0)
            return;
        cairo_surface_t* s = borrowSurface(bitmap);
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, target.x, target.y, target.width, target.height);
        // The whole bitmap is placed as the source, so the clip is what keeps the parts outside
        // the source rectangle from being painted.
        cairo_clip(m_cr);
        cairo_translate(m_cr, target.x, target.y);
        cairo_scale(m_cr, target.width / source.width, target.height / source.height);
        // The shift puts the source rectangle's corner on the target's. With a source at x 10, 20
        // wide, and a target at x 100, 40 wide, the scale is 2 and pixel column 10 lands at 100,
        // column 30 at 140.
        cairo_set_source_surface(m_cr, s, -source.x, -source.y);
        cairo_pattern_t* p = cairo_get_source(m_cr);
        cairo_pattern_set_filter(p, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BEST);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(m_cr, std::clamp(opacity, 0.0f, 1.0f));
        cairo_restore(m_cr);
        // The restore has already dropped the context's hold on this surface, so nothing refers to
        // the bitmap's pixels after the call.
        cairo_surface_destroy(s);
    }

    void drawBitmapTiled(const Bitmap& bitmap, Rect r) override
    {
        if (!m_cr || bitmap.isEmpty())
            return;
        cairo_surface_t* s = borrowSurface(bitmap);
        cairo_save(m_cr);
        // The tiles start at the corner of r, not at the origin: a tile 16 wide with r.x at 5
        // begins again at 21.
        cairo_set_source_surface(m_cr, s, r.x, r.y);
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_REPEAT);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        cairo_surface_destroy(s);
    }

private:
    // A surface over the bitmap's own pixels (read only).
    static cairo_surface_t* borrowSurface(const Bitmap& bitmap)
    {
        // Nothing is copied, so the bitmap must outlive the surface and keep its pixels where they
        // are. The const cast only satisfies cairo's interface; the surface serves as a source and
        // is not drawn on. Rows are taken as packed, and cairo reads the colours as premultiplied
        // by alpha.
        return cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
            bitmap.width, bitmap.height, bitmap.width * 4);
    }

    // The context being drawn on: the target, or the mask while a shadow is collected. Null
    // outside beginDraw and endDraw.
    cairo_t* m_cr = nullptr;
    int m_depth = 0;
    // Owned; null for a painter that draws on the current window context.
    cairo_surface_t* m_surface = nullptr;
    Size m_size;
    bool m_acrylic = false;
    PangoContext* m_text = nullptr;
    FontDescription m_font;

    // The target context set aside during a shadow. Being non-null is what marks a shadow as under
    // way.
    cairo_t* m_shadowCr = nullptr;
    int m_shadowDepth = 0;
    cairo_surface_t* m_shadowMask = nullptr;
    // The device position of the mask's top left pixel, and the blur padding around the shape.
    int m_shadowX = 0, m_shadowY = 0, m_shadowPad = 0;
    int m_shadowRadii[3] = {0, 0, 0};
    Point m_shadowOffset;
};

} // namespace

// Scopes nest like a stack: each remembers the context before it and puts it back, so they have to
// end in the reverse order of their start.
ScopedDrawContext::ScopedDrawContext(cairo_t* cr) : m_previous(g_current)
{
    g_current = cr;
}

ScopedDrawContext::~ScopedDrawContext()
{
    g_current = m_previous;
}

cairo_t* CurrentDrawContext()
{
    return g_current;
}

// Null for a painter without memory or of another backend. No reference is added, so the surface
// lasts only until the painter is destroyed or createMemory replaces it.
cairo_surface_t* PainterSurface(const Painter& painter)
{
    auto* d = dynamic_cast<CairoPainterPrivate*>(painter.priv());
    return d ? d->surface() : nullptr;
}

// Unlike borrowSurface this makes a copy that can outlive the bitmap; the caller owns the
// reference. An empty bitmap gives a surface with nothing drawn on it.
cairo_surface_t* SurfaceFromBitmap(const Bitmap& bitmap)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(0, bitmap.width),
                                                    std::max(0, bitmap.height));
    if (bitmap.isEmpty())
        return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Rows are copied one by one because cairo chooses the surface's stride, while the bitmap's
    // rows follow each other without padding.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), bitmap.pixels.data() + size_t(y) * size_t(bitmap.width),
                    size_t(bitmap.width) * 4);
    cairo_surface_mark_dirty(s);
    return s;
}

void InstallPainterBackends()
{
    SetPainterBackend([] { return std::make_unique<CairoPainterPrivate>(); });
    InstallTextMeasureBackend();
    InstallImageBackend();
    // Drag images are drawn by the items' own painting.
    DragSession::setItemImageMaker([](Size size, const DragSession::PaintFn& paint, Color background) {
        return Mac_DrawOnImage(size, paint, background);
    });
}

} // namespace ui
