/*
 * Carries the state behind a window and turns native events into calls on the window and its
 * widgets. Hover, focus, drag and saved focus are plain pointers to widgets owned elsewhere, so
 * forgetWidget has to clear them when a widget goes. Hit testing and painting walk the same layout
 * tree with the same scroll offsets, which keeps clicks and pixels in step. Closing runs from
 * closeRequest through dismissWindow to cleanupWindow, except that a dialog is handed to
 * endDialog. The application's open pop-up is shared by the windows, and focus changes or clicks
 * in them can close it.
 */
#include "ui/WindowPrivate.h"

#include "core/Color.h"
#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Dialog.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/NWidget.h"
#include "ui/PopupWindow.h"
#include "ui/MouseCursor.h"
#include "ui/UIX.h"
#include "ui/WaitCursor.h"
#include "ui/Widget.h"
#include "ui/WindowState.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Tag of the tip area last registered for a widget, shared by all windows; 0 marks a fresh entry
// with no area yet. The key is an address, so forgetWidget erases it before another widget can
// reuse it.
std::unordered_map<Widget*, int> g_tooltips;

namespace {

std::function<WindowPrivate::Clock::time_point()>& clockFunction()
{
    static std::function<WindowPrivate::Clock::time_point()> f;
    return f;
}

// Edges included on all four sides.
bool inside(Rect r, Point p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height; }

// Strict overlap: touching edges do not count.
bool meets(Rect a, Rect b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Searches depth first, nested items before an item's own widget. pItem is in the coordinates of
// the item's rect, pInner in those of its content, shifted by its scrolling. With a child scrolled
// by 100, a click at y 30 is compared with that child's content at y 130.
Widget* hit_test(const LayoutItem& item, Point pItem, Point pInner)
{
    if (!inside(item.rect(), pItem))
        return nullptr;
    for (LayoutItem* c : item.visibleItems()) {
        const Point off = c->scrollOffset();
        const Point q{pInner.x + off.x, pInner.y + off.y};
        if (Widget* w = hit_test(*c, pInner, q))
            return w;
        Widget* w = c->widget();
        // A transparent or disabled widget does not stop the search, so an item behind it can
        // still be hit.
        if (w && !w->isTransparent() && w->isEnabled() && inside(w->rect(), q))
            return w;
    }
    return nullptr;
}

void drawWidget(Painter& painter, Widget& w)
{
    const Rect r = w.rect();
    painter.translate(r.x, r.y);
    w.draw(painter, {0, 0, r.width, r.height});
    painter.translate(-r.x, -r.y);
}

// Draws an item's widget before its nested items, so the nested ones lie on top. The painter
// shifts by minus the scroll offset while the clip shifts by plus: at offset 100 a dirty band 0 to
// 50 becomes 100 to 150, and a widget at y 120 appears at 20.
void draw_visible_widgets_zorder(Painter& painter, Rect clip, const LayoutItem& item)
{
    for (LayoutItem* c : item.visibleItems()) {
        const Point off = c->scrollOffset();
        const Size ss = c->scrollSize();
        const bool scrolled = ss.width != 0 || ss.height != 0;
        if (scrolled) {
            // The clip pushes the state that cancelClip pops below (nested
            // scrolled layouts would otherwise leave their shift behind).
            painter.clip(c->rect());
            painter.translate(-off.x, -off.y);
        }
        const Rect moved{clip.x + off.x, clip.y + off.y, clip.width, clip.height};
        if (Widget* w = c->widget()) {
            const Rect r = w->rect();
            if (r.width > 0 && r.height > 0 && meets(r, moved))
                drawWidget(painter, *w);
        }
        draw_visible_widgets_zorder(painter, moved, *c);
        if (scrolled) {
            painter.translate(off.x, off.y);
            painter.cancelClip();
        }
    }
}

} // namespace

// ---- MouseMoveHelper ---------------------------------------------------------

WindowPrivate::MouseMoveHelper::MouseMoveHelper(Window& w) : owner(w)
{
    timer.callback = [this] { drain(); };
}

void WindowPrivate::MouseMoveHelper::push(const MouseEvent& e)
{
    if (write - read < kSize)
        ring[write++ & kMask] = e;
    // A zero wait defers delivery to the timer, so moves that arrive before it fires end in a
    // single onMouseMove.
    timer.restart(std::chrono::milliseconds(0));
}

void WindowPrivate::MouseMoveHelper::drain()
{
    if (write == read)
        return;
    // Only the latest queued position matters: with three moves waiting, the third is delivered
    // and the first two are skipped.
    const MouseEvent newest = ring[(write - 1) & kMask];
    // Emptied before the call, so an event pushed from inside onMouseMove stays queued instead of
    // being wiped out afterwards.
    read = write;
    owner.onMouseMove(newest);
}

// ---- Construction -------------------------------------------------------------

WindowPrivate::WindowPrivate(Window* w, WindowId p, AcrylicStyle style, int k)
    : owner(*w), moveQueue(*w), parent(p), acrylic(style), kind(k)
{
    tip.owner = w;
}

WindowPrivate::~WindowPrivate() = default;

void WindowPrivate::createWindow() { native = NativeWindow::make(owner, kind, parent); }

void WindowPrivate::init()
{
    createWindow();
    updateUIX();
    painter.bindScaler(&owner);
    checkAcrylic();
    idleTimer.callback = [this, weak = std::weak_ptr<int>(alive)] {
        // Runs on the timers' thread: only posts.
        CoreApp::post([this, weak] {
            // The weak token is tested first, so a task that outlives the window touches neither
            // this nor owner; isRunning then drops a tick posted before the timer was stopped.
            if (weak.lock() && idleTimer.isRunning())
                owner.onIdle();
        });
    };
}

// ---- Closing --------------------------------------------------------------------

void WindowPrivate::closeRequest()
{
    if (!initialised || dismissed)
        return;
    if (!owner.onCloseWindow())
        return;
    if (kind == DialogWindow) {
        auto& dialog = static_cast<Dialog&>(owner);
        dialog.endDialog(2);
        return;
    }
    dismissWindow();
}

void WindowPrivate::dismissWindow()
{
    // Must run before dismissed is set, because cleanupWindow stores the window state only while
    // the flag is still false.
    cleanupWindow();
    if (kind != ViewHostedWindow && native)
        native->show(false);
    dismissed = true;
    if (autoDelete) {
        // Cleared first so that a second dismissal posts no second delete. The delete itself is
        // posted because callers up the stack are still running inside this window.
        autoDelete = false;
        Window* w = &owner;
        CoreApp::post([w] { delete w; });
    }
}

// May run more than once: the timer, connections and pointers are cleared every time, while
// storing the state, telling the application and unregistering happen on the first run only.
void WindowPrivate::cleanupWindow()
{
    idleTimer.stop();
    owner.disconnectAll();
    if (!dismissed && !cleanedUp && !persistName.empty())
        StoreWindowState(owner, persistName);
    hoverWidget = nullptr;
    focusWidget = nullptr;
    if (cleanedUp)
        return;
    cleanedUp = true;
    if (Application* app = Application::instance())
        app->windowGone(&owner);
    if (native)
        native->unregister();
}

// Drops each reference by comparing addresses and calls no leave or focus handler, so w need not
// be in a working state.
void WindowPrivate::forgetWidget(Widget* w)
{
    if (hoverWidget == w)
        hoverWidget = nullptr;
    if (focusWidget == w)
        focusWidget = nullptr;
    if (dragWidget == w)
        dragWidget = nullptr;
    if (dragBeginGuard == w)
        dragBeginGuard = nullptr;
    if (savedFocus && savedFocus->widget() == w)
        savedFocus.reset();
    const auto it = g_tooltips.find(w);
    if (it != g_tooltips.end()) {
        if (native)
            native->removeToolTipArea(w);
        g_tooltips.erase(it);
    }
}

void WindowPrivate::forgetNWidget(NWidget* n)
{
    if (savedFocus && savedFocus->nwidget() == n)
        savedFocus.reset();
}

// ---- Input ------------------------------------------------------------------------

Widget* WindowPrivate::hitTest(Point p) const
{
    if (rootLayout)
        return hit_test(*rootLayout, p, p);
    // Without a layout the list is searched backwards, because drawWidgets paints it forwards and
    // the last widget painted lies on top.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        Widget* w = *it;
        if (w->isVisible() && !w->isTransparent() && w->isEnabled() && inside(w->rect(), p))
            return w;
    }
    return nullptr;
}

