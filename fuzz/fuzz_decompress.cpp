// Compressed resources: a resource file read by name, then decoded both as a
// plain zstd frame and as a scrambled text resource.
#include "core/Compress.h"
#include "core/ResourceBuffer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = (SetResourceBufferFolder(fuzz::folder()), true);
    (void)configured;
    fuzz::writeInput(data, size, "resource.bin");
    const Buffer bytes = LoadResourceBuffer("resource.bin");
    (void)Decompress(bytes);
    (void)StringDecompress(bytes);
    return 0;
}
