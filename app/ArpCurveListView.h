#pragma once
// ArpCurveListView<T>: the list of the user arpeggios (T = XS_Arp) or user
// curves (T = XS_Curve) of the bank the document view shows: number, name,
// for arpeggios the category, and data size; rename in place, delete, move
// to another bank, paste from the main window's item clipboard, drag and
// drop, sort, information, and a tip naming the performances that use an
// item. ArpCurveTraits<T> holds what differs between the two kinds.
#include "app/ItemListKeys.h"
#include "core/NaturalSorter.h"
#include "core/Vector.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_ItemSorter.h"
#include "ui/NListView.h"

#include <string>

class X7_Document;
class XView;
template <class T>
class XS_ItemClipboard;

template <class T>
struct ArpCurveTraits;

template <>
struct ArpCurveTraits<XS_Arp>
{
    static constexpr int columns = 5;
    static constexpr int sizeColumn = 3;
    static constexpr int lastSortable = 3;
    static constexpr const char* noun = "Arpeggio";
    static constexpr const char* pasteWarning = "Could not paste all Arpeggios!";
    static constexpr ItemList list = ItemList::Arpeggios;
};

template <>
struct ArpCurveTraits<XS_Curve>
{
    static constexpr int columns = 4;
    static constexpr int sizeColumn = 2;
    static constexpr int lastSortable = 2;
    static constexpr const char* noun = "Curve";
    static constexpr const char* pasteWarning = "Could not paste all Curves!";
    static constexpr ItemList list = ItemList::Curves;
};

// The order of a column: items with data before items without in both
// directions; names in natural order; arpeggio categories by code; sizes by
// bytes.
template <class T>
class ArpCurveSorter : public XS_ItemSorter<T>
{
public:
    ArpCurveSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const T& a, const T& b) const override;

    int column;
    qv::SortDir direction;
};

class ArpSorter : public ArpCurveSorter<XS_Arp>
{
public:
    using ArpCurveSorter<XS_Arp>::ArpCurveSorter;
};

class CurveSorter : public ArpCurveSorter<XS_Curve>
{
public:
    using ArpCurveSorter<XS_Curve>::ArpCurveSorter;
};

template <class T>
class ArpCurveListView : public NListView
{
public:
    using Traits = ArpCurveTraits<T>;

    ArpCurveListView(ui::Window& window, XView* view);
    ~ArpCurveListView() override;

    // Shows another bank (null: none); rebuilds the rows, keeps the current
    // row (row 0 without one) and reports the selection at once.
    void setBank(XS_Bank<T>* bank);
    XS_Bank<T>* bank() const { return m_bank; }
    // The item at a row, or null.
    T* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }
    // The view's document, or null.
    X7_Document* xdoc() const;

    // ---- The model ------------------------------------------------------------
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override { return Traits::columns; }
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
    bool enableSort(int column) const override { return column >= 1 && column <= Traits::lastSortable; }

    // ---- Operations -------------------------------------------------------------
    // The items of the selected rows that hold data, in row order.
    qv::vector<T*> selectedItems() const;
    int selectedItemsCount() const;
    // In-place renaming of the current row's name (at most 20 characters)
    // when it holds an item with data.
    void editCurveName();
    void deleteSelected();
    void moveSelected(int bankNumber);
    // Pastes copies of the items over the slots from the position on (-1:
    // the current row, else 0).
    void pasteItems(const qv::vector<T*>& items, int position);
    void paste(XS_ItemClipboard<T>& clipboard);
    void showInfo();

protected:
    // Refresh, view update, modified mark and undo snapshot.
    void finishEdit(bool updateView);
    bool isUsed(const T& item) const;

    XView* m_view;
    XS_Bank<T>* m_bank = nullptr;
};

extern template class ArpCurveSorter<XS_Arp>;
extern template class ArpCurveSorter<XS_Curve>;
extern template class ArpCurveListView<XS_Arp>;
extern template class ArpCurveListView<XS_Curve>;
