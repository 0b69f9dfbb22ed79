// What the readers of compressed audio files share: the signature a file's
// content begins with.
#include "audio/wave_ex.h"

#include <algorithm>
#include <cstdio>

std::string wave_ex_signature(const std::string& path)
{
    constexpr long long kWithin = 8192;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::string signature;
    long long at = 0;
    for (;;) {
        unsigned char head[10];
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0)
            break;
        const size_t got = std::fread(head, 1, sizeof head, file);
        // An ID3v2 tag: "ID3", two version bytes, flags, and the size of
        // what follows the 10-byte header in four 7-bit bytes; a footer
        // adds 10 bytes more.
        const bool tag = got >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] != 0xFF &&
                         head[4] != 0xFF && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0;
        if (tag) {
            const long long size = (head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
            at += 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
            if (at + 4 > kWithin)
                break;
            continue;
        }
        signature.assign(reinterpret_cast<const char*>(head), std::min<size_t>(got, 4));
        break;
    }
    std::fclose(file);
    return signature;
}
