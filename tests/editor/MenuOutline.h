#pragma once
// Reading built menu models in tests: an outline text of titles ("*" after a
// checked entry, submenus in braces), the commands in order, and a scripted
// native menu that answers exec with the entry of a given title.
#include "ui/Menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace menutest {

// "A*{a1,B{b1*}},top": titles in order, "*" after checked entries.
inline std::string outline(ui::Menu& menu)
{
    std::string text;
    for (const auto& item : menu.items()) {
        if (!text.empty())
            text += ',';
        ui::Command* c = item->command();
        text += c->title();
        if (c->isChecked())
            text += '*';
        if (auto* sub = dynamic_cast<ui::Menu*>(item.get()))
            text += '{' + outline(*sub) + '}';
    }
    return text;
}

// Every command of the menu and its submenus, depth first; submenus' own
// commands come before their entries.
inline void collect(ui::Menu& menu, std::vector<ui::Command*>& out, bool withFolders = true)
{
    for (const auto& item : menu.items()) {
        auto* sub = dynamic_cast<ui::Menu*>(item.get());
        if (sub == nullptr || withFolders)
            out.push_back(item->command());
        if (sub != nullptr)
            collect(*sub, out, withFolders);
    }
}

inline std::vector<ui::Command*> commands(ui::Menu& menu, bool withFolders = true)
{
    std::vector<ui::Command*> out;
    collect(menu, out, withFolders);
    return out;
}

inline int checkedCount(ui::Menu& menu)
{
    int n = 0;
    for (ui::Command* c : commands(menu))
        n += c->isChecked() ? 1 : 0;
    return n;
}

// While alive, new menus get a native part whose exec picks the first entry
// (of the menu and its submenus) titled `choice`, or nothing when no title is
// set; `seen` runs at exec with the menu shown.
class ScriptedMenus
{
public:
    explicit ScriptedMenus(std::optional<std::string> choice, std::function<void(ui::Menu&)> seen = {})
        : m_choice(std::move(choice)), m_seen(std::move(seen))
    {
        m_previous = ui::SetMenuBackend([this](ui::Menu& menu) { return std::make_unique<Part>(*this, menu); });
    }
    ~ScriptedMenus() { ui::SetMenuBackend(m_previous); }
    ScriptedMenus(const ScriptedMenus&) = delete;
    ScriptedMenus& operator=(const ScriptedMenus&) = delete;

    int execs = 0;

private:
    class Part : public ui::MenuPrivate
    {
    public:
        Part(ScriptedMenus& owner, ui::Menu& menu) : m_owner(owner), m_menu(menu) {}
        void populate() override {}
        void* handle() const override { return nullptr; }
        ui::Command* exec(std::optional<ui::Point>) override
        {
            ++m_owner.execs;
            if (m_owner.m_seen)
                m_owner.m_seen(m_menu);
            if (!m_owner.m_choice)
                return nullptr;
            for (ui::Command* c : commands(m_menu, false)) {
                if (c->title() == *m_owner.m_choice)
                    return c;
            }
            return nullptr;
        }

    private:
        ScriptedMenus& m_owner;
        ui::Menu& m_menu;
    };

    std::optional<std::string> m_choice;
    std::function<void(ui::Menu&)> m_seen;
    ui::MenuBackend m_previous;
};

} // namespace menutest
