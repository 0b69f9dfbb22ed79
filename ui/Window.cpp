/*
 * Runs a toolkit window: it takes mouse and key events in client coordinates, finds the widget
 * concerned and passes them on, and it keeps focus, layout, commands and persisted state. State
 * lives in the private object d, while d->native does the platform work. Mouse events go by hit
 * test or to the widget that holds the drag; keys go to the focus widget and then up its layout
 * ancestors. Contents are initialised on the first showWindow(true). Work that may run after the
 * window is gone checks liveness() first.
 */
#include "ui/Window.h"

#include "ui/InlineEdit.h"

#include "core/CoreApp.h"
#include "core/Paths.h"
#include "ui/Application.h"
#include "ui/Command.h"
#include "ui/InlineEdit.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/NWidget.h"
#include "ui/PopupWindow.h"
#include "ui/UIX.h"
#include "ui/Widget.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowPrivate.h"
#include "ui/WindowState.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// One hook serves all windows; the local static exists from the first call on, whatever the order
// of start-up.
Window::WindowKeyHook& windowKeyHook()
{
    static Window::WindowKeyHook hook;
    return hook;
}

// Every live window, for the look-up of a native window's owner.
std::vector<Window*>& liveWindows()
{
    static std::vector<Window*> list;
    return list;
}

// Turns a window event into one for the widget: x 50 over a widget at x 20 becomes 30. The copy
// starts with handled false, so the widget's own answer can be read from it; callers that report
// back combine it with the original's flag.
MouseEvent localEvent(const MouseEvent& e, const Widget& w)
{
    MouseEvent local = e;
    local.handled = false;
    const Rect r = w.rect();
    local.x = static_cast<int32_t>(static_cast<float>(e.x) - r.x);
    local.y = static_cast<int32_t>(static_cast<float>(e.y) - r.y);
    return local;
}

LayoutItem* itemOf(const AnyWidget& w)
{
    if (Widget* t = w.widget())
        return t->layoutItem();
    if (NWidget* n = w.nwidget())
        return n->layoutItem();
    return nullptr;
}

// The walk begins at `from` itself, so an item counts as its own ancestor. A null `item` gives
// false.
bool isItemOrAncestor(LayoutItem* from, LayoutItem* item)
{
    for (LayoutItem* i = from; i; i = i->parentItem())
        if (i == item)
            return true;
    return false;
}

} // namespace

// ---- Construction -------------------------------------------------------------

Window::Window(WindowId parent, AcrylicStyle style) : d(new WindowPrivate(this, parent, style))
{
    // Listed before init(), so a getWindow() call made during init() already finds this window in
    // the list.
    liveWindows().push_back(this);
    d->init();
}

Window::Window(WindowId parent, int kind) : d(new WindowPrivate(this, parent, AcrylicNone, kind))
{
    liveWindows().push_back(this);
    d->init();
}

// The window takes over the private state that a subclass built and destroys it in its destructor.
Window::Window(WindowPrivate& priv) : d(&priv)
{
    liveWindows().push_back(this);
    d->init();
}

Window::~Window()
{
    d->cleanupWindow();
    // The native part goes: tool-tip areas, native widgets, the owner links.
    for (Widget* w : d->widgets)
        removeToolTipArea(w);
    // Loops over a copy, so an onDestroy() that changes g_NWidgets cannot break the iteration.
    for (const auto& [view, n] : std::vector<std::pair<WidgetId, NWidget*>>(g_NWidgets.begin(), g_NWidgets.end()))
        if (n->parent() == this)
            n->onDestroy();
    if (d->native)
        d->native->destroy();
    // From here on every liveness() pointer is expired. This must come before the pending tasks
    // run below, so that a repaint posted from another thread finds the window gone and does
    // nothing.
    d->alive.reset();
    if (Application* app = Application::instance())
        if (static_cast<Window*>(app->popup()) == this)
            app->setPopup(nullptr);
    auto& live = liveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (CoreApp::isGuiThread())
        CoreApp::runPendingTasks();
    // The layout goes while d is still set, since a widget destroyed along with it reaches back
    // into d to clear its pointers and leave the list.
    d->rootLayout.reset();
    d.reset();
}

