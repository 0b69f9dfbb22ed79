/*
 * Shows one performance bank as a table and edits it through the view's document. Texts, colours
 * and pictures are worked out from the bank whenever a cell is asked for. The waveform links are
 * the exception: painting a cell in that column records where its numbers landed, and the hover
 * and click handlers read those positions back, so a row's links respond only once it has been
 * painted. Edits change the document first, then refresh the rows and have the view record the
 * change, mostly through finishEdit. Operations that lack a document, or a bank where they need
 * one, return without doing anything.
 */
#include "app/PatchListView.h"

#include "app/AppDelegate.h"
#include "app/ItemListKeys.h"
#include "app/PerfCreation.h"
#include "app/PerfSorter.h"
#include "app/XView.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "editor/ParamInfo.h"
#include "editor/ParamMenu.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/XS_Clipboard.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Icon.h"
#include "ui/ImageCache.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/MouseCursor.h"
#include "ui/Painter.h"
#include "ui/PointerBackend.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <memory>

namespace {

// The length limit handed to the inline editor when a name is edited.
constexpr int kMaxNameLength = 20;

// Opaque green of a present waveform number, red of a missing one.
const Color kLinkColor(0.0f, 128.0f / 255.0f, 0.0f, 1.0f);
const Color kMissingLinkColor(192.0f / 255.0f, 0.0f, 0.0f, 1.0f);

// Falls back to a default font when no application object exists.
ui::Font listFont()
{
    const Application* app = Application::instance();
    return app ? app->font() : ui::Font();
}

} // namespace

// ---- Construction and model ---------------------------------------------------------------

PatchListView::PatchListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    setFlags(flags() | KeepsReturn);
    // Both handlers are reached through signals. The second completes what editPatchName starts:
    // the inline editor reports its text through itemEdited.
    dblClicked.connect([this](int row, int column) { onDoubleClicked(row, column); });
    itemEdited.connect([this](int row, int column, std::string text) { onEditFinished(row, column, text); });
}

PatchListView::~PatchListView() = default;

X7_Document* PatchListView::doc() const { return m_view ? m_view->xdoc() : nullptr; }

MidiDevice* PatchListView::device() const { return m_view ? m_view->device() : nullptr; }

// False for a row without a performance object and also for an empty slot. Use it where an action
// needs real data, because the bank's empty slots are rows too.
bool PatchListView::holdsPerf(int row) const
{
    const XS_Perf* perf = itemAt(row);
    return perf && perf->hasData();
}

void PatchListView::setBank(XS_Bank<XS_Perf>* bank)
{
    // Must be set before the refresh below, since rows() and the cell functions read the bank
    // through it.
    m_bank = bank;
    // The toolkit does not call onNewModel on a rebuild: the new model
    // starts without links here.
    onNewModel();
    updateContents(true, false);
    setCurSel(0, {});
    flushSelectionChanged();
}

// Links are keyed by row number, so those of the previous bank would otherwise answer for
// unrelated performances until each row is painted again.
void PatchListView::onNewModel() { m_links.clear(); }

int PatchListView::rows() const { return m_bank ? static_cast<int>(m_bank->items.size()) : 0; }

std::string PatchListView::headerText(int column) const
{
    static const char* const titles[] = {"Fav", "Number", "Name", "Category", "Morph", "Arps/Curves", "Waveforms"};
    return column >= 0 && column < 7 ? titles[column] : std::string();
}

int PatchListView::modelColumnWidth(int column) const
{
    static const int widths[] = {30, 80, 200, 120, 58, 114, 0};
    return column >= 0 && column < 7 ? static_cast<int>(widths[column] * scaleUIX()) : 0;
}

