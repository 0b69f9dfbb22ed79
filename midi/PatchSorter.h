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

#include "core/Vector.h"

class Dependencies;
class Library;
class PatchDump;
class PatchGroup;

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

    // Sorts the whole group stably by `column` in `direction`; in a bank
    // group the references held by `dependencies` (may be null) follow the
    // moved patches. True when any patch moved.
    static bool sortGroup(PatchGroup* group, int column, qv::SortDir direction, Dependencies* dependencies);
    // Sorts the contents of the patches at `rows` (ascending rows) among
    // those rows, ascending by `column`; the patches keep their rows, only
    // contents and comments move. In a bank group the references to a moved
    // patch follow it to its new slot.
    static void sortRows(PatchGroup* group, const qv::vector<int>& rows, int column, Dependencies* dependencies);

    int column;
    qv::SortDir direction;
    Library* library;

    static std::unordered_map<const PatchDump*, std::string> string_map;
    static std::unordered_map<const PatchDump*, int> value_map;
};
