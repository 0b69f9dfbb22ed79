// Sorting through NaturalSorter with the standard library's debug mode, which
// checks that the comparator is a strict weak ordering. Only plain strings
// and pointers cross this file's interface, so the debug containers stay
// inside it.
#define _GLIBCXX_DEBUG 1

#include "core/NaturalSorter.h"

#include <algorithm>
#include <string>
#include <vector>

std::string naturalSortChecked(const char* const* names, int count, bool descending)
{
    std::vector<std::string> list(names, names + count);
    if (descending)
        std::sort(list.begin(), list.end(), NaturalSorter<qv::SortDir::Descending>());
    else
        std::sort(list.begin(), list.end(), NaturalSorter<qv::SortDir::Ascending>());
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i)
        joined += (i ? "|" : "") + list[i];
    return joined;
}
