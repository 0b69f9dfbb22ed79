#pragma once
// Builder of the performance templates "xs_perf_awm2_<version>.bin" and
// "xs_perf_drum_<version>.bin" that Ferrowin loads when it creates a
// performance from waveforms ("Create AWM2 Performances", "Create Drum Kit
// Performance") or replaces a performance whose data cannot be used.
//
// The templates are Ferrowin's own: each is one DPFM performance record (the
// item body with its leading size field) for one format version, laid out as
// the performance reader expects it:
//
//   size                    u32 BE, bytes that follow
//   common                  block: COMMON bytes
//   commonExt1..4           four empty blocks
//   part count              u32 BE = 1
//   part 0                  block: PART bytes
//   adPart                  block: AD bytes
//   partsExt                empty block
//   part 0 tone data        type u32 BE, element count u32 BE, the element
//                           blocks (ELEM bytes each)
//   mseqSuperKnob           block: 433 bytes
//   mseqSuperKnobExt        empty block
//   mseqParts[0]            block: 1638 bytes
//   mseqAudio               block: 1638 bytes
//   mseqExt                 empty block
//   arpParts[0]             block: 16 bytes
//
// Every block is a u32 BE length followed by its bytes. Block sizes by
// version (COMMON, PART, ELEM, AD): "4.0.4" 432, 754, 146, 142; "4.0.5" 512,
// 762, 149, 142; "5.0.0" 432, 755, 146, 143; "5.0.1" 512, 763, 149, 143. The
// motion-sequence and arpeggio blocks hold the furthest curve, activity and
// arpeggio references the program reads in them: the second curve of super
// knob lane 7 (bytes 431-432), the second curve of lane 3, sequence 7 of a
// part or of the audio part (1636-1637), eight arpeggio numbers (0-15).
//
// Every byte is 0 except:
//   common[0..19]     the name, "Init AWM2" or "Init Drum Kit", zero-padded
//   common[35]        100, the performance volume
//   part 0 [24]       1, the part is active
//   part 0 type       0 for the AWM2 template, 1 for the drum kit
//   element count     1 for the AWM2 template; 73 for the drum kit (drum
//                     keys 0 to 72: performance creation fills keys 12 to 72)
//   element [0]       1, the element (drum key) is switched on; its
//                     waveform bank byte [1] stays 0 until a waveform is set
//   AWM2 element [12] 127, highest key      (byte 11, lowest key, is 0)
//   AWM2 element [13] 1, lowest velocity
//   AWM2 element [14] 127, highest velocity
//
// Header-only and free of the program's libraries, so that the writer
// (make_perf_templates.cpp) builds on its own and the tests can compare the
// checked-in resources with this output byte for byte.
#include <cstdint>
#include <string>
#include <vector>

namespace perf_templates {

struct VersionSizes
{
    const char* version;
    int common, part, elem, ad;
};

inline constexpr VersionSizes kVersions[] = {
    {"4.0.4", 432, 754, 146, 142},
    {"4.0.5", 512, 762, 149, 142},
    {"5.0.0", 432, 755, 146, 143},
    {"5.0.1", 512, 763, 149, 143},
};

inline constexpr int kSuperKnobSize = 433;
inline constexpr int kMotionSequenceSize = 1638;
inline constexpr int kArpSize = 16;
inline constexpr int kDrumKeys = 73;

inline std::string fileName(bool drum, const std::string& version)
{
    return std::string(drum ? "xs_perf_drum_" : "xs_perf_awm2_") + version + ".bin";
}

namespace detail {

inline void u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void block(std::vector<uint8_t>& out, const std::vector<uint8_t>& b)
{
    u32(out, static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

} // namespace detail

// The template record of a version; empty for a version without templates.
inline std::vector<uint8_t> build(bool drum, const std::string& version)
{
    const VersionSizes* sizes = nullptr;
    for (const auto& v : kVersions)
        if (version == v.version)
            sizes = &v;
    if (!sizes)
        return {};

    std::vector<uint8_t> common(size_t(sizes->common), 0);
    const std::string name = drum ? "Init Drum Kit" : "Init AWM2";
    for (size_t i = 0; i < name.size() && i < 20; ++i)
        common[i] = static_cast<uint8_t>(name[i]);
    common[35] = 100;

    std::vector<uint8_t> part(size_t(sizes->part), 0);
    part[24] = 1;

    std::vector<uint8_t> element(size_t(sizes->elem), 0);
    element[0] = 1;
    if (!drum) {
        element[12] = 127;
        element[13] = 1;
        element[14] = 127;
    }

    std::vector<uint8_t> body;
    using detail::block;
    block(body, common);
    for (int i = 0; i < 4; ++i)
        block(body, {});
    detail::u32(body, 1);
    block(body, part);
    block(body, std::vector<uint8_t>(size_t(sizes->ad), 0));
    block(body, {});
    detail::u32(body, drum ? 1 : 0);
    const int elements = drum ? kDrumKeys : 1;
    detail::u32(body, static_cast<uint32_t>(elements));
    for (int e = 0; e < elements; ++e)
        block(body, element);
    block(body, std::vector<uint8_t>(kSuperKnobSize, 0));
    block(body, {});
    block(body, std::vector<uint8_t>(kMotionSequenceSize, 0));
    block(body, std::vector<uint8_t>(kMotionSequenceSize, 0));
    block(body, {});
    block(body, std::vector<uint8_t>(kArpSize, 0));

    std::vector<uint8_t> out;
    detail::u32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace perf_templates
