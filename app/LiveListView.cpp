#include "app/LiveListView.h"

#include "app/DropReplacement.h"
#include "app/ItemListKeys.h"
#include "app/LiveDlg.h"
#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Document.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"
#include "instrument/XS_InUse.h"
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <algorithm>

namespace {

// Lines of the tool tip before "  ...".
constexpr std::size_t kTipLines = 32;

// Whether a paste may replace the stored live sets that call up nothing,
// each named by a line "Live Set <row> "<name>"".
std::string replaceQuestion(const qv::vector<std::string>& lives)
{
    if (lives.size() == 1)
        return qv::sprintf("%s calls up no Performance yet.\nReplace it with the pasted Live Set?", lives[0]);
    std::string text = "These Live Sets call up no Performance yet:\n";
    for (const std::string& live : lives)
        text += "  " + live + "\n";
    return text + "Replace them with the pasted Live Sets?";
}

// The slots that `count` live sets dropped below the last row go into, in
// order: the first run of free slots (neither in use nor otherwise kept,
// liveKept) that holds them all, else the free slots wherever they lie, as
// many as there are; none when the bank keeps every slot.
qv::vector<int> dropSlots(const XS_Bank<XS_Live>& bank, int count)
{
    qv::vector<int> free;
    int run = 0;
    for (size_t i = 0; i < bank.items.size(); ++i) {
        if (liveKept(bank, i)) {
            run = 0;
            continue;
        }
        free.push_back(static_cast<int>(i));
        if (++run >= count)
            return qv::vector<int>(free.end() - count, free.end());
    }
    if (static_cast<int>(free.size()) > count)
        free.erase(free.begin() + count, free.end());
    return free;
}

} // namespace

bool LiveSorter::operator()(const XS_Live& a, const XS_Live& b) const
{
    const bool da = itemInUse(a), db = itemInUse(b);
    if (da != db)
        return da;
    const bool up = direction == qv::SortDir::Ascending;
    switch (column) {
    case 2: {
        const int x = a.usedPageCount(), y = b.usedPageCount();
        return up ? x < y : y < x;
    }
    case 1:
        return up ? NaturalSorter<qv::SortDir::Ascending>()(a.name(), b.name())
                  : NaturalSorter<qv::SortDir::Descending>()(a.name(), b.name());
    default:
        return false;
    }
}

// ---- LiveListView ------------------------------------------------------------------------

LiveListView::LiveListView(ui::Window& window, XView* view) : BankItemListView(window, view, "Live Set")
{
    connect(dblClicked, [this](int, int) { editLiveSet(); });
    connect(itemEdited, [this](int row, int, std::string text) {
        XS_Live* live = itemAt(row);
        if (!live || text == live->name())
            return;
        live->setName(text);
        invalidate();
        if (m_view) {
            m_view->setDocumentModified(true);
            m_view->undoCheck();
        }
    });
}

LiveListView::~LiveListView() = default;

std::string LiveListView::headerText(int column) const
{
    static const char* const titles[] = {"No", "Name", "Pages"};
    return column >= 0 && column < 3 ? titles[column] : std::string();
}

std::string LiveListView::itemText(int row, int column) const
{
    const XS_Live* live = itemAt(row);
    if (!live)
        return {};
    if (column == 0)
        return numberText(*live);
    if (!live->hasData())
        return {};
    if (column == 1)
        return live->name();
    if (column == 2)
        return qv::itos(live->usedPageCount());
    return {};
}

int LiveListView::modelColumnWidth(int column) const
{
    const int units = column == 0 ? 45 : column == 1 ? 180 : 0;
    return static_cast<int>(static_cast<float>(units) * scaleUIX());
}

Variant LiveListView::itemValue(int row, int column) const
{
    const XS_Live* live = itemAt(row);
    if (!live)
        return {};
    if (column == 0)
        return numberValue(*live);
    if (!live->hasData())
        return {};
    if (column == 1)
        return live->name();
    if (column == 2)
        return live->usedPageCount();
    return {};
}

Color LiveListView::itemColor(int row, int) const
{
    const XS_Live* live = itemAt(row);
    // A stored live set without a used slot keeps its name and page count
    // but reads as faded, as it calls up nothing.
    return live && itemInUse(*live) ? textColor() : textColor().blended(80);
}

std::string LiveListView::itemTip(int row, int) const
{
    const XS_Live* live = itemAt(row);
    const X7_Document* doc = xdoc();
    if (!live || !live->hasData() || !doc)
        return {};
    const qv::vector<XS_Perf*> perfs = doc->livePerfs(live);
    if (perfs.empty())
        return {};
    return qv::sprintf("Uses Performances:\n%s", PerfLines(*doc, perfs, kTipLines));
}

// ---- Keys and mouse -------------------------------------------------------------------------------

void LiveListView::onContextMenu(const MouseEvent&) { postItemListContextMenu(ItemList::LiveSets, parent()); }

void LiveListView::onKeyDown(const KeyEvent& e)
{
    switch (takeItemListKey(ItemList::LiveSets, e, parent())) {
    case ListKey::Open: editLiveSet(); break;
    case ListKey::Rename: editLiveName(); break;
    case ListKey::Delete: deleteSelected(); break;
    case ListKey::Copy:
    case ListKey::Paste: break;
    case ListKey::Other: NListView::onKeyDown(e); break;
    }
}

// ---- Operations ----------------------------------------------------------------------------------

