/*
 * Shows the keybanks of one waveform as table rows and runs the commands on them. The waveform's
 * own keybank vector is the model: row count, cell texts and colours are read from it on demand,
 * and sorting or dragging rows reorders it directly. A typical command collects the selected
 * keybanks, asks through runModal, changes the keybanks in place and ends in finishChange or
 * finishEdit, which pass the edit on to the view. Audio import runs in the background instead:
 * files are decoded on a worker, placed on the GUI thread and finished in importDone.
 */
#include "app/KeybankListView.h"

#include "app/EffectDialogs.h"
#include "app/ItemListKeys.h"
#include "app/KeybankOperations.h"
#include "app/LoopEditDlg.h"
#include "app/SampleImportDlg.h"
#include "app/TransposeDlg.h"
#include "app/XView.h"
#include "audio/Sample.h"
#include "core/Algorithms.h"
#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "editor/CommonInfo.h"
#include "editor/MidiEdit.h"
#include "editor/MidiRange.h"
#include "editor/Panel.h"
#include "instrument/X7_Document.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "ui/Application.h"
#include "ui/FilePrompts.h"
#include "ui/InputState.h"
#include "ui/ItemPrompts.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/ValueEdit.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

// ---- KeybankParamValues ------------------------------------------------------------------

KeybankParamValues KeybankParamValues::of(const XS_Keybank& k)
{
    // Positional initialization: the order here must follow the declaration order of the struct's
    // members. They are all ints, so a swapped pair would still compile.
    return {k.note_lo, k.note_hi, k.velo_lo, k.velo_hi, k.volume, k.pan, k.note_center, k.play_mode, k.xk_coarse,
            k.xk_fine};
}

void KeybankParamValues::applyTo(XS_Keybank& k) const
{
    // A value of -1 leaves the byte as it was, so one set of values can go to several keybanks
    // that differ in the other fields. Other values are expected to fit a byte, as the cast keeps
    // only the low eight bits.
    auto put = [](uint8_t& field, int value) {
        if (value != -1)
            field = static_cast<uint8_t>(value);
    };
    put(k.note_lo, lowKey);
    put(k.note_hi, highKey);
    put(k.velo_lo, lowVelocity);
    put(k.velo_hi, highVelocity);
    put(k.volume, level);
    put(k.pan, pan);
    put(k.note_center, root);
    put(k.play_mode, mode);
    put(k.xk_coarse, coarse);
    put(k.xk_fine, fine);
}

// ---- Construction and the model ------------------------------------------------------------

namespace {

Color opaque(int r, int g, int b) { return Color().setRgb(r, g, b).setAlpha(255); }

// Copies the format list into a set, the form that the drag filter takes and that onDropFiles
// searches by extension.
std::set<std::string> supportedExtensions()
{
    const auto& formats = Sample::SupportedFormats();
    return std::set<std::string>(formats.begin(), formats.end());
}

// The name of entry `index` of a device table; empty without the table or
// the entry.
std::string tableEntry(MidiDevice* device, const std::string& table, int index)
{
    if (!device)
        return {};
    const DeviceTable* t = device->createTable(table);
    if (!t || index < 0 || static_cast<std::size_t>(index) >= t->size())
        return {};
    return (*t)[static_cast<std::size_t>(index)].name;
}

// Binds the parameter dialog's controls to the values as plain ints: the
// controls then edit the values instead of device parameters.
void bindToPanel(PanelDlg& dialog, KeybankParamValues& v)
{
    // Controls are found by title, so these strings must match the panel's own. A control that is
    // not found or has another type is skipped, and its value stays as it was. The controls
    // receive the addresses of the members, so v has to live as long as they use it.
    const auto* panel = dynamic_cast<Panel*>(dialog.panel);
    if (!panel)
        return;
    auto range = [panel](const char* title, int* low, int* high) {
        if (auto* r = dynamic_cast<MidiRange*>(panel->itemFromTitle(title, -1, 0)))
            r->setVariables(low, -1, high, -1);
    };
    auto edit = [panel](const char* title, int* value) {
        if (auto* e = dynamic_cast<MidiEdit*>(panel->itemFromTitle(title, -1, 0)))
            e->setVariable(value, -1);
    };
    range("Key Range", &v.lowKey, &v.highKey);
    range("Velocity Range", &v.lowVelocity, &v.highVelocity);
    edit("Level", &v.level);
    edit("Pan", &v.pan);
    edit("Root", &v.root);
    edit("Mode", &v.mode);
    edit("Coarse Tune", &v.coarse);
    edit("Fine Tune", &v.fine);
}

} // namespace

