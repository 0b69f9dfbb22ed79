/*
 * Connects toolkit widgets to the native views that host them. A registry maps each registered
 * view to its widget, so platform events can find their receiver, while calls in the other
 * direction go through a replaceable set of backend functions. Rect, visibility and enabled state
 * are kept in the widget as well, so the getters work when no backend function or view is there.
 * Keys and presses are offered to the widget first, then to its window or to the widgets of
 * enclosing layout items, and the returned bool says whether they were consumed.
 */
#include "ui/NWidget.h"

#include <algorithm>
#include <cctype>

#include "core/Paths.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

// The pointers are not owned. The destructor of a widget takes its entry out through unsetNWidget,
// so a lookup does not return a dead widget.
std::unordered_map<WidgetId, ui::NWidget*> g_NWidgets;

namespace ui {

namespace {
NWidgetBackend& backend()
{
    // Built on first use, so a backend can be installed even during static initialisation. Each
    // function in it may be empty, hence the tests before the calls.
    static NWidgetBackend b;
    return b;
}
} // namespace

NWidgetBackend SetNWidgetBackend(NWidgetBackend b)
{
    NWidgetBackend old = std::move(backend());
    backend() = std::move(b);
    return old;
}

// ---- NWidgetPrivate -----------------------------------------------------------

NWidget* NWidgetPrivate::getNWidget(WidgetId view)
{
    const auto it = g_NWidgets.find(view);
    return it == g_NWidgets.end() ? nullptr : it->second;
}

void NWidgetPrivate::setNWidget(WidgetId v)
{
    owner->m_view = v;
    // A null view is stored but not registered. An entry for an earlier view stays, because
    // unsetNWidget finds the entry through the current m_view.
    if (v)
        g_NWidgets[v] = owner;
}

void NWidgetPrivate::setNWidget(NWidget*, WidgetId field)
{
    setNWidget(field);
    control = field;
    textField = field;
}

void NWidgetPrivate::setNWidget(NWidget*, WidgetId scroll, WidgetId documentControl)
{
    setNWidget(scroll);
    scrollView = scroll;
    control = documentControl;
}

void NWidgetPrivate::unsetNWidget()
{
    if (!owner->m_view)
        return;
    const auto it = g_NWidgets.find(owner->m_view);
    // The view may since have been registered for another widget; that entry must survive.
    if (it != g_NWidgets.end() && it->second == owner)
        g_NWidgets.erase(it);
}

// ---- NWidget --------------------------------------------------------------------

NWidget::NWidget() : d(std::make_unique<NWidgetPrivate>(this)) {}

NWidget::NWidget(Window& window) : d(std::make_unique<NWidgetPrivate>(this)) { d->window = &window; }

// Takes ownership, so the private part must come from new. The owner is set again here, whatever
// the private part was built with.
NWidget::NWidget(NWidgetPrivate& priv) : d(&priv) { d->owner = this; }

NWidget::~NWidget()
{
    // Registry and window let go first, so neither leads to a half-destroyed widget. The detach
    // needs m_view, which unsetNWidget leaves set.
    d->unsetNWidget();
    if (d->window)
        d->window->d_func()->forgetNWidget(this);
    if (m_view && backend().detach)
        backend().detach(m_view);
    d.reset();
    m_background = nullptr;
    m_accent = nullptr;
    disconnectAll();
}

int NWidget::colorSettingsId() const { return d->window ? d->window->colorSettingsId() : -1; }
float NWidget::scaleUIX() const { return d->window ? d->window->scaleUIX() : 1.0f; }
float NWidget::scaleDPI() const { return d->window ? d->window->scaleDPI() : 1.0f; }
// The fraction is cut off: a scale of 1.25 gives 112, not 112.5.
int NWidget::defaultWidth() const { return static_cast<int>(90 * scaleUIX()); }
int NWidget::defaultHeight() const { return static_cast<int>(static_cast<float>(getMetric(5)) * scaleUIX()); }

void NWidget::onColorsChanged() { updateBackground(); }
Color NWidget::defaultBackgroundColor() const { return colorSettings().controlColor(); }
// The provider is called on every query, so a colour that depends on the theme stays current
// without being set again.
Color NWidget::backgroundColor() const { return m_background ? m_background() : defaultBackgroundColor(); }
Color NWidget::textColor() const { return colorSettings().textColorFor(backgroundColor()); }

void NWidget::setDragAcceptsExtensions(std::set<std::string> extensions)
{
    d->extensions.clear();
    for (const std::string& e : extensions) {
        std::string lower = e;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        d->extensions.insert(lower);
    }
}

bool NWidget::dragAcceptsFiles(const qv::vector<std::string>& files) const
{
    if (files.empty() || d->extensions.empty())
        return false;
    std::set<std::string> found;
    for (const std::string& f : files) {
        std::string ext = GetFileExtension(f);
        // An extension with a byte outside ASCII is compared unchanged. One match is enough: a.txt
        // and b.PNG pass when png is accepted.
        if (std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return c < 0x80; }))
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        found.insert(ext);
    }
    for (const std::string& e : found)
        if (d->extensions.count(e))
            return true;
    return false;
}
void NWidget::updateBackground() { invalidate(); }

void NWidget::setFocused()
{
    if (m_view && backend().focus)
        backend().focus(m_view);
}

bool NWidget::isFocused() const { return d->window && d->window->d_func()->focusNWidget() == this; }

