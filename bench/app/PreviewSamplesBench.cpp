// The main window on a file of 4,000 keybanks (16 waveforms of 250) under
// Xvfb: what a focus-in and a waveform selection cost now that the preview
// synthesizer keeps the samples of keybanks that did not change, beside the
// whole rebuild of the selected waveform's samples that each of them cost
// before (RebuildAll).
#include "app/Ferrowin.h"
#include "app/StartupServices.h"
#include "app/WaveListView.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "platform/AppShell.h"
#include "platform/ResourcePath.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/NComposite.h"

#include "bench/support/AppBench.h"
#include "bench/support/FileWindow.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kWaves = 16;
constexpr int kKeybanksPerWave = 250;
constexpr int kFrames = 2000;

// The backup file of 4,000 keybanks, written once.
const std::string& benchFile()
{
    static const std::string path = [] {
        const std::filesystem::path p = std::filesystem::temp_directory_path() / "frw-bench-4000-keybanks-2k.X7A";
        X7_Document doc;
        doc.newDocument(3);
        for (int w = 0; w < kWaves; ++w) {
            XS_Wave* wave = doc.waves.createBank(1)->items[size_t(w)];
            wave->setLocation(1, w, doc.model);
            wave->setName("Wave " + std::to_string(w));
            for (int k = 0; k < kKeybanksPerWave; ++k) {
                auto* keybank = new XS_Keybank;
                for (int i = 0; i < kFrames; ++i) {
                    const int v = ((i * (k + 3)) % 400 - 200) * 100;
                    keybank->audio.left.push_back(static_cast<unsigned char>(v & 0xFF));
                    keybank->audio.left.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
                }
                keybank->note_lo = keybank->note_hi = keybank->note_center = uint8_t(k % 128);
                keybank->end_point = kFrames;
                wave->addKeybank(keybank);
            }
        }
        return doc.toFile(p.string()) ? p.string() : std::string();
    }();
    return path;
}

// The program's application and a main window showing the file, its first
// waveform selected.
struct Scene : benchsupport::FileWindow
{
    bool ok = false;

    Scene()
    {
        if (!benchsupport::appSetUp()) {
            why = "no display";
            return;
        }
        if (benchFile().empty()) {
            why = "the file could not be written";
            return;
        }
        why = open(benchFile(), std::chrono::seconds(180));
        if (!why.empty())
            return;
        select(1);
        select(0);
        ok = synth->global.samples.size() == size_t(kKeybanksPerWave);
        if (!ok)
            why = "the synthesizer holds " + std::to_string(synth->global.samples.size()) + " samples";
    }
    std::string why;
    void select(int row)
    {
        WaveListView* list = window->waveList->native();
        list->setCurSel(row, {});
        list->flushSelectionChanged();
    }
};

void BM_FocusIn(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    for (auto _ : state)
        scene.window->onActivateWindow();
}
BENCHMARK(BM_FocusIn)->Unit(benchmark::kMillisecond);

void BM_SelectSameWaveform(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    for (auto _ : state)
        scene.select(0);
}
BENCHMARK(BM_SelectSameWaveform)->Unit(benchmark::kMillisecond);

// Another waveform each time: its 250 samples are new.
void BM_SelectOtherWaveform(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % kWaves;
        scene.select(row);
    }
}
BENCHMARK(BM_SelectOtherWaveform)->Unit(benchmark::kMillisecond);

// What each focus-in and each selection added before: every sample of the
// selected waveform decoded again and handed to the synthesizer.
void BM_FocusIn_RebuildAll(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    XS_Wave* wave = scene.window->selectedWaveform();
    for (auto _ : state) {
        scene.synth->stopSynth();
        scene.synth->replaceSamples(wave->toSynthSamples(), false);
        scene.synth->startSynth();
    }
}
BENCHMARK(BM_FocusIn_RebuildAll)->Unit(benchmark::kMillisecond);

} // namespace
