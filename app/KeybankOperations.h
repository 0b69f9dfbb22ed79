#pragma once
// The key-range rules of the keybank list's split commands, over keybanks
// given in row order. Only the lowest and highest key (and for the
// chromatic split the root key) change; velocities and the order of the
// keybanks stay.
#include "core/Vector.h"

class XS_Keybank;

// Ranges of equal width 128 / n; the last keybank ends at 127. False, with
// nothing changed, for no keybank or more than 128 (the width would be 0).
bool SplitKeybanksEqually(const qv::vector<XS_Keybank*>& keybanks);

// The rules of the root-based splits, by the keybanks ordered by root key:
// 0 from roots (a range ends below the next root), 1 to roots (a range ends
// at its own root), 2 around roots (the boundary halfway to the next root,
// the middle key going up). The first starts at 0, each next one key above
// the previous one's end, the last ends at 127. False, with nothing
// changed, when two keybanks share a root.
bool SplitKeybanksByRoots(const qv::vector<XS_Keybank*>& keybanks, int type);

// Each keybank covers its root key alone.
void SplitKeybanksOnRoots(const qv::vector<XS_Keybank*>& keybanks);

// Consecutive single keys from firstKey (-1: the first keybank's root),
// wrapping from 127 to 0; each keybank's root is its key.
void SplitKeybanksChromatic(const qv::vector<XS_Keybank*>& keybanks, int firstKey);