std::string PatchListView::itemText(int row, int column) const
{
    const XS_Perf* perf = itemAt(row);
    const X7_Document* document = doc();
    if (!perf || !document)
        return {};
    // The number comes before the data check because an empty slot still has a patch number to
    // show.
    if (column == 1) {
        MidiDevice* d = device();
        return d ? d->printPatch(perf->patch(document->model)) : std::string();
    }
    if (!perf->hasData())
        return {};
    // Morph and Waveforms give no text here; onDrawItem paints them. The favourite flag has a text
    // form although it is painted as a star.
    switch (column) {
    case 0:
        return perf->entry.fav_flag ? "yes" : "no";
    case 2:
        return perf->name();
    case 3: {
        MidiDevice* d = device();
        if (!d)
            return {};
        const MidiDeviceLookup lookup(*d);
        return perf->categoryNameFull(&lookup, document->model);
    }
    case 5:
        return arp_curve_info(*perf, *document);
    default:
        return {};
    }
}

std::string PatchListView::itemTip(int row, int column) const
{
    const XS_Perf* perf = itemAt(row);
    const X7_Document* document = doc();
    if (!perf || !perf->hasData() || !document)
        return {};
    switch (column) {
    case 2:
        return live_depends(*perf, *document);
    case 5:
        return arp_curve_depends(*perf, *document);
    case 6:
        return wave_depends(*perf, *document);
    default:
        return {};
    }
}

Color PatchListView::itemColor(int row, int) const
{
    Color text = colorSettings().textColorFor(backgroundColor());
    const XS_Perf* perf = itemAt(row);
    const X7_Document* document = doc();
    if (!perf || !perf->hasData() || !document) {
        // Rows without data are faded to 80/255 of the text's opacity, about 31 percent, and never
        // reach the dependency colouring below.
        text.setAlphaf(text.alphaf() * (80.0f / 255.0f));
        return text;
    }
    if (const AppDelegate* delegate = TheAppDelegate(); delegate && delegate->m_dependency_options.colorize) {
        // The table is keyed by patch value. An entry with an empty list counts the same as no
        // entry, so such a performance keeps the normal colour.
        const auto used = document->perfLives.find(static_cast<int>(perf->patch(document->model).value));
        if (used != document->perfLives.end() && !used->second.empty())
            return delegate->m_dependency_options.color1;
    }
    return text;
}

bool PatchListView::enableSort(int column) const { return column == 0 || column == 2 || column == 3 || column == 6; }

XS_Perf* PatchListView::selectedPatch() const { return itemAt(curSel()); }

// Leaves out selected rows that are empty, so the result can be shorter than selectedRows() and
// even empty while rows are selected. The pointers refer to the bank's own objects, so changes
// made through them edit the bank.
qv::vector<XS_Perf*> PatchListView::selectedPatches() const
{
    qv::vector<XS_Perf*> out;
    for (const int row : selectedRows())
        if (XS_Perf* perf = itemAt(row); perf && perf->hasData())
            out.push_back(perf);
    return out;
}

int PatchListView::selectedPatchesCount() const { return static_cast<int>(selectedPatches().size()); }

// ---- Painting ----------------------------------------------------------------------------------

std::optional<ui::Point> PatchListView::mouseInTable() const
{
    // Without a pointer hook there is no position, and the callers then behave as if the pointer
    // were over no link.
    const auto& pointerInView = ui::GetPointerBackend().pointerInView;
    if (!pointerInView)
        return std::nullopt;
    return pointerInView(viewportHandle());
}

