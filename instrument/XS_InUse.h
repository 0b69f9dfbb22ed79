#pragma once
// What the counts, the catalogue and the page tabs take for an item in use:
// one that holds data; a live set only when it calls up a performance (a
// stored one without a used slot is an empty slot, as its list shows it).
#include "instrument/XS_Bank.h"
#include "instrument/XS_Live.h"

#include <cstddef>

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
