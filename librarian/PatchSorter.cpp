// The librarian's half of PatchSorter: the keys come from the library's
// columns.
#include "midi/PatchSorter.h"

#include "librarian/Library.h"
#include "midi/PatchDump.h"

namespace {

const std::string kEmptyName = "(empty)";

std::string nameOf(const PatchDump* dump)
{
    return dump != nullptr ? dump->name() : kEmptyName;
}

bool naturalBefore(const std::string& a, const std::string& b, qv::SortDir direction)
{
    return direction == qv::SortDir::Ascending ? NaturalSorter<qv::SortDir::Ascending>()(a, b)
                                               : NaturalSorter<qv::SortDir::Descending>()(a, b);
}

bool numberBefore(int a, int b, qv::SortDir direction)
{
    return direction == qv::SortDir::Ascending ? a < b : a > b;
}

template <typename Map>
typename Map::mapped_type lookup(const Map& map, const PatchDump* dump)
{
    const auto found = map.find(dump);
    return found != map.end() ? found->second : typename Map::mapped_type();
}

} // namespace

void PatchSorter::InitMap(Library* library, int column)
{
    string_map.clear();
    value_map.clear();
    auto* group = dynamic_cast<PatchGroup*>(library);
    if (group == nullptr)
        return;
    const int rows = group->itemCount();
    if (group->isValueColumn(column)) {
        for (int row = 0; row < rows; ++row) {
            const PatchDump* dump = group->patchDumpAt(row);
            value_map[dump] = group->itemValue(column, dump);
        }
        return;
    }
    if (column == group->getNameColumn() || column == group->getCategoryColumn() ||
        column == group->getCommentColumn())
        return;
    for (int row = 0; row < rows; ++row)
        string_map[group->patchDumpAt(row)] = group->itemText(row, column);
}

bool PatchSorter::operator()(const PatchDump* a, const PatchDump* b) const
{
    const std::string nameA = nameOf(a);
    const std::string nameB = nameOf(b);
    const bool emptyA = nameA == kEmptyName;
    const bool emptyB = nameB == kEmptyName;
    if (emptyA != emptyB)
        return emptyB;
    if (library == nullptr)
        return false;
    if (column == library->getNameColumn())
        return naturalBefore(nameA, nameB, direction);
    if (column == library->getCategoryColumn())
        return numberBefore(a != nullptr ? a->category(true) : -1, b != nullptr ? b->category(true) : -1,
                            direction);
    if (column == library->getCommentColumn())
        return naturalBefore(a != nullptr ? a->comment : std::string(), b != nullptr ? b->comment : std::string(),
                             direction);
    if (!library->isValueColumn(column))
        return naturalBefore(lookup(string_map, a), lookup(string_map, b), direction);
    return numberBefore(lookup(value_map, a), lookup(value_map, b), direction);
}
