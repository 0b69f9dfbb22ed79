#pragma once
// XS_PatchPrinter: what the item titles ask of the instrument's device - the
// program text of a performance location (a Patch). The device implements
// it; tests give a fake. Every operation that takes one accepts none and
// then prints an empty location.
#include "midi/MidiMessage.h"

#include <string>

class XS_PatchPrinter
{
public:
    virtual ~XS_PatchPrinter() = default;
    virtual std::string printPatch(Patch patch) const = 0;
};
