/*
 * Builds a pop-up menu of patches, runs it and turns the picked item into a patch. getPatch makes
 * the menu, fills it through loadByBank or loadByCategory, and reads the int stored in the command
 * that exec returns. Both loaders create their items through patchItem, so bank and program travel
 * packed in one integer. The loaders append to the menu they are called on, so it is filled once,
 * before it is shown.
 */
#include "editor/BankMenu.h"

#include "core/StringUtils.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

void check(ui::Command& command)
{
    command.setEnabled(true);
    command.setCheckable(true);
    command.setChecked(true);
}

std::string doubledAmpersands(std::string text)
{
    return std::move(qx<char>::replace(text, "&", "&&"));
}

// The first submenu of `menu` with exactly that title that takes more
// items, else a new one appended.
ui::Menu* submenuTitled(ui::Menu& menu, const std::string& title)
{
    for (const auto& item : menu.items()) {
        // Plain commands fail the cast and are passed over. A full submenu is passed over too, so
        // a long category continues in a second submenu of the same title.
        auto* sub = dynamic_cast<ui::Menu*>(item.get());
        if (sub != nullptr && sub->command()->title() == title && !sub->isFull())
            return sub;
    }
    return menu.addMenu<ui::Menu>(title);
}

ui::Command* patchItem(ui::Menu& menu, const std::string& title, Patch patch, Patch current)
{
    auto* command = new ui::Command(title);
    command->data = static_cast<int>(patch.value);
    if (patch == current)
        check(*command);
    menu.addCommand(command);
    return command;
}

int programCount(const DeviceBank& bank)
{
    // The cap keeps a program inside the low byte that patchOf gives it: 300 names yield 256
    // items.
    return static_cast<int>(std::min<std::size_t>(bank.names.size(), BankMenu::maxPrograms));
}

Patch patchOf(const DeviceBank& bank, int program)
{
    // Bank 2, program 5 gives 0x0205. A program above 255 would spill into the bank bits.
    return Patch(uint32_t(bank.bank) << 8 | uint32_t(program));
}

} // namespace

BankMenu::BankMenu() = default;

BankMenu::~BankMenu() = default;

Patch BankMenu::getPatch(ui::Point at, MidiDevice& device, BankSet& set, Patch current, bool byCategory,
                         const std::string& categoryTable, NameProvider provider)
{
    auto menu = std::make_unique<BankMenu>();
    menu->nameProvider = std::move(provider);
    if (byCategory)
        menu->loadByCategory(device, current, set, categoryTable);
    else
        menu->loadByBank(device, current, set);
    const ui::Command* chosen = menu->exec(at);
    Patch result;
    // A dismissed menu leaves result at its default, no patch. A command that holds no int gives
    // patch 0.
    if (chosen != nullptr) {
        const int* value = std::get_if<int>(&chosen->data);
        result = Patch(value != nullptr ? uint32_t(*value) : 0u);
    }
    // The chosen command belongs to this menu, so its data has to be read before the menu is
    // destroyed.
    menu.reset();
    return result;
}

void BankMenu::loadByBank(MidiDevice& device, Patch current, BankSet& set)
{
    const DeviceBank* currentBank = nullptr;
    for (const DeviceBank* bank : set.banks) {
        if (bank != nullptr && bank->bank == current.bank()) {
            currentBank = bank;
            break;
        }
    }
    for (const DeviceBank* bank : set.banks) {
        if (bank == nullptr)
            continue;
        ui::Menu* bankMenu = this;
        // Null entries count here as well, so one bank beside a null entry still gets its own
        // submenu.
        if (set.banks.size() >= 2) {
            const bool checked = current.isComplete() && bank == currentBank;
            const auto group = set.groups.find(bank);
            if (group != set.groups.end() && !group->second.empty()) {
                qv::vector<std::string> parts = qx<char>::split(group->second, '|');
                bankMenu = addMenu(*this, parts, bank->name, checked);
            } else {
                // The qualified name is needed because BankMenu::addMenu hides the base class
                // template.
                bankMenu = ui::Menu::addMenu<ui::Menu>(bank->name);
            }
            if (checked)
                check(*bankMenu->command());
        }
        for (int i = 0; i < programCount(*bank); ++i) {
            const Patch p = patchOf(*bank, i);
            const std::string name = nameProvider ? nameProvider(p) : bank->names[std::size_t(i)];
            patchItem(*bankMenu, doubledAmpersands(device.printProgram(p) + "  " + name), p, current);
        }
    }
}

ui::Menu* BankMenu::addMenu(ui::Menu& menu, qv::vector<std::string>& parts, const std::string& title, bool checked)
{
    ui::Menu* target = &menu;
    // Consumes the path from the front: Synth, Lead descends two levels, and parts is empty on
    // return.
    while (!parts.empty()) {
        target = submenuTitled(*target, parts.front());
        if (checked)
            check(*target->command());
        parts.erase(parts.begin());
    }
    return target->addMenu<ui::Menu>(title);
}

void BankMenu::loadByCategory(MidiDevice& device, Patch current, BankSet& set, const std::string& categoryTable)
{
    std::unordered_map<std::string, int> order;
    if (!categoryTable.empty()) {
        if (const DeviceTable* table = device.createTable(categoryTable)) {
            // If a name occurs twice in the table, the later value wins.
            for (const TableData& item : *table)
                order[item.name] = item.value;
        }
    }

    struct Record
    {
        Patch patch;
        // Points into the set's bank, which must stay unchanged until the items are built.
        const std::string* bank;
        std::string category;
        std::string name;
    };
    std::vector<Record> records;
    for (const DeviceBank* bank : set.banks) {
        if (bank == nullptr)
            continue;
        for (int i = 0; i < programCount(*bank); ++i) {
            std::string name = doubledAmpersands(bank->names[std::size_t(i)]);
            // Searching from index 1 keeps the category from being empty: ":Lead" is left out,
            // while "Bass:Slap" goes under Bass and keeps its whole name in the item.
            const std::size_t colon = name.find(':', 1);
            if (colon == std::string::npos)
                continue;
            std::string category = name.substr(0, colon);
            records.push_back({patchOf(*bank, i), &bank->name, std::move(category), std::move(name)});
        }
    }

    if (!order.empty()) {
        const auto rank = [&order](const Record& r) {
            const auto it = order.find(r.category);
            // A category missing from the table ranks as 0, level with a table value of 0.
            return it == order.end() ? 0 : it->second;
        };
        // Stability keeps bank and program order among records of equal rank.
        std::stable_sort(records.begin(), records.end(),
                         [&rank](const Record& a, const Record& b) { return rank(a) < rank(b); });
    }

    for (const Record& record : records) {
        ui::Menu* sub = submenuTitled(*this, record.category);
        if (record.patch == current)
            check(*sub->command());
        const std::string program = device.printProgram(record.patch);
        std::string title = *record.bank + ":";
        if (!program.empty())
            title += program + " ";
        title += record.name;
        patchItem(*sub, title, record.patch, current);
    }
}
