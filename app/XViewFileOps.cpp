// The file operations of the document view: the information line, the text
// catalogue, the removal of unused and duplicate waveforms and the searches.
#include "app/XViewFileOps.h"

#include "app/AllListViews.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "app/XView.h"
#include "ui/FilePrompts.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"
#include "ui/WaitCursor.h"

#include "app/DuplicateWaveDlg.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_InUse.h"
#include "midi/MidiDevice.h"
#include "ui/Dialog.h"
#include "ui/ListSearchDlg.h"
#include "ui/MessageBox.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The separator of the summary line: two blanks, U+FF5C, two blanks.
constexpr const char* kInfoSeparator = "  \xEF\xBD\x9C  ";

// Puts the separator in only when text is already there, so it stands between parts: "A" and "B"
// give A, separator, B. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += kInfoSeparator;
        out += part;
    }
    return out;
}

} // namespace

std::string FileInfoShown(const std::string& info)
{
    // The bar is three bytes in UTF-8. Its lead byte 0xEF cannot occur inside another character,
    // so a plain byte search finds whole bars only.
    const std::string_view bar = "\xEF\xBD\x9C";
    std::string out;
    out.reserve(info.size());
    size_t from = 0;
    // `from` marks the start of the text not yet copied. In "a｜b" the bar is found at 1, so "a"
    // and "|" are appended and `from` becomes 4; the append after the loop adds "b". Without a bar
    // that last append copies the whole text.
    for (size_t at = info.find(bar); at != std::string::npos; at = info.find(bar, from)) {
        out.append(info, from, at - from).push_back('|');
        from = at + bar.size();
    }
    return out.append(info, from, std::string::npos);
}

namespace {

// One section of the catalogue: its header, then per bank the bank's name,
// the lines of its items with data and an empty line.
template <class T, class Line>
void appendSection(std::string& out, const char* header, const X7_Document& document, const XS_Patches<T>& banks,
                   Line line)
{
    out += header;
    out += "\n\n";
    // A bank's name is written even when none of its items is in use, so an empty bank still shows
    // up as a name between blank lines.
    for (const XS_Bank<T>* bank : banks) {
        out += X7_Document::BankName(bank->bank, document.model);
        out += "\n\n";
        // The index passed to `line` is the slot in the bank, not a running count. Skipped slots
        // therefore leave gaps: if only slots 0 and 4 are in use, the numbers printed are 1 and 5.
        for (std::size_t i = 0; i < bank->items.size(); ++i)
            if (const T* item = bank->items.made(i); item && itemInUse(*item))
                out += line(*bank, static_cast<int>(i), *item);
        out += "\n";
    }
}

} // namespace