void WindowPrivate::checkHoveredWidget(std::optional<Point> point)
{
    Point p;
    if (point) {
        p = *point;
    } else {
        const std::optional<Point> q = native ? native->pointerPosition() : std::nullopt;
        // With no known pointer position the hover state stays as it is.
        if (!q)
            return;
        p = *q;
    }
    Widget* w = hitTest(p);
    if (w == hoverWidget)
        return;
    // The old widget hears of the leave while hoverWidget still names it; the new one is stored
    // before hovered is emitted, so listeners that ask for the hover widget already get it.
    if (Widget* old = hoverWidget) {
        old->onMouseLeave();
        old->invalidate();
    }
    hoverWidget = w;
    if (w) {
        owner.hovered(w);
        w->onMouseEnter();
        w->invalidate();
    }
}

void WindowPrivate::killWidgetHover()
{
    if (Widget* old = hoverWidget) {
        hoverWidget = nullptr;
        old->onMouseLeave();
        old->invalidate();
    }
}

// A dragging widget is told of the loss too but stays dragWidget. focusWidget is cleared before
// its handler runs, so a handler that leads back here finds nothing left to kill.
void WindowPrivate::killWidgetFocus()
{
    if (dragWidget)
        dragWidget->onKillFocus();
    if (Widget* f = focusWidget) {
        focusWidget = nullptr;
        f->onKillFocus();
    }
}

