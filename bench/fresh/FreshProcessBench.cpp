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
//   reading them (bench_fresh_start times the program started on them);
// - the memory the process holds after each of three rounds of what a user
//   does in one session with a small file open: the 200 MB user file loaded
//   and closed, then four long WAV files imported into a new user file
//   closed unsaved; the row fails when a close leaves the process more than
//   64 MiB above where it started, or the third import round more than
//   8 MiB above the first;
// - the memory the process holds after each of six rounds of copying a
//   waveform out of the 200 MB user file into the small one kept open, the
//   long file closed after each paste, and once the pasted waveforms are
//   deleted again; the row fails when a round grows the process by more
//   than 4 MiB, or the pasted waveforms gone leave it more than 16 MiB above
//   where it started.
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
#include "core/ThreadPool.h"
#include "instrument/X7_Document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// The resident size of the process in KiB once the heap has given back what
// was freed: read until it is at most `goalKiB`, or `limitMs` have passed.
// `waitedMs` tells how long that took.
long long settledKiB(long long goalKiB, double limitMs, double& waitedMs)
{
    const auto t0 = Clock::now();
    for (;;) {
        const long long now = statusKiB("VmRSS");
        waitedMs = std::chrono::duration<double>(Clock::now() - t0).count() * 1e3;
        if (now <= goalKiB || waitedMs >= limitMs)
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The goals of the memory row: what a close may leave over the start, and
// the third import round over the first.
constexpr long long kCloseGoalKiB = 64 << 10;
constexpr long long kDriftGoalKiB = 8 << 10;
// How long after a close the process has to get there.
constexpr double kSettleMs = 12000.0;

// Three rounds of a session with the small file `small` open: the long user
// file `big` loaded and closed, then the WAV files imported into a new user
// file closed unsaved. Files load and import on worker threads and close on
// this one, as in the program. Prints the resident size in KiB at the start
// and after each close, the longest wait for a close's memory to go back,
// and the time of each load; returns false when a load or an import failed.
bool memoryRounds(const std::string& small, const std::string& big, const std::vector<std::string>& wavs)
{
    X7_Document open;
    if (!open.fromFile(small))
        return false;
    qv::thread_pool workers(4);
    const long long start = statusKiB("VmRSS");
    std::vector<long long> after;
    std::vector<double> loadMs;
    double longestWait = 0.0;
    auto closed = [&] {
        double waited = 0.0;
        after.push_back(settledKiB(start + kCloseGoalKiB, kSettleMs, waited));
        longestWait = std::max(longestWait, waited);
    };
    for (int round = 0; round < 3; ++round) {
        {
            auto doc = std::make_unique<X7_Document>();
            const auto t0 = Clock::now();
            if (!workers.submit_task([&] { return doc->fromFile(big); }).get())
                return false;
            loadMs.push_back(std::chrono::duration<double>(Clock::now() - t0).count() * 1e3);
            doc.reset();
            qv::release_freed_memory(); // as the program does when a window closes
        }
        closed();
        {
            auto doc = std::make_unique<X7_Document>();
            doc->newDocument(XS_Document::TypeOfFilename("new.X7U"));
            int placed = 0;
            for (const std::string& wav : wavs) {
                X7_Document::ReadWaveforms read =
                    workers.submit_task([&] { return X7_Document::readWaveforms(wav, false); }).get();
                bool full = false;
                const int n = doc->placeWaveforms(1, placed, wav, read, full);
                if (n <= 0)
                    return false;
                placed += n;
            }
            doc.reset();
            qv::release_freed_memory(); // as the program does when a window closes
        }
        closed();
    }
    std::printf("rss %lld", start);
    for (long long kib : after)
        std::printf(" %lld", kib);
    std::printf("\nwait %.1f\nload %.1f %.1f %.1f\n", longestWait, loadMs[0], loadMs[1], loadMs[2]);
    return true;
}

// The goals of the paste rounds: what one round may add (the waveform
// pasted), and what may stay once the pasted waveforms are gone.
constexpr long long kPasteRoundGoalKiB = 4 << 10;
constexpr long long kPastedGoneGoalKiB = 16 << 10;

// Six rounds with the small file `small` open: the long user file `big`
// loaded on a worker, its round's waveform copied (the clipboard's copy, read
// back for the paste) and pasted into the small file's first free slot, the
// long file closed. Then the pasted waveforms are deleted. Prints the
// resident size in KiB at the start, after each close and after the
// deletion; returns false when a load or a paste failed.
bool pasteRounds(const std::string& small, const std::string& big)
{
    X7_Document open;
    if (!open.fromFile(small) || open.waves.empty())
        return false;
    XS_Bank<XS_Wave>* bank = open.waves.front();
    qv::thread_pool workers(4);
    qv::release_freed_memory();
    const long long start = statusKiB("VmRSS");
    std::vector<long long> after;
    qv::vector<XS_Wave*> pasted;
    for (int round = 0; round < 6; ++round) {
        {
            auto doc = std::make_unique<X7_Document>();
            if (!workers.submit_task([&] { return doc->fromFile(big); }).get())
                return false;
            const XS_Wave* source = nullptr;
            int skip = round;
            for (const XS_Bank<XS_Wave>* b : doc->waves)
                for (const XS_Wave* w : b->filled())
                    if (!source && skip-- == 0)
                        source = w;
            if (!source)
                return false;
            long long slot = 0;
            while (bank->at(slot) && bank->at(slot)->hasData())
                ++slot;
            {
                XS_Wave clip(*source);
                if (open.pasteWaves(bank, static_cast<int>(slot), {&clip}).size() != 1)
                    return false;
            }
            pasted.push_back(bank->at(slot));
            doc.reset();
            qv::release_freed_memory(); // as the program does when a window closes
        }
        double waited = 0.0;
        after.push_back(settledKiB(start + (round + 1) * kPasteRoundGoalKiB, kSettleMs, waited));
    }
    open.deleteWaves(pasted);
    qv::release_freed_memory();
    double waited = 0.0;
    after.push_back(settledKiB(start + kPastedGoneGoalKiB, kSettleMs, waited));
    std::printf("rss %lld", start);
    for (long long kib : after)
        std::printf(" %lld", kib);
    std::printf("\n");
    return true;
}

// Runs one side; prints "<milliseconds of the work> <peak KiB over the start>
// <check value>". Returns the exit status.
int runChild(int argc, char** argv)
{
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
    } else if (mode == "memory") {
        std::vector<std::string> wavs(argv + 5, argv + argc);
        std::printf("0 0 1\n"); // the figures follow on lines of their own
        return memoryRounds(in, out, wavs) ? 0 : 1;
    } else if (mode == "pasting") {
        std::printf("0 0 1\n"); // the figures follow on a line of their own
        return pasteRounds(in, out) ? 0 : 1;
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

// ---- Memory given back ---------------------------------------------------------

// Four stereo 48 kHz WAV files of 30 s (16-bit), as a user imports them.
const std::vector<std::string>& importWavs()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f;
        for (int i = 0; i < 4; ++i) {
            const std::string path = scratchFolder() + "/import" + std::to_string(i) + ".wav";
            if (!runTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", "30", "pinknoise",
                          "synth", "30", "sine", "mix", std::to_string(220 * (i + 1)), "gain", "-3"}))
                return std::vector<std::string>();
            f.push_back(path);
        }
        return f;
    }();
    return files;
}

