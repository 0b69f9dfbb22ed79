// Conversion of a performance record between the layouts of the format
// versions "4.0.4" (Zodover2), "4.0.5" (Zodover3), "5.0.0" (MODX1) and
// "5.0.1" (MODX2). A conversion starts from the target version's template and
// moves the source's bytes to their places in the target's blocks, range by
// range; bytes no range writes keep the template's.
#include "instrument/XS_Perf.h"

#include "core/Archive.h"
#include "instrument/XS_Document.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// One range of bytes: `length` bytes at `from` in the source block go to
// `to` in the target block. `count` repeats it with the given strides.
struct Range
{
    int from;
    int to;
    int length;
    int count = 1;
    int fromStride = 0;
    int toStride = 0;
};

// The block layouts per conversion, applied in table order.
constexpr Range kCommonA[] = {{0, 0, 64}, {64, 64, 11, 8, 11, 21}, {152, 232, 280}};
constexpr Range kPartFrom404[] = {{0, 0, 306}, {306, 306, 21, 8, 21, 22}, {474, 482, 280}};
constexpr Range kPartFrom500[] = {{0, 0, 304}, {305, 304, 258}, {307, 306, 21, 8, 21, 22}, {475, 482, 280}};
constexpr Range kPartB[] = {{0, 0, 304}, {305, 304, 458}};
constexpr Range kPartC[] = {{0, 0, 304}, {304, 305, 458}};
constexpr Range kAdFrom500[] = {{0, 0, 140}, {141, 140, 2}};
constexpr Range kAdB[] = {{0, 0, 140}, {141, 140, 2}};
constexpr Range kAdC[] = {{0, 0, 140}, {140, 141, 2}};
// Element blocks of "4.0.4"/"5.0.0" to "4.0.5": the waveform number moves.
constexpr Range kElementA[] = {{0, 0, 144}, {144, 147, 2}};
constexpr Range kFmA[] = {{0, 0, 67}};

// Copies the ranges; a range is cut to the bytes both blocks have.
void moveRanges(Buffer& target, const Buffer& source, std::span<const Range> ranges)
{
    for (const Range& r : ranges) {
        for (int k = 0; k < r.count; ++k) {
            const long long from = r.from + static_cast<long long>(k) * r.fromStride;
            const long long to = r.to + static_cast<long long>(k) * r.toStride;
            const long long n = std::min<long long>({static_cast<long long>(r.length),
                                                     static_cast<long long>(source.size()) - from,
                                                     static_cast<long long>(target.size()) - to});
            if (n > 0)
                std::memmove(target.data() + to, source.data() + from, static_cast<size_t>(n));
        }
    }
}

// Resized blocks keep their first bytes and get zeros at their end.
void resizeBlock(Buffer& block, int size)
{
    if (size > 0)
        block.resize(static_cast<size_t>(size), 0);
}

// A block list gets as many members as the source's.
template <class List>
void matchCount(List& target, const List& source)
{
    while (target.size() > source.size())
        target.pop_back();
    while (target.size() < source.size())
        target.push_back(typename List::value_type());
}

// The blocks every conversion copies whole.
void copyTail(XS_DPFM& t, const XS_DPFM& s, bool withPartData)
{
    t.partsExt = s.partsExt;
    if (withPartData)
        t.partData = s.partData;
    t.mseqSuperKnob = s.mseqSuperKnob;
    t.mseqSuperKnobExt = s.mseqSuperKnobExt;
    t.mseqParts = s.mseqParts;
    t.mseqAudio = s.mseqAudio;
    t.mseqExt = s.mseqExt;
    t.arpParts = s.arpParts;
}

void copyCommonExt(XS_DPFM& t, const XS_DPFM& s)
{
    t.commonExt1 = s.commonExt1;
    t.commonExt2 = s.commonExt2;
    t.commonExt3 = s.commonExt3;
    t.commonExt4 = s.commonExt4;
}

