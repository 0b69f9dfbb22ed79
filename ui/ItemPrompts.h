#pragma once
// Ready-made small dialogs: pick one item of a list, tick several items of a
// list or of a tree of paths, open a file or web address with the desktop's
// application, start a program, and show an image in a window of its own.
// The tick dialogs remember per key which items were ticked (section = key,
// entries "0", "1", ... = 1 or 0) and their window size ("ItemSelect.<key>").
// GUI thread only.
#include "ui/Dialog.h"
#include "ui/WindowId.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NCheckListCtrl;
class NCheckTreeCtrl;

namespace ui {
class ValueCombo;
}

// The chosen item's text, or "" when cancelled or nothing is selected. An
// index outside the list preselects nothing; radio shows the items as one
// row of segments.
std::string PromptItem(std::string_view title, const std::string& label, std::vector<std::string> items, int index,
                       bool radio = false, WindowId parent = nullptr);
// The indices of the ticked items in ascending order, empty when cancelled.
// The ticks start as last stored under the key, else `ticked`.
std::vector<int> PromptItems(const std::string& icon, const std::vector<std::string>& items, std::string_view title,
                             const std::string& label, bool ticked, const std::string& key);
// The same over (path, label) pairs shown as a tree ("|" separates the
// folders of a path). Only fully ticked items count.
std::vector<int> PromptPathItems(const std::string& icon, const std::vector<std::pair<std::string, std::string>>& items,
                                 std::string_view title, const std::string& label, bool ticked,
                                 const std::string& key);

// Opens a web address (text starting with "http://" or "https://", any case)
// or an existing file with the desktop's application; for anything else it
// says why not: "File not found!" for a file that is not there, "Cannot
// open file" and why for one out of reach (no permission ...).
void PromptShellOpen(const std::string& path);
// Starts the program with the argument as one argument of its own (no
// shell), or says why not as above when the program file is missing or out
// of reach.
void PromptExecute(const std::string& path, const std::string& arguments);
// Shows the image file in a modeless window that deletes itself when closed;
// returns at once.
void ShowImageDlg(const std::string& path, std::string_view title, WindowId parent = nullptr);

// ---- The dialogs --------------------------------------------------------------

class PromptItemDlg : public ui::Dialog
{
public:
    PromptItemDlg(std::string_view title, const std::string& label, bool radio, WindowId parent);
    ~PromptItemDlg() override;
    ui::ValueCombo* combo() const { return m_combo; }

private:
    ui::ValueCombo* m_combo = nullptr;
};

class PromptItemsDlg : public ui::Dialog
{
public:
    PromptItemsDlg(std::string_view title, const std::string& label, const std::string& key);
    ~PromptItemsDlg() override;

    // Stores every tick under the key; on OK also collects the result.
    bool done(int result) override;
    // "all" ticks every item, anything else unticks every item.
    void onLink(std::string target);

    NCheckListCtrl* list() const { return m_list; }
    const std::vector<int>& chosen() const { return m_result; }

private:
    std::string m_key;
    std::vector<int> m_result;
    NCheckListCtrl* m_list = nullptr;
};

class PromptPathItemsDlg : public ui::Dialog
{
public:
    PromptPathItemsDlg(std::string_view title, const std::string& label, const std::string& key);
    ~PromptPathItemsDlg() override;

    bool done(int result) override;
    void onLink(std::string target);

    NCheckTreeCtrl* tree() const { return m_tree; }
    const std::vector<int>& chosen() const { return m_result; }

private:
    std::string m_key;
    std::vector<int> m_result;
    NCheckTreeCtrl* m_tree = nullptr;
};

class ImageDlg : public ui::Dialog
{
public:
    ImageDlg(std::string_view title, WindowId parent);
    ~ImageDlg() override;
};

// Called with every item dialog once it is built, before it runs (tests).
std::function<void(ui::Dialog&)> SetItemPromptOpened(std::function<void(ui::Dialog&)> opened);