KeybankListView::Interaction& KeybankListView::interaction()
{
    // One set of hooks shared by every keybank list and created on the first call. A hook stays in
    // force until it is replaced or emptied.
    static Interaction hooks;
    return hooks;
}

Color KeybankListView::compressedColor() { return opaque(140, 0, 112); }
Color KeybankListView::leftPanColor() { return opaque(0, 136, 0); }
Color KeybankListView::rightPanColor() { return opaque(200, 0, 0); }

KeybankListView::KeybankListView(ui::Window& window, XView* view) : NListView(window), m_view(view)
{
    setDragDropEnabled(true);
    setDragAcceptsExtensions(supportedExtensions());
    // KeepsReturn is added to the flags the base list has already set, not put in their place.
    setFlags(flags() | KeepsReturn);
    connect(dblClicked, [this](int, int) { keybankEdit(); });
}

KeybankListView::~KeybankListView() = default;

void KeybankListView::setWaveform(XS_Wave* wave)
{
    // rows() and keybankAt read m_wave, so it has to be set before the table is rebuilt and row 0
    // is selected. For a null or empty waveform there is no row 0, and selectedKeybank then gives
    // null.
    m_wave = wave;
    updateContents(true, false);
    setCurSel(0, {});
    flushSelectionChanged();
}

XS_Keybank* KeybankListView::keybankAt(int row) const
{
    // This one test lets callers pass curSel() unchecked, which may be -1 when nothing is current.
    if (!m_wave || row < 0 || row >= static_cast<int>(m_wave->data.keybanks.size()))
        return nullptr;
    return m_wave->data.keybanks[static_cast<std::size_t>(row)];
}

XS_Keybank* KeybankListView::selectedKeybank() const { return keybankAt(curSel()); }

qv::vector<XS_Keybank*> KeybankListView::selectedKeybanks() const
{
    qv::vector<XS_Keybank*> out;
    if (!m_wave)
        return out;
    qv::vector<int> rows = selectedRows();
    // The order matters to the callers: the equal and chromatic splits hand out keys in it, and a
    // paste inserts in it.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (XS_Keybank* k = keybankAt(row))
            out.push_back(k);
    return out;
}

int KeybankListView::selectedKeybanksCount() const { return selectedRowsCount(); }

bool KeybankListView::canEdit() const
{
    const XS_Keybank* k = selectedKeybank();
    return k && k->isEditable();
}

void KeybankListView::selectKeybanks(int note)
{
    if (!m_wave)
        return;
    qv::vector<int> hits;
    for (int row = 0; row < rows(); ++row) {
        const XS_Keybank* k = keybankAt(row);
        // Both ends of the range belong to it. With ranges 0-40, 30-60 and 50-127, note 35 hits
        // rows 0 and 1: row 0 becomes current and row 1 is passed as the extra selection.
        if (k && k->note_lo <= note && note <= k->note_hi)
            hits.push_back(row);
    }
    if (hits.empty()) {
        setCurSel(-1, {});
    } else {
        const int first = hits.front();
        // The current row is passed separately, so it is taken out of the extra rows.
        hits.erase(hits.begin());
        setCurSel(first, hits);
    }
    selectionChanged();
}

X7_Document* KeybankListView::xdoc() const { return m_view ? m_view->xdoc() : nullptr; }

int KeybankListView::rows() const { return m_wave ? static_cast<int>(m_wave->data.keybanks.size()) : 0; }

std::string KeybankListView::headerText(int column) const
{
    static const char* const titles[] = {"No",     "Level", "Pan",  "Root",   "Key Range", "Velocity",
                                         "Coarse", "Fine",  "Mode", "Format", "Size"};
    return column >= 0 && column < 11 ? titles[column] : std::string();
}