void LiveListView::initLiveSet()
{
    if (!m_bank || selectedRowsCount() == 0)
        return;
    qv::vector<int> rows = selectedRows();
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (XS_Live* live = itemAt(row))
            live->initLiveSet(row, this->rows());
    finishEdit(true);
}

void LiveListView::editLiveSet()
{
    const int row = curSel();
    XS_Live* live = itemAt(row);
    X7_Document* doc = xdoc();
    if (!live || !live->hasData() || !doc)
        return;
    XS_DLST copy = live->data;
    {
        LiveDlg dialog(row, &copy, m_view, parentId());
        if (dialog.run() != ui::ResultOK)
            return;
    }
    // OK without an edit leaves the document and its history alone.
    if (copy == live->data)
        return;
    live->data.size = copy.size;
    live->data.name = copy.name;
    live->data.pages = copy.pages;
    doc->calcDepends();
    finishEdit(false);
}

bool LiveListView::canPaste(const X7_LiveClipboard& clipboard) const
{
    const X7_Document* doc = xdoc();
    return clipboard.count > 0 && doc && m_bank && XS_Document::ConversionSupported(clipboard.version, doc->version);
}

void LiveListView::pasteLives(X7_LiveClipboard& clipboard, int position)
{
    if (!canPaste(clipboard))
        return;
    if (position == -1)
        position = curSel();
    if (position < 0)
        position = 0;
    // Written over a live set in use a paste would drop that live set: it
    // refuses. One that holds no more than its initialisation (Send to Live
    // Sets initialises its whole bank) it fills; another stored one that
    // calls up nothing yet (renamed, its pages named) it writes over only
    // when the user says so.
    qv::vector<std::string> stored;
    qv::vector<int> slots;
    for (int row = position; row < position + clipboard.count && row < rows(); ++row) {
        slots.push_back(row);
        const XS_Live* live = itemAt(row);
        if (!live || !itemStored(*live))
            continue;
        const std::string named = qv::sprintf("Live Set %d \"%s\"", row + 1, live->name());
        if (itemInUse(*live)) {
            warning(named + " is in use.\nSelect an empty Live Set slot to paste into.", "Paste", parentId());
            return;
        }
        if (liveKept(*m_bank, size_t(row)))
            stored.push_back(named);
    }
    if (!stored.empty() && !yesNo(replaceQuestion(stored), "Paste", parentId()))
        return;
    pasteInto(clipboard, slots);
}

void LiveListView::pasteInto(X7_LiveClipboard& clipboard, const qv::vector<int>& slots)
{
    X7_Document* doc = xdoc();
    qv::vector<int> ids;
    if (doc && !slots.empty()) {
        WaitCursor busy(true);
        ids = doc->pasteLivesInto(m_bank, slots, clipboard);
    }
    const int n = static_cast<int>(ids.size());
    // A paste that found no room for the performances pasted nothing: no
    // edit to record. The live sets went into the first n slots.
    if (n > 0) {
        setCurSel(slots[0], qv::vector<int>(slots.begin() + 1, slots.begin() + n));
        updateContents(false, false);
        if (m_view) {
            m_view->onWaveform();
            m_view->setDocumentModified(true);
            m_view->undoCheck();
        }
    }
    if (n != clipboard.count)
        warning("Could not paste all Live Sets!", {}, parentId());
}

void LiveListView::moveSelected(int bankNumber)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank || selectedRowsCount() == 0)
        return;
    const qv::vector<int> rows = selectedRows();
    const qv::vector<XS_Live*> lives = selectedLives();
    if (lives.empty())
        return;
    const int from = m_bank->bank;
    // Room for the live sets first, so that a move that cannot end changes
    // nothing; the performance move is all or nothing itself.
    if (!doc->livesFitInBank(rows, from, bankNumber)) {
        if (Document::errorBox)
            Document::errorBox("Not available space in destination bank", "Move Items");
        return;
    }
    qv::vector<int> positions;
    for (const XS_Perf* perf : doc->livesPerfs(lives)) {
        const Patch patch = perf->patch(doc->model);
        if (XS_Perf::BankOfPatch(patch, doc->model) == from)
            positions.push_back(XS_Perf::IndexOfPatch(patch, doc->model));
    }
    if (!positions.empty() && !doc->movePerfsWithDepends(positions, from, bankNumber))
        return;
    if (doc->moveItems<XS_Live>(rows, from, bankNumber).empty())
        return;
    finishEdit(true);
}

void LiveListView::onDropCopy(int row, NListView* source)
{
    auto* other = dynamic_cast<LiveListView*>(source);
    X7_Document* doc = xdoc();
    X7_Document* otherDoc = other ? other->xdoc() : nullptr;
    if (!other || !doc || !otherDoc || !XS_Document::ConversionSupported(otherDoc->version, doc->version))
        return;
    X7_LiveClipboard clipboard;
    clipboard.copyLives(other->selectedLives(), *otherDoc);
    // Below the last row no slot is named: the live sets go into free slots
    // only, and no live set that is in use or kept is replaced or asked
    // about.
    if (m_bank && row >= rows()) {
        if (canPaste(clipboard))
            pasteInto(clipboard, dropSlots(*m_bank, clipboard.count));
        return;
    }
    pasteLives(clipboard, row);
}

bool LiveListView::holds(const XS_Live& live) const { return itemInUse(live); }

void LiveListView::sortByColumn(int column, qv::SortDir direction)
{
    sortItems(LiveSorter(column, direction));
}
