/*
 * Implements one table for two item kinds; traits, overloads and if constexpr settle the
 * differences at compile time. Queries go from the row through itemAt to a text, value, colour or
 * tip. Moves, pastes and sorts change the document first and then refresh the list and inform the
 * view through finishEdit. Clipboard paste and drag and drop meet in pasteItems, which owns the
 * choice of start row, the new selection and the warning about a partial paste.
 */
#include "app/ArpCurveListView.h"

#include "app/AppDelegate.h"
#include "app/DropReplacement.h"
#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <memory>
#include <optional>
#include <type_traits>

namespace {

// Picks the answer by pointer type alone, so callers pass a typed null pointer. It suits plain
// conditions whose code compiles for both kinds.
constexpr bool isArp(const XS_Arp*) { return true; }
constexpr bool isArp(const XS_Curve*) { return false; }

// The item pointer only selects the overload and is not read. The result is a reference to the
// document's own map, keyed by content number.
const std::unordered_map<int, qv::vector<XS_Perf*>>& usersOf(const X7_Document& doc, const XS_Arp*)
{
    return doc.arpPerfs;
}
const std::unordered_map<int, qv::vector<XS_Perf*>>& usersOf(const X7_Document& doc, const XS_Curve*)
{
    return doc.curvePerfs;
}

// Lets the template reach the document's paste method for its kind. The caller takes the number of
// returned ids as the number of items written.
qv::vector<int> pasteInto(X7_Document& doc, XS_Bank<XS_Arp>* bank, int start, const qv::vector<XS_Arp*>& items)
{
    return doc.pasteArps(bank, start, items);
}
qv::vector<int> pasteInto(X7_Document& doc, XS_Bank<XS_Curve>* bank, int start, const qv::vector<XS_Curve*>& items)
{
    return doc.pasteCurves(bank, start, items);
}

} // namespace

// ---- ArpCurveSorter ---------------------------------------------------------------------------

template <class T>
bool ArpCurveSorter<T>::operator()(const T& a, const T& b) const
{
    // Decided before the direction is looked at, which keeps slots without data at the end in a
    // descending sort too. Two slots without data go on to the column comparison.
    const bool da = a.hasData(), db = b.hasData();
    if (da != db)
        return da;
    // Descending swaps the operands instead of negating the result: a negated test would call
    // equal items smaller than each other, which breaks the strict ordering a sort requires.
    const bool up = direction == qv::SortDir::Ascending;
    if (column == 1)
        return up ? NaturalSorter<qv::SortDir::Ascending>()(a.name(), b.name())
                  : NaturalSorter<qv::SortDir::Descending>()(a.name(), b.name());
    // This is column 3 for arpeggios but column 2 for curves, so a curve's column 2 is settled
    // here and never means a category.
    if (column == ArpCurveTraits<T>::sizeColumn) {
        const size_t x = a.data.size(), y = b.data.size();
        return up ? x < y : y < x;
    }
    if constexpr (std::is_same_v<T, XS_Arp>) {
        if (column == 2) {
            const int x = a.categoryFull(), y = b.categoryFull();
            return up ? x < y : y < x;
        }
    }
    return false;
}

// ---- ArpCurveListView ----------------------------------------------------------------------

template <class T>
ArpCurveListView<T>::ArpCurveListView(ui::Window& window, XView* view)
    : Base(window, view, Traits::noun)
{
    this->connect(this->dblClicked, [this](int, int) { editCurveName(); });
    // An edit that leaves the name unchanged is dropped, so it neither marks the document modified
    // nor reaches undoCheck. The row is looked up again because only its index arrives with the
    // signal.
    this->connect(this->itemEdited, [this](int row, int, std::string text) {
        T* item = itemAt(row);
        if (!item || !item->hasData() || text == item->name())
            return;
        item->setName(text);
        this->updateContents(false, false);
        if (XView* view = this->m_view) {
            view->setDocumentModified(true);
            view->undoCheck();
        }
    });
}

