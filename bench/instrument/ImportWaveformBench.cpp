// Waveform import of a large SoundFont: 100 instruments of 4 zones, each zone
// its own sample of 50,000 frames (about 40 MB of sample data), read and stored
// into the user bank of a new document.
#include "instrument/X7_Document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 100;
constexpr int kZones = 4;
constexpr int kFrames = 50000;

class Writer
{
public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void le16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void le32(uint32_t v)
    {
        le16(uint16_t(v));
        le16(uint16_t(v >> 16));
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

std::vector<uint8_t> soundFont()
{
    Writer inst, ibag, igen, shdr, smpl;
    uint32_t start = 0;
    int sample = 0;
    for (int i = 0; i < kInstruments; ++i) {
        std::string name = "Instrument ";
        name += std::to_string(i);
        inst.fixed(name, 20);
        inst.le16(uint16_t(i * kZones));
        for (int z = 0; z < kZones; ++z, ++sample) {
            ibag.le16(uint16_t(sample * 2));
            ibag.le16(0);
            igen.le16(43);
            igen.le16(uint16_t((z * 32) | ((z * 32 + 31) << 8)));
            igen.le16(53);
            igen.le16(uint16_t(sample));
            std::string sampleName = "S";
            sampleName += std::to_string(sample);
            shdr.fixed(sampleName, 20);
            shdr.le32(start);
            shdr.le32(start + kFrames);
            shdr.le32(start + 100);
            shdr.le32(start + kFrames - 100);
            shdr.le32(44100);
            shdr.u8(uint8_t(36 + z * 12));
            shdr.u8(0);
            shdr.le16(0);
            shdr.le16(1);
            for (int f = 0; f < kFrames; ++f)
                smpl.le16(uint16_t((f * 37 + sample) & 0x7FFF));
            for (int f = 0; f < 46; ++f)
                smpl.le16(0);
            start += kFrames + 46;
        }
    }
    inst.fixed("EOI", 20);
    inst.le16(uint16_t(sample));
    ibag.le16(uint16_t(sample * 2));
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

void BM_ImportWaveformSoundFont(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "frw_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/large.sf2";
    const std::vector<uint8_t> bytes = soundFont();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    int imported = 0;
    for (auto _ : state) {
        X7_Document doc;
        doc.newDocument(XS_Document::TypeOfFilename("a.X7U"));
        bool bankFull = false;
        imported = doc.importWaveform(1, 0, path, false, nullptr, bankFull);
        benchmark::DoNotOptimize(imported);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["waveforms"] = imported;
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_ImportWaveformSoundFont)->Unit(benchmark::kMillisecond);
