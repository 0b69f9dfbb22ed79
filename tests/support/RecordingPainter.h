#pragma once
// A painter that draws nothing and records the shapes and texts it is asked
// to draw, with their rects in the painter's current coordinates and in the
// coordinates before any translate (the window's, for a window painter).
// Header-only, for test binaries that link the toolkit.
#include "ui/Painter.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordingPainter : public ui::Painter
{
public:
    struct Call
    {
        std::string op;     // "fillRect", "drawRect", "fillRoundedRect", "drawLine", "drawText", "drawImage"
        ui::Rect rect;      // as given
        ui::Rect absolute;  // moved by the translation in effect
        Color color;        // the colour given, else the brush or pen colour
        std::string text;
    };

    float scaleUIX() const override { return scale; }

    void save() override
    {
        m_saved.push_back(m_offset);
        ui::Painter::save();
    }
    void cancelClip() override
    {
        if (!m_saved.empty()) {
            m_offset = m_saved.back();
            m_saved.pop_back();
        }
        ui::Painter::cancelClip();
    }
    void translate(float dx, float dy) override
    {
        m_offset.x += dx;
        m_offset.y += dy;
        ui::Painter::translate(dx, dy);
    }
    void setColor(Color c) override
    {
        m_pen = c;
        ui::Painter::setColor(c);
    }
    void setFillColor(Color c) override
    {
        m_fill = c;
        ui::Painter::setFillColor(c);
    }

    void fillRect(ui::Rect r) override { record("fillRect", r, m_fill); }
    void fillRect(ui::Rect r, Color c) override { record("fillRect", r, c); }
    void drawRect(ui::Rect r, float) override { record("drawRect", r, m_fill); }
    void fillRoundedRect(ui::Rect r, float) override { record("fillRoundedRect", r, m_fill); }
    void fillRoundedRect(ui::Rect r, float, Color c) override { record("fillRoundedRect", r, c); }
    void drawLine(ui::Point a, ui::Point b, float) override
    {
        record("drawLine", {a.x, a.y, b.x - a.x, b.y - a.y}, m_pen);
    }
    void drawText(ui::Rect r, std::string_view text, ui::TextAlign, ui::DrawTextOptions) override
    {
        record("drawText", r, m_pen, std::string(text));
    }
    void drawImage(ui::Rect r, const ui::Image&, float) override { record("drawImage", r, m_pen); }

    float scale = 1;
    std::vector<Call> calls;

private:
    void record(const char* op, ui::Rect r, Color c, std::string text = {})
    {
        calls.push_back({op, r, {r.x + m_offset.x, r.y + m_offset.y, r.width, r.height}, c, std::move(text)});
    }

    ui::Point m_offset;
    std::vector<ui::Point> m_saved;
    Color m_pen;
    Color m_fill;
};

} // namespace testsupport
