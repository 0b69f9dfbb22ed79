#pragma once
// How drawText places and fits a text in its rectangle.
namespace ui {

// Alignment flags; several may be combined.
enum TextAlign : int {
    Left = 0x01,
    HCenter = 0x02,
    Right = 0x04,
    Top = 0x08,
    VCenter = 0x10,
    VCenterLow = 0x20,
    Bottom = 0x40,
};

inline TextAlign operator|(TextAlign a, TextAlign b) { return TextAlign(int(a) | int(b)); }

// What happens to a text that does not fit. Any other value clips.
enum TextOverflow : int { Clip = 0, Wrap = 1, EllipsisEnd = 2, EllipsisMiddle = 3, Fade = 4 };

struct DrawTextOptions
{
    bool underline = false;
    int overflow = Clip;
};

// Stroke pattern of lines: 0 solid, 1 dotted (1 on, 2 off), 2 dashed (4 on, 2 off).
enum LineStyle : int { SolidLine = 0, DottedLine = 1, DashedLine = 2 };

// Ends and joins of outlines: 0 square, 1 rounded, 2 rounded when the
// application-wide style asks for it.
enum EdgeStyle : int { EdgeSquare = 0, EdgeRounded = 1, EdgeByStyle = 2 };

// True for EdgeRounded, and for EdgeByStyle when the application-wide style
// value is 1 or 3.
bool IsEdgeStyleRounded(EdgeStyle style);
// The application-wide style value read by IsEdgeStyleRounded (0 by default).
void SetEdgeStyleValue(int value);

} // namespace ui
