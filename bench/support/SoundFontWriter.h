// Small SoundFonts for the benchmarks: instruments of looping mono zones, each
// zone its own sample, written byte by byte as the format lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

class RiffWriter
{
public:
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
    void le16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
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

// One zone of an instrument: its sample's length and root key, and the key
// range it covers (none: the zone has no range generator).
struct SoundFontZone
{
    int frames = 0;
    unsigned rootKey = 60;
    bool keyRange = false;
    unsigned lowKey = 0, highKey = 127;
};

// A SoundFont of `instruments` instruments named "Instrument <n>", each of
// `zones` zones, zone(i, z) describing zone z of instrument i; sample s (the
// zones counted through) holds value(s, f) at frame f, loops from frame 100 to
// 100 frames before its end and is followed by 46 zero frames.
template <class Zone, class Value>
std::vector<uint8_t> soundFont(int instruments, int zones, Zone&& zone, Value&& value)
{
    RiffWriter inst, ibag, igen, shdr, smpl;
    size_t sampleBytes = 0;
    for (int i = 0; i < instruments; ++i)
        for (int z = 0; z < zones; ++z)
            sampleBytes += 2 * size_t(zone(i, z).frames + 46);
    smpl.bytes.reserve(sampleBytes);
    uint32_t start = 0;
    int sample = 0;
    for (int i = 0; i < instruments; ++i) {
        inst.fixed("Instrument " + std::to_string(i), 20);
        inst.le16(unsigned(sample));
        for (int z = 0; z < zones; ++z, ++sample) {
            const SoundFontZone spec = zone(i, z);
            ibag.le16(unsigned(igen.bytes.size() / 4));
            ibag.le16(0);
            if (spec.keyRange) {
                igen.le16(43);
                igen.le16(spec.lowKey | (spec.highKey << 8));
            }
            igen.le16(53);
            igen.le16(unsigned(sample));
            // Appended: "S" + a temporary string trips a false -Wrestrict of GCC 12.
            std::string name = "S";
            name += std::to_string(sample);
            shdr.fixed(name, 20);
            shdr.le32(start);
            shdr.le32(start + uint32_t(spec.frames));
            shdr.le32(start + 100);
            shdr.le32(start + uint32_t(spec.frames) - 100);
            shdr.le32(44100);
            shdr.u8(spec.rootKey);
            shdr.u8(0);
            shdr.le16(0);
            shdr.le16(1);
            for (int f = 0; f < spec.frames; ++f)
                smpl.le16(value(sample, f));
            for (int f = 0; f < 46; ++f)
                smpl.le16(0);
            start += uint32_t(spec.frames) + 46;
        }
    }
    inst.fixed("EOI", 20);
    inst.le16(unsigned(sample));
    ibag.le16(unsigned(igen.bytes.size() / 4));
    ibag.le16(0);
    igen.le16(0);
    igen.le16(0);
    shdr.fixed("EOS", 20);
    for (int k = 0; k < 26; ++k)
        shdr.u8(0);

    RiffWriter info, sdta, pdta, form;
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
    RiffWriter file;
    file.chunk("RIFF", form.bytes);
    return file.bytes;
}

} // namespace benchsupport
