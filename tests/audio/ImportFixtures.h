#pragma once
// Small instrument files for the import tests: a SoundFont of n one-zone
// instruments and a DLS collection of one instrument.
#include "tests/audio/InstrumentFixtures.h"

#include <string>
#include <vector>

namespace importfixtures {

// A SoundFont whose instrument i is named "Inst<i>" and has one zone over all
// keys playing sample i (frames 16-bit, first value 1000 * (i + 1)); with
// sampleCount > 0 only that many samples are stored and instrument i plays
// sample i % sampleCount. `trailing` follows the samples in the sample data
// chunk (no sample header names it); `major` is the version in "ifil".
inline std::vector<uint8_t> soundFont(int instrumentCount, int frames = 64, int sampleCount = 0,
                                      const std::vector<uint8_t>& trailing = {}, uint8_t major = 2)
{
    using fixtures::chunk;
    using fixtures::list;
    testsupport::Bytes inst, ibag, igen, shdr, smpl;
    uint32_t start = 0;
    for (int i = 0; i < instrumentCount; ++i) {
        inst.fixed("Inst" + std::to_string(i), 20).le16(uint16_t(i));
        ibag.le16(uint16_t(2 * i)).le16(0);
        igen.le16(43).le16(uint16_t(0 | (127 << 8)));  // key range
        igen.le16(53).le16(uint16_t(sampleCount > 0 ? i % sampleCount : i));  // sample
        if (sampleCount > 0 && i >= sampleCount)
            continue;
        shdr.fixed("Smp" + std::to_string(i), 20).le32(start).le32(start + uint32_t(frames));
        shdr.le32(start).le32(start + uint32_t(frames)).le32(44100).u8(60).u8(0).le16(0).le16(1);
        for (int f = 0; f < frames; ++f)
            smpl.le16(static_cast<uint16_t>(1000 * (i + 1) + f));
        smpl.zeros(46 * 2);
        start += uint32_t(frames) + 46;
    }
    inst.fixed("EOI", 20).le16(uint16_t(instrumentCount));
    ibag.le16(uint16_t(2 * instrumentCount)).le16(0);
    igen.le16(0).le16(0);
    shdr.fixed("EOS", 20).zeros(26);
    smpl.raw(trailing);
    return fixtures::riff("sfbk", {list("INFO", {chunk("ifil", {major, 0, 1, 0})}), list("sdta", {chunk("smpl", smpl.data())}),
                                   list("pdta", {chunk("inst", inst.data()), chunk("ibag", ibag.data()),
                                                 chunk("igen", igen.data()), chunk("shdr", shdr.data())})});
}

// A DLS collection of one instrument "Dls" with one region over all keys;
// its wave holds `samples` as its data when they are given.
inline std::vector<uint8_t> dls(int frames = 32, const std::vector<uint8_t>& samples = {})
{
    using fixtures::chunk;
    using fixtures::list;
    testsupport::Bytes colh, insh, rgnh, wsmp, wlnk;
    colh.le32(1);
    insh.le32(1).le32(0).le32(0);
    rgnh.le16(0).le16(127).le16(0).le16(127).le16(0).le16(0);
    wsmp.le32(20).le16(60).le16(0).le32(0).le32(0).le32(0);
    wlnk.le16(0).le16(0).le32(1).le32(0);
    const fixtures::Chunk rgn = list("rgn ", {chunk("rgnh", rgnh.data()), chunk("wsmp", wsmp.data()), chunk("wlnk", wlnk.data())});
    const fixtures::Chunk ins = list("ins ", {chunk("insh", insh.data()), list("lrgn", {rgn}),
                                              list("INFO", {chunk("INAM", {'D', 'l', 's', 0})})});
    const fixtures::Chunk wave = list("wave", {fixtures::fmtChunk(), samples.empty() ? fixtures::dataChunk(frames, 7)
                                                                                     : chunk("data", samples)});
    return fixtures::riff("DLS ", {chunk("colh", colh.data()), list("lins", {ins}), list("wvpl", {wave})});
}

} // namespace importfixtures