void WindowPrivate::storeFocus()
{
    if (kind == PopupWindowKind)
        return;
    // Overwrites the earlier value even when nothing has the focus; restoreFocus then does
    // nothing.
    savedFocus = owner.anyFocusWidget();
}

void WindowPrivate::restoreFocus()
{
    if (kind == PopupWindowKind || !savedFocus)
        return;
    // Copied so that the value survives if setting the focus leads back here and replaces or
    // resets savedFocus.
    const AnyWidget f = *savedFocus;
    if (Widget* w = f.widget())
        w->setFocused();
    else if (NWidget* n = f.nwidget())
        n->setFocused();
}

void WindowPrivate::onWindowSetFocus()
{
    restoreFocus();
    checkHoveredWidget(std::nullopt);
}

void WindowPrivate::onWindowKillFocus()
{
    killWidgetHover();
    // Has to come before killWidgetFocus, which clears the very focusWidget that is being saved.
    if (kind != PopupWindowKind)
        storeFocus();
    killWidgetFocus();
    owner.hideTip();
}

void WindowPrivate::onWindowKillFocusFromNWidget(NWidget* n)
{
    killWidgetHover();
    // Saves n itself instead of asking which widget has the focus now, so a later restoreFocus
    // goes back to n.
    savedFocus = AnyWidget(n);
    killWidgetFocus();
}

void WindowPrivate::resetFocus()
{
    if (native)
        native->takeFocus();
}

NWidget* WindowPrivate::focusNWidget() const { return native ? native->focusNWidget() : nullptr; }

void WindowPrivate::endDragging()
{
    dragWidget = nullptr;
    updateCursor();
}

