#pragma once
// The toolkit's one 2-D drawing context. It keeps a pen (outlines and text),
// a brush (areas), a font and the surface's graphics state (clip, transform,
// dash pattern). Lengths are points, origin top left, y downward; nothing is
// snapped to pixels and strokes are centred on the outline. A "draw" shape is
// filled with the brush and outlined with the pen, a "fill" shape only filled.
//
// The drawing surface itself is a partner (PainterPrivate) made by a backend
// that the platform layer installs at start-up; without one a painter keeps
// its state and draws nothing. Every operation is virtual so that tests can
// record what a widget draws.
#include "core/BufferT.h"
#include "core/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Path.h"
#include "ui/Scaler.h"
#include "ui/TextOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

class Image;
class Path;
class Window;
class PainterPrivate;
struct Bitmap;

struct GradientStop
{
    float location;
    Color color;
};

// A linear gradient between two points, not extended beyond them.
struct Gradient
{
    Point start;
    Point end;
    std::vector<GradientStop> stops;
};

// Variant index: 0 NoBrush (paints nothing), 1 a solid colour, 2 a gradient
// (shared between pen and brush after penFromBrush or brushFromPen).
using Brush = std::variant<std::monostate, Color, std::shared_ptr<const Gradient>>;
enum BrushKind { NoBrush = 0, ColorBrush = 1, GradientBrush = 2 };

class Painter : public Scaler
{
public:
    Painter();
    ~Painter() override;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    float scaleUIX() const override;
    float scaleDPI() const override;

    // ---- Binding ---------------------------------------------------------
    // Binds to the current drawing context (window painters) or to the
    // painter's own bitmap (memory painters).
    virtual void beginDraw();
    virtual void endDraw();
    // Makes this a memory painter for the window (none: null) of the given
    // size (or the window's content size) with one pixel per point, scaled
    // as the window and translucent when the window is; a second call
    // replaces the bitmap.
    virtual void createMemoryPainter(Window* window, std::optional<Size> size);
    // Draws the whole bitmap of the memory painter `source` into r.
    virtual void blit(Painter& source, Rect r);
    // Memory painters only: clears the content rectangle to transparency
    // (translucent windows) or fills it with the colour.
    virtual void clearMemory(Color color);
    virtual void bindScaler(Scaler* scaler);
    // The platform drawing context, for code that draws with it directly.
    virtual void* handle() const;

    // ---- Pen and brush ---------------------------------------------------
    virtual void setColor(Color color);
    virtual void setFillColor(Color color);
    virtual void setNoFill();
    virtual void penFromBrush();
    virtual void brushFromPen();
    virtual void setHorizontalGradient(Rect r, Color c1, Color c2);
    virtual void setVerticalGradient(Rect r, Color c1, Color c2);
    // Two gradients meeting with a hard step at the fraction `split` of r's height.
    virtual void setVerticalGradient(Rect r, float split, Color c1, Color c2, Color c3, Color c4);
    // A graphics-state dash pattern, undone by the next cancelClip.
    virtual void setLineStyle(LineStyle style);
    const Brush& pen() const { return m_pen; }
    const Brush& brush() const { return m_brush; }
    void setPen(Brush b) { m_pen = std::move(b); }
    void setBrush(Brush b) { m_brush = std::move(b); }

    // ---- Graphics state --------------------------------------------------
    // save, clip and clipInv each push one state that cancelClip pops.
    virtual void save();
    virtual void cancelClip();
    virtual void clip(Rect r);
    // Clips to outer without inner (even-odd).
    virtual void clipInv(Rect outer, Rect inner);
    virtual void translate(float dx, float dy);
    // Positive degrees turn clockwise on the screen.
    virtual void rotate(float degrees, Point centre);

    // ---- Shapes ----------------------------------------------------------
    // A filled square of the pen colour; for size <= 1 the position is
    // truncated to whole points first.
    virtual void drawPixel(Point p, float size);
    virtual void drawLine(Point a, Point b, float width);
    virtual void drawRect(Rect r, float width);
    // The line width comes first, the radius second.
    virtual void drawRoundedRect(Rect r, float width, float radius);
    virtual void drawCircle(Rect r, float width);
    virtual void drawCircle(Point c, float rx, float ry, float width);
    virtual void fillRect(Rect r);
    virtual void fillRect(Rect r, Color color);
    virtual void fillRoundedRect(Rect r, float radius);
    virtual void fillRoundedRect(Rect r, float radius, Color color);
    virtual void fillCircle(Rect r);
    virtual void fillCircle(Point c, float rx, float ry);
    // Left to right for direction 0, top to bottom otherwise; brush unchanged.
    virtual void fillGradient(Rect r, Color c1, Color c2, Direction d);
    // Each sub-path in order: filled (fill mode 0) with the brush, then
    // outlined with the pen when width > 0.
    virtual void drawPath(const Path& path, float width, EdgeStyle style);
    // Draws only the blurred shadow, in `color`, of what `paint` draws into r,
    // moved by offset. Pen, brush, clip and operator are left as they were.
    virtual void drawDropShadow(std::function<void(Painter&, Rect)> paint, Rect r, Point offset, float blur,
                                Color color);

    // ---- Images ----------------------------------------------------------
    virtual void drawImage(Rect r, const Image& image, float opacity);
    virtual void drawImageGrayscale(Rect r, const Image& image, float opacity);
    virtual void drawImageAltered(Rect r, const Image& image, float opacity, Color from, Color to);
    virtual void drawImagePortionAt(Point p, const Image& image, Rect portion, float opacity, float scale);
    virtual void drawImagePortionAlteredAt(Point p, const Image& image, Rect portion, float opacity, Color from,
                                           Color to, float scale);
    virtual void drawImageTiled(Rect r, const Image& image);

