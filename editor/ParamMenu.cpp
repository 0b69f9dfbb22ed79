/*
 * Builds a checkable menu from a parameter's range and returns the value picked. getValue creates
 * a temporary menu, init copies the description into it, loadParam turns the control values into
 * title paths, and appendItem walks or creates the submenus before adding the command. The chosen
 * number travels back as the command's int data.
 */
#include "editor/ParamMenu.h"

#include "core/ColorNames.h"
#include "core/StringUtils.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"

#include <memory>

namespace {

// The colour function of a colour provider name.
ui::Command::ColorFunction colorFunctionOf(const std::string& name)
{
    // The application's provider is preferred. Without an application the item text itself is
    // parsed as a colour, with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    if (MidiApp* app = theMidiApp())
        return app->colorProvider(name);
    return [](std::string_view text) {
        const Colors rgb = StringToColors(text);
        Color c;
        c.setRgb(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        c.setAlpha(255);
        return c;
    };
}

// The first submenu of `menu` with exactly that title that takes more
// items; null when there is none.
ui::Menu* findSubmenu(ui::Menu& menu, const std::string& title)
{
    for (const auto& item : menu.items()) {
        auto* sub = dynamic_cast<ui::Menu*>(item.get());
        // A full submenu is passed over, which makes appendItem open another one with the same
        // title.
        if (sub != nullptr && sub->command()->title() == title && !sub->isFull())
            return sub;
    }
    return nullptr;
}

} // namespace

ParamMenu::ParamMenu() = default;

ParamMenu::~ParamMenu() = default;

int ParamMenu::getValue(ui::Point at, ParamInfo& info, int current)
{
    auto menu = std::make_unique<ParamMenu>();
    menu->init(info, current);
    const ui::Command* chosen = menu->exec(at);
    int result = -1;
    if (chosen != nullptr) {
        // The number is copied out before the menu is destroyed. A chosen command that carries no
        // int yields 0, which keeps it apart from the -1 of a dismissed menu.
        const int* value = std::get_if<int>(&chosen->data);
        result = value != nullptr ? *value : 0;
    }
    menu.reset();
    return result;
}

void ParamMenu::init(ParamInfo& description, int current)
{
    info = description;
    loadParam({}, 0, info, current);
}

void ParamMenu::loadParam(qv::vector<std::string>&& path, int base, ParamInfo& param, int current)
{
    const bool items = param.hasItems();
    // The 64-bit counter lets the loop end even when max is the largest int, where an int counter
    // would overflow.
    for (int64_t v = param.min; v <= param.max; ++v) {
        const int value = static_cast<int>(v);
        qv::vector<std::string> names;
        if (!items) {
            names.push_back(param.displayValue(value));
        } else {
            // The range may reach past the table, so values without an item are left out.
            if (value < 0 || value >= static_cast<int>(param.table->size()))
                continue;
            std::string full = (*param.table)[std::size_t(value)].fullPathName();
            qx<char>::replace(full, "&", "&&");
            qx<char>::split(full, '|', names);
        }
        if (!path.empty()) {
            names.insert(names.begin(), std::make_move_iterator(path.begin()), std::make_move_iterator(path.end()));
            path.clear();
        }
        if (names.empty())
            continue;
        MidiApp* app = theMidiApp();
        // An application may refuse single entries by their full title path; without one, nothing
        // is filtered.
        if (app == nullptr || app->canAppendParamMenu(this, names))
            appendItem(*this, param, names, base + value, current);
    }
}

void ParamMenu::appendItem(ui::Menu& menu, ParamInfo& param, qv::vector<std::string>& names, int value, int current)
{
    ui::Menu* target = &menu;
    while (names.size() > 1) {
        ui::Menu* sub = findSubmenu(*target, names.front());
        if (sub != nullptr) {
            // Checking the submenus on the way shows where the current value sits. An existing
            // mark is not cleared here, because an earlier item of the same submenu may have set
            // it.
            if (value == current)
                sub->command()->setChecked(true);
        } else {
            sub = target->addMenu<ui::Menu>(names.front());
            sub->command()->setEnabled(true);
            sub->command()->setCheckable(true);
            sub->command()->setChecked(value == current);
        }
        names.erase(names.begin());
        target = sub;
    }
    if (names.empty())
        return;
    auto* command = new ui::Command(names.front());
    // The data already includes the base added by loadParam, and `current` is compared with that
    // same sum.
    command->data = value;
    command->setEnabled(true);
    command->setCheckable(true);
    command->setChecked(value == current);
    if (!param.color_provider.empty())
        command->setColorFunction(colorFunctionOf(param.color_provider));
    target->addCommand(command);
}