// Collects the counts in two lists: `view` for what the window currently shows, `totals` for the
// whole of a backup file. A file that is not a backup has no totals, so its counts go to `view`.
// Chunks the document does not have add nothing.
std::string FileInfoText(X7_Document& document, int libraryTab, const XS_Bank<XS_Wave>* waveBank,
                         const XS_Bank<XS_Perf>* perfBank)
{
    std::vector<std::string> view;
    std::vector<std::string> totals;
    const bool libraries = document.isBackup();
    const bool tabSelected = libraries && libraryTab >= 0;
    // Tabs count from 0 but the number given to BankName starts at 1, so tab 0 asks for the name
    // of bank 1.
    const std::string tabBank = tabSelected ? X7_Document::BankName(libraryTab + 1, document.model) : std::string();

    // Without a waveform bank even the document-wide count is left out, although it does not
    // depend on the bank.
    if (document.hasWaveChunk() && waveBank) {
        const int count = inUseCount(document.waves);
        if (libraries) {
            totals.push_back(qv::sprintf("Total Waveforms: %d (%s)", count, PrintMB(document.estimatedSize())));
            // The label comes from the tab and the numbers from `waveBank`, with no check that
            // they match. The caller must pass the bank that belongs to the selected tab.
            if (tabSelected)
                view.push_back(qv::sprintf("%s Waveforms: %d (%s)", tabBank, waveBank->nonEmptyCount(),
                                           PrintMB(static_cast<unsigned long long>(document.totalWaveSize(waveBank)))));
        } else {
            view.push_back(qv::sprintf("Waveforms: %d (%s)", count, PrintMB(document.estimatedSize())));
        }
    }
    if (document.hasArpChunk()) {
        const int count = inUseCount(document.arps);
        (libraries ? totals : view).push_back(qv::sprintf(libraries ? "Total Arps: %d" : "Arps: %d", count));
    }
    if (document.hasCurveChunk()) {
        const int count = inUseCount(document.curves);
        (libraries ? totals : view).push_back(qv::sprintf(libraries ? "Total Curves: %d" : "Curves: %d", count));
    }
    // Unlike the waveforms, the total here needs no bank; a null `perfBank` only drops the entry
    // for the selected tab.
    if (document.hasPerfChunk()) {
        const int count = inUseCount(document.perfs);
        if (libraries) {
            totals.push_back(qv::sprintf("Total Performances: %d", count));
            if (tabSelected && perfBank)
                view.push_back(qv::sprintf("%s Performances: %d", tabBank, perfBank->nonEmptyCount()));
        } else {
            view.push_back(qv::sprintf("Performances: %d", count));
        }
    }
    if (document.hasLiveSetChunk()) {
        const int count = inUseCount(document.lives);
        (libraries ? totals : view)
            .push_back(qv::sprintf(libraries ? "Total Live Sets: %d" : "Live Sets: %d", count));
    }

    // The version comes first, then the counts of the view, then the totals, whatever order the
    // blocks above ran in.
    std::vector<std::string> parts{qv::sprintf("Version: %s", document.version)};
    parts.insert(parts.end(), view.begin(), view.end());
    parts.insert(parts.end(), totals.begin(), totals.end());
    return joined(parts);
}

std::string FileCatalogText(const X7_Document& document, MidiDevice* device)
{
    // Stays null without a device, and the name functions below are then given that null. It is
    // declared before the sections because their lambdas capture it by reference.
    std::unique_ptr<MidiDeviceLookup> lookup;
    if (device)
        lookup = std::make_unique<MidiDeviceLookup>(*device);
    const std::string& model = document.model;
    std::string out;

    appendSection(out, "LIVE SETS", document, document.lives, [](const XS_Bank<XS_Live>&, int i, const XS_Live& live) {
        return qv::sprintf("%03d %s\n", i + 1, live.name());
    });
    appendSection(out, "PERFORMANCES", document, document.perfs,
                  [&](const XS_Bank<XS_Perf>&, int, const XS_Perf& perf) {
                      // Without a device the location is empty, so the line starts with the blank
                      // of the format.
                      const std::string location = device ? device->printPatch(perf.patch(model)) : std::string();
                      return qv::sprintf("%s %s\n", location, perf.nameFull(lookup.get(), model));
                  });
    appendSection(out, "WAVEFORMS", document, document.waves,
                  [](const XS_Bank<XS_Wave>& bank, int i, const XS_Wave& wave) {
                      // The width follows the size of the bank, not the highest slot in use: 2048
                      // slots give 4 digits, 128 give 3. All numbers of one bank thus share one
                      // width.
                      const int digits = static_cast<int>(std::to_string(bank.items.size()).size());
                      return qv::sprintf("%s %s\n", qv::itos_width(i + 1, digits), wave.name());
                  });
    appendSection(out, "ARPEGGIOS", document, document.arps, [&](const XS_Bank<XS_Arp>&, int i, const XS_Arp& arp) {
        return qv::sprintf("%03d %s:%s\n", i + 1, arp.categoryNameFull(lookup.get(), model), arp.name());
    });
    appendSection(out, "CURVES", document, document.curves,
                  [](const XS_Bank<XS_Curve>&, int i, const XS_Curve& curve) {
                      return qv::sprintf("%03d %s\n", i + 1, curve.name());
                  });
    return out;
}

