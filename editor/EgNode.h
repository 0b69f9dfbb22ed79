#pragma once
// The data of the envelope editor: a row of nodes, each with a time and a
// level value. A value lives in its own range and is bound to a parameter
// address, an NRPN and/or a synthesizer parameter, or fixed at its default,
// or linked to the same value of a neighbouring node.
//
// Node text:  id;label;time text;level text
// Value text: blank-separated key=value pieces, applied left to right:
//   address nrpn param size min max offset default adjust watch inv
#include "editor/ParamInfo.h"
#include "midi/MidiParam.h"

#include <string>
#include <string_view>

class EgValue
{
public:
    EgValue();

    // Reads a value text (see above) with the panel's loop indices.
    void parseItAddress(const std::string& text, const Iter& iter);
    // Copies size, range, offset, default and the inverted flag.
    void copyCommon(const EgValue& other);
    // "--" for a fixed or unset value, else value + offset ("+" in front of
    // a positive number around a negative offset).
    std::string toString() const;

    ParamInfo param;
    int32_t minimum = 0;
    int32_t maximum = 127;
    int32_t offset = 0;
    int32_t defaultValue = 0;
    bool adjustable = false;
    // +1 follows the next node, -1 the previous one.
    int32_t link = 0;
    bool inverted = false;
    int32_t value = -1;
};

class EgNode
{
public:
    // Reads one node text; id and label are cleared first.
    void fromString(std::string_view text, const Iter& iter);
    bool isNamed() const { return !id.empty() || !label.empty(); }

    std::string id;
    std::string label;
    EgValue time;
    EgValue level;
};