std::string KeybankListView::itemText(int row, int column) const
{
    const XS_Keybank* k = keybankAt(row);
    if (!k)
        return {};
    // The view's device comes first, then the application's. With neither, the Pan and Fine cells
    // stay empty while the other cells still show their text.
    MidiDevice* device = m_view && m_view->device() ? m_view->device() : nullptr;
    if (!device && theMidiApp())
        device = theMidiApp()->device();
    switch (column) {
    case 0: return std::to_string(row + 1);
    case 1: return std::to_string(k->volume);
    case 2: return tableEntry(device, "PAN", k->pan);
    case 3: return PrintNote(k->note_center);
    case 4: return qv::sprintf("%s - %s", PrintNote(k->note_lo), PrintNote(k->note_hi));
    case 5: return qv::sprintf("%d - %d", int(k->velo_lo), int(k->velo_hi));
    // The stored byte is centred on 64: 64 shows as +0, 66 as +2 and 52 as -12.
    case 6: return qv::sprintf("%+d", int(k->xk_coarse) - 64);
    case 7: return tableEntry(device, "Tuning128", k->xk_fine);
    case 8: return k->printPlayMode();
    case 9: return k->printType();
    case 10: return PrintMB(k->sampleSize());
    default: return {};
    }
}

int KeybankListView::modelColumnWidth(int column) const
{
    // Widths at a UI scale of 1, one for each column of headerText. They are scaled and cut to a
    // whole number: 44 at a scale of 1.5 gives 66.
    static const int widths[] = {32, 52, 44, 44, 76, 70, 52, 52, 62, 150, 0};
    if (column < 0 || column >= 11)
        return 0;
    return static_cast<int>(static_cast<float>(widths[column]) * scaleUIX());
}

Color KeybankListView::itemColor(int row, int column) const
{
    const XS_Keybank* k = keybankAt(row);
    if (!k)
        return textColor();
    // The pan test comes first, so in the Pan column a compressed keybank panned left or right
    // shows the pan colour. At the centre, 64, it falls through and shows the compressed colour
    // like its other cells.
    if (column == 2 && k->pan < 64)
        return leftPanColor();
    if (column == 2 && k->pan > 64)
        return rightPanColor();
    if (k->isCompressed())
        return compressedColor();
    return textColor();
}

// 1278 is binary 10011111110, one bit for each column: bits 1 to 7 and 10 are set. Level to Fine
// and Size can be sorted; No, Mode and Format cannot. A column added or moved in headerText needs
// this mask changed as well.
bool KeybankListView::enableSort(int column) const { return column >= 0 && column < 11 && ((1278 >> column) & 1); }

void KeybankListView::sortByColumn(int column, qv::SortDir dir)
{
    if (!m_wave)
        return;
    // This reorders the waveform itself, not just the display, so it counts as an edit. Because
    // the sort is stable, keybanks that compare equal keep their previous order: sorting by Level
    // and then by Root leaves equal roots in level order.
    qv::stable_sort(m_wave->data.keybanks.container(), KeybankSorter(column, dir));
    updateContents(true, false);
    if (m_view) {
        // A selected row may now hold another keybank, so the view is told of a selection instead
        // of a changed keybank, which is why finishEdit is not used here.
        m_view->onKeybankSelected();
        m_view->setDocumentModified(true);
        m_view->undoCheck();
    }
}

// ---- Keys, mouse, drag and drop ---------------------------------------------------------------

void KeybankListView::onKeyDown(const KeyEvent& e)
{
    // takeItemListKey sees the key first, and its answer decides what is left to do here. Copy and
    // Paste need nothing more, and only Other reaches the base list's key handling.
    switch (takeItemListKey(ItemList::Keybanks, e, m_view)) {
    case ListKey::Open: keybankEdit(); break;
    case ListKey::Rename: break; // keybanks have no names
    case ListKey::Delete: deleteSelected(); break;
    case ListKey::Copy:
    case ListKey::Paste: break;
    case ListKey::Other: NListView::onKeyDown(e); break;
    }
}

void KeybankListView::onContextMenu(const MouseEvent&) { postItemListContextMenu(ItemList::Keybanks, m_view); }

