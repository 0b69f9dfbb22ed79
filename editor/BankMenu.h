#pragma once
// BankMenu: the pop-up menu that picks one patch of a bank set. By bank: one
// submenu per bank (under the set's group paths; the items directly when the
// set has one bank), one item "<program>  <name>" per program. By category:
// one submenu per category, taken from names "Category:Name", items
// "<bank>:<program> <name>", categories in the order of a device table.
// Items carry their patch (bank x 256 + program) as int data; the current
// patch and the submenus leading to it are checked.
//
// At most the first 256 names of a bank are listed: a program is one byte.
#include "core/Vector.h"
#include "midi/MidiMessage.h"
#include "ui/Menu.h"

#include <functional>
#include <string>

class BankSet;
class MidiDevice;

class BankMenu : public ui::Menu
{
public:
    using NameProvider = std::function<std::string(Patch)>;

    BankMenu();
    ~BankMenu() override;

    // Shows the patch menu at `at` (screen coordinates); the patch chosen,
    // or no patch (0xFFFFFF) when dismissed. The menu is gone when this
    // returns.
    static Patch getPatch(ui::Point at, MidiDevice& device, BankSet& set, Patch current, bool byCategory,
                          const std::string& categoryTable, NameProvider provider);

    void loadByBank(MidiDevice& device, Patch current, BankSet& set);
    void loadByCategory(MidiDevice& device, Patch current, BankSet& set, const std::string& categoryTable);
    // The submenus of the group path `parts` under `menu` (reused by title,
    // checked with `checked`), and a new submenu `title` inside them.
    ui::Menu* addMenu(ui::Menu& menu, qv::vector<std::string>& parts, const std::string& title, bool checked);

    // When set, the menu by bank shows its names instead of the bank's.
    NameProvider nameProvider;

    // Programs listed per bank.
    static constexpr int maxPrograms = 256;
};