void PatchListView::onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column)
{
    const XS_Perf* perf = itemAt(row);
    const X7_Document* document = doc();
    // The base list paints the plain text columns, and also rows that lack a performance or a
    // document. Below this point both pointers are valid, which drawLinks relies on.
    if (!perf || !document || column == 1 || column == 2 || column == 3 || column == 5) {
        NListView::onDrawItem(painter, rect, row, column);
        return;
    }
    if (!perf->hasData())
        return;
    const float s = scaleUIX();
    // Builds a centred square with its side and margins truncated to whole pixels. For 10 units at
    // a scale of 1.25 the side is 12, and in a cell 37 wide the left margin is 12.5 cut to 12.
    auto centred = [&](float units) {
        const float side = static_cast<float>(static_cast<int>(units * s));
        return ui::Rect{rect.x + static_cast<float>(static_cast<int>((rect.width - side) / 2)),
                        rect.y + static_cast<float>(static_cast<int>((rect.height - side) / 2)), side, side};
    };
    if (column == 0) {
        if (perf->entry.fav_flag)
            if (const ui::Image* star = CacheImage("star_y2.png"); star && !star->isEmpty())
                painter.drawImage(centred(10), *star, 1.0f);
        return;
    }
    if (column == 4) {
        const XS_Morph* morph = document->perfMorph(perf);
        // The picture is decoded from the stored bytes at each paint. Bytes that do not decode
        // leave the cell blank.
        if (morph && morph->hasData() && !morph->data2.empty()) {
            ui::Image picture;
            if (picture.loadBuffer(std::span<const unsigned char>(morph->data2.data(), morph->data2.size())) &&
                !picture.isEmpty())
                painter.drawImage(centred(16), picture, 1.0f);
        }
        return;
    }
    if (column == 6)
        drawLinks(painter, rect, row, *perf);
}

void PatchListView::drawLinks(ui::Painter& painter, ui::Rect rect, int row, const XS_Perf& perf)
{
    // Dereferenced without a check: onDrawItem calls this only when a document exists.
    const X7_Document& document = *doc();
    const Color text = colorSettings().textColorFor(backgroundColor());
    // The text alternates number and name, so even tokens are numbers. Token i belongs to ids[i /
    // 2]: for four tokens, tokens 0 and 2 take ids[0] and ids[1]. Both lists must therefore keep
    // the same waveform order.
    const qv::vector<std::string> tokens = qx<char>::split(wave_info(perf, document), '|');
    const qv::vector<int> ids = perf.waveforms(document.model);

    std::optional<ui::Point> mouse = mouseInTable();
    bool hovered = false;
    ui::Point relative;
    if (mouse) {
        // The qualified name picks the base list's hit test, which turns a point into a row and
        // column, and not this class's itemAt, which returns a performance.
        const auto cell = NListView::itemAt(*mouse);
        hovered = cell.first == row && cell.second == 6;
        const ui::Rect r = itemRect(row, 6);
        relative = {mouse->x - r.x, mouse->y - r.y};
    }
    const float s = scaleUIX();
    const float gap = static_cast<float>(static_cast<int>(3 * s));
    painter.setFont(listFont());
    std::vector<LinkInfo> links;
    float x = rect.x + 3;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const bool number = i % 2 == 0;
        // The placeholder name of a missing waveform is not drawn and takes no width; its number
        // is shown in red instead.
        if (!number && token == kMissingWaveName)
            continue;
        const float width = painter.getTextWidthF(token);
        ui::DrawTextOptions options;
        if (number) {
            const std::size_t k = i / 2;
            // A number without a matching id is stored as -1, which waveLink's callers read as no
            // link.
            const int id = k < ids.size() ? ids[k] : -1;
            const bool missing = i + 1 < tokens.size() && tokens[i + 1] == kMissingWaveName;
            painter.setColor(missing ? kMissingLinkColor : kLinkColor);
            // Kept relative to the cell's left edge, the origin waveLink also measures from.
            const float left = x - rect.x;
            options.underline = hovered && relative.x >= left && relative.x <= left + width && relative.y >= 0 &&
                                relative.y <= rect.height;
            links.push_back({static_cast<int>(left), static_cast<int>(width), id});
        } else {
            painter.setColor(text);
        }
        // The width is clamped at 0, so a token that starts beyond the right edge is skipped
        // instead of getting a negative width.
        const ui::Rect where{x, rect.y, std::max(0.0f, rect.x + rect.width - x), rect.height};
        if (where.width > 0)
            painter.drawText(where, token, ui::Left, options);
        // One gap follows a number and two follow a name, which keeps each pair together. At scale
        // 1, a number 20 wide starting at 3 puts its name at 26; a name 40 wide then puts the next
        // number at 72.
        x += width + gap;
        if (!number)
            x += gap;
    }
    // Replaces the row's whole list, so positions from an earlier paint can't linger after the
    // text has changed.
    m_links[row] = std::move(links);
    painter.setColor(text);
}