void convertParts(XS_DPFM& t, const XS_DPFM& s, const std::string& to, std::span<const Range> ranges)
{
    matchCount(t.parts, s.parts);
    for (size_t p = 0; p < s.parts.size(); ++p) {
        resizeBlock(t.parts[p], FILE_PERF_PART_SIZE(to));
        moveRanges(t.parts[p], s.parts[p], ranges);
    }
}

// "4.0.4" or "5.0.0" to "4.0.5".
void convertA(XS_DPFM& t, const XS_DPFM& s, const std::string& from)
{
    const std::string to = "4.0.5";
    const bool modx = from == "5.0.0";
    resizeBlock(t.common, FILE_PERF_COMMON_SIZE(to));
    moveRanges(t.common, s.common, kCommonA);
    copyCommonExt(t, s);
    if (modx)
        convertParts(t, s, to, kPartFrom500);
    else
        convertParts(t, s, to, kPartFrom404);
    if (modx) {
        resizeBlock(t.adPart, FILE_PERF_AD_SIZE(to));
        moveRanges(t.adPart, s.adPart, kAdFrom500);
    } else {
        t.adPart = s.adPart;
    }
    copyTail(t, s, false);

    matchCount(t.partData, s.partData);
    for (size_t p = 0; p < s.partData.size(); ++p) {
        XS_DPFM::PartData& tp = t.partData[p];
        const XS_DPFM::PartData& sp = s.partData[p];
        tp.type = sp.type;
        if (sp.isAWM2()) {
            matchCount(tp.elements, sp.elements);
            for (size_t e = 0; e < sp.elements.size(); ++e) {
                resizeBlock(tp.elements[e], FILE_PERF_ELEM_SIZE(to));
                moveRanges(tp.elements[e], sp.elements[e], kElementA);
            }
        } else if (sp.isFMX()) {
            resizeBlock(tp.fm, FILE_PERF_FM_SIZE(to));
            moveRanges(tp.fm, sp.fm, kFmA);
            tp.fmBlocks = sp.fmBlocks;
        }
    }
}

// "5.0.1" to "4.0.5" (B) or "4.0.5" to "5.0.1" (C).
void convertBC(XS_DPFM& t, const XS_DPFM& s, const std::string& to)
{
    const bool toModx = to == "5.0.1";
    t.common = s.common;
    copyCommonExt(t, s);
    convertParts(t, s, to, toModx ? std::span<const Range>(kPartC) : std::span<const Range>(kPartB));
    resizeBlock(t.adPart, FILE_PERF_AD_SIZE(to));
    moveRanges(t.adPart, s.adPart, toModx ? std::span<const Range>(kAdC) : std::span<const Range>(kAdB));
    copyTail(t, s, true);
}

// The record's size as toArchive writes it.
void refreshSize(const XS_DPFM& record, const std::string& version)
{
    Archive scratch;
    record.toArchive(XS_Document::ModelOfVersion(version), scratch);
}

} // namespace

void XS_Perf::copyFrom(const XS_Perf* source, const std::string& from, const std::string& to)
{
    if (!source)
        return;
    if (from == to) {
        if (source != this) {
            entry = source->entry;
            data = source->data;
            morphReset = source->morphReset;
        }
        return;
    }
    const bool a = (from == "4.0.4" || from == "5.0.0") && to == "4.0.5";
    const bool b = from == "5.0.1" && to == "4.0.5";
    const bool c = from == "4.0.5" && to == "5.0.1";
    const bool twoSteps = (from == "4.0.4" || from == "5.0.0") && to == "5.0.1";
    if (!a && !b && !c && !twoSteps)
        return;
    // Another performance's contents make this one another item.
    if (source != this)
        entry.keptTag.clear();

    // The source may be this performance: convert from a copy.
    const XS_DPFM sourceData = source->data;
    if (twoSteps) {
        XS_Perf scratch(*source);
        scratch.copyFrom(source, from, "4.0.5");
        copyFrom(&scratch, "4.0.5", to);
        return;
    }
    initAWM2(to);
    morphReset = true;
    if (a)
        convertA(data, sourceData, from);
    else
        convertBC(data, sourceData, to);
    refreshSize(data, to);
}
