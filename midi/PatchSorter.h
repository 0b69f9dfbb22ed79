#pragma once
// PatchSorter: the comparison object of the librarian's patch lists. Every
// sorter shares two maps that hold, per patch, the text and the value of the
// column being sorted; InitMap fills them before each sort (a patch missing
// from a map counts as an empty text or 0). The maps live with the MIDI
// library, which the patches belong to; the comparison and InitMap are
// defined by the librarian, which knows the library's columns.
#include "core/NaturalSorter.h"

#include <string>
#include <unordered_map>

class Library;
class PatchDump;

class PatchSorter
{
public:
    PatchSorter(int column, qv::SortDir direction, Library* library)
        : column(column), direction(direction), library(library)
    {
    }

    // Prepares the maps for a sort of `library` by `column`: the values of a
    // value column, the cell texts of any column but name, category and
    // comment; both maps stay empty for a node that is not a patch group.
    static void InitMap(Library* library, int column);

    // True when a goes before b: empty slots after all others in both
    // directions, then by the column's key in the direction (names,
    // comments and texts in natural order, categories and values as
    // numbers).
    bool operator()(const PatchDump* a, const PatchDump* b) const;

    int column;
    qv::SortDir direction;
    Library* library;

    static std::unordered_map<const PatchDump*, std::string> string_map;
    static std::unordered_map<const PatchDump*, int> value_map;
};