bool WriteFileCatalog(const X7_Document& document, MidiDevice* device, const std::string& path)
{
    // Builds the whole text in memory before the file is written. On failure the user has been
    // told by the time false is returned, so callers need no message of their own.
    if (qv::string_to_file(FileCatalogText(document, device), path))
        return true;
    error(qv::cannot_save_text(path, errno), TR("Error|Σφάλμα"));
    return false;
}

int RemoveDuplicateAndUnusedWaves(X7_Document& document, std::string* report)
{
    const int duplicates = RemoveIdenticalDuplicateWaves(document);
    const int unused = document.removeUnusedWaveforms();
    const int removed = duplicates + unused;
    // The report is the only thing left to do; both removals have already taken place, with or
    // without it.
    if (!report)
        return removed;

    // What neither pass could judge (WavesLeftAlone). When performances
    // without their data may play any waveform, there was nothing to judge.
    const X7_Document::LostPlayers lost = document.lostPlayers();
    const std::string leftAlone = WavesLeftAlone(document);
    // Both conditions must hold: if nothing was left alone, the normal report is used even when
    // lost performances may play any waveform.
    if (lost.mayPlayAny() && !leftAlone.empty()) {
        // Names the kind of loss: "data" when entries play no part, "entries" when only they do,
        // "data or entries" when both flags are set.
        const char* what = !lost.anyByEntries ? "data" : lost.anyByData ? "data or entries" : "entries";
        *report = qv::sprintf("No waveforms removed: this file is damaged, and performances that have lost their "
                              "%s may play any of its waveforms",
                              what);
        return removed;
    }
    *report = removed > 0 ? qv::sprintf(TR("Removed %s|Αφαιρέθηκαν %s"), PrintNounCount("Waveform", removed))
                          : TR("No waveforms removed|Δεν αφαιρέθηκαν κυματομορφές");
    // The waveforms left alone follow the result as a paragraph of their own, also when nothing
    // was removed.
    if (!leftAlone.empty())
        *report += "\n\n" + leftAlone;
    return removed;
}

namespace {

// Holds the one runner that SetSearchDialogRunner and RunSearchDialog share. It is created empty
// on first use, and empty means the built-in dialog.
SearchDialogRunner& searchRunner()
{
    static SearchDialogRunner runner;
    return runner;
}

} // namespace

SearchDialogRunner SetSearchDialogRunner(SearchDialogRunner runner)
{
    // Returns the old runner so that the caller can put it back later; installing an empty
    // function restores ListSearchDlg.
    return std::exchange(searchRunner(), std::move(runner));
}

int RunSearchDialog(WindowId parent, const std::string& title, NListView& list)
{
    // The runner's answer goes to the caller unchanged, so it must use the same codes: a row, -1
    // or -2.
    if (const SearchDialogRunner& runner = searchRunner())
        return runner(parent, title, list);
    ListSearchDlg dlg(parent, title, &list, nullptr, -1);
    // Cancelling needs a code of its own, since -1 already means OK without a hit and the searches
    // treat the two differently.
    if (dlg.doModal() != ui::ResultOK)
        return -2;
    return dlg.selectedIndex();
}

// ---- The view's members --------------------------------------------------------------------------

std::string XView::fileInfo()
{
    X7_Document* document = xdoc();
    if (!document)
        return {};
    // Without library tabs -1 is passed, which FileInfoText takes as no tab selected. Lists that
    // do not exist become null banks in the same way.
    const int tab = libraryTabs ? libraryTabs->selectedTab() : -1;
    const XS_Bank<XS_Wave>* waves = waveList ? waveList->native()->bank() : nullptr;
    const XS_Bank<XS_Perf>* perfs = perfList ? perfList->native()->bank() : nullptr;
    return FileInfoText(*document, tab, waves, perfs);
}

void XView::exportFileCatalog()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    // Suggests the document's name without folder and extension: "songs/demo.bin" gives "demo".
    const std::string title = std::filesystem::path(filePath).stem().string();
    const std::string path = PromptFileSave("Text Files (*.txt)", TR("Export Catalog|Εξαγωγή καταλόγου"), title, "exp",
                                            windowId());
    // An empty path means no file was chosen, so nothing is written or reported.
    if (path.empty())
        return;
    // Confirms success only; WriteFileCatalog has already shown the error otherwise.
    if (WriteFileCatalog(*document, device(), path))
        infoSavedFiles({path}, windowId());
}

