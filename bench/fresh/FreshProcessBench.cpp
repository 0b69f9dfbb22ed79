// The rows a user meets once per program run, timed as a user runs them:
// each timed run is a fresh process (this executable started again with
// "--run"), so the page faults of memory never used before, the reading of
// the file from the page cache and the process's own start all count, as
// they do when the program opens a file or imports one. Ours and the peer
// alternate, each in its own fresh process, and the row reports the median
// wall time of each from start to exit and their ratio (ours / peer), and
// the minor page faults and peak resident size of each process.
//
// Rows:
// - a user file of about 200 MB (100 stereo waveforms the program imported)
//   opened, loaded and saved with a sync (X7_Document::fromFile, toFile),
//   beside `dd bs=4M conv=fsync` of the same bytes; also the peak memory of
//   the load and save over the file size; the row fails when the saved file
//   is not the file loaded, byte for byte;
// - 16- and 24-bit stereo WAV files of about 57 and 86 MB read into the
//   keybanks the program keeps (the import's reading half), beside
//   libsndfile's sf_readf_short into memory; and read into the program's
//   editing form (doubles), beside sf_readf_float and sf_readf_double;
// - a 24-bit FLAC file read into keybanks, beside libFLAC decoding to 16-bit
//   samples in memory;
// - a small user file and a small backup (two waveforms) loaded, beside `cat`
//   reading them (bench_fresh_start times the program started on them).
//
// Beside them, rows timed in this process on memory it has used before (the
// file in the page cache, the heap in use), as when a user imports many files
// into one running program: the 16-bit WAV file read into keybanks beside
// sf_readf_short, and into the program's doubles beside sf_readf_double.
//
// The program reads a long 16-bit stereo file, and moves a long stereo
// keybank's channels, with two threads at once; the peers use one.
#include "audio/AudioWave.h"
#include "audio/Sample.h"
#include "bench/support/AudioPeers.h"
#include "bench/support/FreshProcess.h"
#include "bench/support/UserFiles.h"
#include "core/HeapPolicy.h"
#include "instrument/X7_Document.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using benchsupport::fileSize;
using benchsupport::makeFile;
using benchsupport::RunResult;
using benchsupport::runFresh;
using benchsupport::runTool;
using benchsupport::scratchFolder;
using benchsupport::self;
using benchsupport::smallFiles;
using benchsupport::statusKiB;
using Clock = std::chrono::steady_clock;

// ---- The child: one run of one side, in a fresh process ---------------------

// The bytes of the keybanks an import made (to check that it made them).
size_t importToKeybanks(const std::string& path)
{
    X7_Document::ReadWaveforms read = X7_Document::readWaveforms(path, false);
    size_t bytes = 0;
    for (const XS_Wave* w : read.waves)
        for (const XS_Keybank* k : w->data.keybanks)
            bytes += k->audio.left.size() + k->audio.right.size();
    return bytes;
}

// The samples of the audio file read into the program's editing form
// (doubles).
size_t readToDoubles(const std::string& path)
{
    Sample s;
    s.fromFile(path);
    Wave w;
    fromAudioWave(w, s.audio);
    return w.left.size() + w.right.size();
}

