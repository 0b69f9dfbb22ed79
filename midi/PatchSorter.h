#pragma once
// PatchSorter: the comparison object of the librarian's patch lists. Every
// sorter shares two maps that hold, per patch, the text and the value of the
// column being sorted; they are filled before each sort (a patch missing
// from a map counts as an empty text or 0). The maps live with the MIDI
// library, which the patches belong to; the librarian adds the sorter's
// fields and its comparison to this class.
#include <string>
#include <unordered_map>

class PatchDump;

class PatchSorter
{
public:
    static std::unordered_map<const PatchDump*, std::string> string_map;
    static std::unordered_map<const PatchDump*, int> value_map;
};
