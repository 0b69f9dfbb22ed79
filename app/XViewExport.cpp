// The export of waveforms as WAV files: one folder per file, bank and
// waveform, one file per keybank.
#include "app/XView.h"

#include "core/FileAccess.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/WaitCursor.h"

#include <any>
#include <filesystem>

namespace {

// A new folder "parent/name" (the name made file-name safe), numbered when
// taken. Empty, after an error box that says why, when it cannot be created.
std::string create_item_folder(const std::string& parent, const std::string& name)
{
    const std::string wanted = qv::sprintf("%s/%s", parent, ValidFilename(name));
    std::string made;
    std::error_code failure;
    try {
        made = CreateUniquePath(wanted, &failure);
    } catch (const std::filesystem::filesystem_error& e) {
        made.clear();
        failure = e.code();
    } catch (const std::exception&) {
        made.clear();
    }
    std::error_code ec;
    if (made.empty() || !std::filesystem::is_directory(made, ec)) {
        if (!failure && ec)
            failure = ec;
        qv::error(qv::cannot_save_text(made.empty() ? wanted : made, failure.value()), "");
        return {};
    }
    return made;
}

std::string get_wave_name(const XS_Wave* wave) { return qv::sprintf("%d %s", wave->contentNumber() & 0xFFFF, wave->name()); }

int wavesWithData(const X7_Document& doc)
{
    int n = 0;
    for (const XS_Bank<XS_Wave>* bank : doc.waves)
        n += bank->nonEmptyCount();
    return n;
}

} // namespace

void XView::exportFileWaveforms()
{
    X7_Document* doc = xdoc();
    if (!doc)
        return;
    const std::string folder = PromptDir("Export File Waveforms", "WaveExport", windowId());
    if (folder.empty())
        return;
    m_exportFailed = false;
    const std::string fileFolder = create_item_folder(folder, GetFileTitle(filePath));
    if (fileFolder.empty()) {
        m_exportFailed = true;
        return;
    }
    const int steps = wavesWithData(*doc);
    if (steps <= 0)
        return;
    // The files are written on the worker pool under the progress dialog
    // (modal: the document does not change meanwhile); the summary follows
    // once it has closed.
    exportStarted();
    auto work = [this, fileFolder](ProgressDlg& progress) {
        const int count = exportFileBanks(progress, fileFolder);
        progress.data = count;
        if (m_exportFailed)
            progress.abort({});
        else
            progress.complete({});
    };
    auto done = [this, fileFolder](ProgressDlg& progress) {
        exportEnded();
        const int* count = std::any_cast<int>(&progress.data);
        // A failure has shown its box; no summary follows it.
        if (!count || *count <= 0 || m_exportFailed)
            return;
        infoSaved(PrintNounCount("Waveform", *count), fileFolder, windowId());
    };
    RunProgress("Exporting Waveforms", steps, std::move(work), std::move(done), {});
}

XView::ExportResult XView::exportFileBankWaveKeybanks(const std::string& folder)
{
    X7_Document* doc = xdoc();
    if (!doc)
        return {0, {}};
    WaitCursor wait(true);
    m_exportFailed = false;
    const std::string fileFolder = create_item_folder(folder, GetFileTitle(filePath));
    if (fileFolder.empty()) {
        m_exportFailed = true;
        return {0, {}};
    }
    ProgressDlg progress;
    progress.start("Exporting Waveforms", wavesWithData(*doc), "");
    const int count = exportFileBanks(progress, fileFolder);
    progress.closeProgress();
    return {count, fileFolder};
}

int XView::exportFileBanks(ProgressDlg& progress, const std::string& fileFolder)
{
    X7_Document* doc = xdoc();
    if (!doc)
        return 0;
    int count = 0;
    for (XS_Bank<XS_Wave>* bank : doc->waves) {
        if (progress.wasCanceled())
            break;
        count += exportBankWaveKeybanks(progress, fileFolder, bank, std::nullopt).first;
        if (m_exportFailed)
            break;
    }
    return count;
}

XView::ExportResult XView::exportBankWaveKeybanks(ProgressDlg& progress, const std::string& folder,
                                                  XS_Bank<XS_Wave>* bank, const IndexList& rows)
{
    X7_Document* doc = xdoc();
    m_exportFailed = false;
    if (!doc || !bank || bank->nonEmptyCount() == 0)
        return {0, {}};
    const std::string bankName = X7_Document::BankName(bank->bank, doc->model);
    const std::string library = doc->realBankName(bank->bank);
    const std::string bankFolder =
        create_item_folder(folder, library.empty() ? bankName : qv::sprintf("%s %s", bankName, library));
    if (bankFolder.empty()) {
        m_exportFailed = true;
        return {0, {}};
    }
    qv::vector<int> all;
    if (!rows)
        for (int i = 0; i < int(bank->items.size()); ++i)
            all.push_back(i);
    int count = 0;
    for (int row : rows ? *rows : all) {
        XS_Wave* wave = bank->at(row);
        if (!wave || !wave->hasData())
            continue;
        const ExportResult written = exportWaveKeybanks(bankFolder, wave, std::nullopt);
        if (m_exportFailed)
            break;
        // The waveform counts when its folder is there.
        if (!written.second.empty())
            ++count;
        progress.step(qv::sprintf("%s:%s", bankName, get_wave_name(wave)));
        if (progress.wasCanceled())
            break;
    }
    return {count, bankFolder};
}

XView::ExportResult XView::exportWaveKeybanks(const std::string& folder, XS_Wave* wave, const IndexList& keybanks)
{
    m_exportFailed = false;
    if (!wave || !wave->hasData())
        return {0, {}};
    const std::string waveFolder = create_item_folder(folder, get_wave_name(wave));
    if (waveFolder.empty()) {
        m_exportFailed = true;
        return {0, {}};
    }
    const int n = int(wave->data.keybanks.size());
    qv::vector<int> all;
    if (!keybanks)
        for (int i = 0; i < n; ++i)
            all.push_back(i);
    const std::string baseName = ValidFilename(wave->name());
    int count = 0;
    for (int k : keybanks ? *keybanks : all) {
        if (k < 0 || k >= n)
            continue;
        const XS_Keybank* keybank = wave->data.keybanks[size_t(k)];
        if (!keybank->isEditable())
            continue;
        const std::string name = qv::sprintf("%s #%d %s", baseName, k + 1, PrintNote(keybank->note_center));
        // The writer reports its own failure; the first one ends the export.
        if (!keybank->exportKeybank(qv::sprintf("%s/%s.wav", waveFolder, name))) {
            m_exportFailed = true;
            break;
        }
        ++count;
    }
    return {count, waveFolder};
}
