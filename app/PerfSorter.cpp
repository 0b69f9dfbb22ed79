/*
 * Compares two performances for a sorted column and builds the texts that describe what a
 * performance uses or is used by. The comparison settles empty slots first and then looks at the
 * one column chosen, reading ids and categories for the given model. The text functions only read
 * the document: they resolve ids or dependency lists to items, print them and return an empty
 * string when there is nothing to tell.
 */
#include "app/PerfSorter.h"

#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"

#include <algorithm>
#include <vector>

namespace {

// Caps the lines of the waveform tip only; the arpeggio, curve and live set tips list everything.
constexpr int kMaxWaveTipLines = 32;

// The lines "  %s\n" of the texts, trailing line breaks removed.
std::string tipLines(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += "  " + text + "\n";
    // Removes the last line's break too, so callers can join blocks with a single "\n" and get no
    // blank line between them.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

template <class T>
std::vector<std::string> printed(const X7_Document& document, const qv::vector<T*>& items)
{
    std::vector<std::string> texts;
    for (const T* item : items)
        texts.push_back(document.printItem(item, nullptr));
    return texts;
}

} // namespace

bool PerfSorter::operator()(const XS_Perf& a, const XS_Perf& b) const
{
    const bool da = a.hasData();
    const bool db = b.hasData();
    // Decided before the direction is read, which keeps empty slots at the end in both directions.
    // Past this point both sides have data or both are empty, so testing da alone is enough below.
    if (da != db)
        return da;
    const bool ascending = direction == qv::SortDir::Ascending;
    switch (column) {
    case 0: {
        // An empty slot counts as not favourite.
        const bool fa = da && a.entry.fav_flag != 0;
        const bool fb = db && b.entry.fav_flag != 0;
        // Equal marks must give false both ways, since a sort needs a strict ordering. Ascending
        // puts the favourites first.
        if (fa == fb)
            return false;
        return ascending ? fa : fb;
    }
    case 2:
        if (!da)
            return false;
        return ascending ? NaturalSorter<qv::SortDir::Ascending>{}(a.name(), b.name())
                         : NaturalSorter<qv::SortDir::Descending>{}(a.name(), b.name());
    case 3: {
        if (!da)
            return false;
        const int ca = a.getCategory7(model);
        const int cb = b.getCategory7(model);
        // The low seven bits are dropped, so only the main category counts: 130 and 140 both give
        // 1 and tie. Negative values all become -1 and sort before category 0 when ascending.
        const int ma = ca < 0 ? -1 : ca >> 7;
        const int mb = cb < 0 ? -1 : cb >> 7;
        return ascending ? ma < mb : ma > mb;
    }
    case 6: {
        if (!da)
            return false;
        const qv::vector<int> wa = a.waveforms(model);
        const qv::vector<int> wb = b.waveforms(model);
        // Handles the empty lists before front() and back() are called on them, and puts
        // performances without waveforms last in both directions. Two empty lists tie.
        if (wa.empty() || wb.empty())
            return !wa.empty() && wb.empty();
        // The lists are ascending: front is the smallest id, back the largest.
        if (wa.front() != wb.front())
            return ascending ? wa.front() < wb.front() : wa.front() > wb.front();
        if (wa.back() != wb.back())
            return ascending ? wa.back() < wb.back() : wa.back() > wb.back();
        return false;
    }
    default:
        return false;
    }
}

std::string arp_curve_info(const XS_Perf& perf, const X7_Document& document)
{
    int user = 0;
    int library = 0;
    // Adds to shared totals, so two user arpeggios and one user curve read "3 User". The bank is
    // the part above the low 16 bits: 0x10005 is user, 0x20005 library, and ids below 0x10000 or
    // above 0x9FFFF are not counted.
    auto count = [&](const qv::vector<int>& ids) {
        for (const int id : ids) {
            if ((static_cast<unsigned>(id) >> 16) == 1)
                ++user;
            else if (id >= 0x20000 && id <= 0x9FFFF)
                ++library;
        }
    };
    count(perf.userArps(document.model));
    count(perf.userCurves(document.model));
    std::string out;
    if (user > 0)
        out = qv::sprintf("%d User", user);
    if (library > 0) {
        if (!out.empty())
            out += ", ";
        out += qv::sprintf("%d Library", library);
    }
    return out;
}

std::string wave_info(const XS_Perf& perf, const X7_Document& document)
{
    std::string out;
    for (const int id : perf.waveforms(document.model)) {
        // The lookup can yield null, and a slot found may be empty; both show the placeholder
        // name, so each id still contributes a number and a name.
        const XS_Wave* wave = document.waves.findPatch(id, document.model);
        const std::string name = wave && wave->hasData() ? wave->name() : std::string(kMissingWaveName);
        if (!out.empty())
            out += "|";
        out += qv::sprintf("%s|%s", document.printNumber(id), name);
    }
    return out;
}

std::string wave_depends(const XS_Perf& perf, const X7_Document& document)
{
    const qv::vector<XS_Wave*> waves = document.perfWaves(&perf);
    if (waves.empty())
        return {};
    std::string lines;
    for (std::size_t i = 0; i < waves.size(); ++i) {
        // With 40 waveforms the tip lists 32 and then "  ...", while the heading below still
        // counts all 40.
        if (i == kMaxWaveTipLines) {
            lines += "  ...\n";
            break;
        }
        lines += "  " + document.printItem(waves[i], nullptr) + "\n";
    }
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return qv::sprintf("Uses %s:\n%s", PrintNounCount("Waveform", static_cast<int>(waves.size())), lines);
}

std::string arp_curve_depends(const XS_Perf& perf, const X7_Document& document)
{
    std::vector<std::string> parts;
    if (const auto arps = document.perfArps(&perf); !arps.empty())
        parts.push_back("Uses Arps:\n" + tipLines(printed(document, arps)));
    if (const auto curves = document.perfCurves(&perf); !curves.empty())
        parts.push_back("Uses Curves:\n" + tipLines(printed(document, curves)));
    std::string out;
    // The separator is added only between parts, so a performance with curves but no arpeggios
    // starts directly with the curves heading.
    for (const std::string& part : parts) {
        if (!out.empty())
            out += "\n";
        out += part;
    }
    return out;
}

std::string live_depends(const XS_Perf& perf, const X7_Document& document)
{
    // The live sets are keyed by the performance's patch value for this model, so the result
    // depends on the slot it sits in. A missing key and an empty list both give no tip.
    const auto found = document.perfLives.find(static_cast<int>(perf.patch(document.model).value));
    if (found == document.perfLives.end() || found->second.empty())
        return {};
    return "Used by Live Sets:\n" + tipLines(printed(document, found->second));
}