// Finds the waveform number under the pointer from the positions saved by the last paint, or -1
// when there is none. Both ends of a link count: one stored at 3 with a width of 20 is hit from 3
// to 23.
int PatchListView::waveLink() const
{
    const std::optional<ui::Point> mouse = mouseInTable();
    if (!mouse)
        return -1;
    const auto [row, column] = NListView::itemAt(*mouse);
    if (column != 6)
        return -1;
    const auto found = m_links.find(row);
    if (found == m_links.end())
        return -1;
    const ui::Rect cell = itemRect(row, 6);
    const float x = mouse->x - cell.x;
    if (mouse->y < cell.y || mouse->y > cell.y + cell.height)
        return -1;
    for (const LinkInfo& link : found->second)
        if (x >= static_cast<float>(link.x) && x <= static_cast<float>(link.x + link.width))
            return link.waveform;
    return -1;
}

// ---- Mouse and keys ------------------------------------------------------------------------------

void PatchListView::onMouseMove(const MouseEvent&)
{
    // Moves come many a second: redraw and set the cursor only when the
    // waveform link under the pointer changes.
    const int link = waveLink();
    const std::optional<ui::Point> mouse = mouseInTable();
    // The row is part of the key because the same waveform may be linked in several rows: going
    // from number 57 in row 2 to 57 in row 3 must still move the underline. Off a link the pair is
    // always -1, -1, so movement there causes no redraw.
    const std::pair<int, int> hover{link == -1 || !mouse ? -1 : NListView::itemAt(*mouse).first, link};
    if (hover == m_hover)
        return;
    m_hover = hover;
    updateContents(false, false);
    WaitCursor::setCursor(link != -1 ? ui::PointingHandCursor : ui::ArrowCursor);
}

void PatchListView::onContextMenu(const MouseEvent&) { postItemListContextMenu(ItemList::Performances, parent()); }

void PatchListView::onKeyDown(const KeyEvent& e)
{
    // Open acts as a rename in this list. Copy and Paste stop here and are not passed to the base
    // list; only keys reported as Other are.
    switch (takeItemListKey(ItemList::Performances, e, parent())) {
    case ListKey::Open:
    case ListKey::Rename: editPatchName(); break;
    case ListKey::Delete: deleteSelected(); break;
    case ListKey::Copy:
    case ListKey::Paste: break;
    case ListKey::Other: NListView::onKeyDown(e); break;
    }
}

void PatchListView::onDoubleClicked(int row, int column)
{
    if (!holdsPerf(row))
        return;
    switch (column) {
    case 0:
        // Acts on the whole selection, not just the row that was clicked, as does the category
        // edit below.
        togglePatchFavorite();
        break;
    case 2:
        editPatchName();
        break;
    case 3:
        editPatchCategory();
        break;
    case 4:
        showMorphImage();
        break;
    default:
        break;
    }
}

void PatchListView::onItemClicked(int, int column)
{
    if (column != 6 || !m_view)
        return;
    // The click's row is ignored; the link is looked up again from the pointer's position.
    const int id = waveLink();
    X7_Document* document = doc();
    if (id == -1 || !document)
        return;
    // Searches the banks in order and stops at the first waveform with this number, even if it
    // holds no data; in that case nothing is selected.
    for (XS_Bank<XS_Wave>* bank : document->waves)
        for (size_t i = 0; i < bank->items.size(); ++i)
            if (XS_Wave* wave = bank->items.made(i); wave && wave->contentNumber() == id) {
                if (wave->hasData())
                    m_view->selectWaveform(wave);
                return;
            }
}

