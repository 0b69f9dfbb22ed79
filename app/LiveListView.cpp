#include "app/LiveListView.h"

#include "app/ItemListKeys.h"
#include "app/LiveDlg.h"
#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Document.h"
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

#include <algorithm>
#include <optional>

namespace {

// Lines of the tool tip before "  ...".
constexpr int kTipLines = 32;

int digitsOf(int count)
{
    int digits = 1;
    for (int n = count; n >= 10; n /= 10)
        ++digits;
    return digits;
}

WindowId idOf(const ui::Window* w) { return w ? w->windowId() : nullptr; }

} // namespace

bool LiveSorter::operator()(const XS_Live& a, const XS_Live& b) const
{
    const bool da = !a.isEmpty(), db = !b.isEmpty();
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

LiveListView::LiveListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    setFlags(flags() | KeepsReturn);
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

X7_Document* LiveListView::xdoc() const { return m_view ? m_view->xdoc() : nullptr; }

void LiveListView::setBank(XS_Bank<XS_Live>* bank)
{
    const int row = curSel();
    m_bank = bank;
    updateContents(true, false);
    setCurSel(row >= 0 && row < rows() ? row : 0, {});
    flushSelectionChanged();
}

int LiveListView::rows() const { return m_bank ? static_cast<int>(m_bank->items.size()) : 0; }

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
        return qv::itos_width((live->contentNumber() & 0xFFFF) + 1, digitsOf(rows()));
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
        return live->contentNumber() & 0xFFFF;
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
    // but reads as the empty slot that a paste may fill.
    return live && !live->isEmpty() ? textColor() : textColor().blended(80);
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
    MidiApp* app = theMidiApp();
    MidiDevice* device = app ? app->device() : nullptr;
    std::optional<MidiDeviceLookup> lookup;
    if (device)
        lookup.emplace(*device);
    const MidiDeviceLookup* l = lookup ? &*lookup : nullptr;
    std::string lines;
    for (size_t i = 0; i < perfs.size(); ++i) {
        if (static_cast<int>(i) == kTipLines) {
            lines += "  ...\n";
            break;
        }
        lines += qv::sprintf("  %s\n", doc->printItem(perfs[i], l, l));
    }
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return qv::sprintf("Uses Performances:\n%s", lines);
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

qv::vector<XS_Live*> LiveListView::selectedLives() const
{
    qv::vector<XS_Live*> lives;
    qv::vector<int> rows = selectedRows();
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (XS_Live* live = itemAt(row); live && !live->isEmpty())
            lives.push_back(live);
    return lives;
}

int LiveListView::selectedLivesCount() const
{
    int n = 0;
    visitSelected([&](int row) {
        const XS_Live* live = itemAt(row);
        n += live && !live->isEmpty() ? 1 : 0;
    });
    return n;
}

void LiveListView::finishEdit(bool updateView)
{
    updateContents(false, false);
    if (m_view)
        m_view->listEdited(updateView);
}

void LiveListView::showInfo()
{
    const XS_Live* live = itemAt(curSel());
    const X7_Document* doc = xdoc();
    if (live && doc)
        info(live->info(doc->model), {}, idOf(parent()));
}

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
        LiveDlg dialog(row, &copy, m_view, idOf(parent()));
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

void LiveListView::editLiveName()
{
    const int row = curSel();
    if (const XS_Live* live = itemAt(row); live && live->hasData())
        beginEdit(row, 1, 20);
}

void LiveListView::pasteLives(X7_LiveClipboard& clipboard, int position)
{
    X7_Document* doc = xdoc();
    if (clipboard.count < 1 || !doc || !m_bank)
        return;
    if (!XS_Document::ConversionSupported(clipboard.version, doc->version))
        return;
    if (position == -1)
        position = curSel();
    if (position == -1)
        position = 0;
    // A paste fills empty slots only: written over a live set in use it would
    // drop that live set. A stored live set without a used slot (Send to Live
    // Sets initialises all of its bank) is empty and is filled.
    for (int row = position; row < position + clipboard.count && row < rows(); ++row) {
        const XS_Live* live = itemAt(row);
        if (live && !live->isEmpty()) {
            warning(qv::sprintf("Live Set %d \"%s\" is in use.\nSelect an empty Live Set slot to paste into.",
                                row + 1, live->name()),
                    "Paste", idOf(parent()));
            return;
        }
    }
    qv::vector<int> ids;
    {
        WaitCursor busy(true);
        ids = doc->pasteLives(m_bank, position, clipboard);
    }
    const int n = static_cast<int>(ids.size());
    SelectRowBlock(*this, position, n);
    updateContents(false, false);
    if (m_view) {
        m_view->onWaveform();
        m_view->setDocumentModified(true);
        m_view->undoCheck();
    }
    if (n != clipboard.count)
        warning("Could not paste all Live Sets!", {}, idOf(parent()));
}

void LiveListView::deleteSelected()
{
    X7_Document* doc = xdoc();
    const int n = selectedRowsCount();
    if (!doc || !m_bank || n == 0)
        return;
    if (!yesNo(qv::sprintf("Are you sure you want to delete the selected %s?", PrintNoun("Live Set", n)), "Delete",
               idOf(parent())))
        return;
    doc->deleteLives(m_bank, selectedRows());
    finishEdit(true);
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

void LiveListView::onDropMove(int row)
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

void LiveListView::onDropCopy(int row, NListView* source)
{
    auto* other = dynamic_cast<LiveListView*>(source);
    X7_Document* doc = xdoc();
    X7_Document* otherDoc = other ? other->xdoc() : nullptr;
    if (!other || !doc || !otherDoc || !XS_Document::ConversionSupported(otherDoc->version, doc->version))
        return;
    X7_LiveClipboard clipboard;
    clipboard.copyLives(other->selectedLives(), *otherDoc);
    pasteLives(clipboard, row);
}

void LiveListView::sortByColumn(int column, qv::SortDir direction)
{
    X7_Document* doc = xdoc();
    if (!doc || !m_bank)
        return;
    doc->sortItems(m_bank, LiveSorter(column, direction));
    finishEdit(false);
}
