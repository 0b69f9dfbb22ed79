// User files beside plain file copies: loading and saving a user file of
// about 200 MB (100 waveforms imported by the program itself), and importing
// the Debian TimGM6mb SoundFont into a new user file and saving it, each
// beside reading, writing and syncing the same bytes. Also the peak memory of
// the load and save over the file size, and the set-up of a new document.
#include "bench/support/SideBySide.h"
#include "instrument/X7_Document.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using benchsupport::scratchFolder;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Writer
{
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
    void le16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void le32(uint32_t v)
    {
        le16(v & 0xFFFF);
        le16(v >> 16);
    }
    void text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void fixed(const std::string& s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void chunk(const std::string& id, const std::vector<uint8_t>& body)
    {
        text(id);
        le32(uint32_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (body.size() & 1)
            u8(0);
    }
    void list(const std::string& type, const std::vector<uint8_t>& children)
    {
        std::vector<uint8_t> body(type.begin(), type.end());
        body.insert(body.end(), children.begin(), children.end());
        chunk("LIST", body);
    }
};

// A SoundFont of `count` instruments of one looping mono zone of `frames`
// frames each.
std::vector<uint8_t> soundFont(int count, int frames)
{
    Writer inst, ibag, igen, shdr, smpl;
    uint32_t start = 0;
    smpl.bytes.reserve(size_t(count) * size_t(frames + 46) * 2);
    for (int i = 0; i < count; ++i) {
        inst.fixed("Instrument " + std::to_string(i), 20);
        inst.le16(unsigned(i));
        ibag.le16(unsigned(i));
        ibag.le16(0);
        igen.le16(53);
        igen.le16(unsigned(i));
        shdr.fixed("S" + std::to_string(i), 20);
        shdr.le32(start);
        shdr.le32(start + uint32_t(frames));
        shdr.le32(start + 100);
        shdr.le32(start + uint32_t(frames) - 100);
        shdr.le32(44100);
        shdr.u8(60);
        shdr.u8(0);
        shdr.le16(0);
        shdr.le16(1);
        uint32_t noise = 12345u + uint32_t(i);
        for (int f = 0; f < frames; ++f) {
            noise = noise * 1664525u + 1013904223u;
            smpl.le16((noise >> 16) & 0xFFFF);
        }
        for (int f = 0; f < 46; ++f)
            smpl.le16(0);
        start += uint32_t(frames) + 46;
    }
    inst.fixed("EOI", 20);
    inst.le16(unsigned(count));
    ibag.le16(unsigned(count));
    ibag.le16(0);
    igen.le16(0);
    igen.le16(0);
    shdr.fixed("EOS", 20);
    for (int k = 0; k < 26; ++k)
        shdr.u8(0);
    Writer info, sdta, pdta, form;
    info.chunk("ifil", {2, 0, 1, 0});
    sdta.chunk("smpl", smpl.bytes);
    pdta.chunk("inst", inst.bytes);
    pdta.chunk("ibag", ibag.bytes);
    pdta.chunk("igen", igen.bytes);
    pdta.chunk("shdr", shdr.bytes);
    form.text("sfbk");
    form.list("INFO", info.bytes);
    form.list("sdta", sdta.bytes);
    form.list("pdta", pdta.bytes);
    Writer file;
    file.chunk("RIFF", form.bytes);
    return file.bytes;
}

long long fileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The peer: the bytes of `from` read into memory, written to `to` and synced.
void copyAndSync(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<size_t>(fileSize(from));
    const std::unique_ptr<char[]> bytes(new char[size]); // not cleared: read over at once
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(in, bytes.get() + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(in);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t written = 0;
    while (written < done) {
        const ssize_t n = ::write(out, bytes.get() + written, done - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::fsync(out);
    ::close(out);
}

// The peak resident size reached since the last reset, and the reset: the
// high-water mark is set back to the current resident size.
long long residentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size()));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The user file of 100 imported waveforms, made once.
const std::string& bigUserFile()
{
    static const std::string path = [] {
        const std::string sf2 = scratchFolder() + "/big.sf2";
        {
            const std::vector<uint8_t> bytes = soundFont(100, 1000000);
            std::ofstream(sf2, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("big.X7U"));
        bool full = false;
        doc.importWaveform(1, 0, sf2, false, nullptr, full);
        const std::string user = scratchFolder() + "/big.X7U";
        if (!doc.toFile(user))
            return std::string();
        std::remove(sf2.c_str());
        return user;
    }();
    return path;
}

void BM_Peer_UserFileLoadSave(benchmark::State& state)
{
    const std::string& path = bigUserFile();
    if (path.empty()) {
        state.SkipWithError("user file not made");
        return;
    }
    const std::string ours = scratchFolder() + "/ours.X7U", peer = scratchFolder() + "/peer.X7U";
    benchsupport::SideBySide side;
    double peak = 0.0;
    for (auto _ : state)
        side.iteration(
            state,
            [&] {
                resetPeak();
                const long long base = residentKiB("VmRSS");
                {
                    X7_Document doc;
                    doc.fromFile(path);
                    doc.toFile(ours);
                }
                peak = std::max(peak, double(residentKiB("VmHWM") - base) * 1024.0);
            },
            [&] { copyAndSync(path, peer); });
    side.report(state);
    state.counters["file_MB"] = double(fileSize(path)) / 1e6;
    state.counters["peak_over_size"] = peak / double(fileSize(path));
    state.counters["saved_same_size"] = fileSize(ours) == fileSize(path);
}
BENCHMARK(BM_Peer_UserFileLoadSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Peer_SoundFontImportSave(benchmark::State& state)
{
    if (fileSize(kSoundFont) == 0) {
        state.SkipWithError("no TimGM6mb SoundFont");
        return;
    }
    // The peer copies the user file the import makes (the bytes written),
    // read back and written anew with a sync.
    const std::string ours = scratchFolder() + "/gm.X7U", made = scratchFolder() + "/gm-made.X7U",
                      peer = scratchFolder() + "/gm.copy";
    int imported = 0;
    double importTime = 0.0, saveTime = 0.0;
    auto importAndSave = [&](const std::string& path) {
        const auto t0 = std::chrono::steady_clock::now();
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("gm.X7U"));
        bool full = false;
        imported = doc.importWaveform(1, 0, kSoundFont, false, nullptr, full);
        const auto t1 = std::chrono::steady_clock::now();
        doc.toFile(path);
        importTime += std::chrono::duration<double>(t1 - t0).count();
        saveTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    };
    importAndSave(made);
    benchsupport::SideBySide side;
    for (auto _ : state)
        side.iteration(
            state, [&] { importAndSave(ours); }, [&] { copyAndSync(made, peer); });
    side.report(state);
    state.counters["waveforms"] = imported;
    state.counters["file_MB"] = double(fileSize(made)) / 1e6;
    // The two halves of our time (means, milliseconds).
    state.counters["import_ms"] = importTime * 1e3 / double(state.iterations() + 1);
    state.counters["save_ms"] = saveTime * 1e3 / double(state.iterations() + 1);
}
BENCHMARK(BM_Peer_SoundFontImportSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// No peer: the set-up of the slots of a new user document, and of a new
// backup document (the most slots).
void BM_NewDocumentSlots(benchmark::State& state, const char* name)
{
    for (auto _ : state) {
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename(name));
        benchmark::DoNotOptimize(&doc);
    }
}
BENCHMARK_CAPTURE(BM_NewDocumentSlots, user, "a.X7U")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewDocumentSlots, backup, "a.X7A")->Unit(benchmark::kMillisecond);

} // namespace