// ---- Edits ----------------------------------------------------------------------------------------

void PatchListView::finishEdit(bool updateView)
{
    // The rows are refreshed even without a view. Callers pass false after reordering, sorting,
    // and category or favourite changes, and true after the other edits.
    updateContents(false, false);
    if (m_view)
        m_view->listEdited(updateView);
}

void PatchListView::deleteSelected()
{
    X7_Document* document = doc();
    const qv::vector<int> rowsSelected = selectedRows();
    if (!document || !m_bank || rowsSelected.empty())
        return;
    // The count is of selected rows, so empty slots in the selection are included in the question.
    const std::string question =
        qv::sprintf(TR("Are you sure you want to delete the selected %s?|Θέλετε σίγουρα να διαγράψετε %s;"),
                    PrintNoun("Performance", static_cast<int>(rowsSelected.size())));
    if (!yesNo(question, TR("Delete|Διαγραφή")))
        return;
    document->deletePerfs(m_bank, rowsSelected);
    finishEdit(true);
}

void PatchListView::moveSelected(int bank)
{
    X7_Document* document = doc();
    const qv::vector<int> rowsSelected = selectedRows();
    if (!document || !m_bank || rowsSelected.empty())
        return;
    // When the document reports that nothing was moved, finishEdit is skipped and the view is not
    // told of an edit.
    if (document->movePerfsWithDepends(rowsSelected, m_bank->bank, bank))
        finishEdit(true);
}

void PatchListView::sendToLiveSets()
{
    X7_Document* document = doc();
    if (!document || !m_bank)
        return;
    qv::vector<int> rowsWithPerfs;
    // Only rows that hold data are passed on; empty slots in the selection are dropped.
    for (const int row : selectedRows())
        if (holdsPerf(row))
            rowsWithPerfs.push_back(row);
    if (document->sendToLiveSets(m_bank, rowsWithPerfs))
        finishEdit(true);
}

// Pastes from the given row on; -1 means the current row, or row 0 when there is none. An
// unsupported version conversion returns silently, while a paste that only partly fits keeps what
// was pasted and then warns.
void PatchListView::pastePerfs(X7_PerfClipboard& clipboard, int position)
{
    X7_Document* document = doc();
    if (!document || !m_bank || clipboard.count < 1)
        return;
    if (!XS_Document::ConversionSupported(clipboard.version, document->version))
        return;
    if (position == -1)
        position = curSel();
    const int start = position == -1 ? 0 : position;
    qv::vector<int> pasted;
    {
        // The scope ends the wait cursor before the warning box below can open.
        WaitCursor busy(true);
        pasted = document->pastePerfs(m_bank, start, clipboard);
    }
    const int n = static_cast<int>(pasted.size());
    // A paste that found no room pasted nothing: no edit to record.
    if (n > 0) {
        // Selects the pasted rows as one run from the start row: three performances pasted at row
        // 5 select 5, 6 and 7.
        qv::vector<int> selection;
        for (int i = 0; i < n; ++i)
            selection.push_back(start + i);
        setCurSel(selection.front(), selection);
        updateContents(false, false);
        // Records the edit through the view directly, because this path does not go through
        // finishEdit.
        if (m_view) {
            m_view->onWaveform();
            m_view->setDocumentModified(true);
            m_view->undoCheck();
        }
    }
    if (n != clipboard.count)
        warning(TR("Could not paste all Performances!|Δεν επικολλήθηκαν όλες οι Performances!"));
}

