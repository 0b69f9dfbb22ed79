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

#include <algorithm>
#include <any>
#include <cctype>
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

// What the export of a waveform's keybanks (all when none are named) writes,
// and what it leaves out because a damaged file lost it.
struct WavePlan
{
    qv::vector<int> write;
    // Keybanks whose sample data was lost.
    qv::vector<int> lost;
    // All keybanks of a waveform whose keybank records were lost.
    bool keybanksLost = false;
    // Its folder is made for what it writes; a waveform with nothing to
    // write but what was lost gets none. One whose keybanks are all
    // compressed, or that has none, still gets its (empty) folder.
    bool folder() const { return !write.empty() || (lost.empty() && !keybanksLost); }
};

WavePlan planWave(const XS_Wave& wave, const XView::IndexList& keybanks)
{
    WavePlan plan;
    const int n = int(wave.data.keybanks.size());
    const auto consider = [&](int k) {
        if (k < 0 || k >= n)
            return;
        const XS_Keybank* keybank = wave.data.keybanks[size_t(k)];
        if (keybank->sampleDataMissing)
            plan.lost.push_back(k);
        else if (keybank->isEditable())
            plan.write.push_back(k);
    };
    if (keybanks)
        for (int k : *keybanks)
            consider(k);
    else
        for (int k = 0; k < n; ++k)
            consider(k);
    plan.keybanksLost = !keybanks && wave.recordsLost();
    return plan;
}

// Whether the export of the rows (all when absent) of the bank makes a
// waveform folder.
bool makesAWaveFolder(const XS_Bank<XS_Wave>& bank, const XView::IndexList& rows)
{
    const auto makes = [&](int row) {
        const XS_Wave* wave = bank.at(row);
        return wave && wave->hasData() && planWave(*wave, std::nullopt).folder();
    };
    if (rows)
        return std::any_of(rows->begin(), rows->end(), makes);
    for (int row = 0; row < int(bank.items.size()); ++row)
        if (makes(row))
            return true;
    return false;
}