template <class T>
ArpCurveListView<T>::~ArpCurveListView() = default;

template <class T>
std::string ArpCurveListView<T>::headerText(int column) const
{
    if (column == 0)
        return "No";
    if (column == 1)
        return "Name";
    if (column == Traits::sizeColumn)
        return "Size";
    if (isArp(static_cast<const T*>(nullptr)) && column == 2)
        return "Category";
    return {};
}

template <class T>
std::string ArpCurveListView<T>::itemText(int row, int column) const
{
    const T* item = itemAt(row);
    if (!item)
        return {};
    // Comes before the data test, so slots without data still show their number while their other
    // cells stay blank.
    if (column == 0)
        return this->numberText(*item);
    if (!item->hasData())
        return {};
    if (column == 1)
        return item->name();
    if (column == Traits::sizeColumn)
        return qv::itos(static_cast<long long>(item->data.size()));
    if constexpr (std::is_same_v<T, XS_Arp>) {
        if (column == 2) {
            // The optional stays in a local variable because the call below takes a pointer into
            // it. Without a lookup that pointer is null, and without a document the model is
            // empty.
            const std::optional<MidiDeviceLookup> lookup = AppDeviceLookup();
            const X7_Document* doc = xdoc();
            return item->categoryNameFull(lookup ? &*lookup : nullptr, doc ? doc->model : std::string());
        }
    }
    // The last column, 4 for arpeggios and 3 for curves, has no header text.
    if (column == Traits::columns - 1)
        return item->details();
    return {};
}

template <class T>
int ArpCurveListView<T>::modelColumnWidth(int column) const
{
    // Columns not listed below, the size among them, report 0. A name column at a scale of 1.5
    // gets 180 * 1.5 = 270.
    int units = 0;
    if (column == 0)
        units = 45;
    else if (column == 1)
        units = 180;
    else if (isArp(static_cast<const T*>(nullptr)) && column == 2)
        units = 120;
    return static_cast<int>(static_cast<float>(units) * scaleUIX());
}

template <class T>
Variant ArpCurveListView<T>::itemValue(int row, int column) const
{
    const T* item = itemAt(row);
    if (!item)
        return {};
    if (column == 0)
        return this->numberValue(*item);
    if (!item->hasData())
        return {};
    if (column == 1)
        return item->name();
    if (column == Traits::sizeColumn)
        return static_cast<unsigned long long>(item->data.size());
    if constexpr (std::is_same_v<T, XS_Arp>) {
        // The numeric category code, the same key the sorter compares, not the displayed name.
        if (column == 2)
            return item->categoryFull();
    }
    return {};
}

template <class T>
bool ArpCurveListView<T>::isUsed(const T& item) const
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return false;
    const auto& users = usersOf(*doc, &item);
    const auto it = users.find(item.contentNumber());
    // An entry whose list of performances is empty counts as unused, just like a missing entry.
    return it != users.end() && !it->second.empty();
}

template <class T>
Color ArpCurveListView<T>::itemColor(int row, int) const
{
    const T* item = itemAt(row);
    if (!item || !item->hasData())
        return textColor().blended(80);
    const AppDelegate* delegate = TheAppDelegate();
    // The option is tested before isUsed, so with colouring off no row costs a map lookup.
    if (delegate && delegate->m_dependency_options.colorize && isUsed(*item))
        return delegate->m_dependency_options.color1;
    return textColor();
}

template <class T>
std::string ArpCurveListView<T>::itemTip(int row, int) const
{
    const T* item = itemAt(row);
    const X7_Document* doc = xdoc();
    if (!item || !item->hasData() || !doc)
        return {};
    const auto& users = usersOf(*doc, item);
    const auto it = users.find(item->contentNumber());
    if (it == users.end() || it->second.empty())
        return {};
    return qv::sprintf("Used by Performances:\n%s", PerfLines(*doc, it->second, it->second.size()));
}

// ---- Keys and mouse -----------------------------------------------------------------------------

