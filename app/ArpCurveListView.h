#pragma once
// ArpCurveListView<T>: the list of the user arpeggios (T = XS_Arp) or user
// curves (T = XS_Curve) of the bank the document view shows: number, name,
// for arpeggios the category, and data size; rename in place, delete, move
// to another bank, paste from the main window's item clipboard, drag and
// drop, sort, information, and a tip naming the performances that use an
// item. ArpCurveTraits<T> holds what differs between the two kinds.
#include "app/BankItemListView.h"
#include "app/ItemListKeys.h"
#include "core/NaturalSorter.h"
#include "instrument/XS_Arp.h"

#include <string>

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
class ArpCurveSorter : public ColumnSorter<T>
{
public:
    using ColumnSorter<T>::ColumnSorter;
    using ColumnSorter<T>::column;
    using ColumnSorter<T>::direction;
    bool operator()(const T& a, const T& b) const override;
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
class ArpCurveListView : public BankItemListView<T>
{
public:
    using Traits = ArpCurveTraits<T>;
    using Base = BankItemListView<T>;
    using Base::curSel;
    using Base::deleteSelected;
    using Base::itemAt;
    using Base::parent;
    using Base::scaleUIX;
    using Base::selectedRows;
    using Base::selectedRowsCount;
    using Base::textColor;
    using Base::xdoc;

    ArpCurveListView(ui::Window& window, XView* view);
    ~ArpCurveListView() override;

    // ---- The model ------------------------------------------------------------
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int columns() const override { return Traits::columns; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    Variant itemValue(int row, int column) const override;
    // Items of another list dropped onto a row take the slots from that row
    // on; the notice names the items they replaced and the performances
    // that now use the dropped ones.
    void onDropCopy(int row, NListView* source) override;
    bool dropCopyReplacesRows() const override { return true; }
    Color itemColor(int row, int column) const override;
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override { return column >= 1 && column <= Traits::lastSortable; }

    // ---- Operations -------------------------------------------------------------
    // The items of the selected rows that hold data, in row order.
    qv::vector<T*> selectedItems() const { return this->selectedHeld(); }
    int selectedItemsCount() const { return this->selectedHeldCount(); }
    // In-place renaming of the current row's name (at most 20 characters)
    // when it holds an item with data.
    void editCurveName() { this->renameCurrent(); }
    void moveSelected(int bankNumber);
    // Pastes copies of the items over the slots from the position on (-1:
    // the current row, else 0); returns how many it wrote.
    int pasteItems(const qv::vector<T*>& items, int position);
    void paste(XS_ItemClipboard<T>& clipboard);

protected:
    using Base::finishEdit;
    using Base::m_bank;

    bool isUsed(const T& item) const;
};

extern template class ArpCurveSorter<XS_Arp>;
extern template class ArpCurveSorter<XS_Curve>;
extern template class ArpCurveListView<XS_Arp>;
extern template class ArpCurveListView<XS_Curve>;