void XView::findDuplicateWaves(Duplicates<WaveItem>& table)
{
    // Without a document the table is emptied, so the caller never sees entries from an earlier
    // search.
    if (X7_Document* document = xdoc())
        FindDuplicateWaves(*document, table);
    else
        table.clear();
}

// The common ending of both removal commands. It marks the document as modified, so call it only
// after waveforms were really removed.
void XView::afterWaveformRemoval()
{
    onKeybankSelected();
    updateView(false);
    loadSynthWaves();
    setDocumentModified(true);
    undoCheck();
}

void XView::removeUnusedWaveforms()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    WaitCursor busy(true);
    std::string report;
    const int removed = RemoveDuplicateAndUnusedWaves(*document, &report);
    // Ends the wait cursor before the message opens; otherwise it would last while the user reads
    // the report.
    busy.close();
    info(report);
    // The report is shown in either case, but a run that removed nothing must not mark the
    // document as modified.
    if (removed > 0)
        afterWaveformRemoval();
}

void XView::removeDuplicateWaveforms()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    // The dialog gets the document itself; this method deletes nothing and only refreshes the view
    // after OK.
    DuplicateWaveDlg dlg(document, nullptr);
    bool any = false;
    {
        WaitCursor busy(true);
        Duplicates<WaveItem> table;
        findDuplicateWaves(table);
        busy.close();
        // The dialog opens only if setData accepts the table.
        any = dlg.setData(table);
    }
    if (any && dlg.doModal() == ui::ResultOK)
        afterWaveformRemoval();
}

// ---- Searches ---------------------------------------------------------------------------------------

void XView::search()
{
    if (!pageTabs || pageTabs->selectedTab() < 0)
        return;
    // Chooses by the id of the page, not its position, so the order of the tabs does not matter.
    // Pages without a search fall through to the default and do nothing.
    switch (pageTabs->tab(pageTabs->selectedTab()).id) {
    case WavePageId:
        searchWaves();
        break;
    case ArpPageId:
        searchArps();
        break;
    case CurvePageId:
        searchCurves();
        break;
    case PerfPageId:
        searchPatches();
        break;
    case LivePageId:
        searchLives();
        break;
    default:
        break;
    }
}


void XView::searchWaves()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    // This list exists only for the search and must outlive the dialog, which works on it by
    // reference.
    AllWavesListView list(*this, *document);
    const int row = RunSearchDialog(windowId(), TR("Waveform Search|Αναζήτηση κυματομορφής"), list);
    // The row is used directly as the index into the document's waveforms, so the list must keep
    // the order of getByIndex. Only -2 leaves the selection alone; -1 is passed on too. The other
    // searches follow the same rule.
    if (row != -2)
        selectWaveform(document->waves.getByIndex(row));
}

void XView::searchArps()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    AllArpsListView list(*this, *document);
    const int row = RunSearchDialog(windowId(), TR("Arpeggio Search|Αναζήτηση arpeggio"), list);
    if (row != -2)
        selectArp(document->arps.getByIndex(row));
}

void XView::searchCurves()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    AllCurvesListView list(*this, *document);
    const int row = RunSearchDialog(windowId(), TR("Curve Search|Αναζήτηση καμπύλης"), list);
    if (row != -2)
        selectCurve(document->curves.getByIndex(row));
}

void XView::searchPatches()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    // This list also takes the device, which may be null.
    AllPatchesListView list(*this, *document, device());
    const int row = RunSearchDialog(windowId(), TR("Performance Search|Αναζήτηση performance"), list);
    if (row != -2)
        selectPerf(document->perfs.getByIndex(row));
}

void XView::searchLives()
{
    X7_Document* document = xdoc();
    if (!document)
        return;
    AllLivesListView list(*this, *document);
    const int row = RunSearchDialog(windowId(), TR("Live Set Search|Αναζήτηση live set"), list);
    if (row != -2)
        selectLive(document->lives.getByIndex(row));
}
