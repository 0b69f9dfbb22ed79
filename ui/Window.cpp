#include "ui/Window.h"

#include "core/CoreApp.h"
#include "core/Paths.h"
#include "ui/UIX.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"
#include "ui/WindowState.h"

#include <algorithm>

namespace ui {

namespace {
Window::WindowKeyHook& windowKeyHook()
{
    static Window::WindowKeyHook hook;
    return hook;
}
} // namespace

Window::Window(WindowId parent) : Window(parent, TopLevelWindow) {}

Window::Window(WindowId parent, int kind) : d(std::make_unique<WindowPrivate>(*this, kind, parent))
{
    d->native = NativeWindow::make(*this, kind, parent);
}

Window::~Window()
{
    d->cleanupWindow();
    d->alive.reset();
    if (d->native)
        d->native->destroy();
    if (CoreApp::isGuiThread())
        CoreApp::runPendingTasks();
}

WindowId Window::windowId() const { return d->native->windowId(); }
WidgetId Window::widgetId() const { return d->native->widgetId(); }
WindowId Window::parentWindowId() const { return d->parent; }
int Window::windowType() const { return d->kind; }

void Window::showWindow(bool show)
{
    if (show && !d->initialised) {
        d->initialised = true;
        onInitWindow();
    }
    d->native->show(show);
}

bool Window::isWindowVisible() const { return d->native->isVisible(); }
bool Window::isWindowActivated() const { return d->native->isActive(); }

void Window::closeWindow()
{
    if (d->native->isDecorated())
        d->native->performClose();
    else
        d->native->show(false);
}

bool Window::isDismissed() const { return d->dismissed; }
void Window::setAutoDelete() { d->autoDelete = true; }
bool Window::isAutoDelete() const { return d->autoDelete; }

Rect Window::windowRect() const { return d->native->frame(); }
void Window::setWindowRect(Rect r) { d->native->setFrame(r); }
Rect Window::normalRect() const { return d->native->normalFrame(); }
void Window::setWindowPos(Point p) { d->native->setPosition(p); }
void Window::setWindowSize(Size s) { d->native->setClientSize(s); }
void Window::centerToParent() { d->native->centerOnParent(); }
Point Window::fromScreen(Point p) const { return d->native->fromScreen(p); }
Point Window::toScreen(Point p) const { return d->native->toScreen(p); }
void Window::invalidateRect(Rect r) { d->native->invalidate(r); }
void Window::redrawRect(Rect r) { d->native->redraw(r); }

float Window::scaleUIX() const { return d->uiScale; }
float Window::scaleDPI() const { return d->dpiScale; }

float Window::fontUIX(const Font& font) const
{
    const Size s = GetSizeUIX(font);
    const Size base = BaseSizeUIX();
    return scaleDPI() * std::max({1.0f, s.width * 1.09f / base.width, s.height / base.height});
}

const std::vector<Widget*>& Window::widgets() const { return d->widgets; }

void Window::setFocusWidget(Widget* w)
{
    Widget* old = d->focusWidget;
    if (w == old)
        return;
    d->focusWidget = w;
    if (old) {
        old->onKillFocus();
        old->focusChanged(false);
    }
    if (w) {
        w->onSetFocus();
        w->focusChanged(true);
    }
    d->native->takeFocus();
    const Rect r = windowRect();
    invalidateRect({0, 0, r.width, r.height});
}

void Window::addToolTipArea(Widget* w, Rect r) { d->native->addToolTipArea(w, r); }
void Window::removeToolTipArea(Widget* w) { d->native->removeToolTipArea(w); }
void Window::showTip(const std::string& text, Point p) { d->native->showTip(text, p); }

void Window::persistWindowState(const std::string& name, std::optional<Size> def)
{
    d->persistName = name;
    LoadWindowState(*this, name, def);
}

void Window::persistWindowPos(const std::string& name, std::optional<Point> def)
{
    d->persistName = name;
    LoadWindowPos(*this, name, def);
}

void Window::persistWindowSize(const std::string& name, std::optional<Size> def)
{
    d->persistName = name;
    LoadWindowSize(*this, name, def);
}

const std::string& Window::persistName() const { return d->persistName; }

void Window::setDragDropEnabled(bool enabled) { d->dropEnabled = enabled; }
bool Window::isDragDropEnabled() const { return d->dropEnabled; }

void Window::setDragAcceptsExtensions(const std::set<std::string>& extensions)
{
    if (&extensions != &d->acceptedExtensions)
        d->acceptedExtensions = extensions;
}

bool Window::dragAcceptsFiles(const qv::vector<std::string>& paths) const
{
    for (const std::string& p : paths)
        if (d->acceptedExtensions.count(GetFileExtension(p)))
            return true;
    return false;
}

void Window::setDragAcceptsText(bool accepts) { d->acceptsText = accepts; }
bool Window::dragAcceptsText() const { return d->acceptsText; }

Widget* Window::dragWidget() const { return d->dragWidget; }
void Window::setDragWidget(Widget* w) { d->dragWidget = w; }
Widget* Window::hoverWidget() const { return d->hoverWidget; }
void Window::setHoverWidget(Widget* w) { d->hoverWidget = w; }
Widget* Window::focusWidget() const { return d->focusWidget; }
bool Window::isModalChildRunning() const { return d->modalChild; }
void Window::setModalChildRunning(bool running) { d->modalChild = running; }

std::weak_ptr<void> Window::liveness() const { return d->alive; }

void Window::colorsChanged()
{
    onColorsChanged();
    for (Widget* w : d->widgets)
        w->onColorsChanged();
    const Rect r = windowRect();
    invalidateRect({0, 0, r.width, r.height});
}

void Window::startup() { showWindow(true); }

void Window::onInstanceData(const std::string& data) { openFile(data); }

void Window::onDropFiles(qv::vector<std::string>&& paths)
{
    for (const std::string& p : paths)
        onInstanceData(p);
}

void Window::onKeyDown(const KeyEvent& e)
{
    if (const auto& hook = windowKeyHook())
        hook(this, e);
}

Window::WindowKeyHook Window::setWindowKeyHook(WindowKeyHook hook)
{
    WindowKeyHook old = std::move(windowKeyHook());
    windowKeyHook() = std::move(hook);
    return old;
}

} // namespace ui