// Runs one side; prints "<milliseconds of the work> <peak KiB over the start>
// <check value>". Returns the exit status.
int runChild(int argc, char** argv)
{
    // The program sets its heap policy at start-up; the peers run under it too.
    qv::keep_freed_heap_memory();
    if (argc < 4)
        return 2;
    const std::string mode = argv[2], in = argv[3], out = argc > 4 ? argv[4] : "";
    const long long base = statusKiB("VmRSS");
    const auto t0 = Clock::now();
    double check = 0.0;
    if (mode == "usersave") {
        X7_Document doc;
        const bool loaded = doc.fromFile(in);
        const auto t1 = Clock::now();
        const bool saved = loaded && doc.toFile(out);
        check = saved ? std::chrono::duration<double>(t1 - t0).count() * 1e3 : -1.0; // the load's share
    } else if (mode == "load") {
        X7_Document doc;
        check = doc.fromFile(in) ? double(doc.waves.nonEmptyCount()) : -1.0;
    } else if (mode == "makefile") {
        check = makeFile(in, out, argc > 5 ? std::atoi(argv[5]) : 100) ? 1.0 : -1.0;
    } else if (mode == "import") {
        check = double(importToKeybanks(in));
    } else if (mode == "wave") {
        check = double(readToDoubles(in));
    } else if (mode == "sf16") {
        check = double(benchsupport::sndfileRead<int16_t>(in).size());
    } else if (mode == "sffloat") {
        check = double(benchsupport::sndfileRead<float>(in).size());
    } else if (mode == "sfdouble") {
        check = double(benchsupport::sndfileRead<double>(in).size());
    } else if (mode == "libflac") {
        check = double(benchsupport::libflacRead16(in).size());
    } else {
        return 2;
    }
    const double ms = std::chrono::duration<double>(Clock::now() - t0).count() * 1e3;
    std::printf("%.3f %lld %.6f\n", ms, statusKiB("VmHWM") - base, check);
    return 0;
}

// ---- The parent: the rows ---------------------------------------------------

// One row: `pairs` runs of each side in alternating order.
void freshRow(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& peer,
              double fileBytes, bool peerIsSelf, const char* checkName)
{
    std::vector<double> o, p, ow, pw, oc, pc, peak, check, of, pf, orss, prss;
    for (auto _ : state) {
        const bool oursFirst = (o.size() & 1) == 0;
        RunResult a, b;
        if (oursFirst) {
            a = runFresh(ours, true);
            b = runFresh(peer, peerIsSelf);
        } else {
            b = runFresh(peer, peerIsSelf);
            a = runFresh(ours, true);
        }
        if (!a.ok || !b.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        o.push_back(a.wallMs);
        p.push_back(b.wallMs);
        ow.push_back(a.workMs);
        pw.push_back(b.workMs);
        oc.push_back(a.cpuMs);
        pc.push_back(b.cpuMs);
        peak.push_back(a.peakKiB);
        of.push_back(a.minorFaults);
        pf.push_back(b.minorFaults);
        orss.push_back(a.maxRssKiB);
        prss.push_back(b.maxRssKiB);
        check.push_back(a.check);
        state.SetIterationTime(a.wallMs / 1e3);
    }
    using benchsupport::median;
    const double om = median(o), pm = median(p);
    state.counters["ours_ms"] = om;
    state.counters["peer_ms"] = pm;
    state.counters["ratio"] = pm > 0.0 ? om / pm : 0.0;
    // Processor time (user and system) of each process: on a busy machine
    // far steadier than the wall time, though blind to waits for the disk.
    state.counters["ours_cpu_ms"] = median(oc);
    state.counters["peer_cpu_ms"] = median(pc);
    state.counters["cpu_ratio"] = median(pc) > 0.0 ? median(oc) / median(pc) : 0.0;
    // Page faults served without the disk (each a first touch of a page,
    // dear on a virtual machine) and the peak resident size of each whole
    // process, in MiB.
    state.counters["ours_minflt"] = median(of);
    state.counters["peer_minflt"] = median(pf);
    state.counters["ours_rss_MiB"] = median(orss) / 1024.0;
    state.counters["peer_rss_MiB"] = median(prss) / 1024.0;
    // The work alone, without the process's start and exit.
    state.counters["ours_work_ms"] = median(ow);
    if (peerIsSelf) {
        state.counters["peer_work_ms"] = median(pw);
        state.counters["work_ratio"] = median(pw) > 0.0 ? median(ow) / median(pw) : 0.0;
    }
    if (fileBytes > 0.0) {
        state.counters["file_MB"] = fileBytes / 1e6;
        state.counters["peak_over_size"] = median(peak) * 1024.0 / fileBytes;
        state.counters["rss_over_size"] = median(orss) * 1024.0 / fileBytes;
    }
    state.counters[checkName] = median(check);
}

// ---- Inputs -----------------------------------------------------------------

// The user file of 100 stereo waveforms of 500,000 frames (about 2 MB a
// waveform), made once by the program's own import and save.
const std::string& bigUserFile()
{
    static const std::string path = [] {
        const std::string wav = scratchFolder() + "/wave.wav";
        if (!runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "11.3379", "whitenoise",
                      "gain", "-3"}))
            return std::string();
        // Made in a process of its own: the memory it takes would otherwise
        // stay with this process and count in the peak resident size of
        // every process started from it (a forked process starts with its
        // parent's pages).
        const std::string user = scratchFolder() + "/big.X7U";
        const RunResult run = runFresh(self("makefile", wav, user), true);
        const bool made = run.ok && run.check > 0.0;
        std::remove(wav.c_str());
        return made ? user : std::string();
    }();
    return path;
}

