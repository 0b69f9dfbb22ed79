#pragma once
// PageListView: the left list of the live-set dialog, the 16 pages of the
// live set being edited with their names and used-slot counts. It works on
// the dialog's copy of the live-set data: it never marks the document
// modified; Initialize, Delete, Paste and Start From... emit `changed`.
//
// The performance chooser that Start From... and the slot list's Select
// Performance pop up is BankMenu::getPatch unless replaced (tests).
#include "app/LiveItemListView.h"
#include "core/NaturalSorter.h"
#include "editor/BankMenu.h"
#include "instrument/XS_DLST.h"

#include <functional>
#include <string>
#include <vector>

class BankSet;
class MidiDevice;

// The chooser of one performance: at a screen point, from the device's bank
// set, with the current patch checked, by category when the table name is
// not empty; the chosen patch or an incomplete one when closed.
using LivePerfChooser = std::function<Patch(ui::Point at, MidiDevice* device, BankSet& set, Patch current,
                                            const std::string& categoryTable, BankMenu::NameProvider namer)>;
// Installs the chooser (empty: BankMenu::getPatch) and returns the previous.
LivePerfChooser SetLivePerfChooser(LivePerfChooser chooser);
// Pops up the installed chooser.
Patch ChooseLivePerf(ui::Point at, MidiDevice* device, BankSet& set, Patch current, const std::string& categoryTable,
                     BankMenu::NameProvider namer);

// One entry of the page and slot lists' pop-up menus; an empty title makes
// a separator.
struct LiveMenuEntry
{
    std::string title;
    std::string shortcut;
    std::string icon;
    bool enabled = false;
    std::function<void()> action;
};
// Shows the entries as a pop-up menu at the pointer and runs the chosen one.
void RunLiveMenu(const std::vector<LiveMenuEntry>& entries);

class PageSorter
{
public:
    PageSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const XS_DLST::Page& a, const XS_DLST::Page& b) const;

    int column;
    qv::SortDir direction;
};

// The used slots of a page.
int UsedSlotCount(const XS_DLST::Page& page);

class PageListView : public LiveItemListView<XS_DLST::Page>
{
public:
    PageListView(ui::Window& window, XS_DLST* data, XView* view);
    ~PageListView() override;

    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    Color itemColor(int row, int column) const override;

    // The page at a row, null when the row is no page.
    XS_DLST::Page* pageAt(int row) const { return itemAt(row); }
    XS_DLST::Page* selectedPage() const { return itemAt(curSel()); }
    // Copies of the selected pages in ascending row order.
    qv::vector<XS_DLST::Page> selectedPages() const { return selectedItems(); }
    void initSelected();
    void deleteSelected();
    void copyPages() { copyItems(); }
    void pastePages(const qv::vector<XS_DLST::Page>& pages, int position) { pasteItems(pages, position); }
    void renamePage() { renameItem(); }
    void startFrom();
    // The pages the slots of the current page take from patch p on (the
    // heart of Start From...); p must be complete.
    void fillFrom(XS_DLST::Page& page, Patch p) const;

private:
    qv::vector<XS_DLST::Page>* items() const override { return m_data ? &m_data->pages : nullptr; }

    XS_DLST* m_data;
};
