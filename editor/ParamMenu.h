#pragma once
// ParamMenu: the pop-up menu of every value of one parameter. One checkable
// item per control value (the current one checked), titled with its display
// text, or for a table item with its name under nested submenus of its parent
// path ("A|B|Name" sits in A, then B). Items carry their value as int data.
#include "core/Vector.h"
#include "editor/ParamInfo.h"
#include "ui/Menu.h"

#include <string>

class ParamMenu : public ui::Menu
{
public:
    ParamMenu();
    ~ParamMenu() override;

    // Shows the value menu of `info` at `at` (screen coordinates) with
    // `current` checked; the value chosen, or -1 when dismissed. The menu is
    // gone when this returns.
    static int getValue(ui::Point at, ParamInfo& info, int current);

    // Copies the description into `info` and fills the menu from the copy.
    void init(ParamInfo& info, int current);
    // One item per control value of `info` (min to max), under `path`, with
    // the value base + v.
    void loadParam(qv::vector<std::string>&& path, int base, ParamInfo& info, int current);
    // Adds one item under its path of submenus; `names` are the submenu
    // titles then the item's title, used up on the way.
    void appendItem(ui::Menu& menu, ParamInfo& info, qv::vector<std::string>& names, int value, int current);

    ParamInfo info;
};
