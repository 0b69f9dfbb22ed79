#include "ui/Dialog.h"

#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Layout.h"

#include <algorithm>
#include <cassert>

namespace ui {

// ---- DialogPrivate -------------------------------------------------------------

DialogPrivate::DialogPrivate(Window* owner, WindowId p, AcrylicStyle style)
    : WindowPrivate(owner, p ? p : autoParent(), style, DialogWindow)
{
}

WindowId DialogPrivate::autoParent()
{
    Application* app = Application::instance();
    if (!app)
        return nullptr;
    const auto mayParent = [](const Window* w) { return w && !(w->flags() & Window::NotAParent); };
    Window* active = app->activeWindow();
    if (mayParent(active))
        return active->windowId();
    // The focus is on a window that is never a parent (a progress dialog, a
    // message box), or on none of the program's windows: a window manager
    // hands it back to a window only a moment after a chooser or a menu has
    // let it go. The window the user works in is then the one that had the
    // focus last among those that may be parents, not another one that
    // would come in front of it with the dialog.
    const qv::vector<Window*> open = app->windows();
    const std::vector<Window*>& order = app->activationOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (mayParent(*it) && std::find(open.begin(), open.end(), *it) != open.end() && (*it)->isWindowVisible())
            return (*it)->windowId();
    const auto mains = app->mainWindows();
    return mains.empty() ? nullptr : mains.front()->windowId();
}

// ---- Dialog ------------------------------------------------------------------------

Dialog::Dialog(std::string_view title, WindowId parent, AcrylicStyle style)
    : Window(*new DialogPrivate(this, parent, style))
{
    setWindowTitle(title);
    d_func()->native->setMinimizable(false);
}

Dialog::~Dialog() { m_completion = nullptr; }

Button* Dialog::createButton(const std::string& text) { return new Button(text, *this); }

void Dialog::onKeyDown(const KeyEvent& e)
{
    Window::onKeyDown(e);
    if (e.handled)
        return;
    DialogPrivate* d = dialog();
    switch (e.key) {
    case Key::Return:
    case Key::Enter:
        if ((d->sheet || d->modal) && d->initialised)
            endDialog(ResultOK);
        break;
    case Key::Escape:
        if (d->initialised)
            endDialog(ResultCancel);
        break;
    default:
        break;
    }
}

int Dialog::doModal()
{
    DialogPrivate* d = dialog();
    // The posted deletion would run inside the loop below, before the result
    // is read.
    assert(!d->autoDelete && "a dialog that deletes itself cannot run modally");
    d->autoDelete = false;
    Application* app = Application::instance();
    if (app) {
        app->closeSplash();
        app->pushDialog(windowId());
    }
    d->modal = true;
    if (Window* p = getWindow(d->parent))
        p->setModalChildRunning(true);
    d->native->setModal(true);
    centerToParent();
    d->running = true;
    showWindow(true);
    while (d->running) {
        d->native->modalPass();
        CoreApp::processTasks();
    }
    d->native->setModal(false);
    return d->result;
}

void Dialog::beginModal(std::function<void(int)> completion)
{
    DialogPrivate* d = dialog();
    Application* app = Application::instance();
    if (app) {
        app->closeSplash();
        app->pushDialog(windowId());
    }
    m_completion = std::move(completion);
    if (Window* p = getWindow(d->parent))
        p->setModalChildRunning(true);
    d->sheet = true;
    d->native->setModal(true);
    // A sheet lies over its parent, as a modal dialog does.
    centerToParent();
    showWindow(true);
}

void Dialog::showModeless()
{
    DialogPrivate* d = dialog();
    m_completion = nullptr;
    if (d->persistName.empty())
        centerToParent();
    showWindow(true);
    d->native->setFloating(true);
}

void Dialog::endDialog(int result)
{
    // done() reads the fields: a value still being typed is in them first;
    // cancelling drops it.
    finishTyping(result != ResultCancel);
    if (!done(result))
        return;
    if (m_completion) {
        auto completion = m_completion;
        completion(result);
    }
    endModal(result);
}

void Dialog::endModal(int result)
{
    DialogPrivate* d = dialog();
    Window* parent = getWindow(d->parent);
    if (d->sheet || d->modal) {
        d->running = false;
        d->result = result;
        if (parent)
            parent->setModalChildRunning(false);
        d->native->show(false);
        if (d->modal) {
            d->modal = false;
        } else {
            d->native->setModal(false);
            d->sheet = false;
        }
        Application* app = Application::instance();
        if (app && app->activeDialogId() == windowId())
            app->popDialog();
        else if (app)
            app->dropDialog(windowId()); // under a dialog still running: leaves the top alone
    } else {
        d->native->show(false);
    }
    d->dismissWindow();
    if (parent)
        parent->activateWindow();
}

BoxLayout* Dialog::addButtons(BoxLayout* layout, int buttons)
{
    DialogPrivate* d = dialog();
    struct Spec
    {
        int value;
        const char* text;
        Button** slot;
    };
    const Spec specs[] = {{ResultOK, "OK", &d->okButton},
                          {ResultCancel, "Cancel", &d->cancelButton},
                          {ResultApply, "Apply", &d->applyButton}};
    for (const Spec& s : specs) {
        if (!(buttons & s.value))
            continue;
        Button* b = createButton(s.text);
        *s.slot = b;
        const int value = s.value;
        connect(b->clicked, [this, value] { endDialog(value); });
    }
    if (auto* v = dynamic_cast<VLayout*>(layout)) {
        auto* row = new HLayout(*this);
        row->setSpacing(8);
        row->addExpanded(new SpacerItem(*this), 1);
        for (Button* b : {d->applyButton, d->cancelButton, d->okButton})
            if (b)
                row->addItemFixed(b, DynValue(82));
        v->addRow(row);
        return row;
    }
    auto* column = new VLayout(*this);
    column->setMargins(8, 16, 16, 16);
    column->setSpacing(5);
    for (Button* b : {d->okButton, d->cancelButton, d->applyButton})
        if (b)
            column->addItem(b);
    layout->addItem(column);
    return column;
}

Button* Dialog::getButton(int which) const
{
    DialogPrivate* d = dialog();
    switch (which) {
    case ResultOK:
        return d->okButton;
    case ResultCancel:
        return d->cancelButton;
    case ResultApply:
        return d->applyButton;
    default:
        return nullptr;
    }
}

bool Dialog::isModal() const { return dialog()->modal; }
bool Dialog::isSheet() const { return dialog()->sheet; }
int Dialog::result() const { return dialog()->result; }

} // namespace ui