void WindowPrivate::updateCursor()
{
    // The arrow is set only when nobody else decides the cursor: a drag in progress or a hovered
    // widget with its own cursor keeps what is shown.
    if (!dragWidget && (!hoverWidget || !hoverWidget->hasCursor()))
        setArrowCursor();
}

void WindowPrivate::setArrowCursor() { WaitCursor::setCursor(ArrowCursor); }

void WindowPrivate::onNativeFocusChanged(NWidget* oldW, NWidget* newW)
{
    // Two nulls pass this test on purpose of the rest below: the window is still repainted and a
    // pop-up may still be closed.
    if (oldW == newW && oldW)
        return;
    if (oldW) {
        // An in-place editor ends when it loses the focus, so it gets onDestroy in place of the
        // focus-loss calls and oldW is not used after that.
        if (oldW->flags() & NWidget::InPlaceEditor) {
            oldW->onDestroy();
        } else {
            oldW->onKillFocus();
            oldW->focusChanged(false);
        }
    } else if (newW) {
        // The focus comes from no native widget, so it is the toolkit's own focus widget that has
        // to give it up.
        if (dragWidget)
            dragWidget->onKillFocus();
        if (Widget* f = focusWidget) {
            focusWidget = nullptr;
            f->onKillFocus();
        }
    }
    if (newW) {
        newW->onSetFocus();
        newW->focusChanged(true);
        // Walks up to the root so that every layout around the widget hears that the focus is now
        // inside it.
        for (LayoutItem* item = newW->layoutItem(); item; item = item->parentItem())
            item->focusSignal(AnyWidget(newW));
    }
    owner.invalidateWindow();
    Popup_onNativeFocusChanged(&owner);
}

void WindowPrivate::onActivate()
{
    // A closed window is not activated again: a focus that reaches it after
    // its close (given back to it as its last question went, and read only
    // once it was hidden) would have it take up its work again for nothing
    // and stand as the application's front window until it is deleted.
    if (dismissed)
        return;
    if (Application* app = Application::instance())
        app->windowActivated(&owner);
    owner.onActivateWindow();
    if (menu)
        menu->populate();
    // An in-place editor that got the focus while the window was inactive
    // (a rename chosen in a pop-up menu, which had the focus) keeps it.
    const NWidget* focused = focusNWidget();
    if (kind != PopupWindowKind && !(focused && (focused->flags() & NWidget::InPlaceEditor)))
        restoreFocus();
    checkHoveredWidget(std::nullopt);
    checkHoveredWidget(std::nullopt);
    owner.invalidateWindow();
}

void WindowPrivate::onDeactivate()
{
    NWidget* n = focusNWidget();
    if (n && (n->flags() & NWidget::InPlaceEditor))
        n->onDestroy();
    // Showing a pop-up moves the keyboard focus from its parent into it;
    // that keeps it open. Any other window that loses the focus closes it.
    Application* app = Application::instance();
    PopupWindow* popup = app ? app->popup() : nullptr;
    if (!popup || static_cast<PopupWindowPrivate*>(popup->d_func())->parentWindow != &owner)
        Popup_onNativeFocusChanged(nullptr);
    // A window already hidden, as after dismissWindow, needs no cursor, hover or focus work.
    if (!native || !native->isVisible())
        return;
    // The drag ends here, so killWidgetFocus no longer finds a drag widget to notify. The hover
    // test below must also precede onWindowKillFocus, which clears hoverWidget.
    dragWidget = nullptr;
    if (!hoverWidget || !hoverWidget->hasCursor())
        setArrowCursor();
    onWindowKillFocus();
    owner.invalidateWindow();
}

void WindowPrivate::onZoomed(std::optional<Rect> normalFrame) { normalRect = normalFrame.value_or(Rect{0, 0, 0, 0}); }

void WindowPrivate::onResize(Size size)
{
    // The layout goes first, so the window's onResize already sees the widgets in their new
    // places.
    if (rootLayout)
        rootLayout->resize(size, false);
    owner.onResize(size);
    owner.invalidateWindow();
}

