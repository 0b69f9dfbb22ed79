#pragma once
// Two questions asked of the item in a slot, kept apart:
// - Stored: the file keeps it. A move places items after the last stored
//   one of the target bank, and a paste or a drop writes over a stored one
//   only when the user says so. A live set the user initialised and named
//   is stored before any of its slots calls up a performance.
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
