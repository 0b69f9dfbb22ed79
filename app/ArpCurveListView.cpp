#include "app/ArpCurveListView.h"

#include "app/AppDelegate.h"
#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"
#include "midi/MidiApp.h"
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <memory>
#include <optional>
#include <type_traits>

namespace {

constexpr bool isArp(const XS_Arp*) { return true; }
constexpr bool isArp(const XS_Curve*) { return false; }

// The instrument's description as the item model reads it, when there is a
// device.
std::optional<MidiDeviceLookup> appLookup()
{
    MidiApp* app = theMidiApp();
    MidiDevice* device = app ? app->device() : nullptr;
    if (!device)
        return std::nullopt;
    return std::optional<MidiDeviceLookup>(std::in_place, *device);
}

// Decimal digits of a row count.
int digitsOf(int count)
{
    int digits = 1;
    for (int n = count; n >= 10; n /= 10)
        ++digits;
    return digits;
}

const std::unordered_map<int, qv::vector<XS_Perf*>>& usersOf(const X7_Document& doc, const XS_Arp*)
{
    return doc.arpPerfs;
}
const std::unordered_map<int, qv::vector<XS_Perf*>>& usersOf(const X7_Document& doc, const XS_Curve*)
{
    return doc.curvePerfs;
}

void deleteItems(X7_Document& doc, XS_Bank<XS_Arp>* bank, const qv::vector<int>& rows) { doc.deleteArps(bank, rows); }
void deleteItems(X7_Document& doc, XS_Bank<XS_Curve>* bank, const qv::vector<int>& rows)
{
    doc.deleteCurves(bank, rows);
}

qv::vector<int> pasteInto(X7_Document& doc, XS_Bank<XS_Arp>* bank, int start, const qv::vector<XS_Arp*>& items)
{
    return doc.pasteArps(bank, start, items);
}
qv::vector<int> pasteInto(X7_Document& doc, XS_Bank<XS_Curve>* bank, int start, const qv::vector<XS_Curve*>& items)
{
    return doc.pasteCurves(bank, start, items);
}

WindowId idOf(const ui::Window* w) { return w ? w->windowId() : nullptr; }

} // namespace

// ---- ArpCurveSorter ---------------------------------------------------------------------------

template <class T>
bool ArpCurveSorter<T>::operator()(const T& a, const T& b) const
{
    const bool da = a.hasData(), db = b.hasData();
    if (da != db)
        return da;
    const bool up = direction == qv::SortDir::Ascending;
    if (column == 1)
        return up ? NaturalSorter<qv::SortDir::Ascending>()(a.name(), b.name())
                  : NaturalSorter<qv::SortDir::Descending>()(a.name(), b.name());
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
ArpCurveListView<T>::ArpCurveListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    setFlags(flags() | KeepsReturn);
    connect(dblClicked, [this](int, int) { editCurveName(); });
    connect(itemEdited, [this](int row, int, std::string text) {
        T* item = itemAt(row);
        if (!item || !item->hasData() || text == item->name())
            return;
        item->setName(text);
        updateContents(false, false);
        if (m_view) {
            m_view->setDocumentModified(true);
            m_view->undoCheck();
        }
    });
}

template <class T>
ArpCurveListView<T>::~ArpCurveListView() = default;

template <class T>
X7_Document* ArpCurveListView<T>::xdoc() const
{
    return m_view ? m_view->xdoc() : nullptr;
}

template <class T>
void ArpCurveListView<T>::setBank(XS_Bank<T>* bank)
{
    const int row = curSel();
    m_bank = bank;
    updateContents(true, false);
    setCurSel(row >= 0 && row < rows() ? row : 0, {});
    flushSelectionChanged();
}

template <class T>
int ArpCurveListView<T>::rows() const
{
    return m_bank ? static_cast<int>(m_bank->items.size()) : 0;
}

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
    if (column == 0)
        return qv::itos_width((item->contentNumber() & 0xFFFF) + 1, digitsOf(rows()));
    if (!item->hasData())
        return {};
    if (column == 1)
        return item->name();
    if (column == Traits::sizeColumn)
        return qv::itos(static_cast<long long>(item->data.size()));
    if constexpr (std::is_same_v<T, XS_Arp>) {
        if (column == 2) {
            const std::optional<MidiDeviceLookup> lookup = appLookup();
            const X7_Document* doc = xdoc();
            return item->categoryNameFull(lookup ? &*lookup : nullptr, doc ? doc->model : std::string());
        }
    }
    if (column == Traits::columns - 1)
        return item->details();
    return {};
}