void NWidget::setRect(Rect r)
{
    // The hook gets r by reference and may adjust it; the adjusted rect is what is stored and sent
    // to the native view.
    onSetRect(r);
    m_rect = r;
    if (m_view && backend().setFrame)
        backend().setFrame(m_view, r);
}

// The frame given last (the native view's frame where there is one).
Rect NWidget::rect() const { return m_rect; }

void NWidget::setVisible(bool visible)
{
    if (!m_item) {
        showNWidget(visible);
        return;
    }
    // Through the item, then the layout that holds it flows again.
    m_item->setVisible(visible);
    // Only the outermost item is asked to reposition, and only when it is a Layout.
    LayoutItem* top = m_item;
    while (top->parentItem())
        top = top->parentItem();
    if (auto* layout = dynamic_cast<Layout*>(top))
        layout->reposition();
}

void NWidget::showNWidget(bool visible)
{
    m_visible = visible;
    if (m_view && backend().show)
        backend().show(m_view, visible);
}

bool NWidget::isVisible() const { return m_visible; }

void NWidget::setEnabled(bool enabled)
{
    if (m_item)
        m_item->setEnabled(enabled);
    else
        enableNWidget(enabled);
}

void NWidget::enableNWidget(bool enabled)
{
    m_enabled = enabled;
    if (d->control && backend().enable)
        backend().enable(d->control, enabled);
}

// Without a control this reports true, even after enableNWidget(false) has stored the state.
bool NWidget::isEnabled() const { return !d->control || m_enabled; }

void NWidget::invalidate()
{
    if (!backend().invalidate)
        return;
    if (m_view)
        backend().invalidate(m_view);
    // A scroll view and its document are separate native views, so both are marked. The last test
    // avoids marking one view twice.
    if (d->scrollView && d->control && d->control != m_view)
        backend().invalidate(d->control);
}

void NWidget::setBackgroundColor(std::function<Color()> f)
{
    m_background = std::move(f);
    updateBackground();
}

void NWidget_eatupKeyboardMessage(NWidget* n, const KeyEvent& e)
{
    if (!n)
        return;
    int need = 0;
    switch (e.key) {
    case Key::Tab:
    case Key::Up:
    case Key::Down:
        need = NWidget::KeepsTabUpDown;
        break;
    case Key::Return:
    case Key::Enter:
        need = NWidget::KeepsReturn;
        break;
    case Key::Escape:
        need = NWidget::KeepsEscape;
        break;
    default:
        return;
    }
    if (n->flags() & need)
        e.nativeKeeps = true;
}

namespace {
// Tab, Up and Down with 0x02, Return and Enter with 0x04, Escape with 0x08.
bool keptByControl(int flags, int key)
{
    switch (key) {
    case Key::Tab:
    case Key::Up:
    case Key::Down:
        return flags & NWidget::KeepsTabUpDown;
    case Key::Return:
    case Key::Enter:
        return flags & NWidget::KeepsReturn;
    case Key::Escape:
        return flags & NWidget::KeepsEscape;
    default:
        return false;
    }
}

// A key goes to the control first; what it leaves, and the control does not
// keep for itself, goes on to its window.
bool routeKey(NWidget* w, int key, void (NWidget::*toControl)(const KeyEvent&),
              void (Window::*toWindow)(const KeyEvent&))
{
    if (!w)
        return false;
    KeyEvent e;
    e.key = key;
    // The handler may end (an in-place editor); read what follows first.
    Window* window = w->parent();
    // These copies are why keptByControl takes flags instead of a widget: w may be gone after the
    // handler.
    const int flags = w->flags();
    (w->*toControl)(e);
    if (keptByControl(flags, e.key))
        e.nativeKeeps = true;
    if (e.handled)
        return true;
    // With KeepsReturn set, an unhandled Return stops here: false lets the native control process
    // it, and the window never sees it.
    if (e.nativeKeeps || !window)
        return false;
    (window->*toWindow)(e);
    return e.handled;
}
} // namespace

bool NWidget_onKeyDown(NWidget* w, int key)
{
    // The range test comes first because isprint is undefined for most values outside unsigned
    // char. For example, 97 (a) becomes 65 (A).
    if (key >= 0 && key <= 127 && std::isprint(key))
        key = std::toupper(key);
    return routeKey(w, key, &NWidget::onKeyDown, &Window::onKeyDown);
}

bool NWidget_onKeyUp(NWidget* w, int key)
{
    return routeKey(w, key, &NWidget::onKeyUp, &Window::onKeyUp);
}

bool NWidget_onMouseDown(NWidget* w, int32_t buttons, int clickCount, Point position)
{
    if (!w)
        return false;
    MouseEvent e;
    e.buttons = buttons;
    e.x = static_cast<int32_t>(position.x);
    e.y = static_cast<int32_t>(position.y);
    // Only a count of exactly 2 is a double click; a third click arrives as a plain press.
    const bool dbl = buttons == MouseButton::Left && clickCount == 2;
    if (dbl)
        w->onMouseDoubleClick(e);
    else
        w->onMouseDown(e);
    if (e.handled)
        return true;
    // Starts above the widget's own item, which has had its turn. The position is not converted on
    // the way up: it stays relative to the native view.
    for (LayoutItem* item = w->layoutItem() ? w->layoutItem()->parentItem() : nullptr; item && !e.handled;
         item = item->parentItem()) {
        if (Widget* widget = item->widget()) {
            if (dbl)
                widget->onMouseDoubleClick(e);
            else
                widget->onMouseDown(e);
        }
    }
    return e.handled;
}

} // namespace ui