// ---- Virtual defaults ------------------------------------------------------------

float Window::scaleUIX() const { return d->uiScale; }
float Window::scaleDPI() const { return d->dpiScale; }

void Window::startup() { showWindow(true); }

void Window::onInstanceData(const std::string& data) { openFile(data); }

void Window::onDropFiles(qv::vector<std::string>&& paths)
{
    // Dropped files take the same way as instance data, so an override of onInstanceData() serves
    // both.
    for (const std::string& p : paths)
        onInstanceData(p);
}

void Window::onInitWindow()
{
    if (d->menu)
        populateMenu();
    if (d->rootLayout) {
        d->rootLayout->resize(clientSize(), false);
        // The first item is selected only when neither a native nor a drawn widget has the focus
        // yet, so a focus set earlier is kept. Hosted and popup windows are left without a
        // selection.
        if (d->kind != ViewHostedWindow && d->kind != PopupWindowKind && !d->focusNWidget() && !d->focusWidget
            && d->contentLayout)
            d->contentLayout->selectFirstItem();
    }
    d->initialised = true;
    if (d->kind == SplashWindow)
        return;
    Application* app = Application::instance();
    // Only the current main window closes the splash, 650 ms after its initialisation. The task
    // looks the application up again, as it may have gone by then.
    if (app && app->currentMainWindow() == this && app->showsSplash())
        CoreApp::shot(std::chrono::milliseconds(650), [] {
            if (Application* a = Application::instance())
                a->closeSplash();
        });
}

// ---- Mouse --------------------------------------------------------------------------

void Window::onMouseDown(const MouseEvent& e)
{
    Widget* w = hitTest({static_cast<float>(e.x), static_cast<float>(e.y)});
    if (!w)
        return;
    // The focus moves before the press is delivered, so the widget's handler already runs with the
    // focus. A widget that is hidden, disabled or no tab stop leaves the focus where it was.
    if (w->isVisible() && w->isEnabled() && w->isTabStop() && (e.buttons == 1 || e.buttons == 2))
        setFocusWidget(w);
    // Set before the handler runs, so the handler can still give the drag up through
    // setDragWidget(nullptr).
    if (e.buttons == 1)
        d->dragWidget = w;
    const MouseEvent local = localEvent(e, *w);
    w->onMouseDown(local);
    e.handled = e.handled || local.handled;
}

void Window::onMouseUp(const MouseEvent& e)
{
    hideTip();
    // The widget that took the press also gets the release, even when the pointer has left it; the
    // hit test serves only when no drag is on.
    Widget* w = d->dragWidget ? d->dragWidget : hitTest({static_cast<float>(e.x), static_cast<float>(e.y)});
    if (!w)
        return;
    const MouseEvent local = localEvent(e, *w);
    w->onMouseUp(local);
    e.handled = e.handled || local.handled;
}

void Window::onMouseDoubleClick(const MouseEvent& e)
{
    Widget* w = hitTest({static_cast<float>(e.x), static_cast<float>(e.y)});
    // Ends the drag that the press began, so moves after a double click go to the hovered widget.
    d->dragWidget = nullptr;
    if (!w)
        return;
    const MouseEvent local = localEvent(e, *w);
    w->onMouseDoubleClick(local);
    e.handled = e.handled || local.handled;
}

void Window::onMouseWheel(const MouseEvent& e)
{
    if (Widget* w = hitTest({static_cast<float>(e.x), static_cast<float>(e.y)})) {
        const MouseEvent local = localEvent(e, *w);
        w->onMouseWheel(local);
        e.handled = e.handled || local.handled;
    }
}

