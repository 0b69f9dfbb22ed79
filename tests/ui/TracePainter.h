/*
 * Turns drawing calls into strings that can be compared. Free functions format numbers, colours,
 * brushes and paths; the painter's overrides call them and append one entry after another to a
 * shared list, which tests read whole or by prefix. Pen and brush are asked from the base class at
 * the moment of each call, so a change to them shows in the next operation that uses them and not
 * as an entry of its own. The fixture does not depend on the painter: it builds an application
 * before a test and swaps the accent colour source for as long as the test runs.
 */
#pragma once
// A painter that draws nothing and writes one line of text per operation it
// is asked for, with the pen and brush in effect, so that tests can compare
// what chrome and helpers draw. Also an application fixture whose theme and
// accent colour the tests set.
#include "core/Color.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

// gtest prints colours through their debug form.
inline void PrintTo(const Color& c, std::ostream* os) { *os << c.dump(); }

namespace themetest {

// Four significant digits hide float noise, but also real differences in large values: 1000.2 and
// 1000 both give 1000, and 12346 gives 1.235e+04.
inline std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Alpha comes first: the opaque colour 0,100,200 is written as FF0064C8.
inline std::string hex(Color c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.alpha(), c.red(), c.green(), c.blue());
    return buf;
}

// The last two numbers are width and height, not the right and bottom edges.
inline std::string rect(ui::Rect r) { return num(r.x) + "," + num(r.y) + "," + num(r.width) + "," + num(r.height); }

inline std::string point(ui::Point p) { return num(p.x) + "," + num(p.y); }

// Serves pens as well as brushes. A plain colour gives its hex form, a gradient its end points and
// stops, such as grad(0,0>0,10 0:FF000000 1:FFFFFFFF), and whatever else the variant holds gives
// none.
inline std::string describe(const ui::Brush& b)
{
    if (std::holds_alternative<Color>(b))
        return hex(std::get<Color>(b));
    if (const auto* g = std::get_if<std::shared_ptr<const ui::Gradient>>(&b)) {
        std::string s = "grad(" + point((*g)->start) + ">" + point((*g)->end);
        for (const auto& stop : (*g)->stops)
            s += " " + num(stop.location) + ":" + hex(stop.color);
        return s + ")";
    }
    return "none";
}

// Puts each subpath in brackets, opened by F if filled and S otherwise, for example [F M0,0 L10,0
// Z].
inline std::string path(const ui::Path& p)
{
    std::string s;
    for (const auto& sub : p.subPaths()) {
        s += sub.fill == ui::PathFilled ? "[F" : "[S";
        for (const auto& op : sub.ops) {
            switch (op.kind) {
            case ui::Path::Op::MoveTo: s += " M" + point(op.p); break;
            case ui::Path::Op::LineTo: s += " L" + point(op.p); break;
            // The order is op.p first, then the two control points.
            case ui::Path::Op::CurveTo: s += " C" + point(op.p) + "/" + point(op.c1) + "/" + point(op.c2); break;
            case ui::Path::Op::Arc:
            // Both directions are written as A with just op.p and the radius, so two arcs that
            // differ only in direction give the same text. A test that cares has to look at
            // lastPath.
            case ui::Path::Op::ArcNegative: s += " A" + point(op.p) + "r" + num(op.radius); break;
            case ui::Path::Op::Close: s += " Z"; break;
            }
        }
        s += "]";
    }
    return s;
}

class TracePainter : public ui::Painter
{
public:
    // The value scaleUIX reports. A test sets it before drawing, since code under test may read it
    // at any time during a draw.
    float scale = 1;
    // Grows with each operation and is never emptied here; a test that draws twice and wants the
    // second result alone has to clear it.
    std::vector<std::string> ops;
    std::vector<ui::Path::SubPath> lastPath; // of the last drawPath

    float scaleUIX() const override { return scale; }

