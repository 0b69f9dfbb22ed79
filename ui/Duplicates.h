#pragma once
// Finding equal items in a collection. Duplicates collects items under a
// 64-bit key; calculate() splits the items of each key into groups of equal
// ones and lists every group of two or more, all members but the first
// marked, so that one copy of each item is kept by default.
//
// An item type supplies
//   uint64_t hash1() const                 the key that picks the bucket;
//   bool sameAs(const Item& other) const   whether two items of one bucket
//                                          are equal (the key alone is never
//                                          trusted: unequal items may share
//                                          a key);
// and optionally
//   bool isEmpty() const                   items that never take part.
#include "core/TextConversions.h"
#include "core/Vector.h"
#include "ui/ProgressDlg.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One line of the result: the item, the number of its group (from 1) and
// whether it is marked for removal.
template <class Item>
struct DuplicateItem
{
    Item item;
    int group = 0;
    bool selected = false;
};

// The groups one after another, each in the order its items were added.
template <class Item>
class DuplicateItems : public qv::vector<DuplicateItem<Item>>
{
public:
    // The positions of the marked lines, ascending.
    qv::vector<int> selectedItems() const
    {
        qv::vector<int> positions;
        for (std::size_t i = 0; i < this->size(); ++i)
            if ((*this)[i].selected)
                positions.push_back(static_cast<int>(i));
        return positions;
    }
};

// The items by key, each key's items in the order they were added.
template <class Item>
class Duplicates : public std::unordered_map<uint64_t, qv::vector<Item>>
{
public:
    // Adds the item under its key; an empty item is left out.
    void add(const Item& item)
    {
        if constexpr (requires { item.isEmpty(); }) {
            if (item.isEmpty())
                return;
        }
        (*this)[item.hash1()].push_back(item);
    }

    // Fills `out` with the groups; the progress (may be null) gets one step
    // per key and, when cancelled, leaves the groups found so far.
    void calculate(DuplicateItems<Item>& out, ProgressDlg* progress = nullptr) const { calculateWith(out, progress); }

    // The same with any progress object answering message(), step() and
    // wasCanceled().
    template <class Progress>
    void calculateWith(DuplicateItems<Item>& out, Progress* progress) const
    {
        if (progress)
            progress->message(TR("Calculating duplicates...|Αναζήτηση διπλοεγγραφών..."));
        out.clear();
        if (out.capacity() < 256)
            out.reserve(256);
        int group = 0;
        // Positions in the bucket of the members of each class of equal items.
        std::vector<std::vector<std::size_t>> classes;
        for (const auto& entry : *this) {
            if (progress && progress->wasCanceled())
                break;
            const qv::vector<Item>& items = entry.second;
            if (items.size() >= 2) {
                classes.clear();
                for (std::size_t i = 0; i < items.size(); ++i) {
                    std::size_t c = 0;
                    while (c < classes.size() && !items[classes[c].front()].sameAs(items[i]))
                        ++c;
                    if (c == classes.size())
                        classes.emplace_back();
                    classes[c].push_back(i);
                }
                for (const std::vector<std::size_t>& members : classes) {
                    if (members.size() < 2)
                        continue;
                    ++group;
                    for (std::size_t k = 0; k < members.size(); ++k)
                        out.push_back(DuplicateItem<Item>{items[members[k]], group, k != 0});
                }
            }
            if (progress)
                progress->step();
        }
    }
};