void Window::onContextMenu(const MouseEvent& e)
{
    Widget* w = hitTest({static_cast<float>(e.x), static_cast<float>(e.y)});
    if (!w)
        return;
    // onIdle() is virtual and may close the window or change its widgets. The liveness test must
    // stand first in the condition below, because the hit test uses d. The old pointer is only
    // compared there and is used again only if the same widget is still under the pointer.
    const std::weak_ptr<void> alive = liveness();
    onIdle();
    if (alive.expired() || hitTest({static_cast<float>(e.x), static_cast<float>(e.y)}) != w)
        return;
    const MouseEvent local = localEvent(e, *w);
    w->onContextMenu(local);
    e.handled = e.handled || local.handled;
}

void Window::onMouseMove(const MouseEvent& e)
{
    if (Widget* dw = d->dragWidget) {
        const MouseEvent local = localEvent(e, *dw);
        // The guard is set while onDragBegin() runs, so a move that arrives inside that call goes
        // straight to onMouseMove() and does not begin the drag a second time.
        if (!d->dragBeginGuard) {
            d->dragBeginGuard = dw;
            dw->onDragBegin(local);
            if (local.handled) {
                // The widget started a native drag.
                if (d->dragWidget == dw)
                    d->dragWidget = nullptr;
                return;
            }
            // The widget did not take the drag, so the guard is lifted and the next move offers
            // onDragBegin() again.
            d->dragBeginGuard = nullptr;
            // The handler may have released the drag or deleted the widget, whose destructor
            // clears dragWidget. In both cases dw must not be used any more.
            if (d->dragWidget != dw)
                return;
        }
        dw->onMouseMove(local);
        return;
    }
    // Brings hoverWidget up to date first; the move then goes to the widget that is under the
    // pointer now.
    d->checkHoveredWidget(Point{static_cast<float>(e.x), static_cast<float>(e.y)});
    if (Widget* h = d->hoverWidget)
        h->onMouseMove(localEvent(e, *h));
}

// ---- Keys -----------------------------------------------------------------------------

void Window::onKeyDown(const KeyEvent& e)
{
    // The hook comes before Tab handling and before any widget, and can swallow the key by setting
    // handled. Hosted windows do not ask it.
    if (d->kind != ViewHostedWindow)
        if (const auto& hook = windowKeyHook()) {
            hook(this, e);
            if (e.handled)
                return;
        }
    if (e.key == Key::Tab || e.key == Key::Backtab) {
        // Backtab, or Tab with Shift, goes backwards. Both keys are used up here even without a
        // content layout, so a widget does not get them from this method.
        const bool forward = e.key == Key::Tab && !KeyboardState().shift();
        if (d->contentLayout)
            d->contentLayout->focusNextItem(anyFocusWidget(), forward);
        e.handled = true;
        return;
    }
    if (Widget* f = d->focusWidget) {
        f->onKeyDown(e);
        if (e.handled)
            return;
    }
    // Read again after the focus widget's handler, which may have moved the focus; the walk below
    // starts from where the focus is now.
    const std::optional<AnyWidget> focus = anyFocusWidget();
    if (!focus)
        return;
    LayoutItem* item = itemOf(*focus);
    // Starts at the parent, so the focus widget is not given the key twice. The enclosing widgets,
    // such as a composite around a field, get it from the inside out until one handles it.
    for (LayoutItem* a = item ? item->parentItem() : nullptr; a; a = a->parentItem())
        if (Widget* w = a->widget()) {
            w->onKeyDown(e);
            if (e.handled)
                return;
        }
}

void Window::onKeyUp(const KeyEvent& e)
{
    // Only a drawn focus widget is served; a focused native widget is not considered here.
    if (Widget* f = d->focusWidget)
        f->onKeyUp(e);
}

void Window::onChar(const CharEvent& e)
{
    if (Widget* f = d->focusWidget)
        f->onChar(e);
}

// ---- Layout and content ---------------------------------------------------------------

