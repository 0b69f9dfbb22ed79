#pragma once
// A native control hosted in a toolkit window: its window and its rect in
// the window's client coordinates. It scales like its window. (The native
// view, flags, focus and colours join it with the native controls.)
#include "ui/Geometry.h"
#include "ui/Scaler.h"

namespace ui {

class Window;

class NWidget : public Scaler
{
public:
    explicit NWidget(Window& window) : m_window(&window) {}
    ~NWidget() override = default;
    NWidget(const NWidget&) = delete;
    NWidget& operator=(const NWidget&) = delete;

    Window* parent() const { return m_window; }
    Rect rect() const { return m_rect; }
    virtual void setRect(Rect r) { m_rect = r; }

    float scaleUIX() const override;
    float scaleDPI() const override;

private:
    Window* m_window;
    Rect m_rect{0, 0, 0, 0};
};

} // namespace ui
