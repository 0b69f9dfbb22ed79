// Reading audio files beside the libraries a user would otherwise call: WAV
// to `Wave` beside libsndfile's sf_readf_float into memory, and FLAC, MP3 and
// Ogg Vorbis to 16-bit audio beside libFLAC, libmpg123 and libvorbisfile
// decoding into a buffer. Inputs: 30 s of stereo noise and tone made by sox
// and the encoders. The rows repeat the work in one process, on memory it
// has used before; bench_fresh (bench/fresh) times the reading of long WAV
// and FLAC files into keybanks in a fresh process per run, as a user's
// import runs.
#include "audio/AudioWave.h"
#include "audio/Sample.h"
#include "audio/wave_ex.h"
#include "bench/support/AudioPeers.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using benchsupport::runTool;
using benchsupport::scratchFolder;

// The inputs by name: "w16", "w24", "flac", "mp3", "ogg"; empty when a tool failed.
const std::map<std::string, std::string>& inputs()
{
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        const std::string dir = scratchFolder();
        const std::string w16 = dir + "/t16.wav", w24 = dir + "/t24.wav";
        if (benchsupport::makeNoiseAndTone(w16, "16", "30"))
            f["w16"] = w16;
        if (benchsupport::makeNoiseAndTone(w24, "24", "30"))
            f["w24"] = w24;
        if (runTool({"flac", "-s", "-f", "-o", dir + "/t.flac", w16}))
            f["flac"] = dir + "/t.flac";
        if (runTool({"lame", "--quiet", w16, dir + "/t.mp3"}))
            f["mp3"] = dir + "/t.mp3";
        if (runTool({"oggenc", "-Q", "-o", dir + "/t.ogg", w16}))
            f["ogg"] = dir + "/t.ogg";
        return f;
    }();
    return files;
}

std::string input(benchmark::State& state, const char* name)
{
    return benchsupport::namedInput(state, inputs(), name, "input not generated (sox, flac, lame, oggenc)");
}

// ---- Peers

std::vector<unsigned char> mp3Read(const std::string& path)
{
    std::vector<unsigned char> out;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(h, &rate, &channels, &encoding);
        const off_t length = mpg123_length(h);
        if (length > 0)
            out.reserve(static_cast<size_t>(length) * size_t(channels) * 2);
        std::vector<unsigned char> block(mpg123_outblock(h));
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(h, block.data(), block.size(), &done);
            out.insert(out.end(), block.begin(), block.begin() + long(done));
            if (r != MPG123_OK)
                break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    return out;
}

std::vector<char> oggRead(const std::string& path)
{
    std::vector<char> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0)
        return out;
    const vorbis_info* info = ov_info(&vf, -1);
    out.resize(static_cast<size_t>(ov_pcm_total(&vf, -1)) * size_t(info->channels) * 2);
    size_t at = 0;
    int section = 0;
    while (at < out.size()) {
        const long n = ov_read(&vf, out.data() + at, int(std::min<size_t>(out.size() - at, 65536)), 0, 2, 1, &section);
        if (n <= 0)
            break;
        at += size_t(n);
    }
    out.resize(at);
    ov_clear(&vf);
    return out;
}

// ---- Rows

void BM_Peer_WavToWave(benchmark::State& state, const char* name)
{
    const std::string path = input(state, name);
    if (path.empty())
        return;
    auto ours = [&] {
        Sample s;
        s.fromFile(path);
        Wave w;
        fromAudioWave(w, s.audio);
        benchmark::DoNotOptimize(w.left.data());
    };
    auto peer = [&] { benchmark::DoNotOptimize(benchsupport::sndfileRead<float>(path).data()); };
    // One untimed round each first: the allocator settles (the first large
    // blocks are fresh pages, later ones reused), as in a running program.
    benchsupport::SideBySide side;
    ours();
    peer();
    for (auto _ : state)
        side.iteration(state, ours, peer);
    side.report(state);
}
BENCHMARK_CAPTURE(BM_Peer_WavToWave, wav16_vs_libsndfile, "w16")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
BENCHMARK_CAPTURE(BM_Peer_WavToWave, wav24_vs_libsndfile, "w24")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

template <class Ours, class Peer>
void decodeRow(benchmark::State& state, const char* name, Ours ours, Peer peer)
{
    const std::string path = input(state, name);
    if (path.empty())
        return;
    auto runOurs = [&] {
        AudioWave a;
        ours(path, a);
        benchmark::DoNotOptimize(a.left.data());
    };
    auto runPeer = [&] { benchmark::DoNotOptimize(peer(path).data()); };
    benchsupport::SideBySide side;
    runOurs();                     // untimed: the allocator settles
    runPeer();
    for (auto _ : state)
        side.iteration(state, runOurs, runPeer);
    side.report(state);
}

// The readers as the import calls them: a path and the audio to fill.
bool readFlac(const std::string& path, AudioWave& audio) { return wave_ex_read_flac(path, audio); }
bool readOgg(const std::string& path, AudioWave& audio) { return wave_ex_read_ogg(path, audio); }

void BM_Peer_Flac(benchmark::State& state) { decodeRow(state, "flac", readFlac, benchsupport::libflacRead16); }
void BM_Peer_Mp3(benchmark::State& state) { decodeRow(state, "mp3", wave_ex_read_mp3, mp3Read); }
void BM_Peer_Ogg(benchmark::State& state) { decodeRow(state, "ogg", readOgg, oggRead); }
BENCHMARK(BM_Peer_Flac)
    ->Name("BM_Peer_Decode/flac_vs_libFLAC")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_Peer_Mp3)
    ->Name("BM_Peer_Decode/mp3_vs_libmpg123")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_Peer_Ogg)
    ->Name("BM_Peer_Decode/ogg_vs_libvorbisfile")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace
