#pragma once
// Builder of the instrument's six initial dumps "init_MG.perf", "init_MG.live",
// "init_MG.page", "init_MG.awm2", "init_MG.fmx" and "init_MG.drum" that
// Ferrowin sends to an edit buffer when it initialises a performance, a live
// set, a page or a part. They are Ferrowin's own: each is one framed bulk
// (header 0E mm ll, the data blocks, footer 0F mm ll) of the instrument's
// bulk dump messages
//
//   F0 43 00 7F 1C <count: 2 bytes, 7 bits each> 02 <address: 3 bytes>
//   <data> <checksum> F7
//
// where count = data bytes + 4 and the checksum makes the 7-bit sum of the
// bytes from the model byte 02 to the checksum 0.
//
// Blocks and every non-zero data byte:
//   init_MG.perf, location 0x2500 (the performance edit buffer)
//     30 40 00  PERF_COMMON, 64 bytes: [0..19] "Init Normal (AWM2)" padded
//               with blanks, [0x2C..0x2D] tempo 120 (00 78), [0x38] volume 100
//     31 00 00  PERF_PART_COMMON of part 0, 64 bytes: [0..19] the same name,
//               [0x14] category 0, [0x16] 1 (active), [0x17] 1
//     41 00 00  VOICE_ELEMENT1 of part 0, element 0, 16 bytes: [0] 1 (on)
//   init_MG.awm2, location 0x5200: 31 00 00 as above, then 41 e0 00 for the
//     elements 0-7 (16 bytes each, [0] 1 for element 0 only)
//   init_MG.fmx, location 0x5200: 31 00 00 named "Init Normal (FM-X)", then
//     48 00 00 FMX_COMMON (32 bytes), 49 o0 00 for the operators 0-7 (32
//     bytes each)
//   init_MG.drum, location 0x5200: 31 00 00 named "Init Drum", then 50 kk 00
//     for the keys 0-72 (16 bytes each, [0] 1)
//   init_MG.live, location 0x5100 (the live-set edit buffer)
//     02 00 00  live-set common, 32 bytes: [0..19] "Init Live Set" padded
//     03 pp 00  page common of pages 0-15, 32 bytes: [0..19] "Page <p+1>"
//     04/05 ..  the 256 slot blocks (high byte 04 for pages 0-7, 05 for 8-15,
//               middle byte (page mod 8) x 16 + slot), 32 bytes each, all 0:
//               no slot holds a performance (flag at 0x19 = 0)
//   init_MG.page, location 0x5400: 03 00 00 named "Page 1" and the 16 slot
//     blocks 04 0s 00 of page 0, as in the live set
//
// Rebuild the checked-in files with:
//   cmake -S tools/zodover_init -B build/zodover_init
//   cmake --build build/zodover_init
//   build/zodover_init/make_zodover_init resources
#include <cstdint>
#include <string>
#include <vector>

namespace zodover_init {

using Bytes = std::vector<uint8_t>;

inline const char* const kNames[] = {"init_MG.perf", "init_MG.live", "init_MG.page",
                                     "init_MG.awm2", "init_MG.fmx",  "init_MG.drum"};

inline void appendBulk(Bytes& out, uint32_t address, const Bytes& data)
{
    const std::size_t count = data.size() + 4;
    Bytes m = {0xF0, 0x43, 0x00, 0x7F, 0x1C, uint8_t(count >> 7 & 0x7F), uint8_t(count & 0x7F), 0x02,
               uint8_t(address >> 16 & 0x7F), uint8_t(address >> 8 & 0x7F), uint8_t(address & 0x7F)};
    m.insert(m.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::size_t i = 7; i < m.size(); ++i)
        sum += m[i];
    m.push_back(uint8_t(-int(sum) & 0x7F));
    m.push_back(0xF7);
    out.insert(out.end(), m.begin(), m.end());
}

inline Bytes named(std::size_t size, const std::string& name)
{
    Bytes data(size, 0);
    for (std::size_t i = 0; i < 20; ++i)
        data[i] = i < name.size() ? uint8_t(name[i]) : uint8_t(' ');
    return data;
}

inline Bytes partCommon(const std::string& name)
{
    Bytes data = named(64, name);
    data[0x16] = 1;
    data[0x17] = 1;
    return data;
}

inline Bytes switchedOn(bool on)
{
    Bytes data(16, 0);
    data[0] = on ? 1 : 0;
    return data;
}

inline void appendSlots(Bytes& out, int page)
{
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const uint32_t high = page >= 8 ? 0x05 : 0x04;
        appendBulk(out, high << 16 | (uint32_t(page % 8) * 16 + slot) << 8, Bytes(32, 0));
    }
}

// The file's bytes; empty for a name that is not one of kNames.
inline Bytes build(const std::string& name)
{
    Bytes out;
    int location = -1;
    if (name == "init_MG.perf") {
        location = 0x2500;
        appendBulk(out, 0x0E2500, {});
        Bytes common = named(64, "Init Normal (AWM2)");
        common[0x2C] = 0x00;
        common[0x2D] = 120;
        common[0x38] = 100;
        appendBulk(out, 0x304000, common);
        appendBulk(out, 0x310000, partCommon("Init Normal (AWM2)"));
        appendBulk(out, 0x410000, switchedOn(true));
    } else if (name == "init_MG.awm2") {
        location = 0x5200;
        appendBulk(out, 0x0E5200, {});
        appendBulk(out, 0x310000, partCommon("Init Normal (AWM2)"));
        for (uint32_t e = 0; e < 8; ++e)
            appendBulk(out, 0x410000 | e << 12, switchedOn(e == 0));
    } else if (name == "init_MG.fmx") {
        location = 0x5200;
        appendBulk(out, 0x0E5200, {});
        appendBulk(out, 0x310000, partCommon("Init Normal (FM-X)"));
        appendBulk(out, 0x480000, Bytes(32, 0));
        for (uint32_t o = 0; o < 8; ++o)
            appendBulk(out, 0x490000 | o << 12, Bytes(32, 0));
    } else if (name == "init_MG.drum") {
        location = 0x5200;
        appendBulk(out, 0x0E5200, {});
        appendBulk(out, 0x310000, partCommon("Init Drum"));
        for (uint32_t k = 0; k <= 72; ++k)
            appendBulk(out, 0x500000 | k << 8, switchedOn(true));
    } else if (name == "init_MG.live") {
        location = 0x5100;
        appendBulk(out, 0x0E5100, {});
        appendBulk(out, 0x020000, named(32, "Init Live Set"));
        for (int page = 0; page < 16; ++page)
            appendBulk(out, 0x030000 | uint32_t(page) << 8, named(32, "Page " + std::to_string(page + 1)));
        for (int page = 0; page < 16; ++page)
            appendSlots(out, page);
    } else if (name == "init_MG.page") {
        location = 0x5400;
        appendBulk(out, 0x0E5400, {});
        appendBulk(out, 0x030000, named(32, "Page 1"));
        appendSlots(out, 0);
    } else {
        return {};
    }
    appendBulk(out, 0x0F0000 | uint32_t(location), {});
    return out;
}

} // namespace zodover_init
