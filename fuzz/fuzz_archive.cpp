// The binary stream on a file: every typed read, in an order the input's
// own bytes choose, until the stream is exhausted.
#include "core/Archive.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Archive in;
    if (!in.openFileRead(fuzz::writeInput(data, size, "input.bin")))
        return 0;
    Buffer buffer;
    for (int step = 0; step < 4096 && in.pos() < in.size(); ++step) {
        const unsigned op = in.readBYTE();
        const int n = static_cast<int>(op >> 4);
        switch (op & 0x0F) {
        case 0: in.readValue_BE(n); break;
        case 1: in.readValue_LE(n); break;
        case 2: in.readVarLength(); break;
        case 3: in.readFloat80(); break;
        case 4: in.readData(n * 37 - 1); break;
        case 5: in.readBuffer_BE(buffer); break;
        case 6: in.readBuffer_LE(buffer); break;
        case 7: in.readCurrency(); break;
        case 8: in.readDate(); break;
        case 9: in.readDateTime(); break;
        case 10: in.readText(n * 5 - 1); break;
        case 11: in.read_mfc_string(); break;
        case 12: in.read_pstring(); break;
        case 13: in.readPad(n + 1); break;
        case 14: in.seek(in.pos() + n - 8); break;
        default: in.readBYTE(); break;
        }
    }
    return 0;
}