template <class T>
int ArpCurveListView<T>::modelColumnWidth(int column) const
{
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
        return item->contentNumber() & 0xFFFF;
    if (!item->hasData())
        return {};
    if (column == 1)
        return item->name();
    if (column == Traits::sizeColumn)
        return static_cast<unsigned long long>(item->data.size());
    if constexpr (std::is_same_v<T, XS_Arp>) {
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
    return it != users.end() && !it->second.empty();
}

template <class T>
Color ArpCurveListView<T>::itemColor(int row, int) const
{
    const T* item = itemAt(row);
    if (!item || !item->hasData())
        return textColor().blended(80);
    const AppDelegate* delegate = TheAppDelegate();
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
    const std::optional<MidiDeviceLookup> lookup = appLookup();
    std::string lines;
    for (const XS_Perf* perf : it->second)
        lines += qv::sprintf("  %s\n", doc->printItem(perf, lookup ? &*lookup : nullptr, lookup ? &*lookup : nullptr));
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return qv::sprintf("Used by Performances:\n%s", lines);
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
qv::vector<T*> ArpCurveListView<T>::selectedItems() const
{
    qv::vector<T*> items;
    qv::vector<int> rows = selectedRows();
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (T* item = itemAt(row); item && item->hasData())
            items.push_back(item);
    return items;
}

template <class T>
int ArpCurveListView<T>::selectedItemsCount() const
{
    int n = 0;
    visitSelected([&](int row) {
        const T* item = itemAt(row);
        n += item && item->hasData() ? 1 : 0;
    });
    return n;
}

template <class T>
void ArpCurveListView<T>::editCurveName()
{
    const int row = curSel();
    if (const T* item = itemAt(row); item && item->hasData())
        beginEdit(row, 1, 20);
}

template <class T>
void ArpCurveListView<T>::finishEdit(bool updateView)
{
    updateContents(false, false);
    if (m_view)
        m_view->listEdited(updateView);
}

template <class T>
void ArpCurveListView<T>::deleteSelected()
{
    X7_Document* doc = xdoc();
    const int n = selectedRowsCount();
    if (!doc || !m_bank || n == 0)
        return;
    if (!yesNo(qv::sprintf("Are you sure you want to delete the selected %s?", PrintNoun(Traits::noun, n)), "Delete",
               idOf(parent())))
        return;
    deleteItems(*doc, m_bank, selectedRows());
    finishEdit(true);
}

template <class T>
void ArpCurveListView<T>::moveSelected(int bankNumber)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank || selectedRowsCount() == 0)
        return;
    if (doc->moveItems<T>(selectedRows(), m_bank->bank, bankNumber).empty())
        return;
    finishEdit(true);
}

template <class T>
void ArpCurveListView<T>::pasteItems(const qv::vector<T*>& items, int position)
{
    X7_Document* doc = xdoc();
    if (items.empty() || !doc || !m_bank)
        return;
    int start = position == -1 ? curSel() : position;
    if (start == -1)
        start = 0;
    qv::vector<int> ids;
    {
        WaitCursor busy(true);
        ids = pasteInto(*doc, m_bank, start, items);
    }
    const int n = static_cast<int>(ids.size());
    SelectRowBlock(*this, start, n);
    finishEdit(true);
    if (n != static_cast<int>(items.size()))
        warning(Traits::pasteWarning, {}, idOf(parent()));
}

template <class T>
void ArpCurveListView<T>::paste(XS_ItemClipboard<T>& clipboard)
{
    if (clipboard.count < 1)
        return;
    clipboard.loadItems();
    const qv::vector<T*> items(clipboard.items.begin(), clipboard.items.end());
    pasteItems(items, -1);
    clipboard.clearDocument();
}

template <class T>
void ArpCurveListView<T>::showInfo()
{
    const X7_Document* doc = xdoc();
    const T* item = itemAt(curSel());
    if (!item || !doc)
        return;
    info(item->info(doc->model), {}, idOf(parent()));
}

template <class T>
void ArpCurveListView<T>::onDropMove(int row)
{
    X7_Document* doc = xdoc();
    const qv::vector<int> moved = selectedRows();
    if (!doc || !m_bank || moved.empty())
        return;
    int position = row;
    if (!doc->reorganizeItems(m_bank, position, moved))
        return;
    finishEdit(false);
    SelectRowBlock(*this, position, static_cast<int>(moved.size()));
}

template <class T>
void ArpCurveListView<T>::onDropCopy(int row, NListView* source)
{
    if (auto* other = dynamic_cast<ArpCurveListView<T>*>(source))
        pasteItems(other->selectedItems(), row);
}

template <class T>
void ArpCurveListView<T>::sortByColumn(int column, qv::SortDir direction)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank)
        return;
    doc->sortItems(m_bank, ArpCurveSorter<T>(column, direction));
    finishEdit(false);
}

template class ArpCurveSorter<XS_Arp>;
template class ArpCurveSorter<XS_Curve>;
template class ArpCurveListView<XS_Arp>;
template class ArpCurveListView<XS_Curve>;