void Window::setWindowLayout(BoxLayout* layout)
{
    // The first layout becomes the root, owned by the window. When a root exists already, the new
    // layout is placed inside it and takes the spare room. Tab order and first selection work on
    // contentLayout, the layout given last.
    if (!d->rootLayout)
        d->rootLayout.reset(layout);
    else
        d->rootLayout->addExpanded(layout, 1);
    d->contentLayout = layout;
}

void Window::setWidget(Widget* w)
{
    auto* layout = new VLayout(*this);
    layout->addExpanded(w, 1);
    setWindowLayout(layout);
}

BoxLayout* Window::windowLayout() const { return d->contentLayout; }
BoxLayout* Window::rootLayout() const { return d->rootLayout.get(); }

void Window::updateLayout()
{
    if (!d->rootLayout)
        return;
    d->rootLayout->reposition();
    invalidateWindow();
}

const std::vector<Widget*>& Window::widgets() const { return d->widgets; }

Size Window::clientSize() const { return d->native ? d->native->clientSize() : Size{}; }

void Window::setClientSize(std::function<Size()> f)
{
    // The function is kept, not just its result, so that the size can be worked out again after a
    // change of scale or position.
    d->clientSizeProvider = std::move(f);
    d->applyClientSize();
}

void Window::setClientSize()
{
    // The root layout is looked up when the size is asked for, so it may be set or changed after
    // this call. Without one the size is empty.
    setClientSize([this]() -> Size {
        const BoxLayout* root = d->rootLayout.get();
        return root ? Size{static_cast<float>(root->defaultWidth()), static_cast<float>(root->defaultHeight())}
                    : Size{};
    });
}

void Window::updateClientSize() { d->applyClientSize(); }

void Window::setClientSizeFixed(std::function<Size()> f)
{
    setClientSize(std::move(f));
    // A hosted window, or one without a native part, gets the size function only. Otherwise
    // resizing is switched off, and minimizing stays possible just for a window without a parent.
    if (d->kind == ViewHostedWindow || !d->native)
        return;
    d->native->setResizable(false);
    d->native->setMinimizable(!d->parent);
}

void Window::setMinClientSize(Size size)
{
    if (d->native && d->kind != ViewHostedWindow)
        d->native->setMinClientSize(size);
}

void Window::setClientSizeFixed()
{
    setClientSize();
    // The parameter is taken by value, so a copy of the stored function goes in and can safely
    // replace the original.
    setClientSizeFixed(d->clientSizeProvider);
}

// ---- Painting ---------------------------------------------------------------------------

void Window::setOverlay(std::function<void(Painter&, Rect)> f)
{
    // Clearing an overlay that is not there causes no repaint.
    if (!f && !d->overlay)
        return;
    d->overlay = std::move(f);
    invalidateWindow();
}

void Window::invalidateWindow(bool)
{
    const Size s = clientSize();
    // At least one pixel each way is asked for: a client size of 0 x 0 still invalidates a 1 x 1
    // rectangle.
    if (d->native)
        d->native->invalidate({0, 0, std::max(s.width, 1.0f), std::max(s.height, 1.0f)});
}

void Window::invalidateRect(Rect r)
{
    // Written as a negated test so that a NaN size is turned away too, along with empty and
    // negative ones.
    if (!(r.width > 0 && r.height > 0))
        return;
    if (CoreApp::isGuiThread()) {
        if (d->native)
            d->native->invalidate(r);
        return;
    }
    // From another thread: the GUI thread does it, if the window still exists.
    CoreApp::post([this, weak = liveness(), r] {
        if (weak.lock() && d->native)
            d->native->invalidate(r);
    });
}

void Window::redrawRect(Rect r)
{
    if (d->native)
        d->native->redraw(r);
}

Painter& Window::painter() { return d->painter; }

