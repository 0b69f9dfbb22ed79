#pragma once
// The table of the live sets of one bank of the open file; row r shows
// slot r of the bank, empty live sets included. Without a bank it has no
// rows. Every edit of live sets started here or from the main window's Live
// Set commands runs through this list: rename in place, initialise, edit
// pages and slots in the live-set dialog, delete, move to another bank with
// the performances they use, paste, drag and drop, information.
#include "app/BankItemListView.h"
#include "core/NaturalSorter.h"
#include "instrument/XS_Live.h"

#include <string>

class X7_LiveClipboard;

// The order of a column: live sets in use before empty ones (itemInUse)
// in both directions; Pages by the number of used pages, Name in natural
// order.
class LiveSorter : public ColumnSorter<XS_Live>
{
public:
    using ColumnSorter::ColumnSorter;
    bool operator()(const XS_Live& a, const XS_Live& b) const override;
};

class LiveListView : public BankItemListView<XS_Live>
{
public:
    LiveListView(ui::Window& window, XView* view);
    ~LiveListView() override;

    // ---- The model ------------------------------------------------------------
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int columns() const override { return 3; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    void onDropCopy(int row, NListView* source) override;
    Color itemColor(int row, int column) const override;
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override { return column == 1 || column == 2; }

    // ---- Operations -------------------------------------------------------------
    // The live sets in use (not empty) at the selected rows, in row order.
    qv::vector<XS_Live*> selectedLives() const { return selectedHeld(); }
    int selectedLivesCount() const { return selectedHeldCount(); }
    void initLiveSet();
    // Edits the pages and slots of the current live set in the live-set
    // dialog, on a copy written back on OK.
    void editLiveSet();
    void editLiveName() { renameCurrent(); }
    void pasteLives(X7_LiveClipboard& clipboard, int position);
    // Moves the selected live sets, and the performances of this bank they
    // use, into the bank with that number; all or nothing.
    void moveSelected(int bankNumber);

private:
    // Whether the clipboard holds live sets this document can take (a
    // conversion that is not supported says so).
    bool canPaste(const X7_LiveClipboard& clipboard) const;
    // Writes the clipboard's live sets into the slots, in order, as one edit,
    // selects them and warns when some found no slot.
    void pasteInto(X7_LiveClipboard& clipboard, const qv::vector<int>& slots);

protected:
    // The selection operations take the live sets in use (itemInUse); a
    // stored one without a used slot is not copied or moved.
    bool holds(const XS_Live& live) const override;
};
