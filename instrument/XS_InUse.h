#pragma once
// Questions asked of the item in a slot, kept apart:
// - Stored: the file keeps it. A move places items after the last stored
//   one of the target bank, and a paste or a drop writes over a stored one
//   only when the user says so; of live sets, both ask whether it is kept
//   (below). A live set the user initialised and named is stored before any
//   of its slots calls up a performance.
// - Kept, of a live set: stored and holding more than the initialisation
//   of its slot gave it (XS_Live::isAsInitialised). Send to Live Sets
//   initialises its whole bank; the live sets it did not fill are free room
//   that a move places live sets into and a paste or a drop fills unasked,
//   as an empty slot. One the user renamed, whose pages they named or that
//   calls up a performance is kept.
// - In use: what the counts, the catalogue and the page tabs take for an
//   item: one that holds data; a live set only when it calls up a
//   performance (a stored one without a used slot shows faded in its list).
#include "instrument/XS_Bank.h"
#include "instrument/XS_Live.h"

#include <cstddef>

template <class T>
bool itemStored(const T& item)
{
    return item.hasData();
}

template <class T>
bool itemInUse(const T& item)
{
    return item.hasData();
}

inline bool itemInUse(const XS_Live& live)
{
    return !live.isEmpty();
}

// Whether the live set at slot `index` of the bank is kept (see above).
inline bool liveKept(const XS_Bank<XS_Live>& bank, size_t index)
{
    const XS_Live& live = *bank.items[index];
    return itemStored(live) && !live.isAsInitialised(static_cast<int>(index), static_cast<int>(bank.items.size()));
}

template <class T>
int inUseCount(const XS_Bank<T>& bank)
{
    int n = 0;
    for (const T* item : bank.filled())
        n += itemInUse(*item) ? 1 : 0;
    return n;
}

template <class T>
int inUseCount(const XS_Patches<T>& banks)
{
    int n = 0;
    for (const XS_Bank<T>* bank : banks)
        n += inUseCount(*bank);
    return n;
}