bool KeybankListView::acceptsDrop(const ui::AnyWidget& source) const
{
    // Any keybank list is accepted as a source, including one that shows another waveform.
    return dynamic_cast<KeybankListView*>(source.nwidget()) != nullptr;
}

void KeybankListView::onDropFiles(qv::vector<std::string>&& paths)
{
    // Only audio files (and folders, which the import expands) of a drop.
    qv::vector<std::string> accepted;
    const std::set<std::string> extensions = supportedExtensions();
    for (std::string& path : paths) {
        // The extension comes with its dot and in the case of the file name, so "Kick.WAV" is
        // looked up as "wav". The lambda takes an unsigned char because tolower is undefined for
        // negative values.
        std::string ext = std::filesystem::path(path).extension().string();
        if (!ext.empty())
            ext.erase(0, 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // With an error code, a path that cannot be examined counts as no folder instead of
        // throwing.
        std::error_code ec;
        if (extensions.count(ext) || std::filesystem::is_directory(path, ec))
            accepted.push_back(std::move(path));
    }
    importFiles(accepted);
}

void KeybankListView::onDropCopy(int row, NListView* source)
{
    auto* other = dynamic_cast<KeybankListView*>(source);
    if (!other)
        return;
    // A drop copies as Copy does.
    const qv::vector<XS_Keybank*> keybanks = other->selectedKeybanks();
    if (!XS_CopyRefused(keybanks))
        pasteKeybanks(keybanks, row);
}

void KeybankListView::onDropMove(int row)
{
    if (!m_wave)
        return;
    // Rows outside the model are dropped before the vector is reorganized by index.
    qv::vector<int> selected;
    for (int r : selectedRows())
        if (r >= 0 && r < rows())
            selected.push_back(r);
    if (selected.empty())
        return;
    // rows() itself is a valid target and means behind the last row.
    row = std::clamp(row, 0, rows());
    qv::reorganize(m_wave->data.keybanks.container(), row, selected);
    updateContents(false, false);
    if (m_view) {
        m_view->setDocumentModified(true);
        m_view->undoCheck();
    }
    selectRange(row, static_cast<int>(selected.size()));
}

// ---- Commands --------------------------------------------------------------------------------

int KeybankListView::runModal(ui::Dialog& dialog)
{
    // Each dialog of this list goes through here, so a single hook can answer them all. Without
    // the hook the dialog runs for real.
    if (interaction().runModal)
        return interaction().runModal(dialog);
    return dialog.doModal();
}

WindowId KeybankListView::windowIdOfList() const { return parent() ? parent()->windowId() : nullptr; }

void KeybankListView::finishEdit()
{
    // Without a view there is no document to mark and no undo to record, so the edit ends here.
    if (!m_view)
        return;
    m_view->onKeybankChanged();
    m_view->setDocumentModified(true);
    m_view->undoCheck();
}

void KeybankListView::finishChange(bool newModel)
{
    // The table is brought up to date before the view is told, so that whatever the view does next
    // finds the new rows.
    updateContents(newModel, false);
    finishEdit();
}

void KeybankListView::selectRange(int first, int count)
{
    // An empty range, or one that starts outside the table, clears the selection.
    if (count <= 0 || first < 0 || first >= rows()) {
        setCurSel(-1, {});
        return;
    }
    // The last row of the range becomes current and the ones before it are the extra selection.
    // For first 3 and count 4 the extra rows are 3, 4 and 5, and row 6 is current.
    qv::vector<int> extra;
    for (int r = first; r < first + count - 1 && r < rows(); ++r)
        extra.push_back(r);
    setCurSel(std::min(first + count - 1, rows() - 1), extra);
}

void KeybankListView::keybankInfo()
{
    const XS_Keybank* k = selectedKeybank();
    if (!k)
        return;
    info(k->info(), {}, windowIdOfList());
}

void KeybankListView::keybankEdit()
{
    XS_Keybank* k = selectedKeybank();
    if (!k || !k->isEditable())
        return;
    if (m_view)
        m_view->keybankStop();
    LoopEditDlg dialog(nullptr, k);
    if (runModal(dialog) != ui::ResultOK)
        return;
    // Reached only when the dialog was accepted; after a cancel neither the length check nor the
    // document's modified mark is touched.
    k->validateLength();
    finishEdit();
}

void KeybankListView::keybankParams()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    // Declared before the dialog and therefore destroyed after it: the bound controls hold
    // pointers into these values.
    KeybankParamValues values;
    LaunchInfo launch;
    launch.section = "Keybank:Params";
    launch.colwidth = 100;
    launch.modal = true;
    PanelDlg dialog(nullptr, launch, static_cast<unsigned>(-1), true);
    // One keybank fills the dialog with its own values. For several, every value starts at -1, so
    // only the fields set in the dialog are written and the rest stay different from keybank to
    // keybank.
    if (keybanks.size() == 1) {
        dialog.setWindowTitle(qv::sprintf("Keybank #%d Parameters", curSel() + 1));
        values = KeybankParamValues::of(*keybanks.front());
    } else {
        dialog.setWindowTitle(qv::sprintf("%d Keybanks Parameters", static_cast<int>(keybanks.size())));
    }
    if (interaction().bindParams)
        interaction().bindParams(dialog, values);
    else
        bindToPanel(dialog, values);
    if (runModal(dialog) != ui::ResultOK)
        return;
    for (XS_Keybank* k : keybanks)
        values.applyTo(*k);
    updateContents(false, false);
    finishEdit();
}