    // Each operation ends in a newline, the last one too, so an expected text needs that final
    // newline.
    std::string text() const
    {
        std::string s;
        for (const auto& op : ops)
            s += op + "\n";
        return s;
    }
    // The operations whose text begins with the prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start. As it is a bare prefix
        // test, "image" also finds imageGray, imageAltered and imageTiled; "image " with the space
        // finds plain images alone.
        for (const auto& op : ops)
            if (op.rfind(prefix, 0) == 0)
                out.push_back(op);
        return out;
    }

    void save() override { ops.push_back("save"); }
    // Written as restore, the counterpart of save, and not under the method's own name.
    void cancelClip() override { ops.push_back("restore"); }
    void clip(ui::Rect r) override { ops.push_back("clip " + rect(r)); }
    void clipInv(ui::Rect o, ui::Rect i) override { ops.push_back("clipInv " + rect(o) + " " + rect(i)); }
    void translate(float dx, float dy) override { ops.push_back("translate " + num(dx) + "," + num(dy)); }

    void drawPixel(ui::Point p, float size) override
    {
        ops.push_back("pixel " + point(p) + " " + num(size) + " pen=" + describe(pen()));
    }
    void drawLine(ui::Point a, ui::Point b, float w) override
    {
        ops.push_back("line " + point(a) + ">" + point(b) + " w=" + num(w) + " pen=" + describe(pen()));
    }
    void drawRect(ui::Rect r, float w) override
    {
        ops.push_back("drawRect " + rect(r) + " w=" + num(w) + " pen=" + describe(pen()) + " brush=" + describe(this->brush()));
    }
    void drawRoundedRect(ui::Rect r, float w, float radius) override
    {
        ops.push_back("drawRoundedRect " + rect(r) + " w=" + num(w) + " r=" + num(radius) + " pen=" + describe(pen()) +
                      " brush=" + describe(this->brush()));
    }
    void drawCircle(ui::Point c, float rx, float ry, float w) override
    {
        ops.push_back("drawCircle " + point(c) + " " + num(rx) + "," + num(ry) + " w=" + num(w) +
                      " pen=" + describe(pen()) + " brush=" + describe(this->brush()));
    }
    // The brush form and the colour form give the same text when the brush is that plain colour,
    // so a trace does not tell which overload was called.
    void fillRect(ui::Rect r) override { ops.push_back("fillRect " + rect(r) + " " + describe(this->brush())); }
    void fillRect(ui::Rect r, Color c) override { ops.push_back("fillRect " + rect(r) + " " + hex(c)); }
    void fillRoundedRect(ui::Rect r, float radius) override
    {
        ops.push_back("fillRoundedRect " + rect(r) + " r=" + num(radius) + " " + describe(this->brush()));
    }
    void fillRoundedRect(ui::Rect r, float radius, Color c) override
    {
        ops.push_back("fillRoundedRect " + rect(r) + " r=" + num(radius) + " " + hex(c));
    }
    void fillCircle(ui::Point c, float rx, float ry) override
    {
        ops.push_back("fillCircle " + point(c) + " " + num(rx) + "," + num(ry) + " " + describe(this->brush()));
    }
    // The rectangle form lists x,y,width,height, while the form above lists the centre and then
    // the two radii, so the same ellipse gives different text.
    void fillCircle(ui::Rect r) override { ops.push_back("fillCircle " + rect(r) + " " + describe(this->brush())); }
    void fillGradient(ui::Rect r, Color c1, Color c2, ui::Direction d) override
    {
        ops.push_back("fillGradient " + rect(r) + " " + hex(c1) + ">" + hex(c2) + (d == ui::Vertical ? " v" : " h"));
    }
    void drawPath(const ui::Path& p, float w, ui::EdgeStyle style) override
    {
        // Replaces the subpaths of the previous call, unlike ops, which accumulates.
        lastPath = p.subPaths();
        ops.push_back("drawPath " + path(p) + " w=" + num(w) + " e=" + std::to_string(int(style)) +
                      " pen=" + describe(pen()) + " brush=" + describe(this->brush()));
    }
    void drawDropShadow(std::function<void(ui::Painter&, ui::Rect)> paint, ui::Rect r, ui::Point offset, float blur,
                        Color color) override
    {
        // The callback draws on this same painter with the rectangle unshifted, so its operations
        // land between the braces in order. Offset and blur are only written down, not applied. An
        // empty callback leaves the two braces next to each other.
        ops.push_back("shadow " + rect(r) + " off=" + point(offset) + " blur=" + num(blur) + " " + hex(color) + " {");
        if (paint)
            paint(*this, r);
        ops.push_back("}");
    }
    // The draw options are dropped, so a difference in them alone is not seen; the alignment is
    // written as its enum number.
    void drawText(ui::Rect r, std::string_view t, ui::TextAlign align, ui::DrawTextOptions) override
    {
        ops.push_back("text '" + std::string(t) + "' " + rect(r) + " a=" + std::to_string(int(align)) +
                      " pen=" + describe(pen()));
    }
    // Ten pixels per byte.
    float getTextWidthF(std::string_view t) override { return 10.0f * float(t.size()); }
    // A fixed height, like the fixed text width, keeps layouts the same whatever fonts the machine
    // has.
    int getFontHeight() override { return 14; }
    // Which image was drawn is not recorded, only where and how opaque; the same holds for the
    // other image operations.
    void drawImage(ui::Rect r, const ui::Image&, float opacity) override
    {
        ops.push_back("image " + rect(r) + " o=" + num(opacity));
    }
    void drawImageGrayscale(ui::Rect r, const ui::Image&, float opacity) override
    {
        ops.push_back("imageGray " + rect(r) + " o=" + num(opacity));
    }
    void drawImageAltered(ui::Rect r, const ui::Image&, float opacity, Color from, Color to) override
    {
        ops.push_back("imageAltered " + rect(r) + " o=" + num(opacity) + " " + hex(from) + ">" + hex(to));
    }
    void drawImageTiled(ui::Rect r, const ui::Image&) override { ops.push_back("imageTiled " + rect(r)); }
};

inline Color rgb(int r, int g, int b) { return OpaqueRgb(r, g, b); }

// One application with the given theme and a fixed accent colour for each
// test; both are restored afterwards.
class ThemeFixture : public ::testing::Test
{
protected:
    // The accent source captures this and reads the member at each call, so a test may change
    // accent halfway. A derived fixture that overrides SetUp has to call this one before it uses
    // app.
    void SetUp() override
    {
        app = std::make_unique<Application>();
        previousAccent = SetAccentColorSource([this] { return accent; });
    }
    // Undoes SetUp in reverse: the source that points into this fixture is gone before the
    // application is destroyed.
    void TearDown() override
    {
        SetAccentColorSource(previousAccent);
        app.reset();
    }
    // Valid only between SetUp and TearDown, while app exists.
    void theme(ui::Theme t) { app->setTheme(t); }

    Color accent = rgb(0, 100, 200);
    std::unique_ptr<Application> app;
    AccentColorSource previousAccent;
};

} // namespace themetest
