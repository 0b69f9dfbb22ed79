// SFZ texts, with one small sample file beside them that regions may name
// ("sample.wav"), through the SFZ reader's path-based load.
#include "audio/SFZ_Document.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

void writeSample()
{
    // 16-bit mono, 8 frames, with a loop in its "smpl" chunk.
    const std::vector<uint8_t> wav = {
        'R', 'I', 'F', 'F', 96, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
        0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0,
        0, 0, 0, 16, 0, 32, 0, 16, 0, 0, 0, 0xF0, 0, 0xE0, 0, 0xF0,
        's', 'm', 'p', 'l', 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    fuzz::writeInput(wav.data(), wav.size(), "sample.wav");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sampleWritten = (writeSample(), true);
    (void)sampleWritten;
    SFZ_Document doc;
    doc.fromFile(fuzz::writeInput(data, size, "input.sfz"));
    return 0;
}
