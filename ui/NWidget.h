#pragma once
// A native control hosted in a toolkit window (lists, trees, text fields, the
// in-place editor, the date picker): it owns a native view that sits in the
// window's content view. The view is an opaque handle here; what is done to
// it natively goes through a backend that the platform layer installs
// (without one, the widget keeps its rect, visibility and enabled state
// itself). The native controls and their composites complete this class.
#include "core/Color.h"
#include "core/LeakDetector.h"
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/ColorSettingsItem.h"
#include "ui/Events.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"
#include "ui/WindowId.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

class LayoutItem;
class NWidget;
class Window;

// The native part of a native widget.
class NWidgetPrivate
{
public:
    explicit NWidgetPrivate(NWidget* owner) : owner(owner) {}
    virtual ~NWidgetPrivate() = default;

    // The widget registered for exactly this view, or null.
    static NWidget* getNWidget(WidgetId view);
    // The owner's native view becomes v, registered as the owner's.
    void setNWidget(WidgetId v);
    // As above; the control and the text field become f.
    void setNWidget(NWidget* w, WidgetId textField);
    // As above with the scroll view s; the control becomes the document
    // view when that is a table or outline (pass it), else stays null.
    void setNWidget(NWidget* w, WidgetId scroll, WidgetId documentControl);
    // Removes the owner's native view from the registry.
    void unsetNWidget();

    Window* window = nullptr;
    NWidget* owner;
    WidgetId control = nullptr;
    WidgetId scrollView = nullptr;
    WidgetId textField = nullptr;
    bool dragDrop = false;
    std::set<std::string> extensions;
};

class NWidget : public ColorSettingsItem, public Connector, public Scaler, public LeakDetector<NWidget>
{
public:
    // Key and editing flags.
    enum Flags : int {
        KeepsTabUpDown = 0x02,
        KeepsReturn = 0x04,
        KeepsEscape = 0x08,
        InPlaceEditor = 0x10,
        EditRunning = 0x20,
        NoSelectAll = 0x40,
    };

    NWidget();
    // Hosted by the window (no native view yet).
    explicit NWidget(Window& window);
    explicit NWidget(NWidgetPrivate& d);
    ~NWidget() override;
    NWidget(const NWidget&) = delete;
    NWidget& operator=(const NWidget&) = delete;

    // ---- Virtual operations ----------------------------------------------
    int colorSettingsId() const override;
    virtual bool isOnPanel() const { return false; }
    float scaleUIX() const override;
    float scaleDPI() const override;
    virtual std::string text() const { return {}; }
    virtual void setText(std::string_view) {}
    virtual int defaultWidth() const;
    virtual int defaultHeight() const;
    virtual void onDragBegin(const MouseEvent&) {}
    virtual void onDragEnter(const DragEvent&) {}
    virtual void onDragMove(const DragEvent&) {}
    virtual void onDragLeave() {}
    virtual void onDragEnd() {}
    virtual bool acceptsDrop(const AnyWidget&) const { return true; }
    virtual void onDrop(const DropEvent&) {}
    virtual void onDropFiles(qv::vector<std::string>&&) {}
    virtual void onMouseDown(const MouseEvent&) {}
    virtual void onMouseMove(const MouseEvent&) {}
    virtual void onMouseUp(const MouseEvent&) {}
    virtual void onMouseDoubleClick(const MouseEvent&) {}
    virtual void onMouseWheel(const MouseEvent&) {}
    virtual void onContextMenu(const MouseEvent&) {}
    virtual void onKeyDown(const KeyEvent&) {}
    virtual void onKeyUp(const KeyEvent&) {}
    virtual void onSetFocus() {}
    virtual void onKillFocus() {}
    // Called by the window before the native view goes (or when an in-place
    // editor ends).
    virtual void onDestroy() {}
    virtual void onResize(Size) {}
    virtual void onRescale() {}
    // updateBackground().
    virtual void onColorsChanged();
    virtual void onScroll() {}
    // invalidate().
    virtual void updateBackground();
    // The theme's control colour.
    virtual Color defaultBackgroundColor() const;
    virtual void onSetRect(Rect&) {}