// "w16", "w24" (stereo WAV, 44.1 kHz, 5.4 and 8.1 minutes: about 57 and 86
// MB), "flac24" (the 24-bit one as FLAC); empty where a tool failed.
const std::map<std::string, std::string>& audioInputs()
{
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        const std::string dir = scratchFolder();
        if (benchsupport::makeNoiseAndTone(dir + "/f16.wav", "16", "323"))
            f["w16"] = dir + "/f16.wav";
        if (benchsupport::makeNoiseAndTone(dir + "/f24.wav", "24", "323"))
            f["w24"] = dir + "/f24.wav";
        if (f.count("w24") && runTool({"flac", "-s", "-f", "-o", dir + "/f24.flac", dir + "/f24.wav"}))
            f["flac24"] = dir + "/f24.flac";
        return f;
    }();
    return files;
}

std::string audioInput(benchmark::State& state, const char* name)
{
    const std::string path = benchsupport::namedInput(state, audioInputs(), name, "input not generated (sox, flac)");
    // Read once, so that every run finds it in the page cache.
    if (!path.empty())
        runTool({"cat", path});
    return path;
}

// True when both files can be read and hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b)
{
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

// ---- Rows -------------------------------------------------------------------

void BM_Fresh_UserFileLoadSave(benchmark::State& state)
{
    const std::string& path = bigUserFile();
    if (path.empty()) {
        state.SkipWithError("user file not made");
        return;
    }
    runTool({"cat", path});
    const std::string ours = scratchFolder() + "/ours.X7U", peer = scratchFolder() + "/peer.X7U";
    std::remove(ours.c_str());
    freshRow(state, self("usersave", path, ours),
             {"dd", "if=" + path, "of=" + peer, "bs=4M", "conv=fsync", "status=none"}, double(fileSize(path)),
             false, "ours_load_ms");
    // The file saved unedited is the file loaded, byte for byte.
    if (!sameBytes(ours, path))
        state.SkipWithError("the saved file is not the file loaded");
}
BENCHMARK(BM_Fresh_UserFileLoadSave)
    ->Name("BM_Fresh_UserFileLoadSave/vs_dd_fsync")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

// An audio file read by the program (`ours`: "import" into keybanks, "wave"
// on to doubles) beside a peer's reading of it.
void BM_Fresh_Audio(benchmark::State& state, const char* ours, const char* name, const char* peer,
                    const char* checkName)
{
    const std::string path = audioInput(state, name);
    if (path.empty())
        return;
    freshRow(state, self(ours, path), self(peer, path), double(fileSize(path)), true, checkName);
}

// The audio rows: name, our mode, input, peer's mode, the check's name.
struct AudioRow
{
    const char* name;
    const char* ours;
    const char* input;
    const char* peer;
    const char* checkName;
};
constexpr AudioRow kAudioRows[] = {
    {"wav16_to_keybank_vs_sf_readf_short", "import", "w16", "sf16", "keybank_bytes"},
    {"wav24_to_keybank_vs_sf_readf_short", "import", "w24", "sf16", "keybank_bytes"},
    {"flac24_to_keybank_vs_libFLAC", "import", "flac24", "libflac", "keybank_bytes"},
    {"wav16_to_doubles_vs_sf_readf_float", "wave", "w16", "sffloat", "samples"},
    {"wav16_to_doubles_vs_sf_readf_double", "wave", "w16", "sfdouble", "samples"},
    {"wav24_to_doubles_vs_sf_readf_double", "wave", "w24", "sfdouble", "samples"},
};

void registerAudioRows()
{
    for (const AudioRow& row : kAudioRows)
        benchmark::RegisterBenchmark(("BM_Fresh_Audio/" + std::string(row.name)).c_str(),
                                     [row](benchmark::State& state) {
                                         BM_Fresh_Audio(state, row.ours, row.input, row.peer, row.checkName);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(15);
}

// ---- Small files ---------------------------------------------------------------

// The load alone of a small file (X7_Document::fromFile) in a fresh
// process, beside `cat` reading the file.
void BM_Fresh_SmallFileLoad(benchmark::State& state, const char* name)
{
    const std::string path = benchsupport::namedInput(state, smallFiles(), name, "small file not made (sox)");
    if (path.empty())
        return;
    runTool({"cat", path});
    freshRow(state, self("load", path), {"cat", path}, double(fileSize(path)), false, "waveforms");
}
BENCHMARK_CAPTURE(BM_Fresh_SmallFileLoad, small_X7U_vs_cat, "user")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
BENCHMARK_CAPTURE(BM_Fresh_SmallFileLoad, small_X7A_vs_cat, "backup")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

// ---- Warm rows ----------------------------------------------------------------

// Grows the C library's heap by a little more than `bytes` (at most about
// 60 MiB) in pieces under its mapping threshold, touched, and frees them
// again: the heap keeps them (the policy keeps up to 64 MiB at its top) for
// the next large request, as the heap of a program
// that has been running does. The program's own buffers come from regions
// of their own (core/HeapPolicy.h) and leave the C heap as small as it was,
// so without this a peer's samples would be mapped afresh on every round.
void warmCHeap(size_t bytes)
{
    constexpr size_t kPiece = size_t(4) << 20;
    std::vector<void*> pieces;
    for (size_t done = 0; done < bytes + kPiece; done += kPiece) {
        void* p = std::malloc(kPiece);
        if (!p)
            break;
        std::memset(p, 0, kPiece);
        pieces.push_back(p);
    }
    // The last first, so that each joins the free top of the heap.
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
        std::free(*p);
}

// The 16-bit WAV file read in this process again and again, beside a peer's
// reading of it; one untimed round of each first, so that the allocator has
// settled as in a program that has been running.
template <class Ours, class Peer>
void warmRow(benchmark::State& state, Ours ours, Peer peer)
{
    const std::string path = audioInput(state, "w16");
    if (path.empty())
        return;
    auto runOurs = [&] { benchmark::DoNotOptimize(ours(path)); };
    auto runPeer = [&] { benchmark::DoNotOptimize(peer(path).size()); };
    benchsupport::SideBySide side; // the program's heap policy first
    warmCHeap(static_cast<size_t>(fileSize(path)));
    runOurs();
    runPeer();
    for (auto _ : state)
        side.iteration(state, runOurs, runPeer);
    side.report(state);
    state.counters["file_MB"] = double(fileSize(path)) / 1e6;
}

void BM_Warm_Wav16ToKeybank(benchmark::State& state)
{
    warmRow(state, importToKeybanks, benchsupport::sndfileRead<int16_t>);
}
void BM_Warm_Wav16ToDoubles(benchmark::State& state)
{
    warmRow(state, readToDoubles, benchsupport::sndfileRead<double>);
}
BENCHMARK(BM_Warm_Wav16ToKeybank)
    ->Name("BM_Warm_Audio/wav16_to_keybank_vs_sf_readf_short")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
BENCHMARK(BM_Warm_Wav16ToDoubles)
    ->Name("BM_Warm_Audio/wav16_to_doubles_vs_sf_readf_double")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return runChild(argc, argv);
    registerAudioRows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