// The resident size after each close of three rounds of a session (the 200
// MB file loaded and closed, four WAV files imported into a new file closed
// unsaved), beside the goals: every close within 64 MiB of the start, the
// third import round within 8 MiB of the first. The worst of the runs
// counts; the row fails when it misses a goal. Beside them, the time of each
// load of the 200 MB file.
void BM_Fresh_MemoryGoesBack(benchmark::State& state)
{
    const std::string& big = bigUserFile();
    const auto small = smallFiles().find("user");
    const std::vector<std::string>& wavs = importWavs();
    if (big.empty() || small == smallFiles().end() || wavs.empty()) {
        state.SkipWithError("inputs not made (sox)");
        return;
    }
    std::vector<std::string> args = self("memory", small->second, big);
    args.insert(args.end(), wavs.begin(), wavs.end());
    long long start = 0, worstClose = 0, worstDrift = 0;
    std::vector<long long> worstAfter(6, 0);
    double worstWait = 0.0;
    std::vector<double> loadMs[3];
    for (auto _ : state) {
        const RunResult run = runFresh(args, true);
        long long rss[7] = {};
        double wait = 0.0;
        const char* text = run.output.c_str();
        const char* figures = std::strstr(text, "rss ");
        const char* waited = std::strstr(text, "wait ");
        const char* loads = std::strstr(text, "load ");
        double load[3] = {};
        if (!run.ok || !figures || !waited
            || std::sscanf(figures, "rss %lld %lld %lld %lld %lld %lld %lld", &rss[0], &rss[1], &rss[2], &rss[3],
                           &rss[4], &rss[5], &rss[6]) != 7
            || std::sscanf(waited, "wait %lf", &wait) != 1 || !loads
            || std::sscanf(loads, "load %lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(run.wallMs / 1e3);
        start = std::max(start, rss[0]);
        for (int i = 0; i < 6; ++i) {
            worstAfter[size_t(i)] = std::max(worstAfter[size_t(i)], rss[i + 1] - rss[0]);
            worstClose = std::max(worstClose, rss[i + 1] - rss[0]);
        }
        worstDrift = std::max(worstDrift, rss[6] - rss[2]);
        worstWait = std::max(worstWait, wait);
        for (int i = 0; i < 3; ++i)
            loadMs[size_t(i)].push_back(load[i]);
    }
    const auto mib = [](long long kib) { return double(kib) / 1024.0; };
    state.counters["start_MiB"] = mib(start);
    const char* names[6] = {"load1", "import1", "load2", "import2", "load3", "import3"};
    for (int i = 0; i < 6; ++i)
        state.counters[std::string(names[i]) + "_closed_over_start_MiB"] = mib(worstAfter[size_t(i)]);
    state.counters["close_goal_MiB"] = mib(kCloseGoalKiB);
    state.counters["import3_over_import1_MiB"] = mib(worstDrift);
    state.counters["drift_goal_MiB"] = mib(kDriftGoalKiB);
    state.counters["longest_wait_ms"] = worstWait;
    // The 200 MB file loaded the first time in the process, and again once
    // the one before has been closed (medians).
    state.counters["load1_ms"] = benchsupport::median(loadMs[0]);
    state.counters["load2_ms"] = benchsupport::median(loadMs[1]);
    state.counters["load3_ms"] = benchsupport::median(loadMs[2]);
    // The figures are printed too: a failed row shows no counters.
    std::fprintf(stderr, "memory after each close, over the start of %.0f MiB:", mib(start));
    for (int i = 0; i < 6; ++i)
        std::fprintf(stderr, " %s %+.1f", names[i], mib(worstAfter[size_t(i)]));
    std::fprintf(stderr, " (goal +%.0f); import3 over import1 %+.1f (goal %.0f); longest wait %.0f ms;"
                 " loads %.0f, %.0f, %.0f ms\n",
                 mib(kCloseGoalKiB), mib(worstDrift), mib(kDriftGoalKiB), worstWait,
                 benchsupport::median(loadMs[0]), benchsupport::median(loadMs[1]), benchsupport::median(loadMs[2]));
    if (worstClose > kCloseGoalKiB)
        state.SkipWithError("a close left the process more than 64 MiB above its start");
    else if (worstDrift > kDriftGoalKiB)
        state.SkipWithError("the third import round ended more than 8 MiB above the first");
}
BENCHMARK(BM_Fresh_MemoryGoesBack)
    ->Name("BM_Fresh_MemoryGoesBack/open_close_import_3_rounds")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The resident size after each of six paste rounds (a waveform copied out of
// the 200 MB file into the small file kept open, the long file closed) and
// once the pasted waveforms are deleted, beside the goals: at most 4 MiB
// more a round, at most 16 MiB over the start at the end. The worst of the
// runs counts; the row fails when it misses a goal.
void BM_Fresh_MemoryAfterPastes(benchmark::State& state)
{
    const std::string& big = bigUserFile();
    const auto small = smallFiles().find("user");
    if (big.empty() || small == smallFiles().end()) {
        state.SkipWithError("inputs not made (sox)");
        return;
    }
    long long start = 0, worstRound = 0, worstEnd = 0;
    std::vector<long long> worstAfter(6, 0);
    for (auto _ : state) {
        const RunResult run = runFresh(self("pasting", small->second, big), true);
        long long rss[8] = {};
        const char* figures = std::strstr(run.output.c_str(), "rss ");
        if (!run.ok || !figures
            || std::sscanf(figures, "rss %lld %lld %lld %lld %lld %lld %lld %lld", &rss[0], &rss[1], &rss[2], &rss[3],
                           &rss[4], &rss[5], &rss[6], &rss[7]) != 8) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(run.wallMs / 1e3);
        start = std::max(start, rss[0]);
        for (int i = 0; i < 6; ++i) {
            worstAfter[size_t(i)] = std::max(worstAfter[size_t(i)], rss[i + 1] - rss[0]);
            worstRound = std::max(worstRound, rss[i + 1] - rss[i]);
        }
        worstEnd = std::max(worstEnd, rss[7] - rss[0]);
    }
    const auto mib = [](long long kib) { return double(kib) / 1024.0; };
    state.counters["start_MiB"] = mib(start);
    for (int i = 0; i < 6; ++i)
        state.counters["round" + std::to_string(i + 1) + "_over_start_MiB"] = mib(worstAfter[size_t(i)]);
    state.counters["largest_round_MiB"] = mib(worstRound);
    state.counters["round_goal_MiB"] = mib(kPasteRoundGoalKiB);
    state.counters["pasted_gone_over_start_MiB"] = mib(worstEnd);
    state.counters["pasted_gone_goal_MiB"] = mib(kPastedGoneGoalKiB);
    std::fprintf(stderr, "memory after each paste round, over the start of %.0f MiB:", mib(start));
    for (int i = 0; i < 6; ++i)
        std::fprintf(stderr, " %+.1f", mib(worstAfter[size_t(i)]));
    std::fprintf(stderr, " (largest round %+.1f, goal %.0f); pasted waveforms deleted %+.1f (goal %.0f)\n",
                 mib(worstRound), mib(kPasteRoundGoalKiB), mib(worstEnd), mib(kPastedGoneGoalKiB));
    if (worstRound > kPasteRoundGoalKiB)
        state.SkipWithError("a paste round grew the process by more than 4 MiB");
    else if (worstEnd > kPastedGoneGoalKiB)
        state.SkipWithError("the pasted waveforms deleted left the process more than 16 MiB above its start");
}
BENCHMARK(BM_Fresh_MemoryAfterPastes)
    ->Name("BM_Fresh_MemoryGoesBack/paste_from_closed_file_6_rounds")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
    benchsupport::SideBySide side;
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