    // ---- Widget operations -----------------------------------------------
    Window* parent() const { return d->window; }
    NWidgetPrivate* d_func() const { return d.get(); }
    WidgetId nativeView() const { return m_view; }
    // Asks the window to make the native view its focus.
    void setFocused();
    bool isFocused() const;
    bool isTabStop() const { return true; }
    void setTabStop(bool) {}
    bool isSelectable() const { return isVisible() && isEnabled(); }
    void setRect(Rect r);
    Rect rect() const;
    // Through the layout item when there is one.
    void setVisible(bool visible);
    void showNWidget(bool visible);
    bool isVisible() const;
    void setEnabled(bool enabled);
    void enableNWidget(bool enabled);
    bool isEnabled() const;
    // Marks the native view for redrawing.
    void invalidate();
    void redraw() { invalidate(); }
    void setBackgroundColor(std::function<Color()> f);
    const std::function<Color()>& backgroundColorProvider() const { return m_background; }
    // The provider's colour, else defaultBackgroundColor().
    Color backgroundColor() const;
    // The theme's text colour for backgroundColor().
    Color textColor() const;
    void setAccentColor(std::function<Color()> f) { m_accent = std::move(f); }
    const std::function<Color()>& accentColorProvider() const { return m_accent; }

    // Row dragging and dropping in lists, and their keyboard moves.
    void setDragDropEnabled(bool enabled) { d->dragDrop = enabled; }
    bool isDragDropEnabled() const { return d->dragDrop; }
    // Replaces the accepted file extensions (without the dot; compared in
    // lower case).
    void setDragAcceptsExtensions(std::set<std::string> extensions);
    // Whether one of the files has an accepted extension.
    bool dragAcceptsFiles(const qv::vector<std::string>& files) const;

    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    LayoutItem* layoutItem() const { return m_item; }
    void setLayoutItem(LayoutItem* item) { m_item = item; }

    // The native view gained (true) or lost (false) the keyboard focus.
    qv::signal<bool> focusChanged;

private:
    friend class NWidgetPrivate;
    std::function<Color()> m_background;
    std::function<Color()> m_accent;
    WidgetId m_view = nullptr;
    std::unique_ptr<NWidgetPrivate> d;
    int m_flags = 0;
    LayoutItem* m_item = nullptr;
    Rect m_rect{0, 0, 0, 0};
    bool m_visible = true;
    bool m_enabled = true;
};

// What the platform does to native views.
struct NWidgetBackend
{
    std::function<void(WidgetId)> focus;                 // make the view the window's focus
    std::function<void(WidgetId)> invalidate;            // queue a redraw
    std::function<void(WidgetId, bool)> show;            // show or hide
    std::function<void(WidgetId, bool)> enable;          // sensitivity
    std::function<void(WidgetId, Rect)> setFrame;        // place in the content view
    std::function<void(WidgetId)> detach;                // remove from its parent view
};
// Installs the backend and returns the previous.
NWidgetBackend SetNWidgetBackend(NWidgetBackend backend);

// Marks the key as kept by the native control (the event's second flag) when
// the widget's key flags claim it: Tab, Up and Down with 0x02, Return and
// Enter with 0x04, Escape with 0x08.
void NWidget_eatupKeyboardMessage(NWidget* n, const KeyEvent& e);

// A key pressed in a native control, offered to the toolkit first: the
// widget's onKeyDown (printable ASCII upper-cased), then, unless handled or
// kept by the control, the hosting window's. True when the key is consumed
// and the native control must not process it.
bool NWidget_onKeyDown(NWidget* w, int key);
// The same for a release (no upper-casing).
bool NWidget_onKeyUp(NWidget* w, int key);
// A mouse press in a native control (button flags as in MouseEvent, the
// platform's click count, the position in the native view): the widget's
// onMouseDoubleClick for a second left click, else its onMouseDown; when
// unhandled, the toolkit widgets of the enclosing layout items in turn.
// True when handled (the native control must not process it).
bool NWidget_onMouseDown(NWidget* w, int32_t buttons, int clickCount, Point position);

} // namespace ui

// Native view to native widget, for every registered view.
extern std::unordered_map<WidgetId, ui::NWidget*> g_NWidgets;