void KeybankListView::deleteSelected()
{
    if (!m_wave)
        return;
    qv::vector<int> selected;
    for (int r : selectedRows())
        if (r >= 0 && r < rows())
            selected.push_back(r);
    if (selected.empty())
        return;
    const std::string question = qv::sprintf("Are you sure you want to delete the selected %s?",
                                             PrintNoun("Keybank", static_cast<int>(selected.size())));
    if (!yesNo(question, "Delete", windowIdOfList()))
        return;
    // The selection moves to the row that takes the place of the first deleted one, or to the new
    // last row. With 5 rows, deleting 1 and 2 selects row 1; deleting 3 and 4 leaves 3 rows and
    // selects row 2.
    const int first = *std::min_element(selected.begin(), selected.end());
    m_wave->deleteKeybanks(selected);
    finishChange(true);
    const int row = std::min(first, rows() - 1);
    if (row >= 0)
        setCurSel(row, {});
    else
        setCurSel(-1, {});
}

void KeybankListView::pasteKeybanks(const qv::vector<XS_Keybank*>& keybanks, int row)
{
    if (keybanks.empty() || !m_wave)
        return;
    const int count = rows();
    // Fixed before the paste, while rows() still gives the old count; selectRange needs the same
    // position afterwards.
    const int position = row < 0 || row > count ? count : row;
    bool pasted = false;
    {
        // The inner block ends the wait cursor before an error box can open.
        WaitCursor busy(true);
        pasted = m_wave->pasteKeybanks(position, keybanks, xdoc());
    }
    if (!pasted) {
        qv::error("Paste error: Out of memory", "", windowIdOfList());
        return;
    }
    finishChange(true);
    selectRange(position, static_cast<int>(keybanks.size()));
}

void KeybankListView::paste(XS_ItemClipboard<XS_Keybank>& clipboard)
{
    if (clipboard.count < 1)
        return;
    // The list handed to the paste is filled from the clipboard's items, so loading comes first
    // and the document is cleared only once the paste has used the pointers.
    clipboard.loadItems();
    const qv::vector<XS_Keybank*> loaded(clipboard.items.begin(), clipboard.items.end());
    pasteKeybanks(loaded, -1);
    clipboard.clearDocument();
}

void KeybankListView::importKeybanks()
{
    const std::string filter = BuildFilter("Audio Files", Sample::SupportedFormats());
    const qv::vector<std::string> paths = interaction().chooseFiles
                                              ? interaction().chooseFiles(filter)
                                              : PromptFilesOpen(filter, "Import Keybanks", "KeybankImport");
    importFiles(paths);
}

