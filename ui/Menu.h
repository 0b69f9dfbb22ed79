#pragma once
// A menu: an owned, ordered list of entries (commands, separators and
// submenus). The native menu behind it is a partner made by a backend that
// the platform layer installs at start-up; without one, populate does
// nothing and exec returns no command.
#include "ui/Command.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Window;
class Menu;

// The native side of a menu.
class MenuPrivate
{
public:
    virtual ~MenuPrivate() = default;
    virtual void populate() = 0;
    virtual Command* exec(std::optional<Point> at) = 0;
    virtual void* handle() const = 0;
};
using MenuBackend = std::function<std::unique_ptr<MenuPrivate>(Menu&)>;
// Installs the maker of native menus for new menus; returns the previous one.
MenuBackend SetMenuBackend(MenuBackend backend);

class Menu : public IMenuItem
{
public:
    Menu();
    explicit Menu(const std::string& title);
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The menu's own command, of type -1; its title is the menu's title.
    Command* command() override { return &m_command; }
    // Builds the native menu from the entries.
    virtual void populate();
    // This platform never reports a menu as full.
    bool isFull() override { return false; }

    // Shows the menu as a pop-up at `at` (screen coordinates; the pointer
    // when absent) and returns the command chosen, or null when dismissed.
    Command* exec(std::optional<Point> at = std::nullopt);
    // exec, then emits the chosen command's `triggered`.
    void execCommand(std::optional<Point> at = std::nullopt);

    template <class T = Menu>
    T* addMenu(const std::string& title)
    {
        auto menu = std::make_unique<T>();
        menu->command()->setTitle(title);
        T* raw = menu.get();
        m_items.push_back(std::move(menu));
        return raw;
    }
    // Appends an entry for the command and takes ownership of it.
    Command* addCommand(Command* command);
    Command* addCommand(const std::string& title, const std::string& shortcut = {}, const std::string& icon = {});
    void addSeparator();
    // Deletes every entry.
    void clear();

    const std::vector<std::unique_ptr<IMenuItem>>& items() const { return m_items; }
    const std::string& title() const { return m_command.title(); }
    void* handle() const;
    MenuPrivate* priv() const { return m_d.get(); }

    // Set only for a window's menu bar.
    Window* window = nullptr;
    // True for a menu bar (its entries are the bar's menus).
    bool menuBar = false;

protected:
    // A menu that is only a model: no native menu is made for it.
    struct ModelOnly
    {
    };
    explicit Menu(ModelOnly);

private:
    Command m_command{{}, {}, {}, Command::Submenu};
    std::vector<std::unique_ptr<IMenuItem>> m_items;
    std::unique_ptr<MenuPrivate> m_d;
};

} // namespace ui
