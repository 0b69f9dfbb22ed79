#pragma once
// Builder of the voice templates "x0v_voice.bin" (Motif XS), "x3v_voice.bin"
// (Motif XF) and "x6v_voice.bin" (MOXF) that a new normal voice of a Motif XS
// family document takes as its data (XS_Voice::init).
//
// The templates are Ferrowin's own: each is the data of one normal voice as
// the voice item ("DVCE") holds it, laid out as the voice reader expects it
// for the model:
//
//                        Motif XS        Motif XF        MOXF
//   length               1560            1592            1740 (marks a normal voice)
//   name                 bytes 4-23      bytes 4-23      bytes 0-19
//   category pair        bytes 32, 33    bytes 32, 33    bytes 24, 25
//   normal voice         byte 28 = 0     byte 28 = 0     (by its length)
//   element count        u32 BE at 404   u32 BE at 404   (always 8)
//   element e at         408 + 144e      408 + 148e      444 + 162e
//   switch byte          element + 4     element + 4     element + 0
//   waveform bank byte   element + 5     element + 5     element + 1
//   waveform number      element + 140   element + 144   element + 2, 2
//
// The Motif XS and Motif XF data end with the eighth element.
//
// Every byte is 0 except:
//   the name             "Init Voice", zero-padded to 20 bytes
//   the element count    8 (Motif XS, Motif XF)
//   element 0 switch     1: the first element is on; its waveform bank byte
//                        and number stay 0 (no waveform) until one is set
//
// So a new voice has the name "Init Voice", no category, eight elements of
// which the first is switched on, and refers to no waveform.
//
// Header-only and free of the program's libraries, so that the writer
// (make_voice_templates.cpp) builds on its own and the tests can compare the
// checked-in resources with this output byte for byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace voice_templates {

struct ModelLayout
{
    const char* model;
    const char* file;
    int length;
    int nameAt;
    int elementCountAt; // -1: not stored
    int firstElement;
    int elementStride;
    int switchAt;       // within an element
};

inline constexpr ModelLayout kModels[] = {
    {"Motif XS", "x0v_voice.bin", 1560, 4, 404, 408, 144, 4},
    {"Motif XF", "x3v_voice.bin", 1592, 4, 404, 408, 148, 4},
    {"MOXF", "x6v_voice.bin", 1740, 0, -1, 444, 162, 0},
};

inline constexpr const char* kName = "Init Voice";

// The template of a model; empty for another model.
inline std::vector<std::uint8_t> build(const std::string& model)
{
    for (const ModelLayout& m : kModels) {
        if (model != m.model)
            continue;
        std::vector<std::uint8_t> data(static_cast<size_t>(m.length), 0);
        std::memcpy(data.data() + m.nameAt, kName, std::strlen(kName));
        if (m.elementCountAt >= 0)
            data[static_cast<size_t>(m.elementCountAt + 3)] = 8;
        data[static_cast<size_t>(m.firstElement + m.switchAt)] = 1;
        return data;
    }
    return {};
}

} // namespace voice_templates