void Window::showTip(const std::string& text, Point p)
{
    d->tip.text = text;
    d->tip.position = p;
    d->native->showTip(text, p);
    invalidateWindow();
    // When MouseState().none() holds, the stored text is dropped at once and a later hideTip()
    // returns early. Otherwise it stays until hideTip(), which onMouseUp() calls.
    if (MouseState().none())
        d->tip.text.clear();
}

void Window::hideTip()
{
    if (d->tip.text.empty())
        return;
    d->tip.text.clear();
    invalidateWindow();
}

void Window::addToolTipArea(Widget* w, Rect r)
{
    static int next = 0;
    // Adding a widget again gives its entry a new number; numbers are not reused.
    g_tooltips[w] = ++next;
    if (d->native)
        d->native->addToolTipArea(w, r);
}

void Window::removeToolTipArea(Widget* w)
{
    const auto it = g_tooltips.find(w);
    // A widget without an entry is left alone, so a second removal, as when ~Widget() follows
    // ~Window()'s own loop, does nothing.
    if (it == g_tooltips.end())
        return;
    g_tooltips.erase(it);
    if (d->native)
        d->native->removeToolTipArea(w);
}

// ---- Native window ----------------------------------------------------------------------

WindowId Window::windowId() const { return d->native ? d->native->windowId() : nullptr; }
WidgetId Window::widgetId() const { return d->native ? d->native->widgetId() : nullptr; }
WindowId Window::parentWindowId() const { return d->parent; }
int Window::windowType() const { return d->kind; }

Window* Window::getWindow(WindowId id)
{
    // Needed because windowId() is null for a window without a native part, which a null id would
    // otherwise match.
    if (!id)
        return nullptr;
    for (Window* w : liveWindows())
        if (w->windowId() == id)
            return w;
    return nullptr;
}

void Window::setWindowTitle(std::string_view title) { d->native->setTitle(std::string(title)); }
std::string Window::windowTitle() const { return d->native->title(); }
void Window::setDocumentTitle(const std::string& path) { setWindowTitle(GetFileName(path)); }

void Window::setDocumentModified(bool modified)
{
    d->documentModified = modified;
    d->native->setEdited(modified);
}

bool Window::isDocumentModified() const { return d->documentModified; }

void Window::removeWindowTitle()
{
    d->titleRemoved = true;
    d->native->removeTitle();
}

void Window::showWindow(bool show)
{
    if (d->kind == PopupWindowKind) {
        d->previousToggleTime = d->toggleTime;
        d->toggleTime = WindowPrivate::now();
        Application* app = Application::instance();
        if (show) {
            // A popup ignores a show that comes less than 50 ms after the last toggle. Hidden at
            // 100 ms, it refuses a show at 130. The refused show counts as a toggle as well, so
            // one at 160 is refused too, while one at 180 or later passes.
            if (d->toggleTime - d->previousToggleTime < std::chrono::milliseconds(50))
                return;
            if (app)
                if (auto* popup = dynamic_cast<PopupWindow*>(this))
                    app->setPopup(popup);
        } else if (app && static_cast<Window*>(app->popup()) == this) {
            // Cleared only when this popup is the registered one, so hiding an old popup does not
            // unregister a newer one.
            app->setPopup(nullptr);
        }
    }
    if (show) {
        if (!d->initialised) {
            // Set before the call, so an onInitWindow() override that shows the window does not
            // initialise it twice.
            d->initialised = true;
            onInitWindow();
        }
        d->native->show(true);
        invalidateWindow();
        if (d->rootLayout) {
            d->rootLayout->reposition();
            invalidateWindow();
        }
    } else {
        d->native->show(false);
    }
    shown(show);
}

bool Window::isWindowVisible() const { return d->native->isVisible(); }
void Window::activateWindow() { d->native->show(true); }
bool Window::isWindowActivated() const { return d->native->isActive(); }
void Window::bringWindowToTop() { d->native->bringToTop(); }
bool Window::isMaximized() const { return d->native->isMaximized(); }

