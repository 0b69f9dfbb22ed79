/*
 * Deals out key ranges to keybanks by writing their lowest and highest key in place. The splits
 * that can refuse check everything before the first write, so a refusal leaves the keybanks
 * untouched.
 */
#include "app/KeybankOperations.h"

#include "app/KeybankSorter.h"
#include "core/ScopeGuard.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"

#include <algorithm>
#include <cstdint>

bool SplitKeybanksEqually(const qv::vector<XS_Keybank*>& keybanks)
{
    const int n = static_cast<int>(keybanks.size());
    if (n < 1 || n > 128)
        return false;
    // Three keybanks get a width of 42: 0-41, 42-83 and 84-127, the last one taking the remainder.
    const int width = 128 / n;
    for (int i = 0; i < n; ++i) {
        keybanks[static_cast<std::size_t>(i)]->note_lo = static_cast<uint8_t>(width * i);
        keybanks[static_cast<std::size_t>(i)]->note_hi = static_cast<uint8_t>(i == n - 1 ? 127 : width * (i + 1) - 1);
    }
    return true;
}

bool SplitKeybanksByRoots(const qv::vector<XS_Keybank*>& keybanks, int type)
{
    if (keybanks.empty())
        return false;
    // Sorting a copy leaves the caller's row order alone and brings equal roots together, so
    // comparing neighbours finds every duplicate.
    qv::vector<XS_Keybank*> ordered = keybanks;
    std::stable_sort(ordered.begin(), ordered.end(), KeybankSorter(KeybankSorter::Root, qv::SortDir::Ascending));
    for (std::size_t i = 1; i < ordered.size(); ++i)
        if (ordered[i - 1]->note_center == ordered[i]->note_center)
            return false;

    uint8_t low = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        XS_Keybank* k = ordered[i];
        uint8_t high = 127;
        if (i + 1 < ordered.size()) {
            const int r = k->note_center;
            const int s = ordered[i + 1]->note_center;
            // For roots 60 and 64 the lower range ends at 63, 60 or 61 for types 0, 1 and 2.
            high = static_cast<uint8_t>(type == 0 ? s - 1 : type == 1 ? r : ((r + s + 1) >> 1) - 1);
        }
        k->note_lo = low;
        k->note_hi = high;
        low = static_cast<uint8_t>(high + 1);
    }
    return true;
}

void SplitKeybanksOnRoots(const qv::vector<XS_Keybank*>& keybanks)
{
    for (XS_Keybank* k : keybanks)
        k->note_lo = k->note_hi = k->note_center;
}

void SplitKeybanksChromatic(const qv::vector<XS_Keybank*>& keybanks, int firstKey)
{
    // The slicing works on a list it owns: lend it the keybanks and take them
    // back before the list goes.
    qv::ptr_vector<XS_Keybank> lent;
    // Set up before the first keybank is lent, so the list is emptied even if an exception leaves
    // the function.
    qv::scope_guard giveBack([&lent] { lent.container().clear(); });
    for (XS_Keybank* k : keybanks)
        lent.push_back(k);
    XS_Wave::CreateSlices(lent, firstKey);
}
