// The memory of a long waveform in the main window under Xvfb: a WAV file of
// ten minutes at 96 kHz, 24-bit stereo (346 MB, written for the run) imported
// into a small user file through the waveform import, as the user runs it,
// and then deleted. The counters are the resident size of the process before
// the import, at its peak during it, once it is shown, and once the deleted
// waveform's memory has had the heap's delay for freed pages to go back; and
// the waveform's stored size.
#include "app/Ferrowin.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "core/HeapPolicy.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Wave.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/DocumentWindow.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"

#include "bench/support/AppBench.h"
#include "bench/support/FileWindow.h"
#include "bench/support/SideBySide.h"
#include "tests/support/WavHeader.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 96000;
constexpr int kSeconds = 600;
constexpr double kMiB = 1024.0 * 1024.0;

// A field of the process's status ("VmRSS", "VmHWM") in bytes.
double statusBytes(const char* field) { return double(benchsupport::statusKiB(field)) * 1024; }

// Starts the peak resident size (VmHWM) afresh from the present one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Two sines (220 and 330 Hz, one per channel) as a 24-bit stereo WAV file.
bool writeLongWav(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t frames = uint32_t(kRate) * kSeconds;
    const uint32_t data = frames * 6;
    testsupport::writeWavHeader(out, 2, kRate, 24, data);
    std::vector<char> block;
    constexpr uint32_t kBlock = 1 << 16;
    for (uint32_t first = 0; first < frames && out; first += kBlock) {
        const uint32_t n = std::min(kBlock, frames - first);
        block.resize(size_t(n) * 6);
        for (uint32_t k = 0; k < n; ++k) {
            const double phase = 2 * std::numbers::pi * double(first + k) / kRate;
            for (int c = 0; c < 2; ++c) {
                const int v = int(std::lround(0.5 * 8388607 * std::sin((c ? 330.0 : 220.0) * phase)));
                char* at = block.data() + size_t(k) * 6 + size_t(c) * 3;
                at[0] = char(v);
                at[1] = char(v >> 8);
                at[2] = char(v >> 16);
            }
        }
        out.write(block.data(), std::streamsize(block.size()));
    }
    return bool(out);
}

// The program's application and a main window on a small user file, the
// message boxes answered Yes and the import's file panel giving the WAV file.
struct Scene : benchsupport::FileWindow
{
    std::string folder;
    std::string wav;
    FilePanels previousPanels;
    MessageBoxShow previousBoxes;
    std::string why;

    Scene()
    {
        if (!benchsupport::appSetUp()) {
            why = "no display";
            return;
        }
        folder = (std::filesystem::temp_directory_path() / "frw-bench-long-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            why = "no temporary folder";
            folder.clear();
            return;
        }
        wav = folder + "/long.wav";
        const std::string user = folder + "/small.X7U";
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename(user));
        if (!writeLongWav(wav) || !doc.toFile(user)) {
            why = "the files could not be written";
            return;
        }
        FilePanels panels;
        panels.openMany = [this](WindowId, std::string_view, const std::string&, std::string_view) {
            return qv::vector<std::string>{wav};
        };
        previousPanels = SetFilePanels(panels);
        previousBoxes = SetMessageBoxBackend([](const MessageBoxRequest& r, MessageCompletion done) {
            int answer = ui::ResultOK;
            for (const MBButton& b : r.buttons)
                if (b.id == ui::ResultYes)
                    answer = ui::ResultYes;
            if (done) {
                done(answer);
                return 0;
            }
            return answer;
        });
        why = open(user, std::chrono::seconds(60));
    }
    ~Scene()
    {
        close();
        if (previousBoxes || previousPanels.openMany) {
            SetMessageBoxBackend(previousBoxes);
            SetFilePanels(previousPanels);
        }
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }

    XS_Wave* first() const
    {
        X7_Document* doc = window->xdoc();
        XS_Bank<XS_Wave>* bank = doc ? doc->waves.findBank(1) : nullptr;
        return bank && !bank->items.empty() ? bank->items[0] : nullptr;
    }
};

void BM_LongWaveformImportAndDelete(benchmark::State& state)
{
    Scene scene;
    if (!scene.why.empty()) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    WaveListView* list = scene.window->waveList->native();
    WaveEditor& shown = *scene.window->waveEditor;
    double before = 0, peak = 0, imported = 0, deleted = 0, stored = 0;
    for (auto _ : state) {
        before = statusBytes("VmRSS");
        resetPeak();
        list->importWaveforms();
        const bool done = benchsupport::pumpUntil(
            [&] {
                const XS_Wave* w = scene.first();
                return w && w->hasData() && shown.frameCount() > 0 && !scene.synth->global.samples.empty();
            },
            std::chrono::seconds(300));
        if (!done) {
            state.SkipWithError("the import did not end");
            return;
        }
        imported = statusBytes("VmRSS");
        stored = double(scene.first()->totalSize());
        list->setCurSel(0, {});
        list->flushSelectionChanged();
        list->deleteSelected();
        if (scene.first()->hasData()) {
            state.SkipWithError("the waveform was not deleted");
            return;
        }
        // Freed pages go back after the heap's delay: the resident size is
        // read once it is over (the window's events handled meanwhile).
        state.PauseTiming();
        const auto settled = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(2 * qv::kFreedPagesKeptMs + 1000);
        benchsupport::pumpUntil([&] { return std::chrono::steady_clock::now() > settled; }, std::chrono::seconds(60));
        deleted = statusBytes("VmRSS");
        peak = std::max(statusBytes("VmHWM"), imported);
        state.ResumeTiming();
    }
    state.counters["waveform_MB"] = stored / kMiB;
    state.counters["rss_before_MB"] = before / kMiB;
    state.counters["rss_peak_MB"] = peak / kMiB;
    state.counters["rss_imported_MB"] = imported / kMiB;
    state.counters["rss_deleted_MB"] = deleted / kMiB;
}
BENCHMARK(BM_LongWaveformImportAndDelete)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