void Window::closeWindow()
{
    // A window without decoration is just hidden and stays alive; the other kind goes through the
    // native close.
    if (d->native->isDecorated())
        d->native->performClose();
    else
        d->native->show(false);
}

void Window::setFocused() { d->resetFocus(); }

bool Window::isDismissed() const { return d->dismissed; }
void Window::setAutoDelete() { d->autoDelete = true; }
bool Window::isAutoDelete() const { return d->autoDelete; }

void Window::setWindowColor(std::function<Color()> f)
{
    d->windowColor = std::move(f);
    invalidateWindow();
}

void Window::setWindowAnimation(WindowAnimation a) { d->animation = a; }
WindowAnimation Window::windowAnimation() const { return d->animation; }

Menu* Window::menu() const { return d->menu.get(); }

Menu* Window::addMenu(const std::string& title)
{
    // The menu bar is made on the first call; later calls add their menus to the same bar.
    if (!d->menu) {
        d->menu = std::make_unique<Menu>();
        d->menu->window = this;
        d->menu->menuBar = true;
    }
    return d->menu->addMenu<Menu>(title);
}

void Window::populateMenu()
{
    // The menu is populated here only if the native side does not take the bar.
    if (d->menu && !d->native->attachMenuBar(*d->menu))
        d->menu->populate();
}

// ---- Geometry ---------------------------------------------------------------------------

Rect Window::windowRect() const { return d->native->frame(); }

void Window::setWindowRect(Rect r)
{
    // The host decides where the view sits, so the position is dropped and only the size is used.
    if (d->kind == ViewHostedWindow) {
        d->native->setFrame({0, 0, r.width, r.height});
        return;
    }
    // The native side keeps the corner on a screen and aligns to pixels.
    d->native->setFrame(r);
}

void Window::setWindowPos(Point p)
{
    d->native->setPosition(p);
    // The size function is asked again after the move, since its result may depend on the scale at
    // the new place.
    d->applyClientSize();
}

void Window::setWindowSize(Size s)
{
    const Rect r = windowRect();
    setWindowRect({r.x, r.y, s.width, s.height});
}

void Window::centerToParent()
{
    // The native side places the frame (WindowPrivate::centeredOrigin).
    d->native->centerOnParent();
    d->applyClientSize();
}

// A width of 0 means that no normal rectangle is stored; the current frame then stands in.
Rect Window::normalRect() const { return d->normalRect.width > 0 ? d->normalRect : windowRect(); }

Point Window::fromScreen(Point p) const { return d->native->fromScreen(p); }
Point Window::toScreen(Point p) const { return d->native->toScreen(p); }

Rect Window::fromScreen(Rect r) const
{
    const Point p = fromScreen(r.origin());
    return {p.x, p.y, r.width, r.height};
}

Rect Window::toScreen(Rect r) const
{
    const Point p = toScreen(r.origin());
    return {p.x, p.y, r.width, r.height};
}

// ---- Scale and colours ----------------------------------------------------------------

float Window::fontUIX(const Font& font) const { return scaleDPI() * FontFactorUIX(font); }

void Window::uixChanged()
{
    // The order matters: the scale is renewed first, because both the size function and the
    // widgets' onRescale() work from it.
    d->updateUIX();
    d->applyClientSize();
    rescaleContents();
}

void Window::rescaleContents()
{
    onRescale();
    if (d->rootLayout) {
        d->rootLayout->visitWidgets([](AnyWidget w) {
            if (Widget* t = w.widget())
                t->onRescale();
            else if (NWidget* n = w.nwidget())
                n->onRescale();
        });
        // Laid out only after all widgets have rescaled, as their default sizes may have changed.
        d->rootLayout->reposition();
    }
    invalidateWindow();
}

