#include "ui/Window.h"

#include "core/CoreApp.h"
#include "core/Paths.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"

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
Point Window::fromScreen(Point p) const { return d->native->fromScreen(p); }
Point Window::toScreen(Point p) const { return d->native->toScreen(p); }
void Window::invalidateRect(Rect r) { d->native->invalidate(r); }

float Window::scaleUIX() const { return d->uiScale; }
float Window::scaleDPI() const { return 1.0f; }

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