// "a", "a and b", "a, b and c".
std::string listed(const qv::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

std::string XView::exportNote(const std::string& noun, const ExportResult& result) const
{
    qv::vector<std::string> why;
    if (!m_exportLeftOut.sampleDataLost.empty())
        why.push_back(listed(m_exportLeftOut.sampleDataLost) + ", whose sample data was lost");
    if (!m_exportLeftOut.keybanksLost.empty())
        why.push_back("the sample data of " + listed(m_exportLeftOut.keybanksLost) + ", whose keybanks were lost");
    if (result.first <= 0 && why.empty())
        return {};
    std::string nouns = PrintNoun(noun, 2);
    std::transform(nouns.begin(), nouns.end(), nouns.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string note = result.first > 0 ? savedText(PrintNounCount(noun, result.first), result.second)
                                        : qv::sprintf("No %s saved", nouns);
    if (!why.empty())
        note += "\n\nLeft out because this file is damaged: " + qx<char>::join(why, ", and ");
    return note;
}

void XView::exportFileWaveforms()
{
    X7_Document* doc = xdoc();
    if (!doc)
        return;
    const std::string folder = PromptDir("Export File Waveforms", "WaveExport", windowId());
    if (folder.empty())
        return;
    m_exportFailed = false;
    const int steps = wavesWithData(*doc);
    // Nothing to write but what the file lost: no folder, and the note says
    // what was left out.
    if (steps > 0 && !fileMakesAWaveFolder()) {
        m_exportLeftOut = {};
        leaveOutFileWaves();
        info(exportNote("Waveform", {0, {}}), {}, windowId());
        return;
    }
    const std::string fileFolder = create_item_folder(folder, GetFileTitle(filePath));
    if (fileFolder.empty()) {
        m_exportFailed = true;
        return;
    }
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
        if (!count || m_exportFailed)
            return;
        if (const std::string note = exportNote("Waveform", {*count, fileFolder}); !note.empty())
            info(note, {}, windowId());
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
    if (wavesWithData(*doc) > 0 && !fileMakesAWaveFolder()) {
        m_exportLeftOut = {};
        leaveOutFileWaves();
        return {0, {}};
    }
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
    m_exportLeftOut = {};
    if (!doc)
        return 0;
    int count = 0;
    for (XS_Bank<XS_Wave>* bank : doc->waves) {
        if (progress.wasCanceled())
            break;
        count += writeBankWaves(progress, fileFolder, bank, std::nullopt).first;
        if (m_exportFailed)
            break;
    }
    return count;
}

bool XView::fileMakesAWaveFolder()
{
    const X7_Document* doc = xdoc();
    if (!doc)
        return false;
    return std::any_of(doc->waves.begin(), doc->waves.end(),
                       [](const XS_Bank<XS_Wave>* bank) { return makesAWaveFolder(*bank, std::nullopt); });
}

void XView::leaveOutFileWaves()
{
    if (X7_Document* doc = xdoc())
        for (const XS_Bank<XS_Wave>* bank : doc->waves)
            for (const XS_Wave* wave : bank->filled())
                leaveOut(*wave, std::nullopt);
}

XView::ExportResult XView::exportBankWaveKeybanks(ProgressDlg& progress, const std::string& folder,
                                                  XS_Bank<XS_Wave>* bank, const IndexList& rows)
{
    m_exportLeftOut = {};
    return writeBankWaves(progress, folder, bank, rows);
}

XView::ExportResult XView::writeBankWaves(ProgressDlg& progress, const std::string& folder, XS_Bank<XS_Wave>* bank,
                                          const IndexList& rows)
{
    X7_Document* doc = xdoc();
    m_exportFailed = false;
    if (!doc || !bank || bank->nonEmptyCount() == 0)
        return {0, {}};
    qv::vector<int> all;
    if (!rows)
        for (int i = 0; i < int(bank->items.size()); ++i)
            all.push_back(i);
    const std::string bankName = X7_Document::BankName(bank->bank, doc->model);
    // No waveform to write but what the file lost: no bank folder either.
    if (!makesAWaveFolder(*bank, rows)) {
        for (int row : rows ? *rows : all)
            if (const XS_Wave* wave = bank->at(row); wave && wave->hasData()) {
                leaveOut(*wave, std::nullopt);
                progress.step(qv::sprintf("%s:%s", bankName, get_wave_name(wave)));
            }
        return {0, {}};
    }
    const std::string library = doc->realBankName(bank->bank);
    const std::string bankFolder =
        create_item_folder(folder, library.empty() ? bankName : qv::sprintf("%s %s", bankName, library));
    if (bankFolder.empty()) {
        m_exportFailed = true;
        return {0, {}};
    }
    int count = 0;
    for (int row : rows ? *rows : all) {
        XS_Wave* wave = bank->at(row);
        if (!wave || !wave->hasData())
            continue;
        const ExportResult written = writeWaveKeybanks(bankFolder, wave, std::nullopt);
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
    m_exportLeftOut = {};
    return writeWaveKeybanks(folder, wave, keybanks);
}

XView::ExportResult XView::writeWaveKeybanks(const std::string& folder, XS_Wave* wave, const IndexList& keybanks)
{
    m_exportFailed = false;
    if (!wave || !wave->hasData())
        return {0, {}};
    const WavePlan plan = planWave(*wave, keybanks);
    leaveOut(*wave, keybanks);
    if (!plan.folder())
        return {0, {}};
    const std::string waveFolder = create_item_folder(folder, get_wave_name(wave));
    if (waveFolder.empty()) {
        m_exportFailed = true;
        return {0, {}};
    }
    const std::string baseName = ValidFilename(wave->name());
    int count = 0;
    for (int k : plan.write) {
        const XS_Keybank* keybank = wave->data.keybanks[size_t(k)];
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

void XView::leaveOut(const XS_Wave& wave, const IndexList& keybanks)
{
    X7_Document* doc = xdoc();
    if (!doc)
        return;
    const WavePlan plan = planWave(wave, keybanks);
    const std::string name = doc->printItem(&wave, nullptr);
    if (!plan.lost.empty()) {
        // A waveform exported whole that lost the sample data of every
        // keybank is named itself; otherwise its keybanks by number.
        if (!keybanks && plan.lost.size() == wave.data.keybanks.size()) {
            m_exportLeftOut.sampleDataLost.push_back(name);
        } else {
            qv::vector<std::string> numbers;
            for (int k : plan.lost)
                numbers.push_back(std::to_string(k + 1));
            m_exportLeftOut.sampleDataLost.push_back(
                qv::sprintf("%s %s of %s", PrintNoun("keybank", int(numbers.size())), listed(numbers), name));
        }
    }
    if (plan.keybanksLost)
        m_exportLeftOut.keybanksLost.push_back(name);
}