void Window::colorsChanged()
{
    onColorsChanged();
    if (d->rootLayout) {
        d->rootLayout->visitWidgets([](AnyWidget w) {
            if (Widget* t = w.widget())
                t->onColorsChanged();
            else if (NWidget* n = w.nwidget())
                n->onColorsChanged();
        });
    } else {
        // Without a layout the widget list is used instead. It is copied because a handler that
        // adds a widget would otherwise invalidate the loop.
        for (Widget* w : std::vector<Widget*>(d->widgets))
            w->onColorsChanged();
    }
    invalidateWindow();
}

// ---- Persisted state ---------------------------------------------------------------------

void Window::persistWindowState(const std::string& key, std::optional<Size> size)
{
    // The three persist methods share this one name, so persistName() gives the key of the latest
    // call.
    d->persistName = key;
    LoadWindowState(*this, key, size);
}

void Window::persistWindowPos(const std::string& key, std::optional<Point> pos)
{
    d->persistName = key;
    LoadWindowPos(*this, key, pos);
}

void Window::persistWindowSize(const std::string& key, std::optional<Size> size)
{
    d->persistName = key;
    LoadWindowSize(*this, key, size);
}

const std::string& Window::persistName() const { return d->persistName; }

// ---- Drops ----------------------------------------------------------------------------------

void Window::setDragDropEnabled(bool enabled) { d->dropEnabled = enabled; }
bool Window::isDragDropEnabled() const { return d->dropEnabled; }

void Window::setDragAcceptsExtensions(const std::set<std::string>& extensions)
{
    if (&extensions != &d->acceptedExtensions)
        d->acceptedExtensions = extensions;
}

bool Window::dragAcceptsFiles(const qv::vector<std::string>& paths) const
{
    std::set<std::string> extensions;
    for (const std::string& p : paths)
        extensions.insert(GetFileExtension(p));
    // One match is enough: of two files, one with an accepted extension, both are let in. An empty
    // list is refused.
    for (const std::string& e : extensions)
        if (d->acceptedExtensions.count(e))
            return true;
    return false;
}

void Window::setDragAcceptsText(bool accepts) { d->acceptsText = accepts; }
bool Window::dragAcceptsText() const { return d->acceptsText; }

// ---- Input, focus, commands, idle ----------------------------------------------------------

Widget* Window::hitTest(Point p) const { return d->hitTest(p); }
Widget* Window::hoverWidget() const { return d->hoverWidget; }
void Window::setHoverWidget(Widget* w) { d->hoverWidget = w; }
Widget* Window::focusWidget() const { return d->focusWidget; }
Widget* Window::dragWidget() const { return d->dragWidget; }
void Window::setDragWidget(Widget* w) { d->dragWidget = w; }

void Window::setFocusWidget(Widget* w)
{
    Widget* old = d->focusWidget;
    // Changed before the handlers run, so the widget that loses the focus already sees the new
    // one. Null is allowed and leaves no widget focused.
    d->focusWidget = w;
    if (w != old) {
        if (old) {
            old->onKillFocus();
            old->focusChanged(false);
            // A focus change inside a popup must not close that popup; in any other window it
            // closes the application's open one.
            if (d->kind != PopupWindowKind)
                WindowPrivate::closeAppPopup();
        }
        // The old widget's handlers may have moved the focus on by a nested call. That call has
        // then notified its own widget, so w must not be told it gained the focus.
        if (w && d->focusWidget == w) {
            w->onSetFocus();
            w->focusChanged(true);
            // The item and every item above it are told, so an outer layout can follow a focus
            // change deep inside it.
            for (LayoutItem* item = w->layoutItem(); item; item = item->parentItem())
                item->focusSignal(AnyWidget(w));
        }
    }
    // Also runs when the widget was focused already, which brings the native focus back in line.
    d->resetFocus();
    invalidateWindow();
}

void Window::finishTyping(bool apply)
{
    // A drawn focus widget has priority; only without one is a focused native inline editor
    // closed, with its text applied or dropped.
    if (Widget* f = d->focusWidget)
        f->finishTyping(apply);
    else if (auto* editor = dynamic_cast<InlineEdit*>(d->focusNWidget()))
        editor->dismiss(apply);
}