void PatchListView::onDropMove(int row)
{
    X7_Document* document = doc();
    const qv::vector<int> moving = selectedRows();
    if (!document || !m_bank || moving.empty())
        return;
    // Selected rows above the drop row leave gaps that close up, so the moved block begins that
    // many rows earlier. Dropping rows 2, 3 and 7 on row 5 gives above = 2, first = 3, and the
    // selection 3, 4, 5.
    const int above = static_cast<int>(std::count_if(moving.begin(), moving.end(), [row](int r) { return r < row; }));
    // A separate variable goes into the call, so `row` keeps its value for the selection computed
    // afterwards.
    int position = row;
    document->reorganizeItems(m_bank, position, moving);
    // A performance bank's move leaves the dependency tables to the caller.
    document->calcDepends();
    finishEdit(false);
    const int first = row - above;
    qv::vector<int> block;
    for (int i = 0; i < static_cast<int>(moving.size()); ++i)
        block.push_back(first + i);
    setCurSel(first, block);
}

void PatchListView::onDropCopy(int row, NListView* source)
{
    // Accepts a drag only from another list of performances; for a different kind of list the cast
    // gives null and the drop does nothing.
    auto* other = dynamic_cast<PatchListView*>(source);
    X7_Document* document = doc();
    X7_Document* sourceDocument = other ? other->doc() : nullptr;
    if (!document || !sourceDocument)
        return;
    if (!XS_Document::ConversionSupported(sourceDocument->version, document->version))
        return;
    // A local clipboard carries the data across, so a drag does not replace what the user copied
    // earlier. It also lets the drop share pastePerfs with its selection, undo and warning steps.
    X7_PerfClipboard clipboard;
    if (!clipboard.copyPerfs(other->selectedPatches(), *sourceDocument))
        return;
    pastePerfs(clipboard, row);
}

void PatchListView::sortByColumn(int column, qv::SortDir dir)
{
    X7_Document* document = doc();
    if (!document || !m_bank)
        return;
    document->sortItems(m_bank, PerfSorter(column, dir, document->model));
    finishEdit(false);
}

void PatchListView::initPatch()
{
    X7_Document* document = doc();
    if (!document || !m_bank)
        return;
    // There is no data check here, so selected empty slots are initialised as well.
    for (const int row : selectedRows())
        if (XS_Perf* perf = itemAt(row))
            perf->initAWM2(document->version);
    finishEdit(true);
}

void PatchListView::showInfo()
{
    const XS_Perf* perf = selectedPatch();
    if (X7_Document* document = doc(); perf && document)
        info(perf->info(document->model));
}

void PatchListView::editPatchName()
{
    const int row = curSel();
    // Only opens the inline editor on the name column; the new name is applied later in
    // onEditFinished.
    if (holdsPerf(row))
        beginEdit(row, 2, kMaxNameLength);
}

void PatchListView::onEditFinished(int row, int column, const std::string& text)
{
    XS_Perf* perf = itemAt(row);
    X7_Document* document = doc();
    // Unchanged text returns early, so confirming the editor without typing adds no undo step. The
    // row is checked again because the result arrives separately from the request.
    if (column != 2 || !perf || !perf->hasData() || !document || text == perf->name())
        return;
    perf->setName(text, document->model);
    if (m_view) {
        m_view->setDocumentModified(true);
        m_view->undoCheck();
    }
}

