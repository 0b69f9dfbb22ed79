#pragma once
// BankItemListView<T>: what the lists of one bank of the open file's user
// arpeggios, curves and live sets share. Row r shows slot r of the bank
// (empty slots included; no rows without a bank), its number padded to the
// digits of the row count, and the name column (1) in the drag image. Every
// edit goes to the document and ends with a refresh, a view update, the
// modified mark and an undo snapshot (finishEdit); moves inside the list
// keep the moved items together, a header click sorts the bank.
#include "core/Vector.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_ItemSorter.h"
#include "ui/NListView.h"

#include <string>

class X7_Document;
class XView;

// The order of one column of a bank's list in one direction.
template <class T>
class ColumnSorter : public XS_ItemSorter<T>
{
public:
    ColumnSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}

    int column;
    qv::SortDir direction;
};

template <class T>
class BankItemListView : public NListView
{
public:
    // Shows another bank (null: none); rebuilds the rows, keeps the current
    // row (row 0 without one) and reports the selection at once.
    void setBank(XS_Bank<T>* bank);
    XS_Bank<T>* bank() const { return m_bank; }
    // The item at a row, or null.
    T* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }
    // The view's document, or null.
    X7_Document* xdoc() const;

    int rows() const override;
    int dragColumn() const override { return 1; }
    int itemIconIndex(int) const override { return -1; }
    void onDropMove(int row) override;

    // Asks, then deletes the items of the selected rows.
    void deleteSelected();
    // The information box of the current row's item.
    void showInfo();

protected:
    // `noun` names an item in the questions ("Arpeggio", "Live Set").
    BankItemListView(ui::Window& window, XView* view, const char* noun);
    ~BankItemListView() override;

    // Whether the item counts as held for the selection operations (the
    // items with data by default).
    virtual bool holds(const T& item) const { return item.hasData(); }
    // The held items of the selected rows, in row order, and their number.
    qv::vector<T*> selectedHeld() const;
    int selectedHeldCount() const;
    // In-place renaming of the current row's name (at most 20 characters)
    // when it holds an item with data.
    void renameCurrent();
    // The number column of an item: its text and its sort value.
    std::string numberText(const T& item) const;
    static int numberValue(const T& item) { return item.contentNumber() & 0xFFFF; }
    void sortItems(const XS_ItemSorter<T>& sorter);
    // Refresh, view update, modified mark and undo snapshot.
    void finishEdit(bool updateView);
    // The window id of the parent for message boxes, or null.
    WindowId parentId() const;

    XView* m_view;
    XS_Bank<T>* m_bank = nullptr;

private:
    const char* m_noun;
};
