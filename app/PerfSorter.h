#pragma once
// The order of the performance list's sortable columns, and the texts the
// list shows of what a performance uses: its arpeggio and curve counts, its
// waveform links and the tool tips of its dependencies.
#include "core/NaturalSorter.h"
#include "instrument/XS_ItemSorter.h"
#include "instrument/XS_Perf.h"

#include <string>

class X7_Document;
class XS_DeviceLookup;

class PerfSorter : public XS_ItemSorter<XS_Perf>
{
public:
    PerfSorter(int column, qv::SortDir direction, std::string model)
        : column(column), direction(direction), model(std::move(model))
    {
    }

    // Performances before empty slots in both directions; then by the
    // column: 0 favourites, 2 names (natural order), 3 main category, 6 the
    // smallest then the largest waveform id (performances without waveforms
    // last). Other columns keep the order.
    bool operator()(const XS_Perf& a, const XS_Perf& b) const override;

    int column;
    qv::SortDir direction;
    std::string model;
};

// Counts of user (bank 1) and library (banks 2 to 9) arpeggios and curves:
// "%d User" and "%d Library" joined by ", ", each only when not zero.
std::string arp_curve_info(const XS_Perf& perf, const X7_Document& document);

// "number|name" of each waveform the performance plays, joined by "|"; a
// waveform that no bank holds with data is named "--------".
std::string wave_info(const XS_Perf& perf, const X7_Document& document);

// The tips: "Uses %s:\n" with at most 32 waveform lines (then "  ..."),
// "Uses Arps:\n" and "Uses Curves:\n" joined by "\n", "Used by Live Sets:\n";
// empty when there is nothing to list. No tip ends in a line break.
std::string wave_depends(const XS_Perf& perf, const X7_Document& document);
std::string arp_curve_depends(const XS_Perf& perf, const X7_Document& document);
std::string live_depends(const XS_Perf& perf, const X7_Document& document);

// The waveform name a missing or empty waveform shows.
inline constexpr const char* kMissingWaveName = "--------";
