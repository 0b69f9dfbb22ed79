#pragma once
// TableData: one named entry of a device value table (a bank list, a list of
// parameter values), and the parser that builds the entries of one INI
// section of the device description.
#include "core/Vector.h"

#include <cstdint>
#include <string>

class IniSection;

struct TableData
{
    int32_t value = 0;
    std::string name;
    // The entry's path in a tree of names ("User|Bank A" has the parent
    // "User"); empty for a top-level entry.
    std::string parent;

    TableData() = default;
    TableData(int32_t value, std::string name, std::string parent);

    // "parent|name", or the name alone when there is no parent.
    std::string fullPathName() const;

    // One entry per numbered line of the section, in line order. The key
    // "Hex" (a non-zero decimal number) makes numbers hexadecimal. Mode 1
    // reads "value,text"; other modes read "HHHH,text" (four hex digits) or
    // "msb,lsb,text" (value msb x 128 + lsb). A line without a comma keeps its
    // index as the value; the text splits at its last "|" into parent and
    // name.
    static qv::vector<TableData> parseInts(const IniSection& section, int mode);
};
