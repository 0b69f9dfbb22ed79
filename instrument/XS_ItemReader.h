#pragma once
// XS_ItemReader: reads the body of one data item of an instrument file
// without ever passing the item's end. The end is the item's size field
// counted from where the body starts, but never beyond the data the archive
// holds. Values that do not fit in what is left read as 0 and use up the
// rest; a block length larger than what is left is cut to it. Counts taken
// from the data can be bounded by what the rest can hold before any memory
// is reserved for them.
#include "core/Archive.h"
#include "core/BufferT.h"

class XS_ItemReader
{
public:
    // The body starts at the archive's position and spans `size` bytes.
    XS_ItemReader(Archive& archive, long long size);

    Archive& archive() { return ar; }
    long long end() const { return itemEnd; }
    long long left() const;
    bool atEnd() const { return left() <= 0; }

    // Unsigned integers of n bytes (1 to 4).
    unsigned int readBE(int n);
    unsigned int readLE(int n);
    unsigned char readBYTE() { return static_cast<unsigned char>(readLE(1)); }
    // A 4-byte big-endian length, then that many bytes (cut to what is left).
    void readBlock(Buffer& out);
    // A count read as a signed 4-byte big-endian number: 0 for a negative
    // count, and never more than the rest could hold at `minItemSize` bytes
    // per item.
    int readCount(int minItemSize);
    // Moves over n bytes (at most to the end).
    void skip(long long n);
    // Moves to the item's end.
    void finish();

private:
    Archive& ar;
    long long itemEnd;
};
