// Ogg Vorbis files through the sample reader the program imports audio files with.
#include "audio/Sample.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sample sample;
    sample.fromFile(fuzz::writeInput(data, size, "input.ogg"));
    return 0;
}
