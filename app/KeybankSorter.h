#pragma once
// The order of the keybank list's columns: true when keybank a goes before
// keybank b. Columns 1 to 7 compare one header byte (level, pan, root,
// lowest key, lowest velocity, coarse, fine), column 10 the sample size as
// a signed 32-bit number; no other column orders anything.
#include "core/NaturalSorter.h"
#include "instrument/XS_ItemSorter.h"
#include "instrument/XS_Keybank.h"

class KeybankSorter : public XS_ItemSorter<XS_Keybank>
{
public:
    enum Column { No = 0, Level, Pan, Root, KeyRange, Velocity, Coarse, Fine, Mode, Format, Size };

    KeybankSorter(int column, qv::SortDir dir) : column(column), dir(dir) {}

    bool operator()(const XS_Keybank& a, const XS_Keybank& b) const override;
    bool operator()(const XS_Keybank* a, const XS_Keybank* b) const { return (*this)(*a, *b); }

    int column;
    qv::SortDir dir;
};
