/*
 * Shows the waveforms of one bank as a table and carries out the user's edits on them through the
 * document. Cells are read from the bank on demand, so the view keeps no copy of the items. The
 * bank, the document and the owning view can each be null, and the operations check for those they
 * need. A change usually runs in one order: alter the document, refresh the rows, notify the
 * owning view, then call edited() to mark the document modified and check undo. Import and export
 * run under a progress dialog, and import comes back to the GUI thread to place what it has read.
 */
#include "app/WaveListView.h"

#include "app/AppDelegate.h"
#include "app/DropReplacement.h"
#include "app/ItemListKeys.h"
#include "app/KeybankListView.h"
#include "app/XView.h"
#include "audio/InstrumentFile.h"
#include "audio/Sample.h"
#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"
#include "ui/Application.h"
#include "ui/FilePrompts.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/ProgressDlg.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <any>
#include <utility>

namespace {

// Without a bank the table still shows this many numbered rows; four digits make the first one
// read 0001.
constexpr int kRowsWithoutBank = 1024;
constexpr int kNameLength = 20;
// Commands of the main window the list posts.

// The dependency colouring options: the application's, else the defaults.
DependencyOptions dependencyOptions()
{
    // The fallback applies when there is no application delegate: colouring on, in an opaque blue.
    if (const AppDelegate* d = TheAppDelegate())
        return d->m_dependency_options;
    DependencyOptions o;
    o.colorize = 1;
    o.color1 = Color().setRgb(0, 0, 204).setAlpha(255);
    return o;
}

// Counts decimal digits for numbers from 0 up: 7 gives 1, 1024 gives 4. It sets the width of the
// number column's text.
int digitsOf(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Fills with zeros on the left and never shortens: 7 at width 4 gives 0007, while 12345 at width 4
// stays 12345.
std::string padded(int number, int width)
{
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

// Descending swaps the operands instead of negating the result. Equal items thus compare false
// both ways, which a sort requires of its comparison.
template <class T>
bool orderedBy(const T& a, const T& b, qv::SortDir direction)
{
    return direction == qv::SortDir::Ascending ? a < b : b < a;
}

} // namespace

// ---- WaveSorter -----------------------------------------------------------------

bool WaveSorter::operator()(const XS_Wave& a, const XS_Wave& b) const
{
    // Waveforms with data come before empty slots in both directions, so a descending sort does
    // not bring the empty slots to the top.
    const bool aData = a.hasData(), bData = b.hasData();
    if (aData != bData)
        return aData;
    switch (column) {
    case 3:
        return orderedBy(a.totalSize(), b.totalSize(), direction);
    case 2:
        return orderedBy(a.data.keybanks.size(), b.data.keybanks.size(), direction);
    case 1:
        return direction == qv::SortDir::Ascending ? NaturalSorter<qv::SortDir::Ascending>()(a.name(), b.name())
                                                   : NaturalSorter<qv::SortDir::Descending>()(a.name(), b.name());
    // The number column has no order of its own: two waveforms that both hold data rank as equal.
    default:
        return false;
    }
}

// ---- WaveListView -------------------------------------------------------------------

WaveListView::WaveListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    // Files dropped from outside are accepted by extension, from the same list of formats that the
    // import prompt offers.
    std::set<std::string> extensions;
    for (const std::string& e : InstrumentFile::SupportedFormats())
        extensions.insert(e);
    setDragAcceptsExtensions(std::move(extensions));
    setFlags(flags() | KeepsReturn);
    connect(dblClicked, [this](int row, int column) { onDoubleClicked(row, column); });
    connect(itemEdited, [this](int row, int column, const std::string& text) { onEdited(row, column, text); });
    // The first argument asks for the columns to be rebuilt, which also drops the current row.
    // Edits that must keep the row pass false.
    updateContents(true, false);
}

WaveListView::~WaveListView() = default;

// Null without a view; callers test the result before use.
X7_Document* WaveListView::document() const
{
    return m_view ? m_view->xdoc() : nullptr;
}

// Searches from the end for the last row with data and returns the row after it, so gaps further
// up are not filled. With data in rows 0, 1 and 5 the result is 6; an empty bank gives 0, and data
// in the last row gives the bank's size.
int WaveListView::appendPosition() const
{
    if (!m_bank)
        return 0;
    for (int r = static_cast<int>(m_bank->items.size()) - 1; r >= 0; --r)
        if (const XS_Wave* w = m_bank->items.made(static_cast<size_t>(r)); w && w->hasData())
            return r + 1;
    return 0;
}

// Comes after the change itself, so that the undo check meets the document in its new state.
void WaveListView::edited()
{
    if (!m_view)
        return;
    m_view->setDocumentModified(true);
    m_view->undoCheck();
}

// The first row becomes the current one and the others extend the selection: first 5 with count 3
// gives current row 5 plus 6 and 7. A count of zero or less leaves the selection alone.
void WaveListView::selectRange(int first, int count)
{
    if (count <= 0)
        return;
    qv::vector<int> extra;
    for (int r = first + 1; r < first + count; ++r)
        extra.push_back(r);
    setCurSel(first, extra);
}

// ---- The table ------------------------------------------------------------------------

int WaveListView::rows() const { return m_bank ? static_cast<int>(m_bank->items.size()) : kRowsWithoutBank; }

// These column numbers are also used by WaveSorter, modelColumnWidth, itemText, itemTip and the
// rename calls, so a new order of columns has to be carried through all of them.
std::string WaveListView::headerText(int column) const
{
    switch (column) {
    case 0: return "No";
    case 1: return "Name";
    case 2: return "Keybanks";
    case 3: return "Size";
    default: return {};
    }
}

int WaveListView::modelColumnWidth(int column) const
{
    // Widths before UI scaling; the scaled value is cut to whole pixels, so 45 at a scale of 1.5
    // gives 67.
    static constexpr int widths[] = {45, 0, 64, 74};
    if (column < 0 || column > 3)
        return 0;
    return static_cast<int>(static_cast<float>(widths[column]) * scaleUIX());
}

std::string WaveListView::itemText(int row, int column) const
{
    // The width follows the number of rows, so all numbers of a bank line up.
    const int width = digitsOf(rows());
    if (!m_bank)
        return column == 0 ? padded(row + 1, width) : std::string();
    const XS_Wave* wave = itemAt(row);
    if (!wave)
        return {};
    // The number shown is the low 16 bits of the content number: 0x10005 shows as 5, padded to
    // 0005 in a bank of 1024 rows. It comes before the data test because an empty slot shows its
    // number too.
    if (column == 0)
        return padded(wave->contentNumber() & 0xFFFF, width);
    if (!wave->hasData())
        return {};
    switch (column) {
    case 1: return wave->name();
    case 2: return std::to_string(wave->data.keybanks.size());
    case 3: return PrintMB(wave->totalSize());
    default: return {};
    }
}

Color WaveListView::itemColor(int row, int) const
{
    Color text = textColor();
    const XS_Wave* wave = itemAt(row);
    if (!wave || !wave->hasData()) {
        // Scales the alpha that the text colour already has, to about 31 percent, so empty slots
        // look dimmed under a translucent colour as well.
        text.setAlphaf(text.alphaf() * (80.0f / 255.0f));
        return text;
    }
    const DependencyOptions options = dependencyOptions();
    if (options.colorize) {
        if (const X7_Document* doc = document()) {
            const auto it = doc->wavePerfs.find(wave->contentNumber());
            // An entry whose list of performances is empty counts as unused.
            if (it != doc->wavePerfs.end() && !it->second.empty())
                return options.color1;
        }
    }
    return text;
}

std::string WaveListView::itemTip(int row, int column) const
{
    // Only the name column has a tip.
    if (column != 1)
        return {};
    const XS_Wave* wave = itemAt(row);
    const X7_Document* doc = document();
    if (!wave || !wave->hasData() || !doc)
        return {};
    const auto it = doc->wavePerfs.find(wave->contentNumber());
    if (it == doc->wavePerfs.end() || it->second.empty())
        return {};
    // The full number of users is passed here, whereas the delete and move questions pass
    // kListedPerfs.
    return qv::sprintf("Used by Performances:\n%s", PerfLines(*doc, it->second, it->second.size()));
}

// ---- Keys and mouse ---------------------------------------------------------------------

void WaveListView::onKeyDown(const KeyEvent& e)
{
    // The shared key table decides first; only keys it reports as Other reach the base list.
    switch (takeItemListKey(ItemList::Waveforms, e, parent())) {
    case ListKey::Open:
    case ListKey::Rename: editWaveformName(); break;
    case ListKey::Delete: deleteSelected(); break;
    case ListKey::Copy:
    // Recognized but left without action here, and not handed to the base list either.
    case ListKey::Paste: break;
    case ListKey::Other: NListView::onKeyDown(e); break;
    }
}

void WaveListView::onContextMenu(const MouseEvent&) { postItemListContextMenu(ItemList::Waveforms, parent()); }

// The clicked cell does not matter: the name of the current row is edited, whichever column was
// hit.
void WaveListView::onDoubleClicked(int, int)
{
    editWaveformName();
}

void WaveListView::editWaveformName()
{
    const int row = curSel();
    // An empty slot cannot be renamed; newWaveform has to fill it first.
    if (const XS_Wave* wave = itemAt(row); wave && wave->hasData())
        beginEdit(row, 1, kNameLength);
}

void WaveListView::onEdited(int row, int, const std::string& text)
{
    XS_Wave* wave = itemAt(row);
    // Ending the edit with the same name changes nothing, so the document is not marked modified.
    if (!wave || text == wave->name())
        return;
    wave->setName(text);
    if (m_view)
        m_view->onKeybankSelected();
    edited();
}

// ---- Selection and bank ------------------------------------------------------------------

void WaveListView::setBank(XS_Bank<XS_Wave>* bank)
{
    // Read before the refresh, as rebuilding the columns drops the current row. Changing banks
    // thus keeps the row number.
    int row = curSel();
    m_bank = bank;
    updateContents(true, false);
    if (row < 0)
        row = 0;
    // A shorter bank moves the row to its last one: row 500 in a bank of 128 becomes 127. A bank
    // without rows gives -1, which means no row.
    if (row >= rows())
        row = rows() - 1;
    setCurSel(row, {});
    flushSelectionChanged();
}

qv::vector<XS_Wave*> WaveListView::selectedWaves() const
{
    // The pointers still belong to the bank; they are good only as long as its items stay in
    // place.
    qv::vector<XS_Wave*> waves;
    if (!m_bank)
        return waves;
    for (int row : selectedRows())
        if (XS_Wave* wave = itemAt(row); wave && wave->hasData())
            waves.push_back(wave);
    return waves;
}

// Counts by the same test as selectedWaves, but without building a list.
int WaveListView::selectedWavesCount() const
{
    int n = 0;
    visitSelected([this, &n](int row) {
        if (const XS_Wave* wave = itemAt(row); wave && wave->hasData())
            ++n;
    });
    return n;
}

// ---- Sorting -----------------------------------------------------------------------------

void WaveListView::sortByColumn(int column, qv::SortDir direction)
{
    X7_Document* doc = document();
    if (!m_bank || !doc)
        return;
    // This reorders the bank's own items and not merely their display, which is why a sort counts
    // as an edit of the document.
    doc->sortItems(m_bank, WaveSorter(column, direction));
    updateContents(false, false);
    if (m_view)
        m_view->onWaveform();
    edited();
}

// ---- Edits ------------------------------------------------------------------------------

void WaveListView::newWaveform()
{
    X7_Document* doc = document();
    const int row = curSel();
    XS_Wave* wave = itemAt(row);
    // Only an empty slot is filled; a waveform that exists is never overwritten.
    if (!doc || !wave || wave->hasData())
        return;
    wave->init(doc->model);
    // The columns stay as they are: a rebuild would drop the current row
    // that the rename below edits.
    updateContents(false, false);
    if (m_view)
        m_view->onKeybankSelected();
    // The new waveform needs its data by now, and the row has to be refreshed, before its name can
    // be edited. A name entered later arrives through onEdited as an edit of its own.
    beginEdit(row, 1, kNameLength);
    if (m_view)
        m_view->updateView(false);
    edited();
}

void WaveListView::showInfo()
{
    const X7_Document* doc = document();
    const XS_Wave* wave = itemAt(curSel());
    // An empty slot passes this test as well: an item is needed, data is not.
    if (!doc || !wave)
        return;
    info(wave->info(doc->model), "", parent() ? parent()->windowId() : nullptr);
}

void WaveListView::deleteSelected()
{
    X7_Document* doc = document();
    const qv::vector<int> rowsToDelete = selectedRows();
    if (!m_bank || !doc || rowsToDelete.empty())
        return;
    std::string question = qv::sprintf("Are you sure you want to delete the selected %s?",
                                       PrintNoun("Waveform", static_cast<int>(rowsToDelete.size())));
    qv::vector<XS_Wave*> waves;
    qv::vector<int> ids;
    // The waves list gets an entry for each selected row, but ids takes only waveforms with data,
    // as the users are looked up by content number.
    for (int row : rowsToDelete) {
        XS_Wave* wave = itemAt(row);
        waves.push_back(wave);
        if (wave && wave->hasData())
            ids.push_back(wave->contentNumber());
    }
    // Name who plays them: those performances lose the waveform (unless a
    // similar one of theirs takes its place).
    if (const qv::vector<XS_Perf*> users = doc->waveUsers(ids); !users.empty())
        question += qv::sprintf("\n\nUsed by Performances:\n%s", PerfLines(*doc, users, kListedPerfs));
    // Up to this answer nothing has been changed, so No leaves the document as it was.
    if (!yesNo(question, "Delete", parent() ? parent()->windowId() : nullptr))
        return;
    doc->deleteWaves(waves);
    updateContents(false, false);
    if (m_view)
        m_view->onWaveform();
    edited();
}

void WaveListView::moveSelected(int bankNumber)
{
    X7_Document* doc = document();
    const qv::vector<int> rowsToMove = selectedRows();
    if (!m_bank || !doc || rowsToMove.empty())
        return;
    // A library's performances that play the waveforms would come to play
    // them from another bank: ask first.
    qv::vector<int> ids;
    for (int row : rowsToMove)
        if (const XS_Wave* wave = itemAt(row); wave && wave->hasData())
            ids.push_back(wave->contentNumber());
    qv::vector<XS_Perf*> users = doc->waveUsers(ids);
    // Keeps only the performances worth asking about. Moving to bank 3, a performance in bank 0 or
    // 1 is dropped from the list, and so is one already in bank 3, while one in bank 2 stays and
    // is named in the question.
    users.erase(std::remove_if(users.begin(), users.end(),
                               [&](const XS_Perf* perf) {
                                   const int bank = XS_Perf::BankOfPatch(perf->patch(doc->model), doc->model);
                                   return bank < 2 || bank == bankNumber;
                               }),
                users.end());
    if (!users.empty()
        && !yesNo(qv::sprintf("These Performances will play the %s from %s:\n%s\n\nMove anyway?",
                              PrintNoun("Waveform", static_cast<int>(ids.size())),
                              X7_Document::BankName(bankNumber, doc->model), PerfLines(*doc, users, kListedPerfs)),
                  "Move Items", parent() ? parent()->windowId() : nullptr))
        return;
    // An empty result means nothing was moved, so there is nothing to refresh or to mark as
    // modified.
    if (doc->moveItems<XS_Wave>(rowsToMove, m_bank->bank, bankNumber).empty())
        return;
    updateContents(false, false);
    if (m_view)
        m_view->onWaveform();
    edited();
}

int WaveListView::pasteWaves(const qv::vector<XS_Wave*>& waves, int row)
{
    X7_Document* doc = document();
    if (waves.empty() || !m_bank || !doc)
        return 0;
    // Row -1 stands for the current row, and without a current row the paste starts at row 0.
    int position = row == -1 ? curSel() : row;
    if (position == -1)
        position = 0;
    qv::vector<int> ids;
    {
        // The inner block ends the wait cursor before the warning below can open.
        WaitCursor busy(true);
        ids = doc->pasteWaves(m_bank, position, waves);
    }
    const int n = static_cast<int>(ids.size());
    if (n > 0) {
        // With five waveforms given and three pasted at row 10, rows 10 to 12 are selected, the
        // warning follows and 3 is returned.
        selectRange(position, n);
        updateContents(false, false);
        if (m_view)
            m_view->onWaveform();
        edited();
    }
    if (n != static_cast<int>(waves.size()))
        warning("Could not paste all Waveforms!", "", parent() ? parent()->windowId() : nullptr);
    return n;
}

void WaveListView::paste(XS_ItemClipboard<XS_Wave>& clipboard)
{
    if (clipboard.count < 1)
        return;
    if (clipboard.loadItems()) {
        qv::vector<XS_Wave*> waves;
        // These pointers refer to the clipboard's loaded items, so the paste must be finished
        // before clearDocument lets them go.
        for (XS_Wave* wave : clipboard.items)
            waves.push_back(wave);
        pasteWaves(waves, -1);
    }
    // The loaded copies go; the clipboard's file stays for the next paste.
    clipboard.clearDocument();
}

void WaveListView::mergeWaveforms()
{
    X7_Document* doc = document();
    if (!m_bank || !doc)
        return;
    // The current row goes to the merge along with the selection, and stays as the only selected
    // row afterwards.
    const int current = curSel();
    if (!doc->mergeWaves(m_bank->bank, selectedRows(), current))
        return;
    setCurSel(current, {});
    updateContents(false, false);
    if (m_view) {
        // The current waveform's keybanks may be different after the merge, so the keybank list is
        // rebuilt as well.
        if (m_view->keybankList)
            m_view->keybankList->native()->updateContents(true, false);
        m_view->onKeybankChanged();
    }
    edited();
}

// ---- Drag and drop -------------------------------------------------------------------------

bool WaveListView::acceptsDrop(const ui::AnyWidget& source) const
{
    // Only waveform lists may be the source; for other widgets the cast gives null.
    return dynamic_cast<const WaveListView*>(source.nwidget()) != nullptr;
}

void WaveListView::onDropMove(int row)
{
    X7_Document* doc = document();
    const qv::vector<int> moved = selectedRows();
    if (!m_bank || !doc || moved.empty())
        return;
    int landing = row;
    if (!doc->reorganizeItems(m_bank, landing, moved))
        return;
    // The selection is set last, on the refreshed rows, and covers as many rows as were moved.
    updateContents(false, false);
    edited();
    selectRange(landing, static_cast<int>(moved.size()));
}

void WaveListView::onDropCopy(int row, NListView* source)
{
    auto* from = dynamic_cast<WaveListView*>(source);
    const X7_Document* doc = document();
    if (!from || !doc || !m_bank)
        return;
    const qv::vector<XS_Wave*> waves = from->selectedWaves();
    // A drop copies as Copy does.
    if (XS_CopyRefused(waves))
        return;
    // Built before the paste, while the target rows still hold what the drop is about to replace.
    // The paste then runs as an argument, so tell receives the number of waveforms that really
    // arrived.
    const DropReplacement replaced(*doc, *m_bank, row, static_cast<int>(waves.size()));
    replaced.tell(*this, pasteWaves(waves, row));
}

void WaveListView::onDropFiles(qv::vector<std::string>&& files)
{
    if (!m_bank)
        return;
    // Dropped files go after the last waveform with data, the same place the import commands use.
    importFiles(appendPosition(), false, std::move(files));
}

// ---- Import ---------------------------------------------------------------------------------

void WaveListView::importWaveforms()
{
    if (!m_bank)
        return;
    const std::string filter = BuildFilter("Instrument Files", InstrumentFile::SupportedFormats());
    const qv::vector<std::string> paths =
        PromptFilesOpen(filter, "Import Waveforms", "WaveImport", parent() ? parent()->windowId() : nullptr);
    importFiles(appendPosition(), false, paths);
}

void WaveListView::importSingleCycleWaveforms()
{
    if (!m_bank)
        return;
    // Single cycle import starts from plain audio files, so the prompt lists the sample formats
    // and not the instrument formats.
    const std::string filter = BuildFilter("Audio Files", Sample::SupportedFormats());
    const qv::vector<std::string> paths = PromptFilesOpen(filter, "Import Single Cycle Waveforms",
                                                          "WaveImport_SingleCycle",
                                                          parent() ? parent()->windowId() : nullptr);
    importFiles(appendPosition(), true, paths);
}

void WaveListView::importFiles(int startPosition, bool singleCycle, qv::vector<std::string> files)
{
    if (!m_bank)
        return;
    const qv::vector<std::string> paths = ExpandDir(files, InstrumentFile::SupportedFormats());
    const int start = std::max(0, startPosition);
    // The worker can outlast this widget. The callbacks hold this weak reference and test it
    // before they touch any member.
    const std::weak_ptr<int> alive = m_alive;

    // One file's waveforms into the bank, on the GUI thread, so that the
    // document changes only between paints. True when the run must stop.
    auto place = [this, alive](const std::string& path, X7_Document::ReadWaveforms& read, int position,
                               int& placed) {
        // Set first so that the early returns below report nothing placed.
        placed = 0;
        X7_Document* doc = alive.expired() ? nullptr : document();
        if (!doc || !m_bank)
            return true;
        // Nothing read and nothing said: no reader took the file, or its
        // instruments gave no keybank.
        if (read.waves.empty() && read.reason.empty()) {
            const std::string why = read.hadInstruments ? "None of its samples could be read"
                                                        : InstrumentFile::NotReadable(path);
            // Returning false lets the run continue with the next file; an unreadable file does
            // not end the import.
            qv::error(qv::sprintf("Error importing instrument file\n\n  %s\n\n%s!", GetCompactPath(path), why), "");
            return false;
        }
        bool bankFull = false;
        placed = doc->placeWaveforms(m_bank->bank, position, path, read, bankFull);
        // A full bank ends the run. What was placed before it filled up is still reported through
        // placed.
        return bankFull;
    };

    auto work = [paths, singleCycle, start, place](ProgressDlg& progress) {
        int total = 0;
        // Stored before the first file, so the closing step finds a count even if the import is
        // canceled at once.
        progress.data = total;
        for (const std::string& path : paths) {
            if (progress.wasCanceled())
                break;
            progress.message(GetFileName(path));
            X7_Document::ReadWaveforms read = X7_Document::readWaveforms(path, singleCycle);
            // A file whose reading was canceled is left out.
            if (progress.wasCanceled())
                break;
            int placed = 0;
            // send hands back the result of place, so the worker waits here and the locals taken
            // by reference stay valid. Files follow one another: with start 10 and three waveforms
            // placed from the first file, the second begins at row 13.
            const bool stop = CoreApp::send([&] { return place(path, read, start + total, placed); });
            // Added before the stop test, so that waveforms from the file that filled the bank are
            // counted too.
            total += placed;
            progress.data = total;
            if (stop)
                break;
            progress.step({});
        }
    };

    auto done = [this, alive, start](ProgressDlg& progress) {
        // What the decoders freed goes back to the system now.
        CoreApp::releaseFreedMemory();
        // The cast gives null if the data is not an int. A count of zero leaves the list and the
        // document's modified state alone.
        const int* result = std::any_cast<int>(&progress.data);
        if (alive.expired() || !result || *result <= 0)
            return;
        // Waveforms placed before a cancel stay in the bank, so they are shown and selected like
        // those of a full run. The columns are rebuilt first, since that would drop a selection
        // made earlier.
        updateContents(true, false);
        if (m_view)
            m_view->updateView(false);
        edited();
        selectRange(start, *result);
    };

    // One progress step per file after folders have been expanded, not per waveform.
    RunProgress("Import Waveforms", static_cast<int>(paths.size()), std::move(work), std::move(done), {});
}

// ---- Export -----------------------------------------------------------------------------------

void WaveListView::exportWaveforms()
{
    if (!m_bank || !m_view)
        return;
    const std::string folder = PromptDir("Export Waveforms", "WaveExport", parent() ? parent()->windowId() : nullptr);
    if (folder.empty())
        return;
    // With no waveform selected nothing is written, not even the bank's
    // folder.
    const int selected = selectedWavesCount();
    if (selected == 0)
        return;
    // Written on the worker pool under the progress dialog (modal: the
    // document does not change meanwhile); the summary follows once it has
    // closed.
    XView* view = m_view;
    // The work and the closing step capture these locals instead of this, so neither reaches into
    // the list's members.
    XS_Bank<XS_Wave>* bank = m_bank;
    const qv::vector<int> rows = selectedRows();
    const WindowId window = parent() ? parent()->windowId() : nullptr;
    // Shared because the work fills it in and the closing step, a separate function, reads it
    // later.
    auto result = std::make_shared<XView::ExportResult>(0, std::string());
    // Paired with exportEnded, which the closing step calls before anything else, so a failed
    // export is ended as well.
    view->exportStarted();
    auto work = [view, bank, rows, folder, result](ProgressDlg& progress) {
        *result = view->exportBankWaveKeybanks(progress, folder, bank, rows);
        if (view->exportFailed())
            progress.abort({});
        else
            progress.complete({});
    };
    auto done = [view, result, window](ProgressDlg&) {
        view->exportEnded();
        // Asked after exportEnded, so the failure state has to outlast that call. A failed export
        // gets no summary.
        if (view->exportFailed())
            return;
        if (const std::string note = view->exportNote("Waveform", *result); !note.empty())
            info(note, {}, window);
    };
    // The step total counts only selected waveforms with data, although the rows handed to the
    // work include selected empty slots.
    RunProgress("Exporting Waveforms", selected, std::move(work), std::move(done), {});
}