std::optional<AnyWidget> Window::anyFocusWidget() const
{
    // The native widget comes first, since focusWidget may still be set while a native one has the
    // keyboard.
    if (NWidget* n = d->focusNWidget())
        return AnyWidget(n);
    if (d->focusWidget)
        return AnyWidget(d->focusWidget);
    return std::nullopt;
}

bool Window::isItemFocused(LayoutItem* item) const
{
    const std::optional<AnyWidget> f = anyFocusWidget();
    return f && isItemOrAncestor(itemOf(*f), item);
}

bool Window::isItemHovered(LayoutItem* item) const
{
    return d->hoverWidget && isItemOrAncestor(d->hoverWidget->layoutItem(), item);
}

void Window::selectFirstItem()
{
    if (d->contentLayout)
        d->contentLayout->selectFirstItem();
}

void Window::selectNextItem()
{
    if (d->contentLayout)
        d->contentLayout->focusNextItem(anyFocusWidget(), true);
}

void Window::selectPreviousItem()
{
    if (d->contentLayout)
        d->contentLayout->focusNextItem(anyFocusWidget(), false);
}

void Window::invalidateWidgets()
{
    // Forgets the focus without onKillFocus() or focusChanged, so no widget is called from here.
    d->focusWidget = nullptr;
    d->savedFocus.reset();
}

Command* Window::addCommand(int id, const std::string& title, const std::string& shortcut, const std::string& icon)
{
    auto cmd = std::make_unique<Command>(title, shortcut, icon);
    // A command acts on the fields as typed so far.
    connect(cmd->triggered, [this, id] {
        finishTyping(true);
        onCommand(id);
    });
    // Taken before the move below, which hands ownership to the map. Adding an id again destroys
    // its earlier command, so pointers to that one must no longer be used.
    Command* raw = cmd.get();
    d->commands[id] = std::move(cmd);
    return raw;
}

Command* Window::command(int id) const
{
    const auto it = d->commands.find(id);
    return it == d->commands.end() ? nullptr : it->second.get();
}

void Window::enableCommand(int id, bool enable)
{
    if (Command* c = command(id))
        c->setEnabled(enable);
}

void Window::disableCommand(int id, bool disable) { enableCommand(id, !disable); }

void Window::showCommand(int id, bool show)
{
    if (Command* c = command(id))
        c->setVisible(show);
}

void Window::hideCommand(int id, bool hide) { showCommand(id, !hide); }

void Window::enableCommands(int first, int last, bool enable)
{
    // Both ends belong to the range, and ids without a command are passed over: for 10 to 12 with
    // only 10 and 12 added, 11 does nothing.
    if (first > last || d->commands.empty())
        return;
    for (int id = first; id <= last; ++id)
        enableCommand(id, enable);
}

void Window::showCommands(int first, int last, bool show)
{
    if (first > last || d->commands.empty())
        return;
    for (int id = first; id <= last; ++id)
        showCommand(id, show);
}

void Window::startIdle(std::chrono::milliseconds period)
{
    // Runs once at once, so the first idle work does not wait for a full period.
    onIdle();
    d->idleTimer.start(period);
}

void Window::stopIdle() { d->idleTimer.stop(); }

bool Window::isModalChildRunning() const { return d->modalChild; }
void Window::setModalChildRunning(bool running) { d->modalChild = running; }

// Expires early in ~Window(). Delayed work keeps this pointer beside `this` and tests it before
// touching the window.
std::weak_ptr<void> Window::liveness() const { return d->alive; }

Window::WindowKeyHook Window::setWindowKeyHook(WindowKeyHook hook)
{
    // A moved-from function has an unspecified content, so the new hook is assigned right after.
    // The old one is returned so that the caller can chain to it or put it back.
    WindowKeyHook old = std::move(windowKeyHook());
    windowKeyHook() = std::move(hook);
    return old;
}

} // namespace ui
