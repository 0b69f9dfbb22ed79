/*
 * Implements once, as a template, what the page list and the slot list do with their items;
 * LiveItemKind supplies the few differences at compile time. The operations reach the data through
 * items(), which may be null, and through itemAt(), which turns a bad row into a null pointer.
 * After an edit the list refreshes itself with updateContents, and it emits changed only where the
 * other list has to follow. Copy and paste go through a clipboard held by the view, so without a
 * view there is none.
 */
#include "app/LiveItemListView.h"

#include "app/PageListView.h"
#include "app/SlotListView.h"
#include "app/XView.h"
#include "core/Algorithms.h"
#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "ui/MessageBox.h"
#include "ui/Window.h"

#include <algorithm>
#include <string>

namespace {

// What tells the two kinds apart: the noun of the messages, the column
// renamed in place, the order of a header click, whether a move inside the
// list changes what the other list shows, and the view's clipboard.
template <class Item>
struct LiveItemKind;

// The general LiveItemKind is only declared, so using the list with a further item type fails to
// compile until that type has its own specialization.
template <>
struct LiveItemKind<XS_DLST::Page>
{
    static constexpr const char* noun = "Page";
    static constexpr int nameColumn = 1;
    // Moving pages leaves each page's slots as they were; the slot list
    // follows the selection instead.
    static constexpr bool moveChanges = false;
    using Sorter = PageSorter;
    static qv::vector<XS_DLST::Page>& clipboard(XView& view) { return view.pageClipboard; }
};

template <>
struct LiveItemKind<XS_DLST::Slot>
{
    static constexpr const char* noun = "Slot";
    static constexpr int nameColumn = 2;
    static constexpr bool moveChanges = true;
    using Sorter = SlotSorter;
    static qv::vector<XS_DLST::Slot>& clipboard(XView& view) { return view.slotClipboard; }
};

} // namespace

void SelectRowBlock(NListView& list, int first, int count)
{
    // The first row is the current one and is passed separately, so extra starts one row later:
    // first 3 and count 3 give current row 3 and extra rows 4 and 5.
    qv::vector<int> extra;
    for (int r = first + 1; r < first + count; ++r)
        extra.push_back(r);
    list.setCurSel(first, extra);
}

template <class Item>
LiveItemListView<Item>::LiveItemListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    // Return and Enter stay with the list instead of the dialog's default button.
    setFlags(flags() | KeepsReturn);
    connect(itemEdited, [this](int row, int, std::string text) {
        // The row is looked up again when the edit ends; if it holds no item by then, the text is
        // dropped.
        if (Item* item = itemAt(row)) {
            item->name = std::move(text);
            updateContents(false, false);
        }
    });
}

template <class Item>
LiveItemListView<Item>::~LiveItemListView() = default;

template <class Item>
X7_Document* LiveItemListView<Item>::doc() const
{
    return m_view ? dynamic_cast<X7_Document*>(m_view->document()) : nullptr;
}

template <class Item>
qv::vector<Item>* LiveItemListView<Item>::clipboard() const
{
    return m_view ? &LiveItemKind<Item>::clipboard(*m_view) : nullptr;
}

template <class Item>
Item* LiveItemListView<Item>::itemAt(int row) const
{
    qv::vector<Item>* all = items();
    if (!all || row < 0 || row >= static_cast<int>(all->size()))
        return nullptr;
    return &(*all)[static_cast<size_t>(row)];
}

template <class Item>
qv::vector<Item> LiveItemListView<Item>::selectedItems() const
{
    qv::vector<Item> result;
    qv::vector<int> rows = selectedRows();
    // The selection is put into row order first, so rows selected as 5, 2 are copied as 2, 5 and a
    // later paste keeps the order seen in the list.
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (const Item* item = itemAt(row))
            result.push_back(*item);
    return result;
}

template <class Item>
void LiveItemListView<Item>::copyItems()
{
    if (!items())
        return;
    // With items shown but no row selected this empties the clipboard; with no items at all the
    // early return leaves the clipboard as it was.
    if (qv::vector<Item>* c = clipboard())
        *c = selectedItems();
}

template <class Item>
void LiveItemListView<Item>::pasteItems(const qv::vector<Item>& given, int position)
{
    if (given.empty() || !items())
        return;
    if (position == -1)
        position = curSel();
    if (position == -1)
        position = 0;
    // Items overwrite existing rows and never add any. With 16 rows, position 14 and 4 items, only
    // 2 are written and the warning below appears; the lower bound of 0 covers a position past the
    // end.
    const int written = std::max(0, std::min(static_cast<int>(given.size()), rows() - position));
    for (int i = 0; i < written; ++i)
        if (Item* item = itemAt(position + i))
            *item = given[static_cast<size_t>(i)];
    SelectRowBlock(*this, position, written);
    updateContents(false, false);
    changed();
    if (written < static_cast<int>(given.size()))
        warning(qv::sprintf("Could not paste all %ss!", LiveItemKind<Item>::noun), {},
                parent() ? parent()->windowId() : nullptr);
}

template <class Item>
bool LiveItemListView<Item>::confirmDelete() const
{
    const int n = selectedRowsCount();
    if (n == 0 || !items())
        return false;
    return yesNo(qv::sprintf("Are you sure you want to delete the selected %s?", PrintNoun(LiveItemKind<Item>::noun, n)),
                 "Delete", parent() ? parent()->windowId() : nullptr);
}

template <class Item>
void LiveItemListView<Item>::renameItem()
{
    const int row = curSel();
    // Also covers the case of no current row, because itemAt rejects negative rows.
    if (itemAt(row))
        beginEdit(row, LiveItemKind<Item>::nameColumn, 20);
}

template <class Item>
void LiveItemListView<Item>::onDropMove(int row)
{
    qv::vector<Item>* all = items();
    if (!all)
        return;
    // These are positions in the old order, so they have to be read before the items are
    // rearranged.
    const qv::vector<int> moved = selectedRows();
    if (moved.empty())
        return;
    // The item count itself is a valid target, meaning after the last item: with 5 items a drop at
    // row 9 becomes 5.
    int target = std::clamp(row, 0, static_cast<int>(all->size()));
    qv::reorganize(all->container(), target, moved);
    updateContents(false, false);
    if (LiveItemKind<Item>::moveChanges)
        changed();
    SelectRowBlock(*this, target, static_cast<int>(moved.size()));
}

template <class Item>
void LiveItemListView<Item>::onDropCopy(int row, NListView* source)
{
    // The cast succeeds only for a list of the same item type, so pages dropped on the slot list
    // are ignored. selectedItems() returns copies, so the paste cannot overwrite an item it has
    // yet to read.
    if (auto* other = dynamic_cast<LiveItemListView*>(source))
        pasteItems(other->selectedItems(), row);
}

template <class Item>
void LiveItemListView<Item>::sortByColumn(int column, qv::SortDir direction)
{
    if (qv::vector<Item>* all = items()) {
        // The stored items themselves are reordered, not just their display. Items that compare
        // equal keep their relative order.
        qv::stable_sort(*all, typename LiveItemKind<Item>::Sorter(column, direction));
        updateContents(false, false);
    }
}

// The member definitions live in this source file, so the code for both item types has to be
// instantiated here for other files to link against it.
template class LiveItemListView<XS_DLST::Page>;
template class LiveItemListView<XS_DLST::Slot>;
