/*
 * Turns the chosen column of each keybank into an optional 64-bit number and compares the two
 * numbers, so one comparison serves all sortable columns in both directions.
 */
#include "app/KeybankSorter.h"

#include <cstdint>
#include <optional>

namespace {

std::optional<int64_t> sortValue(const XS_Keybank& k, int column)
{
    switch (column) {
    case KeybankSorter::Level: return k.volume;
    case KeybankSorter::Pan: return k.pan;
    case KeybankSorter::Root: return k.note_center;
    case KeybankSorter::KeyRange: return k.note_lo;
    case KeybankSorter::Velocity: return k.velo_lo;
    case KeybankSorter::Coarse: return k.xk_coarse;
    case KeybankSorter::Fine: return k.xk_fine;
    case KeybankSorter::Size: return static_cast<int32_t>(k.sampleSize());
    default: return std::nullopt;
    }
}

} // namespace

bool KeybankSorter::operator()(const XS_Keybank& a, const XS_Keybank& b) const
{
    const auto va = sortValue(a, column);
    const auto vb = sortValue(b, column);
    // A column without a value gives false both ways round, which a sort reads as a tie.
    if (!va || !vb)
        return false;
    return dir == qv::SortDir::Ascending ? *va < *vb : *vb < *va;
}
