#pragma once
// Menus that fill themselves from outside data: a most-recently-used list
// kept in the settings (`MruMenu`, and `MruFileMenu` for files with their
// sizes as suffixes), and a pop-up built from a folder tree (`FolderMenu`).
#include "core/Settings.h"
#include "ui/Menu.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

class MruMenu : public Menu, public Connector
{
public:
    // `slots` owned entries; the list is stored under `key` in the unnamed
    // settings section, newest first.
    MruMenu(int slots, std::string key);
    ~MruMenu() override;

    // Emitted with the chosen entry.
    qv::signal<std::string> selected;
    const std::string key;

    using List = Settings::StringList;
    // The stored list, cut to the slot count, every entry in normal form.
    List fromRegistry() const;
    // Cuts `list` to the slot count, normalises its entries in place and
    // stores it.
    void toRegistry(List& list) const;
    // Moves the entry to the top of the stored list, then refreshes.
    void addItem(const std::string& entry);
    // Removes the entry from the stored list, then refreshes.
    void removeItem(const std::string& entry);
    // Refreshes, then returns the data of the slot's command.
    Command::Data dataAt(int slot);
    int slotCount() const { return int(m_slots.size()); }
    Command* slot(int index) const { return m_slots.at(std::size_t(index)); }

    // Refreshes the slots from the stored list (titles, data, suffixes,
    // visibility), then builds the native menu.
    void populate() override;

    virtual std::string fixItem(const std::string& entry) const { return entry; }
    virtual std::string mruItemTitle(const std::string& entry) const { return entry; }
    virtual std::string mruItemSuffix(const std::string& entry) const;

    // An int as its digits, a string unchanged, anything else empty.
    static std::string dataText(const Command::Data& data);

private:
    std::vector<Command*> m_slots;
};

class MruFileMenu : public MruMenu
{
public:
    using MruMenu::MruMenu;

    // Absolute, with forward slashes only.
    std::string fixItem(const std::string& path) const override;
    std::string mruItemTitle(const std::string& path) const override;
    // The file size ("1.50 KB"), empty for a missing file, "--" when the
    // check has not answered within 50 ms. At most one check per path runs
    // at a time: while it hangs, the path shows "--" and no new check starts.
    std::string mruItemSuffix(const std::string& path) const override;

    // The existence check the size checks use (tests replace it); returns
    // the previous one.
    using FileExistsFunction = std::function<bool(const std::string&)>;
    static FileExistsFunction setFileExists(FileExistsFunction f);
    // Number of size-check threads started so far.
    static int checksStarted();
};

} // namespace ui

class FolderMenu : public ui::Menu
{
public:
    // Fills `menu` from `folder`: sub-folders first (as submenus, when
    // `subfolders`), then the files with one of `extensions`. Returns whether
    // `current` is among the listed files. A folder already on the current
    // descent (a link back into the tree) is skipped.
    static bool addFolder(ui::Menu* menu, const std::string& folder, const qv::vector<std::string>& extensions,
                          const std::string& current, bool subfolders);
    // Pops up the menu of `folder` at `at` and returns the chosen file's
    // path, or "" (also without showing anything when there is no entry).
    static std::string getFilename(ui::Point at, const std::string& folder, const qv::vector<std::string>& extensions,
                                   const std::string& current);
};
