#pragma once
// A menu: an owned, ordered list of entries (commands, separators and
// submenus), each of which gives a command. The native menu behind it is a
// partner made by a backend that the platform layer installs at start-up;
// without one, populate does nothing and exec returns no command.
#include "ui/Command.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Window;
class Menu;

// An entry of a menu.
class IMenuItem
{
public:
    virtual ~IMenuItem() = default;
    // The command the entry shows; never null.
    virtual Command* command() = 0;
    // Prepares what the entry shows (submenus build their native menu).
    virtual void populate() {}
    // No entry of this toolkit is ever full.
    virtual bool isFull() const { return false; }
};

// An entry showing a command somebody else owns.
class RefMenuItem : public IMenuItem
{
public:
    explicit RefMenuItem(Command& command) : m_command(&command) {}
    // The window's command `id` (as `window.command(id)` gives it), or the
    // shared separator command when the window has none.
    explicit RefMenuItem(Command* windowCommand);
    Command* command() override { return m_command; }

    // The one separator command of every entry for an unknown window
    // command; made on first use, never deleted by an entry.
    static Command& separatorCommand();

private:
    Command* m_command;
};

// An entry that owns its command.
class OwnedMenuItem : public IMenuItem
{
public:
    explicit OwnedMenuItem(Command* command) : m_command(command) {}
    Command* command() override { return m_command.get(); }

private:
    std::unique_ptr<Command> m_command;
};

// A separator or a menu break, holding its command by value.
class SpecialMenuItem : public IMenuItem
{
public:
    explicit SpecialMenuItem(Command::Type type) : m_command(type) {}
    Command* command() override { return &m_command; }

private:
    Command m_command;
};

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

class Menu : public IMenuItem, public LeakDetector<Menu>
{
public:
    Menu();
    explicit Menu(const std::string& title);
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The menu's folder command; its title is the menu's title.
    Command* command() override { return &m_command; }
    // Builds the native menu from the entries. Menus that fill themselves
    // from outside data override it, refill, then call this.
    void populate() override;
    bool isFull() const override { return false; }

    // Shows the menu as a pop-up at `at` (screen coordinates; the pointer
    // when absent) and returns the command chosen, or null when dismissed.
    // Nothing is emitted.
    Command* exec(std::optional<Point> at = std::nullopt);
    // exec, then emits the chosen command's `triggered`: at once on the GUI
    // thread, posted otherwise. A dismissal emits nothing.
    void execCommand(std::optional<Point> at = std::nullopt);

    // Appends a submenu of type T built from `args`, titled `title`.
    template <class T = Menu, class... Args>
    T* addMenu(const std::string& title, Args&&... args)
    {
        auto menu = std::make_unique<T>(std::forward<Args>(args)...);
        menu->command()->setTitle(title);
        T* raw = menu.get();
        m_items.push_back(std::move(menu));
        return raw;
    }
    // Appends an entry that owns the command.
    Command* addCommand(Command* command);
    Command* addCommand(const std::string& title, const std::string& shortcut = {}, const std::string& iconName = {});
    // Appends an entry referring to the command; the caller keeps it alive.
    Command* addCommand(Command& command);
    // Appends an entry for the window's command `id`, or a separator line
    // when the window has none. (Any window type answering `command(id)`.)
    template <class W>
    Command* addCommand(W& window, int id)
    {
        return addItem(std::make_unique<RefMenuItem>(window.command(id)));
    }
    void addSeparator();
    void addMenuBreak();
    // Deletes every entry.
    void clear();

    // "&9 title", "1&0 title", "11 title".
    std::string titleWithNumber(const std::string& title, int n) const;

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
    Command* addItem(std::unique_ptr<IMenuItem> item);

private:
    Command m_command{Command::Folder};
    std::vector<std::unique_ptr<IMenuItem>> m_items;
    std::unique_ptr<MenuPrivate> m_d;
};

} // namespace ui
