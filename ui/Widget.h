#pragma once
// The toolkit widget: a rectangle of its window that the toolkit draws
// itself, with its flags, text, tool tip and optional own font, and the
// virtual handlers through which its window hands it input, focus, resizes,
// rescales and colour changes. Its window keeps the list of its widgets and
// decides which one is hovered, focused or holds the mouse; the layout item
// that wraps a widget (if any) places it.
#include "core/LeakDetector.h"
#include "core/Signal.h"
#include "ui/ColorSettingsItem.h"
#include "ui/Events.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {

class BoxLayout;
class Painter;
class Window;
class WidgetItem;
class WidgetPrivate;

class Widget : public ColorSettingsItem, public Connector, public Scaler, public LeakDetector<Widget>
{
public:
    // Registers the widget at the end of the window's widget list.
    explicit Widget(Window& window, const std::string& text = {});
    // Takes over a private state that a subclass built for this widget.
    explicit Widget(WidgetPrivate& state);
    ~Widget() override;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- Virtual operations ----------------------------------------------
    // The window's colour set.
    int colorSettingsId() const override;
    // True when the widget sits on an editor panel (panel colours).
    virtual bool isOnPanel() const { return false; }
    // With an own font, the window's fontUIX of it; else the window's scale.
    float scaleUIX() const override;
    float scaleDPI() const override;
    // Stores the text, invalidates, calls accessibilityValueChanged().
    virtual void setText(const std::string& text);
    virtual std::string text() const;
    // True when the widget shows its own cursor (the platform layer then
    // leaves the cursor alone; leaving the widget restores the arrow).
    virtual bool hasCursor() const { return false; }

    // Input handlers, in the widget's own coordinates; nothing by default.
    virtual void onMouseEnter() {}
    // Restores the arrow cursor when hasCursor().
    virtual void onMouseLeave();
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
    // Applies what was typed into the widget and still waits to be applied,
    // or, with apply false, drops it; nothing by default.
    virtual void finishTyping(bool /*apply*/) {}
    // Renews the widget's tool-tip area in its window.
    virtual void onResize(Size size);
    // The painter's origin is the widget's top-left corner; rect is
    // (0, 0, width, height).
    virtual void draw(Painter&, Rect) {}
    virtual void onRescale() {}
    virtual void onColorsChanged() {}
    // trunc(90 x scale) and trunc(22 x scale) pixels.
    virtual int defaultWidth() const;
    virtual int defaultHeight() const;
    // The role number (1 label, 5 button, ...); 0 by default.
    virtual int accessibilityId() const { return 0; }
    // text() when not empty, else tip().
    virtual std::string accessibilityName() const;
    virtual std::string accessibilityValue() const { return text(); }
    // The layout of a composite widget; null by default.
    virtual BoxLayout* widgetLayout() const { return nullptr; }
    // Renews the tool-tip area as onResize does.
    virtual void onShow(bool visible);
    virtual void accessibilityValueChanged() {}

    // ---- Geometry and flags ------------------------------------------------
    // Its window.
    Window* parent() const;
    // Its rectangle in its window's client coordinates.
    Rect rect() const;
    // Stores the rect, calls onResize, then invalidates the new rect when
    // visible (the old area is not invalidated).
    void setRect(Rect r);
    // Moves without resize call or repaint.
    void setPos(Point p);
    // The window's repaint of the widget's rectangle, later or now.
    void invalidate();
    void redraw();

    bool isVisible() const;
    bool isEnabled() const;
    bool isTransparent() const;
    bool isTabStop() const;
    // With a layout item: the item's own flag, applied to its subtree (the
    // owner lays out again); without one: stores the flag and calls onShow
    // on a change.
    void setVisible(bool visible);
    // Stores the flag and calls onShow on a change (the layout's call).
    void showWidget(bool visible);
    // With a layout item: the item's own flag, applied to its subtree;
    // without one: stores the flag and invalidates on a change.
    void setEnabled(bool enabled);
    // Stores the flag and invalidates on a change (the layout's call).
    void enableWidget(bool enabled);
    void setTransparent(bool transparent);
    void setTabStop(bool tabStop);

    // ---- Focus, hover, capture -------------------------------------------
    // A tab stop takes the keyboard focus; otherwise nothing (a widget in a
    // layout passes it to the first focusable widget of its item).
    void setFocused();
    // Also true when the focus (hover) widget sits under the widget's item,
    // as inside a composite.
    bool isFocused() const;
    bool isHovered() const;
    // The widget holds the mouse capture.
    bool isDragging() const;
    // Position in the window's widget list, -1 when absent.
    int index() const;

    // Between the widget's and screen coordinates.
    Point toScreen(Point p) const;
    Point fromScreen(Point p) const;
    Rect toScreen(Rect r) const;
    Rect fromScreen(Rect r) const;

    // ---- Tips ---------------------------------------------------------------
    void setTip(const std::string& tip);
    // Called each time the tip is asked.
    void setTip(std::function<std::string()> tip);
    // The tip function's result, "" without one.
    std::string tip() const;
    // Shows the text at once, centred 6 UI units under the widget.
    void setSteadyTip(const std::string& tip);
    // A platform hook; nothing here.
    void showTip() {}

    // ---- Font and layout -----------------------------------------------
    // The own font, absent by default; it also sets the widget's scale.
    const std::optional<Font>& ownFont() const { return m_font; }
    void setFont(std::optional<Font> font) { m_font = std::move(font); }
    // The own font, else the application's font.
    Font font() const;
    // The layout item that wraps the widget (set by that item).
    WidgetItem* layoutItem() const { return m_item; }
    void setLayoutItem(WidgetItem* item) { m_item = item; }

    // Emitted by the window: true on gaining the keyboard focus, false on losing it.
    qv::signal<bool> focusChanged;

    WidgetPrivate* d_func() const { return d; }

private:
    void renewToolTipArea();

    WidgetPrivate* d;
    WidgetItem* m_item = nullptr;
    std::optional<Font> m_font;
};

} // namespace ui
