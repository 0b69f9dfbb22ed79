#include "ui/Menu.h"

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
    // entries while they are deleted.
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
    if (Command* c = exec(at))
        c->triggered();
}

Command* Menu::addCommand(Command* command)
{
    m_items.emplace_back(command);
    return command;
}

Command* Menu::addCommand(const std::string& title, const std::string& shortcut, const std::string& icon)
{
    return addCommand(new Command(title, shortcut, icon));
}

void Menu::addSeparator()
{
    m_items.push_back(std::make_unique<Command>(std::string(), std::string(), std::string(), Command::Separator));
}

void Menu::clear()
{
    m_items.clear();
}

void* Menu::handle() const
{
    return m_d ? m_d->handle() : nullptr;
}

} // namespace ui
