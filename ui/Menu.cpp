#include "ui/Menu.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"

#include <utility>

namespace ui {

namespace {
MenuBackend& backend()
{
    static MenuBackend b;
    return b;
}
} // namespace

MenuBackend SetMenuBackend(MenuBackend next)
{
    return std::exchange(backend(), std::move(next));
}

Command& RefMenuItem::separatorCommand()
{
    // Lives for the whole process: entries refer to it and never delete it.
    static Command* const separator = new Command(Command::Separator);
    return *separator;
}

RefMenuItem::RefMenuItem(Command* windowCommand)
    : m_command(windowCommand ? windowCommand : &separatorCommand())
{
}

Menu::Menu()
{
    if (backend())
        m_d = backend()(*this);
}

Menu::Menu(ModelOnly) {}

Menu::Menu(const std::string& title) : Menu()
{
    m_command.setTitle(title);
}

Menu::~Menu()
{
    // The native side goes first, so that nothing it holds refers to the
    // entries while they are deleted; the folder command goes last.
    m_d.reset();
    m_items.clear();
}

void Menu::populate()
{
    if (m_d)
        m_d->populate();
}

Command* Menu::exec(std::optional<Point> at)
{
    return m_d ? m_d->exec(at) : nullptr;
}

void Menu::execCommand(std::optional<Point> at)
{
    // The signal emits at once on the GUI thread and posts elsewhere.
    if (Command* c = exec(at))
        c->triggered();
}

Command* Menu::addItem(std::unique_ptr<IMenuItem> item)
{
    Command* c = item->command();
    m_items.push_back(std::move(item));
    return c;
}

Command* Menu::addCommand(Command* command)
{
    return addItem(std::make_unique<OwnedMenuItem>(command));
}

Command* Menu::addCommand(const std::string& title, const std::string& shortcut, const std::string& iconName)
{
    return addCommand(new Command(title, shortcut, iconName));
}

Command* Menu::addCommand(Command& command)
{
    return addItem(std::make_unique<RefMenuItem>(command));
}

void Menu::addSeparator()
{
    addItem(std::make_unique<SpecialMenuItem>(Command::Separator));
}

void Menu::addMenuBreak()
{
    addItem(std::make_unique<SpecialMenuItem>(Command::MenuBreak));
}

void Menu::clear()
{
    m_items.clear();
}

std::string Menu::titleWithNumber(const std::string& title, int n) const
{
    if (n <= 9)
        return qv::sprintf("&%d %s", n, title);
    if (n == 10)
        return qv::sprintf("1&0 %s", title);
    return qv::sprintf("%d %s", n, title);
}

void* Menu::handle() const
{
    return m_d ? m_d->handle() : nullptr;
}

} // namespace ui