void PatchListView::editPatchCategory()
{
    const qv::vector<XS_Perf*> perfs = selectedPatches();
    X7_Document* document = doc();
    MidiDevice* d = device();
    if (perfs.empty() || !document || !d)
        return;
    const MidiDeviceLookup lookup(*d);
    // A mark is looked up from the performance itself only when one is selected, since several may
    // have different categories.
    const std::string current = perfs.size() == 1 ? perfs[0]->categoryNameFull(&lookup, document->model) : "";
    ParamInfo info;
    info.loadItems(*d, "CATEGORIES_FULL", 0, -1);
    const DeviceTable* table = d->getTable("CATEGORIES_FULL");
    const int mark = table ? table->indexOf(current) : -1;
    ui::Rect cell = itemRect(curSel(), 3);
    const ui::Rect view = viewportRect();
    // Goes from cell to window coordinates, taking off the scrolled distance: a cell at 400 in a
    // viewport starting at 30 and scrolled by 250 lands at 180. The parent, if there is one, then
    // converts this to screen coordinates.
    ui::Point at{cell.x + view.x, cell.y + view.y - native()->scrollTop()};
    if (parent())
        at = parent()->toScreen(at);
    const int chosen = ParamMenu::getValue(at, info, mark);
    // The chosen value is used as an index into the same table the menu was filled from, hence the
    // check against both ends. A negative value means no choice.
    if (chosen < 0 || !table || chosen >= static_cast<int>(table->size()))
        return;
    const std::string name = (*table)[static_cast<std::size_t>(chosen)].name;
    if (name.empty())
        return;
    for (XS_Perf* perf : perfs)
        perf->setCategoryNameFull(name, &lookup, document->model);
    finishEdit(false);
}

void PatchListView::togglePatchFavorite()
{
    const qv::vector<XS_Perf*> perfs = selectedPatches();
    if (perfs.empty())
        return;
    // Each flag flips separately, so a mixed selection is swapped and not made uniform: 1, 0, 0
    // becomes 0, 1, 1.
    for (XS_Perf* perf : perfs)
        perf->entry.fav_flag = perf->entry.fav_flag == 0 ? 1 : 0;
    finishEdit(false);
}

void PatchListView::showMorphImage()
{
    const XS_Perf* perf = selectedPatch();
    const X7_Document* document = doc();
    if (!perf || !perf->hasData() || !document)
        return;
    const XS_Morph* morph = document->perfMorph(perf);
    if (!morph || !morph->hasData())
        return;
    // The span only borrows the picture bytes held by the document; the dialog's constructor
    // passes them to the viewer straight away.
    PngDlg dlg(std::span<const unsigned char>(morph->data2.data(), morph->data2.size()),
               parent() ? parent()->windowId() : nullptr);
    dlg.doModal();
}

// ---- Creation from waveforms ---------------------------------------------------------------------

void PatchListView::createPerf_AWM2(const qv::vector<XS_Wave*>& waveforms)
{
    X7_Document* document = doc();
    if (!document || !m_bank)
        return;
    // The current row is passed along with the bank, and the result separates an absent list from
    // an empty one; both end the operation here.
    const std::optional<qv::vector<XS_Perf*>> created =
        CreateAWM2Perfs(*document, m_bank, curSel(), waveforms, device());
    // Nothing created (every used slot answered No, or Cancel first): the
    // document stays as it was, with no undo step.
    if (!created || created->empty())
        return;
    if (m_view)
        m_view->selectPerfs(*created);
    finishEdit(true);
}

void PatchListView::createPerf_Drums(const qv::vector<XS_Wave*>& waveforms)
{
    X7_Document* document = doc();
    if (!document || !m_bank)
        return;
    // A null result means no kit was made, so neither the selection nor the undo list is touched.
    XS_Perf* kit = CreateDrumPerf(*document, m_bank, curSel(), waveforms, device());
    if (!kit)
        return;
    if (m_view)
        m_view->selectPerf(kit);
    finishEdit(true);
}

// ---- PngDlg ---------------------------------------------------------------------------------------

PngDlg::PngDlg(std::span<const unsigned char> png, WindowId parent)
    : ui::Dialog(TR("Smart Morph Image|Εικόνα Smart Morph"), parent)
{
    auto* layout = new ui::VLayout(*this, 0);
    setWindowLayout(layout);
    m_viewer = layout->addExpanded(new ui::ImageViewer(*this), 1);
    m_viewer->loadBuffer(png);
    // The size is given as a function that reads the scale when called: 256 units a side become
    // 384 pixels at a scale of 1.5.
    setClientSizeFixed([this] {
        const float s = scaleUIX();
        return ui::Size{256 * s, 256 * s};
    });
}

PngDlg::~PngDlg() = default;