    // ---- Text ------------------------------------------------------------
    virtual void setFont(const Font& font);
    // Selects a font given as TrueType file data, registered once per content.
    virtual void selectFont(const Buffer& ttf, int size, int weight);
    virtual Font font() const;
    virtual float getTextWidthF(std::string_view text);
    virtual int getFontHeight();
    // Draws the text inside rect in the pen colour (see TextOptions.h).
    virtual void drawText(Rect rect, std::string_view text, TextAlign align = Left,
                          DrawTextOptions options = {});

    // ---- Drawing vocabulary (built on the operations above) ---------------
    void drawHLine(float y, float x1, float x2, float width);
    void drawVLine(float x, float y1, float y2, float width);
    // An open arc of the circle of radius min(w, h) / 2 centred in rect, from
    // `start` degrees over `sweep` degrees, counter-clockwise on the screen
    // from 3 o'clock; outlined only.
    void drawArc(Rect rect, float start, float sweep, float width, EdgeStyle style);
    // A closed polygon, filled and outlined (at least one point).
    void drawPolygon(std::span<const Point> points, float width);
    // A closed polygon with every corner rounded by radius (at least two points).
    void drawRoundedPolygon(std::span<const Point> points, float width, float radius);
    // A pie slice from the centre of rect, filled and outlined.
    void drawPie(Rect rect, float start, float sweep, float width);
    // The text in half-transparent black, shifted by the whole UI scale, then
    // in the colour.
    void draw3dText(Rect rect, std::string_view text, TextAlign align, Color color, DrawTextOptions options = {});
    // The text left- and top-aligned at the point.
    void drawTextAt(Point p, std::string_view text);
    // The text width rounded up.
    int getTextWidth(std::string_view text);
    // The image at the point at its own size times scale.
    void drawImageAt(Point p, const Image& image, float opacity, float scale);
    // drawDropShadow with black at alpha `opacity` as the shadow colour.
    void drawDropShadow(std::function<void(Painter&, Rect)> paint, Rect r, Point offset, float blur, float opacity);

    PainterPrivate* priv() const { return m_d.get(); }

protected:
    // Draws a bitmap image (after the symbol and SVG steps) into r.
    void drawImageContent(Rect r, const Image& image, float opacity, int alter, Color from, Color to);
    void fillShape(const Path& path, const Brush& brush);
    void drawShape(const Path& path, float width);

private:
    std::unique_ptr<PainterPrivate> m_d;
    Brush m_pen;
    Brush m_brush;
    Scaler* m_scaler = nullptr;
    Window* m_window = nullptr;
};

// Saves the painter's graphics state for its lifetime.
class PainterSaver
{
public:
    explicit PainterSaver(Painter* painter) : m_p(painter) { m_p->save(); }
    ~PainterSaver() { m_p->cancelClip(); }
    PainterSaver(const PainterSaver&) = delete;
    PainterSaver& operator=(const PainterSaver&) = delete;

private:
    Painter* m_p;
};

// The drawing surface under a painter, made by the platform layer.
class PainterPrivate
{
public:
    virtual ~PainterPrivate() = default;

    virtual void beginDraw() = 0;
    virtual void endDraw() = 0;
    virtual void createMemory(Size size, bool acrylic) = 0;
    // What a memory painter made for a window takes from it: the size of its
    // content view (0 x 0 without one) and whether it is translucent.
    virtual Size windowContentSize(const Window&) const { return {}; }
    virtual bool isWindowTranslucent(const Window&) const { return false; }
    virtual bool isMemory() const = 0;
    virtual bool isAcrylic() const = 0;
    virtual Size memorySize() const = 0;
    virtual void blit(PainterPrivate& source, Rect r) = 0;
    virtual void* handle() const = 0;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void clip(Rect r) = 0;
    virtual void clipInv(Rect outer, Rect inner) = 0;
    virtual void translate(float dx, float dy) = 0;
    virtual void rotate(float radians, Point centre) = 0;
    virtual void setDash(std::span<const double> dashes) = 0;

    // Fills one sub-path (non-zero winding) with the brush.
    virtual void fillPath(const Path::SubPath& path, const Brush& brush) = 0;
    // Strokes one sub-path with the pen: round ends and joins when rounded,
    // butt ends and mitred joins otherwise; nothing for width 0.
    virtual void strokePath(const Path::SubPath& path, const Brush& pen, float width, bool rounded) = 0;
    // Clears r to full transparency.
    virtual void clearRect(Rect r) = 0;
    // Between the two, drawing into r goes into a mask that then paints
    // `color` blurred and offset.
    virtual void beginShadow(Rect r, Point offset, float blur) = 0;
    virtual void endShadow(Color color) = 0;

    virtual void setFont(const Font& font) = 0;
    virtual void selectFont(std::span<const unsigned char> ttf, int size, int weight) = 0;
    virtual Font font() const = 0;
    virtual float textWidth(std::string_view text) = 0;
    virtual int fontHeight() = 0;
    virtual void drawText(Rect rect, std::string_view text, TextAlign align, DrawTextOptions options,
                          Color pen) = 0;

    // Draws the source rectangle of the bitmap (pixels) into the target.
    virtual void drawBitmap(const Bitmap& bitmap, Rect source, Rect target, float opacity, bool nearest) = 0;
    virtual void drawBitmapTiled(const Bitmap& bitmap, Rect r) = 0;
};

// Installs the maker of the drawing surfaces of new painters and returns
// the previous one; an empty maker gives painters that draw nothing.
using PainterBackend = std::function<std::unique_ptr<PainterPrivate>()>;
PainterBackend SetPainterBackend(PainterBackend backend);

} // namespace ui
