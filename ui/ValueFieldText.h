#pragma once
// The text of a value field (the drawn number, list, note and name fields):
// laid out over the inside of the field's box, clear of its frame, centred
// vertically in what is left above a value bar, in the control text colour,
// or the inactive colour when the field is not active. Every value field
// draws its text through here, so that all of them read alike on every
// theme.
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TextOptions.h"

#include <optional>
#include <string_view>

namespace ui {

class Painter;
class Widget;

// The inside of a field's box: the frame (and a 3D theme's inner line), two
// line widths, taken off every side.
Rect ValueFieldInnerRect(const Widget& field, Rect box);

// The rectangle a field's text is centred in: the inner rectangle cut to
// the span from `left` to `right` (box coordinates) and, for a field with a
// value bar, ending at the bar's top.
Rect ValueFieldTextRect(const Widget& field, Rect box, float left, float right, std::optional<float> barTop = {});

// Draws the text in that rectangle, vertically centred, with the given
// horizontal alignment and overflow; `font` defaults to the field's.
void DrawValueFieldText(Painter& painter, const Widget& field, Rect area, std::string_view text, bool active,
                        std::optional<Font> font = {}, TextAlign horizontal = Left, int overflow = Clip);

} // namespace ui
