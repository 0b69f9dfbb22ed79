#pragma once
// The toolkit widget: a rectangle of its window with input handlers. (Its
// layout item, font, colours, focus signal and drawing join it as the
// toolkit grows.)
#include "ui/Events.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"

#include <string>

namespace ui {

class Painter;
class Window;

class Widget : public Scaler
{
public:
    explicit Widget(Window& window);
    ~Widget() override;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // Its window.
    Window* parent() const { return m_window; }

    // Its rectangle in its window's client coordinates.
    Rect rect() const { return m_rect; }
    void setRect(Rect r) { m_rect = r; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isTransparent() const { return m_transparent; }
    bool isTabStop() const { return m_tabStop; }
    void setTabStop(bool tabStop) { m_tabStop = tabStop; }
    bool isHovered() const;

    // Its window's repaint of the widget's rectangle.
    void invalidate();

    // Between the widget's and screen coordinates.
    Point toScreen(Point p) const;
    Point fromScreen(Point p) const;

    const std::string& tip() const { return m_tip; }
    void setTip(const std::string& tip) { m_tip = tip; }

    float scaleUIX() const override;
    float scaleDPI() const override;

    virtual std::string text() const { return {}; }
    virtual void setText(const std::string&) {}
    // True when the widget shows its own cursor (the platform layer then
    // leaves the cursor alone).
    virtual bool hasCursor() const { return false; }
    virtual bool isOnPanel() const { return false; }
    virtual float defaultWidth() const { return 90 * scaleUIX(); }
    virtual float defaultHeight() const { return 22 * scaleUIX(); }
    virtual int accessibilityId() const { return 0; }
    virtual std::string accessibilityName() const { return {}; }

    // Input handlers, in the widget's own coordinates; nothing by default.
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    virtual void onMouseMove(const MouseEvent&) {}
    virtual void onMouseDown(const MouseEvent&) {}
    virtual void onMouseUp(const MouseEvent&) {}
    virtual void onMouseDoubleClick(const MouseEvent&) {}
    virtual void onMouseWheel(const MouseEvent&) {}
    virtual void onContextMenu(const MouseEvent&) {}
    virtual void onKeyDown(const KeyEvent&) {}
    virtual void onKeyUp(const KeyEvent&) {}
    virtual void onChar(const CharEvent&) {}
    virtual void onDragBegin(const MouseEvent&) {}
    // The source side of a toolkit drag.
    virtual void onDragMove(const DragEvent&) {}
    virtual void onDragEnd() {}
    virtual void onDrop(const DropEvent&) {}
    virtual void onSetFocus() {}
    virtual void onKillFocus() {}
    virtual void onRescale() {}
    virtual void onColorsChanged() {}
    virtual void draw(Painter&, Rect) {}

private:
    Window* m_window;
    Rect m_rect{0, 0, 0, 0};
    std::string m_tip;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_transparent = false;
    bool m_tabStop = true;
};

} // namespace ui
