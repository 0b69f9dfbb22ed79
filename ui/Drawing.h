#pragma once
// The toolkit's drawing vocabulary above the painter: rounded paths,
// pixel-aligned lines and frames that stay sharp at every UI scale, small
// symbols, swatches, separators, arrows, gutters, selection backgrounds,
// tool images, value bars, dotted ranges, filtered list text and the named
// symbols ("symbol:play") that images and commands refer to.
//
// Every helper draws through the painter handed in and leaves its pen and
// brush changed unless stated otherwise. L is the painter's line width, H
// half of it, O the pixel-centre offset (0.5 for an odd L, else 0).
#include "core/Color.h"
#include "ui/Geometry.h"
#include "ui/TextOptions.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class Image;
class Painter;
class Path;

// ---- Rounded paths ---------------------------------------------------------

// Appends a line to the start of the corner and a cubic quarter curve to its
// end; a radius above half of an adjacent edge is limited to that half.
void AddRoundedCorner(Path& path, Point prev, Point corner, Point next, float radius);
// An open, filled path up the left side, over the two rounded top corners,
// down to the bottom-right point (no bottom edge).
Path TopRoundedPath(Rect rect, float radius);
// The same over the two bottom corners (no top edge).
Path BottomRoundedPath(Rect rect, float radius);

// ---- Pixel-aligned drawing (line width L, pen colour) ----------------------

void DrawPixel(Painter& painter, int x, int y);
void DrawLeftLine(Painter& painter, Rect rect);
void DrawRightLine(Painter& painter, Rect rect);
void DrawTopLine(Painter& painter, Rect rect);
void DrawBottomLine(Painter& painter, Rect rect);
void DrawRect(Painter& painter, Rect rect);
// Fills with the brush, then strokes, the rect deflated by H.
void DrawRoundedRect(Painter& painter, Rect rect, float radius);
void DrawPath(Painter& painter, const Path& path, EdgeStyle style);
void DrawHLine(Painter& painter, int y, int x1, int x2);
void DrawVLine(Painter& painter, int x, int y1, int y2);

// ---- Symbols and swatches --------------------------------------------------

// A check mark; nothing when the rect is too small for the line width.
void DrawCheck(Painter& painter, Rect rect, std::optional<float> lineWidth = {},
               std::optional<Color> color = {});
// A filled triangle pointing right or left in the pen colour.
void DrawHorArrow(Painter& painter, Rect rect, bool right);
// A colour swatch whose border contrasts with its background (white when none).
void DrawColorRect(Painter& painter, Rect rect, Color color, std::optional<Color> border = {},
                   std::optional<Color> background = {}, float radius = 0);
// A menu entry of a colour: the swatch (colorOf(name)) at the left, the name beside it.
void DrawColorMenuItem(Painter& painter, Rect rect, std::string_view name,
                       std::function<Color(std::string_view)> colorOf);

// ---- Lines and frames ------------------------------------------------------

// A horizontal separator of width L, `fraction` of the width long, centred.
void DrawHorLine(Painter& painter, Rect rect, double fraction, Color color);
void DrawVerLine(Painter& painter, Rect rect, double fraction, Color color);
// Left and top edges in the first colour, right and bottom in the second.
void DrawFrame(Painter& painter, Rect rect, Color topLeft, Color bottomRight);
void DrawFrame(Painter& painter, Rect rect, Color color);
// Corner brackets of the given length.
void DrawCorners(Painter& painter, Rect rect, int length);

// ---- Marks, arrows and gutters (pen colour) --------------------------------

void DrawDash(Painter& painter, Rect rect);
void DrawMenuLines(Painter& painter, Rect rect);
void DrawCross(Painter& painter, Rect rect);
void DrawX(Painter& painter, Rect rect, std::optional<float> width = {});
void DrawMenuDots(Painter& painter, Rect rect, Color color);
void DrawPartialCheck(Painter& painter, Rect rect, Color color);
// A triangle pointing down or up; filled by default when wider than 4,
// else set pixel by pixel.
void DrawVerArrow(Painter& painter, Rect rect, bool down, std::optional<bool> filled = {});
void DrawHorGutter(Painter& painter, Rect rect, bool right, std::optional<float> width = {});
void DrawVerGutter(Painter& painter, Rect rect, bool down, std::optional<float> width = {});

// ---- Backgrounds and images ------------------------------------------------

// The background of a selected list row: rounded at the top for the first
// row of a run, at the bottom for the last, both for a single row.
void DrawSelectionBackground(Painter& painter, Rect rect, Color color, bool first, bool last);
// A tool-bar image snapped to whole pixels; disabled images are greyed at a
// quarter opacity; `colors` recolours the first colour to the second.
void DrawToolImage(Painter& painter, Rect rect, const Image& image, bool enabled,
                   std::optional<std::pair<Color, Color>> colors = {});

// ---- Value displays --------------------------------------------------------

void DrawSlider(Painter& painter, Rect rect, Color start, Color end, Color empty, int min, int max, int value,
                bool reversed);
void DrawSpot(Painter& painter, Rect rect, Color color, int min, int max, int value, int size);
// A row of dots; those inside the range from..to take `inside`, the others `outside`.
void DottedFill(Painter& painter, Rect rect, Color outside, Color inside, int min, int max, int from, int to,
                int dot, int gap);

// ---- Text ------------------------------------------------------------------

// The text with the first case-insensitive match of the filter drawn in a
// highlight of the accent's hue.
void DrawItemWithFilter(Painter& painter, Rect rect, std::string_view text, std::string_view filter,
                        bool setColors, Color color);

// ---- Named symbols ---------------------------------------------------------

// Sets the pen to the colour and draws the named symbol; an unknown name
// draws nothing.
void DrawSymbol(const std::string& name, Painter& painter, Rect rect, Color color);

// ---- Point lists -----------------------------------------------------------

// The four corners clockwise from the top left.
std::vector<Point> make_rect(Rect rect);
// The top edge inset by `top` on each side, the bottom edge by `bottom`.
std::vector<Point> make_trapezoid(Rect rect, float top, float bottom);

} // namespace ui
