/*
 * Reads the fields of one item without passing its end, which the constructor cuts to the bytes
 * the archive has. A number that does not fit moves the position to the end and gives 0, so later
 * reads give 0 too.
 */
#include "instrument/XS_ItemReader.h"

#include <algorithm>

XS_ItemReader::XS_ItemReader(Archive& archive, long long size) : ar(archive)
{
    const long long start = ar.pos();
    const long long total = ar.size();
    const long long available = total > start ? total - start : 0;
    // A negative size gives an empty item.
    itemEnd = start + std::clamp<long long>(size, 0, available);
}

long long XS_ItemReader::left() const
{
    const long long rest = itemEnd - ar.pos();
    return rest > 0 ? rest : 0;
}

unsigned int XS_ItemReader::readBE(int n)
{
    if (left() < n) {
        finish();
        return 0;
    }
    return ar.readValue_BE(n);
}

unsigned int XS_ItemReader::readLE(int n)
{
    if (left() < n) {
        finish();
        return 0;
    }
    return ar.readValue_LE(n);
}

void XS_ItemReader::readBlock(Buffer& out)
{
    const long long length = readBE(4);
    const long long n = std::min(length, left());
    const auto bytes = ar.readData(n);
    out.assign(bytes.begin(), bytes.end());
}

int XS_ItemReader::readCount(int minItemSize)
{
    // A count above 0x7FFFFFFF turns negative here and gives 0.
    const int count = static_cast<int>(readBE(4));
    if (count <= 0 || atEnd())
        return 0;
    // With 40 bytes left and items of at least 8, a count of 1000 becomes 5.
    const long long most = minItemSize > 0 ? left() / minItemSize : left();
    return static_cast<int>(std::min<long long>(count, most));
}

void XS_ItemReader::skip(long long n)
{
    if (n > 0)
        ar.seek(ar.pos() + std::min(n, left()));
}

void XS_ItemReader::finish()
{
    if (ar.pos() < itemEnd)
        ar.seek(itemEnd);
}