template <class T>
void ArpCurveListView<T>::onContextMenu(const MouseEvent&)
{
    postItemListContextMenu(Traits::list, parent());
}

template <class T>
void ArpCurveListView<T>::onKeyDown(const KeyEvent& e)
{
    // Open and Rename both start the in-place edit. Copy and Paste need nothing more here and are
    // kept from the base class; only keys classed as Other go on to NListView.
    switch (takeItemListKey(Traits::list, e, parent())) {
    case ListKey::Open:
    case ListKey::Rename: editCurveName(); break;
    case ListKey::Delete: deleteSelected(); break;
    case ListKey::Copy:
    case ListKey::Paste: break;
    case ListKey::Other: NListView::onKeyDown(e); break;
    }
}

// ---- Operations ----------------------------------------------------------------------------------

template <class T>
void ArpCurveListView<T>::moveSelected(int bankNumber)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank || selectedRowsCount() == 0)
        return;
    // An empty result means nothing moved, so the view is not told of an edit.
    if (doc->moveItems<T>(selectedRows(), m_bank->bank, bankNumber).empty())
        return;
    finishEdit(true);
}

template <class T>
int ArpCurveListView<T>::pasteItems(const qv::vector<T*>& items, int position)
{
    X7_Document* doc = xdoc();
    if (items.empty() || !doc || !m_bank)
        return 0;
    // Both -1 cases end in a valid start: position -1 takes the current row, and if there is none
    // either, the paste begins at row 0.
    int start = position == -1 ? curSel() : position;
    if (start == -1)
        start = 0;
    qv::vector<int> ids;
    {
        // The inner block ends the wait cursor's life before the refresh and a possible warning
        // box.
        WaitCursor busy(true);
        ids = pasteInto(*doc, m_bank, start, items);
    }
    // Ten items with six returned ids select six rows from start on, show the warning and return
    // 6. The list is refreshed before the warning, so the user already sees what was written.
    const int n = static_cast<int>(ids.size());
    SelectRowBlock(*this, start, n);
    finishEdit(true);
    if (n != static_cast<int>(items.size()))
        warning(Traits::pasteWarning, {}, this->parentId());
    return n;
}

template <class T>
void ArpCurveListView<T>::paste(XS_ItemClipboard<T>& clipboard)
{
    if (clipboard.count < 1)
        return;
    // The items must be loaded before their pointers are collected, and the paste must finish
    // before clearDocument, since the pointers belong to the clipboard's items.
    clipboard.loadItems();
    const qv::vector<T*> items(clipboard.items.begin(), clipboard.items.end());
    pasteItems(items, -1);
    clipboard.clearDocument();
}

template <class T>
void ArpCurveListView<T>::onDropCopy(int row, NListView* source)
{
    // The cast fails for a null source or a list of another kind, so arpeggios cannot be dropped
    // on curves or the reverse.
    auto* other = dynamic_cast<ArpCurveListView<T>*>(source);
    const X7_Document* doc = xdoc();
    if (!other || !doc || !m_bank)
        return;
    const qv::vector<T*> items = other->selectedItems();
    // A drop copies as Copy does.
    if (XS_CopyRefused(items))
        return;
    // Built before the paste, while the bank still holds the items about to be replaced. The paste
    // then runs as an argument of tell, which receives the count actually written.
    const DropReplacement replaced(*doc, *m_bank, row, static_cast<int>(items.size()));
    replaced.tell(*this, pasteItems(items, row));
}

template <class T>
void ArpCurveListView<T>::sortByColumn(int column, qv::SortDir direction)
{
    this->sortItems(ArpCurveSorter<T>(column, direction));
}

// The header declares these instantiations extern, so they must be emitted here, after all member
// bodies. Another item kind would also need its traits and its usersOf and pasteInto overloads.
template class ArpCurveSorter<XS_Arp>;
template class ArpCurveSorter<XS_Curve>;
template class ArpCurveListView<XS_Arp>;
template class ArpCurveListView<XS_Curve>;