void KeybankListView::importFiles(const qv::vector<std::string>& paths)
{
    if (paths.empty() || !m_wave)
        return;
    const qv::vector<std::string> files = ExpandDir(paths, Sample::SupportedFormats());
    // The row count before the import is where the new keybanks begin, and importDone selects from
    // there.
    const int firstRow = rows();
    // The list may be closed or show another waveform while files are still being decoded. The
    // target and the weak pointer let each step find that out.
    XS_Wave* const target = m_wave;
    const std::weak_ptr<int> alive = m_alive;

    // What the run has added, kept for the done function, and the files it
    // could not read or read only in part, told once the progress dialog has
    // gone.
    struct Imported
    {
        qv::vector<XS_Keybank*> keybanks;
        qv::vector<std::string> paths;
        qv::vector<std::string> failures;
        qv::vector<std::string> losses;
    };
    auto imported = std::make_shared<Imported>();

    // One decoded file into the waveform, on the GUI thread, so that the
    // document changes only between paints (the progress dialog is modal).
    auto place = [this, alive, target, imported](const std::string& path, X7_Document::ReadKeybank& read) {
        // The order of the two tests matters: m_wave belongs to this list and may be read only
        // while the list still exists. False makes the worker abort the run.
        if (alive.expired() || m_wave != target)
            return false;
        // An unreadable file is noted and answered with true, so that the run goes on with the
        // next one.
        if (!read.keybank) {
            imported->failures.push_back(read.failure);
            return true;
        }
        if (!read.loss.empty())
            imported->losses.push_back(read.loss);
        target->addKeybank(read.keybank.get());
        // The waveform keeps the keybank from here on, so the smart pointer gives it up. Keybanks
        // and paths grow together, which keeps entry i of both on the same file.
        imported->keybanks.push_back(read.keybank.release());
        imported->paths.push_back(path);
        return true;
    };

    // The audio files are decoded on the worker pool.
    auto work = [files, place](ProgressDlg& progress) {
        for (const std::string& path : files) {
            if (progress.wasCanceled())
                return;
            progress.message(GetFileName(path));
            X7_Document::ReadKeybank read = X7_Document::readKeybank(path);
            // A file whose reading was canceled is left out.
            if (progress.wasCanceled())
                return;
            // The lambda borrows path and read by reference, which works because send hands back
            // the lambda's answer and so returns only after it has run.
            if (!CoreApp::send([&] { return place(path, read); })) {
                progress.abort({});
                return;
            }
            progress.step({});
        }
    };

    auto done = [this, alive, imported, firstRow](ProgressDlg&) {
        // What the decoders freed goes back to the system now.
        CoreApp::releaseFreedMemory();
        // These messages need nothing from the list, so they are shown even if it has gone. The
        // check below guards importDone, which does.
        for (const std::string& failure : imported->failures)
            qv::error(failure, "");
        for (const std::string& loss : imported->losses)
            qv::warning(loss, "");
        if (alive.expired())
            return;
        importDone(imported->keybanks, imported->paths, firstRow);
    };

    RunProgress("Import Keybanks", static_cast<int>(files.size()), std::move(work), std::move(done), {});
}

void KeybankListView::importDone(const qv::vector<XS_Keybank*>& added, const qv::vector<std::string>& addedPaths,
                                 int firstRow)
{
    if (added.empty())
        return;
    qv::vector<KeybankInfo> infos;
    {
        SampleImportDlg names(addedPaths);
        runModal(names);
        infos = names.result;
    }
    // Without a result from the names dialog the keybanks stay in the waveform as they were read,
    // and are still shown and selected below.
    if (!infos.empty()) {
        // The waveform has a single name, so only the first entry's name is used.
        if (!infos.front().name.empty())
            m_wave->setName(infos.front().name);
        // Entry i belongs to added keybank i, and the double bound covers lists of different
        // length. A root of -1 keeps the root that was read, and a high velocity of -1 keeps both
        // velocity limits.
        for (std::size_t i = 0; i < infos.size() && i < added.size(); ++i) {
            const KeybankInfo& info = infos[i];
            if (info.rootKey != -1)
                added[i]->note_center = static_cast<uint8_t>(info.rootKey);
            if (info.velocityHigh != -1) {
                added[i]->velo_hi = static_cast<uint8_t>(info.velocityHigh);
                added[i]->velo_lo = static_cast<uint8_t>(info.velocityLow);
            }
        }
    }
    finishChange(true);
    selectRange(firstRow, static_cast<int>(added.size()));
}

