#pragma once
// ChangeTracker: an owned list of objects that remembers how its last
// reordering moved them. Before a reorder the order is copied into the
// snapshot; afterwards `changes[i]` is the row at which the object that stood
// at row i now stands (-1 when it is gone). Only pointers move: reordering
// never copies, creates or deletes an object.
#include "core/Algorithms.h"
#include "core/Vector.h"

#include <unordered_map>

template <typename T>
class ChangeTracker
{
public:
    // Copies the current order into the snapshot.
    void takeSnapshot() { snapshot = qv::vector<T*>(items.begin(), items.end()); }

    // Fills the change list from the snapshot; true when any object moved.
    bool calculateChanges()
    {
        changes = qv::vector<int>(items.size(), -1);
        std::unordered_map<const T*, int> rowOf;
        for (int row = 0; row < static_cast<int>(items.size()); ++row)
            rowOf.emplace(items[row], row);
        bool moved = false;
        for (int row = 0; row < static_cast<int>(changes.size()); ++row) {
            if (row < static_cast<int>(snapshot.size())) {
                if (snapshot[row] == items[row]) {
                    changes[row] = row;
                    continue;
                }
                const auto found = rowOf.find(snapshot[row]);
                changes[row] = found != rowOf.end() ? found->second : -1;
            }
            if (changes[row] != row)
                moved = true;
        }
        return moved;
    }

    qv::ptr_vector<T> items;
    qv::vector<T*> snapshot;
    qv::vector<int> changes;
};

namespace qv {

// Moves the objects at `rows` to `position` as one block (see qv::reorganize
// for lists) and records the changes; true when any object moved.
template <typename T>
bool reorganize(ChangeTracker<T>& tracker, int& position, const vector<int>& rows)
{
    tracker.takeSnapshot();
    reorganize(tracker.items, position, rows);
    return tracker.calculateChanges();
}

// Sorts the objects stably with `compare` (called with two T pointers) and
// records the changes; true when any object moved.
template <typename T, typename Compare>
bool stable_sort(ChangeTracker<T>& tracker, Compare compare)
{
    tracker.takeSnapshot();
    std::stable_sort(tracker.items.begin(), tracker.items.end(), compare);
    return tracker.calculateChanges();
}

} // namespace qv
