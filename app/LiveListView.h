#pragma once
// The table of the live sets of one bank of the open file; row r shows
// slot r of the bank, empty live sets included. Without a bank it has no
// rows. Every edit of live sets started here or from the main window's Live
// Set commands runs through this list: rename in place, initialise, edit
// pages and slots in the live-set dialog, delete, move to another bank with
// the performances they use, paste, drag and drop, information.
#include "core/NaturalSorter.h"
#include "core/Vector.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_ItemSorter.h"
#include "instrument/XS_Live.h"
#include "ui/NListView.h"

#include <string>

class X7_Document;
class X7_LiveClipboard;
class XView;

// The order of a column: live sets in use before empty ones (XS_Live::isEmpty)
// in both directions; Pages by the number of used pages, Name in natural
// order.
class LiveSorter : public XS_ItemSorter<XS_Live>
{
public:
    LiveSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const XS_Live& a, const XS_Live& b) const override;

    int column;
    qv::SortDir direction;
};

class LiveListView : public NListView
{
public:
    LiveListView(ui::Window& window, XView* view);
    ~LiveListView() override;

    // Shows another bank (null: none); rebuilds the rows, keeps the current
    // row (row 0 without one) and reports the selection at once.
    void setBank(XS_Bank<XS_Live>* bank);
    XS_Bank<XS_Live>* bank() const { return m_bank; }
    // The item at a row, or null.
    XS_Live* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }
    // The view's document, or null.
    X7_Document* xdoc() const;

    // ---- The model ------------------------------------------------------------
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override { return 3; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    int dragColumn() const override { return 1; }
    void onDropCopy(int row, NListView* source) override;
    void onDropMove(int row) override;
    Color itemColor(int row, int column) const override;
    int itemIconIndex(int) const override { return -1; }
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override { return column == 1 || column == 2; }

    // ---- Operations -------------------------------------------------------------
    // The live sets in use (not empty) at the selected rows, in row order.
    qv::vector<XS_Live*> selectedLives() const;
    int selectedLivesCount() const;
    void showInfo();
    void initLiveSet();
    // Edits the pages and slots of the current live set in the live-set
    // dialog, on a copy written back on OK.
    void editLiveSet();
    void editLiveName();
    void pasteLives(X7_LiveClipboard& clipboard, int position);
    void deleteSelected();
    // Moves the selected live sets, and the performances of this bank they
    // use, into the bank with that number; all or nothing.
    void moveSelected(int bankNumber);

protected:
    // Refresh, view update, modified mark and undo snapshot.
    void finishEdit(bool updateView);

    XView* m_view;
    XS_Bank<XS_Live>* m_bank = nullptr;
};
