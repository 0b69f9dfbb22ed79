/*
 * Holds the behaviour that the arpeggio, curve and live lists share: showing a bank, numbering
 * rows, collecting the selection and editing. An edit checks for a document and a bank, lets the
 * document change the bank, and then calls finishEdit to refresh the list and notify the view.
 * Until setBank supplies a bank there are no rows and the edits return early.
 */
#include "app/BankItemListView.h"

#include "app/LiveItemListView.h"
#include "app/XView.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Live.h"
#include "ui/MessageBox.h"

#include <algorithm>

namespace {

// Decimal digits of a row count.
int digitsOf(int count)
{
    // Starts at 1 so that a count of 0 still has a width; 128 goes to 12 and then 1, giving 3.
    int digits = 1;
    for (int n = count; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// These overloads let deleteSelected, written once for all kinds, reach the document method for
// its own kind.
void deleteItems(X7_Document& doc, XS_Bank<XS_Arp>* bank, const qv::vector<int>& rows) { doc.deleteArps(bank, rows); }
void deleteItems(X7_Document& doc, XS_Bank<XS_Curve>* bank, const qv::vector<int>& rows)
{
    doc.deleteCurves(bank, rows);
}
void deleteItems(X7_Document& doc, XS_Bank<XS_Live>* bank, const qv::vector<int>& rows)
{
    doc.deleteLives(bank, rows);
}

} // namespace

template <class T>
BankItemListView<T>::BankItemListView(ui::Window& window, XView* view, const char* noun)
    : NListView(window), m_view(view), m_noun(noun)
{
    setDragDropEnabled(true);
    // Return and Enter stay with the list instead of a dialog's default button.
    setFlags(flags() | KeepsReturn);
}

template <class T>
BankItemListView<T>::~BankItemListView() = default;

template <class T>
X7_Document* BankItemListView<T>::xdoc() const
{
    return m_view ? m_view->xdoc() : nullptr;
}

template <class T>
WindowId BankItemListView<T>::parentId() const
{
    return parent() ? parent()->windowId() : nullptr;
}

template <class T>
void BankItemListView<T>::setBank(XS_Bank<T>* bank)
{
    // Read before the refresh so the same row can stay current in the new bank. If that bank is
    // too short for it, row 0 is chosen.
    const int row = curSel();
    m_bank = bank;
    updateContents(true, false);
    setCurSel(row >= 0 && row < rows() ? row : 0, {});
    flushSelectionChanged();
}

template <class T>
int BankItemListView<T>::rows() const
{
    return m_bank ? static_cast<int>(m_bank->items.size()) : 0;
}

template <class T>
std::string BankItemListView<T>::numberText(const T& item) const
{
    // Numbers are shown from 1 and share the width of the row count: with 128 rows, value 4
    // appears as 5 in a width of three.
    return qv::itos_width(numberValue(item) + 1, digitsOf(rows()));
}

template <class T>
qv::vector<T*> BankItemListView<T>::selectedHeld() const
{
    qv::vector<T*> items;
    qv::vector<int> rows = selectedRows();
    // The selection is not assumed to be in row order, and pasting or dropping relies on this
    // order.
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (T* item = itemAt(row); item && holds(*item))
            items.push_back(item);
    return items;
}

template <class T>
int BankItemListView<T>::selectedHeldCount() const
{
    int n = 0;
    // Applies the same test as selectedHeld, without building the list; the two have to stay in
    // step for the count to match.
    visitSelected([&](int row) {
        const T* item = itemAt(row);
        n += item && holds(*item) ? 1 : 0;
    });
    return n;
}

template <class T>
void BankItemListView<T>::renameCurrent()
{
    const int row = curSel();
    // Opens the editor on column 1 with a limit of 20. Nothing is changed here; the new text
    // arrives later through itemEdited.
    if (const T* item = itemAt(row); item && item->hasData())
        beginEdit(row, 1, 20);
}

template <class T>
void BankItemListView<T>::finishEdit(bool updateView)
{
    // The list is refreshed before the view hears of the edit. Deleting passes true, while
    // reordering and sorting within the bank pass false.
    updateContents(false, false);
    if (m_view)
        m_view->listEdited(updateView);
}

template <class T>
void BankItemListView<T>::deleteSelected()
{
    X7_Document* doc = xdoc();
    const int n = selectedRowsCount();
    if (!doc || !m_bank || n == 0)
        return;
    if (!yesNo(qv::sprintf("Are you sure you want to delete the selected %s?", PrintNoun(m_noun, n)), "Delete",
               parentId()))
        return;
    // The rows are read after the question is answered, and refusing it leaves the document
    // untouched.
    deleteItems(*doc, m_bank, selectedRows());
    finishEdit(true);
}

template <class T>
void BankItemListView<T>::showInfo()
{
    const T* item = itemAt(curSel());
    const X7_Document* doc = xdoc();
    if (item && doc)
        info(item->info(doc->model), {}, parentId());
}

template <class T>
void BankItemListView<T>::onDropMove(int row)
{
    X7_Document* doc = xdoc();
    const qv::vector<int> moved = selectedRows();
    if (!doc || !m_bank || moved.empty())
        return;
    int position = row;
    if (!doc->reorganizeItems(m_bank, position, moved))
        return;
    finishEdit(false);
    // Selecting comes after the refresh and starts at position: three moved rows at position 10
    // select rows 10 to 12.
    SelectRowBlock(*this, position, static_cast<int>(moved.size()));
}

template <class T>
void BankItemListView<T>::sortItems(const XS_ItemSorter<T>& sorter)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank)
        return;
    // Reorders the items in the bank itself, not just their display, hence the edit notice that
    // follows.
    doc->sortItems(m_bank, sorter);
    finishEdit(false);
}

template class BankItemListView<XS_Arp>;
template class BankItemListView<XS_Curve>;
template class BankItemListView<XS_Live>;