void KeybankListView::exportKeybanks()
{
    if (!m_wave || !m_view)
        return;
    const std::string folder =
        interaction().chooseFolder ? interaction().chooseFolder() : PromptDir("Export Keybanks", "KeybankExport");
    if (folder.empty())
        return;
    qv::vector<int> rowsToWrite = selectedRows();
    // The rows are passed in table order, whatever order they were selected in.
    std::sort(rowsToWrite.begin(), rowsToWrite.end());
    const XView::ExportResult written = m_view->exportWaveKeybanks(folder, m_wave, rowsToWrite);
    if (const std::string note = m_view->exportNote("Keybank", written); !note.empty())
        info(note, {}, windowIdOfList());
}

// ---- Operations on the selected keybanks ---------------------------------------------------------

void KeybankListView::trimSelected()
{
    for (XS_Keybank* k : selectedKeybanks())
        k->trim();
    finishChange(false);
}

void KeybankListView::normalizeSelected()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    NormalizeDlg dialog(windowIdOfList());
    if (runModal(dialog) != ui::ResultOK)
        return;
    // The dialog gives a percentage: 80 becomes a factor of 0.8.
    for (XS_Keybank* k : keybanks)
        k->normalize(dialog.ratio / 100.0);
    finishChange(false);
}

void KeybankListView::crossfadeSelected()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    CrossfadeDlg dialog(windowIdOfList());
    if (runModal(dialog) != ui::ResultOK)
        return;
    // The percentage is turned round: 25 in the dialog passes 0.75.
    for (XS_Keybank* k : keybanks)
        k->crossfade(1.0 - dialog.ratio / 100.0);
    finishChange(false);
}

void KeybankListView::transposeSelected()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    TransposeDlg dialog(0);
    if (runModal(dialog) != ui::ResultOK)
        return;
    const int semitones = dialog.semitones();
    for (XS_Keybank* k : keybanks)
        k->transpose(semitones);
    finishChange(false);
}

void KeybankListView::convertSelectedToMono()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    const qv::vector<std::string> parts = qx<char>::split("Left + Right;Left Only;Right Only", ';');
    const std::vector<std::string> items(parts.begin(), parts.end());
    const std::string answer = interaction().chooseItem
                                   ? interaction().chooseItem(items)
                                   : PromptItem("Convert to Mono", "Select Channels:", items, 0, false,
                                                windowIdOfList());
    // An empty answer means nothing was chosen, and the keybanks stay unchanged.
    if (answer.empty())
        return;
    // The mode is the position of the answer in the list: 0 for both channels, 1 for left and 2
    // for right. The texts are compared with the same items that were offered, so they can be
    // reworded in one place.
    const int mode = answer == items[0] ? 0 : answer == items[1] ? 1 : 2;
    {
        WaitCursor busy(true);
        for (XS_Keybank* k : keybanks)
            k->stereoToMono(mode);
    }
    finishChange(false);
}

void KeybankListView::invertSelected()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    for (XS_Keybank* k : keybanks)
        k->stereoInvert();
    finishChange(false);
}

void KeybankListView::splitNormally()
{
    // The split refuses an empty selection or more than 128 keybanks; nothing has changed then,
    // and no message is shown.
    if (!SplitKeybanksEqually(selectedKeybanks()))
        return;
    finishChange(false);
}

void KeybankListView::splitRoots(int type)
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    // The empty selection is already handled above, so a refusal here can only mean two equal
    // roots, as the message says.
    if (!SplitKeybanksByRoots(keybanks, type)) {
        qv::error("Selected keybanks must contain different roots!", "Error", windowIdOfList());
        return;
    }
    finishChange(false);
}

void KeybankListView::splitOnRoots()
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    SplitKeybanksOnRoots(keybanks);
    finishChange(false);
}

void KeybankListView::splitSlices(int firstKey)
{
    const qv::vector<XS_Keybank*> keybanks = selectedKeybanks();
    if (keybanks.empty())
        return;
    // firstKey goes through unchanged, including -1, which starts at the first keybank's root.
    SplitKeybanksChromatic(keybanks, firstKey);
    finishChange(false);
}