// ---- Pop-ups ----------------------------------------------------------------------

std::function<WindowPrivate::Clock::time_point()>
WindowPrivate::setClock(std::function<Clock::time_point()> clock)
{
    // The previous clock is returned so a caller can put it back; installing an empty function
    // makes now() read the real clock again.
    auto old = std::move(clockFunction());
    clockFunction() = std::move(clock);
    return old;
}

WindowPrivate::Clock::time_point WindowPrivate::now() { return clockFunction() ? clockFunction()() : Clock::now(); }

void WindowPrivate::closeAppPopup()
{
    Application* app = Application::instance();
    PopupWindow* p = app ? app->popup() : nullptr;
    if (!p)
        return;
    WindowPrivate* pd = p->d_func();
    if (pd->kind == PopupWindowKind) {
        pd->previousToggleTime = pd->toggleTime;
        pd->toggleTime = now();
        // Cleared before the pop-up is hidden, so a focus change caused by hiding that comes back
        // to this method finds no pop-up and returns.
        app->setPopup(nullptr);
    }
    if (pd->native)
        pd->native->show(false);
    p->shown(false);
}

void WindowPrivate::popup_onWindowClicked()
{
    Application* app = Application::instance();
    PopupWindow* p = app ? app->popup() : nullptr;
    if (p && static_cast<Window*>(p) != &owner)
        closeAppPopup();
}

// ---- Painting -------------------------------------------------------------------------

void WindowPrivate::paint(Painter& p, Rect dirty)
{
    if (dismissed)
        return;
    if (windowColor)
        p.fillRect(dirty, windowColor());
    const Size s = owner.clientSize();
    // The window's own drawing gets the whole client area, while the background and the widgets
    // are limited to the dirty rect.
    owner.draw(p, {0, 0, s.width, s.height});
    drawWidgets(p, dirty);
}

void WindowPrivate::drawWidgets(Painter& p, Rect dirty)
{
    if (rootLayout) {
        draw_visible_widgets_zorder(p, dirty, *rootLayout);
    } else {
        // Loops over a copy, so a draw that changes the widget list does not invalidate the
        // iteration.
        for (Widget* w : std::vector<Widget*>(widgets)) {
            const Rect r = w->rect();
            if (w->isVisible() && r.width > 0 && r.height > 0 && meets(r, dirty))
                drawWidget(p, *w);
        }
    }
    if (overlay)
        overlay(p, dirty);
    tip.draw(p);
}

void WindowPrivate::updateTip(Widget* w)
{
    // Creates the entry with tag 0 on first use. An area registered earlier is removed, and a
    // hidden or empty widget gets no new one.
    auto& tag = g_tooltips[w];
    if (tag != 0 && native)
        native->removeToolTipArea(w);
    const Rect r = w->rect();
    if (w->isVisible() && r.width > 0 && r.height > 0) {
        static int next = 0;
        // Counts from 1 across all windows, which keeps 0 free for entries without an area.
        tag = ++next;
        if (native)
            native->addToolTipArea(w, r);
    }
}

void WindowPrivate::updateUIX()
{
    const Application* app = Application::instance();
    uiScale = owner.fontUIX(app ? app->font() : Font());
}

// Stores the background as a function that asks colorSettings at each paint, so after a theme
// change a repaint is enough.
void WindowPrivate::checkAcrylic()
{
    Window* w = &owner;
    // No blur is drawn behind a window on this system, and a translucent
    // window would show what lies behind it sharp through its text: a
    // translucent style lays its colour over the theme's dialog colour, and
    // the window is opaque.
    const auto material = [w] {
        Color c = w->colorSettings().dialogColor();
        c.setAlpha(255);
        return c;
    };
    switch (acrylic) {
    case 0:
        if (kind == DialogWindow)
            windowColor = [w] { return w->colorSettings().dialogColor(); };
        else
            windowColor = [w] { return w->colorSettings().windowColor(); };
        break;
    case 1:
        // The dialog colour at half strength, over itself.
        windowColor = material;
        break;
    case 2:
        // Black at a quarter.
        windowColor = [material] { return MergeColors(material(), Color(0.0f, 0.0f, 0.0f, 1.0f), 0.25f); };
        break;
    default:
        break;
    }
}

// Centres a window of size w on base, then lifts it by 31 times the dpi scale, cut to a whole
// number. For a 1000 by 800 base at the origin, a 400 by 300 window and dpi 1, the result is x 300
// and y 400 - 150 - 31 = 219.
Point WindowPrivate::centeredOrigin(Rect base, Size w, float dpi)
{
    return {base.x + base.width * 0.5f - w.width * 0.5f,
            base.y + base.height * 0.5f - w.height * 0.5f - std::trunc(31 * dpi)};
}

void WindowPrivate::applyClientSize()
{
    if (!clientSizeProvider)
        return;
    const Size s = clientSizeProvider();
    // The provider gives a client size but setWindowRect takes a frame, hence the conversion; the
    // top-left corner stays put.
    const Size frame = native ? native->frameSizeForClient(s) : Size{};
    const Rect r = owner.windowRect();
    owner.setWindowRect({r.x, r.y, frame.width, frame.height});
}

// ---- Tip -----------------------------------------------------------------------------

Rect SteadyTip::textRect(Point position, float t, float h, float u)
{
    // Rounds the width up to a multiple of g so the tip keeps its size while its text changes
    // slightly. At u 1, g is 8 and a text 50.2 wide gives 51, then 58 - 2 = 56, as any width from
    // 49 to 56 does. The minimum of 1 prevents a modulo by zero at tiny scales.
    const int g = std::max(1, static_cast<int>(8 * u));
    const int tt = static_cast<int>(std::ceil(t));
    const int w = (tt + g - 1) - ((tt + g - 1) % g);
    const Rect r{position.x - static_cast<float>(w / 2), position.y, static_cast<float>(w), h};
    return r.pixelized();
}

Rect SteadyTip::boxRect(Rect r, float u)
{
    // Margins are cut to whole units: at u 1.25 they are 7 and 3, so a 56 by 16 text rect gets a
    // 70 by 22 box.
    const float dx = std::trunc(6 * u);
    const float dy = std::trunc(3 * u);
    return {r.x - dx, r.y - dy, r.width + 2 * dx, r.height + 2 * dy};
}

void SteadyTip::draw(Painter& p) const
{
    if (text.empty())
        return;
    const float u = p.scaleUIX();
    const Application* app = Application::instance();
    p.setFont(app ? app->font() : Font());
    const Rect tr = textRect(position, p.getTextWidthF(text), static_cast<float>(p.getFontHeight()), u);
    const Rect box = boxRect(tr, u);
    const float radius = 2.8f * u;
    p.drawDropShadow([radius](Painter& q, Rect r) { q.fillRoundedRect(r, radius); }, box, {0, 6 * u}, 6 * u,
                     0.2f);
    Color fill = TooltipColor();
    // Scales the colour's existing alpha, so a theme colour that is already translucent becomes
    // more so.
    fill.setAlphaf(fill.alphaf() * 0.92f);
    p.setFillColor(fill);
    p.setColor(fill.brighter(0.4));
    DrawRoundedRect(p, box, radius);
    p.setColor(TooltipTextColor());
    p.drawText(tr, text, HCenter | VCenter);
}

} // namespace ui

void Popup_onNativeFocusChanged(ui::Window* window)
{
    // Focus moving into a pop-up leaves it open; another window, or null as onDeactivate passes,
    // closes it.
    if (window && window->windowType() == ui::PopupWindowKind)
        return;
    ui::WindowPrivate::closeAppPopup();
}
