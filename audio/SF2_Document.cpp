#include "audio/SF2_Document.h"

#include "core/Algorithms.h"
#include "core/Archive.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <climits>

namespace {

uint32_t le(std::span<const unsigned char> record, size_t offset, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | record[offset + static_cast<size_t>(i)];
    return v;
}

std::string textField(std::span<const unsigned char> record, size_t width)
{
    std::string text;
    for (size_t i = 0; i < width && record[i] != 0x00 && record[i] != 0xFF; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

int clampInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

const char* sampleTypeName(uint16_t type)
{
    switch (type) {
    case 1: return "monoSample";
    case 2: return "rightSample";
    case 4: return "leftSample";
    case 8: return "linkedSample";
    case 0x8001: return "RomMonoSample";
    case 0x8002: return "RomRightSample";
    case 0x8004: return "RomLeftSample";
    case 0x8008: return "RomLinkedSample";
    default: return "";
    }
}

// Finishes a zone: a zone without sample is the instrument's global zone,
// whose set values become its defaults.
void storeZone(SF2_Instrument& instrument, const SF2_Keybank& zone)
{
    if (zone.sample >= 0) {
        instrument.zones.push_back(zone);
        return;
    }
    SF2_Keybank& d = instrument.defaults;
    if (zone.pan != 0.5) d.pan = zone.pan;
    if (zone.rootKey != -1) d.rootKey = zone.rootKey;
    if (zone.coarseTune != 0) d.coarseTune = zone.coarseTune;
    if (zone.fineTune != 0.0) d.fineTune = zone.fineTune;
    if (zone.lowVel != 0) d.lowVel = zone.lowVel;
    if (zone.highVel != 0) d.highVel = zone.highVel;
    if (zone.lowKey != 0) d.lowKey = zone.lowKey;
    if (zone.highKey != 0) d.highKey = zone.highKey;
    if (zone.loop) d.loop = true;
    if (zone.startOffset != 0) d.startOffset = zone.startOffset;
    if (zone.loopStartOffset != 0) d.loopStartOffset = zone.loopStartOffset;
    if (zone.loopEndOffset != 0) d.loopEndOffset = zone.loopEndOffset;
}

} // namespace

std::string SF2_Sample::toString() const
{
    return qv::sprintf(">'%s' rate=%d link=%d type=%s size=%u pos=%u-%u loop=%u-%u", name, audio.rate, int(link),
                       sampleTypeName(type), end - start, start, end, loopStart, loopEnd);
}

void SF2_Document::clearDocument()
{
    RIFF_Document::clearDocument();
    file.reset();
    sampleData = {};
    instruments.clear();
    bags.clear();
    generators.clear();
    samples.clear();
}

bool SF2_Document::loadDocument(Archive& archive)
{
    clearDocument();
    // Touch every page of a mapped file once, so that it is paged in at once
    // rather than fault by fault while parsing.
    const int mode = archive.getMode();
    if (mode == Archive::BufferRead || mode == Archive::FileRead) {
        const long long start = archive.pos();
        const auto image = archive.readData(-1);
        volatile unsigned char sink = 0;
        for (size_t i = 0; i < image.size(); i += 4096)
            sink = static_cast<unsigned char>(sink ^ image[i]);
        archive.seek(start);
    }
    if (!RIFF_Document::loadDocument(archive))
        return false;

    readRecords();
    // SoundFont 3 keeps its samples compressed (version 3 in "ifil", sample
    // types with the compression bit): read as SoundFont 2 they would be
    // noise.
    const RIFF_Chunk* ifil = root.getChunk("INFO", "ifil");
    const bool version3 = ifil && ifil->data.size() >= 2 && le(ifil->data, 0, 2) >= 3;
    const bool compressed =
        std::any_of(samples.begin(), samples.end(), [](const SF2_Sample& s) { return (s.type & 0x10) != 0; });
    if (version3 || compressed) {
        clearDocument();
        status = "This is a SoundFont 3 file (compressed samples); only SoundFont 2 files can be read";
        return false;
    }
    readZones();
    buildInstruments();
    sampleData = {};
    noteWhatEndsEarly();
    return true;
}

void SF2_Document::noteWhatEndsEarly()
{
    if (!endsEarly())
        return;
    // An instrument is read when one of its zones plays audio.
    const auto readable = std::count_if(file.instruments.begin(), file.instruments.end(), [this](const Instrument& i) {
        return std::any_of(i.keybanks.begin(), i.keybanks.end(),
                           [this](const Keybank& k) { return !file.waves[size_t(k.wave)].left.empty(); });
    });
    const RIFF_Chunk* inst = root.getChunk("pdta", "inst");
    if (!inst || inst->size < 44) {
        if (readable == 0)
            status = "The file ends early: none of its instruments could be read";
        return;
    }
    // The instruments the chunk announces, its terminal record not counted.
    const long long announced = (static_cast<long long>(inst->size) - (inst->padded ? 1 : 0)) / 22 - 1;
    if (readable < announced)
        status = PrintPartRead("The file ends early", readable, announced, "instrument");
}

void SF2_Document::readRecords()
{
    if (const RIFF_Chunk* smpl = root.getChunk("sdta", "smpl"))
        sampleData = smpl->body();

    // The terminal records of "inst" and "shdr" are not read, those of
    // "ibag" and "igen" are (they close the last zone's ranges). A chunk cut
    // short by the end of the file has lost its terminal record: every whole
    // record in it is read.
    if (const RIFF_Chunk* inst = root.getChunk("pdta", "inst"); inst && (inst->cut || inst->data.size() >= 44)) {
        const size_t n = inst->data.size() / 22 - (inst->cut ? 0 : 1);
        instruments.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const auto r = inst->data.subspan(i * 22, 22);
            SF2_Instrument instrument;
            instrument.name = textField(r, 20);
            instrument.firstBag = static_cast<int>(le(r, 20, 2));
            instruments.push_back(std::move(instrument));
        }
    }
    // A bag belongs to the last instrument whose first bag it has reached,
    // a generator to the last bag whose first generator it has reached
    // (instruments and bags without any of their own are passed over).
    const int instrumentCount = static_cast<int>(instruments.size());
    if (const RIFF_Chunk* ibag = root.getChunk("pdta", "ibag")) {
        const size_t n = ibag->data.size() / 4;
        bags.reserve(n);
        int v = 0;
        for (size_t i = 0; i < n; ++i) {
            while (v < instrumentCount - 1 && static_cast<int>(i) >= instruments[size_t(v) + 1].firstBag)
                ++v;
            const auto r = ibag->data.subspan(i * 4, 4);
            bags.push_back({static_cast<uint16_t>(le(r, 0, 2)), static_cast<uint16_t>(le(r, 2, 2)), v});
        }
    }
    const int bagCount = static_cast<int>(bags.size());
    if (const RIFF_Chunk* igen = root.getChunk("pdta", "igen")) {
        const size_t n = igen->data.size() / 4;
        generators.reserve(n);
        int w = 0;
        for (size_t i = 0; i < n; ++i) {
            while (w < bagCount - 1 && static_cast<int>(i) >= bags[size_t(w) + 1].generator)
                ++w;
            const auto r = igen->data.subspan(i * 4, 4);
            generators.push_back({static_cast<uint16_t>(le(r, 0, 2)), static_cast<uint16_t>(le(r, 2, 2)), w});
        }
    }
    if (const RIFF_Chunk* shdr = root.getChunk("pdta", "shdr"); shdr && (shdr->cut || shdr->data.size() >= 92)) {
        const size_t n = shdr->data.size() / 46 - (shdr->cut ? 0 : 1);
        samples.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const auto r = shdr->data.subspan(i * 46, 46);
            SF2_Sample s;
            s.name = textField(r, 20);
            s.start = le(r, 20, 4);
            s.end = le(r, 24, 4);
            s.loopStart = le(r, 28, 4);
            s.loopEnd = le(r, 32, 4);
            s.audio.rate = static_cast<int>(std::min<uint32_t>(le(r, 36, 4), INT_MAX));
            s.audio.channels = 1;
            s.audio.bits = 16;
            s.pitch = r[40];
            s.correction = static_cast<int8_t>(r[41]);
            s.link = static_cast<uint16_t>(le(r, 42, 2));
            s.type = static_cast<uint16_t>(le(r, 44, 2));
            s.index = static_cast<int>(i);
            // Byte positions in 64 bits: headers near 2^31 frames must not
            // wrap around.
            const uint64_t from = 2 * uint64_t(s.start);
            const uint64_t to = 2 * uint64_t(s.end);
            if (from < to && to <= sampleData.size())
                s.audio.left.assign(sampleData.begin() + static_cast<std::ptrdiff_t>(from),
                                    sampleData.begin() + static_cast<std::ptrdiff_t>(to));
            samples.push_back(std::move(s));
        }
    }
}

void SF2_Document::readZones()
{
    if (bags.empty())
        return; // generators without bags belong to nothing
    SF2_Keybank zone;
    const size_t n = generators.size();
    for (size_t i = 0; i < n; ++i) {
        const SF2_Gen& g = generators[i];
        const int instrumentIndex = bags[size_t(g.bag)].instrument;
        const bool known = instrumentIndex >= 0 && instrumentIndex < static_cast<int>(instruments.size());
        if (known) {
            const int a16 = static_cast<int16_t>(g.amount);
            const int lo = g.amount & 0xFF;
            const int hi = g.amount >> 8;
            switch (g.op) {
            case 0: zone.startOffset += a16; break;                            // startAddrsOffset
            case 4: zone.startOffset += int64_t(a16) * 32768; break;           // startAddrsCoarseOffset
            case 2: zone.loopStartOffset += a16; break;                        // startloopAddrsOffset
            case 45: zone.loopStartOffset += int64_t(a16) * 32768; break;      // startloopAddrsCoarseOffset
            case 3: zone.loopEndOffset += a16; break;                          // endloopAddrsOffset
            case 50: zone.loopEndOffset += int64_t(a16) * 32768; break;        // endloopAddrsCoarseOffset
            // 1 and 12 (endAddrsOffset, endAddrsCoarseOffset) move the
            // sample's end, which a keybank does not hold: not read.
            case 17: zone.pan = (a16 + 500) / 1000.0; break;                   // pan
            case 43: zone.lowKey = lo; zone.highKey = hi; break;               // keyRange
            case 44: zone.lowVel = lo; zone.highVel = hi; break;               // velRange
            case 51: zone.coarseTune = a16; break;                             // coarseTune
            case 52: zone.fineTune = a16 / 100.0; break;                       // fineTune
            case 53: zone.sample = g.amount; break;                            // sampleID (unsigned)
            case 54: if (g.amount == 1 || g.amount == 3) zone.loop = true; break; // sampleModes
            case 58: zone.rootKey = a16; break;                                // overridingRootKey
            default: break;
            }
        }
        const bool last = i + 1 == n || generators[i + 1].bag != g.bag;
        if (!last)
            continue;
        if (known) {
            // A zone naming a sample that does not exist is dropped.
            if (zone.sample < static_cast<int>(samples.size()))
                storeZone(instruments[size_t(instrumentIndex)], zone);
        }
        zone = SF2_Keybank{};
    }
}

void SF2_Document::buildInstruments()
{
    file.instruments.reserve(instruments.size());
    for (const SF2_Instrument& source : instruments) {
        Instrument instrument;
        instrument.name = source.name;
        instrument.keybanks.reserve(source.zones.size());
        const SF2_Keybank& d = source.defaults;
        qv::vector<std::string> sampleNames;
        for (const SF2_Keybank& z : source.zones) {
            const SF2_Sample& s = samples[size_t(z.sample)];
            sampleNames << s.name;
            Keybank k;
            k.wave = z.sample;
            int root = z.rootKey != -1 ? z.rootKey : d.rootKey;
            if (root == -1)
                root = s.pitch;
            k.rootKey = static_cast<uint8_t>(root);
            k.pan = z.pan != 0.5 ? z.pan : d.pan;
            k.fineTune = z.fineTune != 0.0 ? z.fineTune : d.fineTune;
            k.coarseTune = z.coarseTune != 0 ? z.coarseTune : d.coarseTune;
            k.lowKey = static_cast<uint8_t>(z.lowKey != 0 ? z.lowKey : d.lowKey);
            k.highKey = static_cast<uint8_t>(z.highKey != 0 ? z.highKey : d.highKey);
            k.lowVel = static_cast<uint8_t>(z.lowVel != 0 ? z.lowVel : d.lowVel);
            k.highVel = static_cast<uint8_t>(z.highVel != 0 ? z.highVel : d.highVel);
            const bool loop = z.loop || d.loop;
            const int64_t startOffset = z.startOffset != 0 ? z.startOffset : d.startOffset;
            const int64_t loopStartOffset = z.loopStartOffset != 0 ? z.loopStartOffset : d.loopStartOffset;
            const int64_t loopEndOffset = z.loopEndOffset != 0 ? z.loopEndOffset : d.loopEndOffset;
            k.loopMode = loop ? 1 : 0;
            k.start = clampInt(startOffset);
            k.loopStart = clampInt(loopStartOffset + int64_t(s.loopStart) - int64_t(s.start));
            k.loopEnd = clampInt(loopEndOffset + int64_t(s.loopEnd) - int64_t(s.start));
            k.level = 1.0;
            instrument.keybanks.push_back(k);
        }

        // Name the instrument after what its samples share, when that says
        // more than the instrument's own name: "Piano C4 L" and "Piano C4 R"
        // under "Grand" give "Piano C: Grand".
        std::string prefix = qv::common_prefix(std::move(sampleNames));
        qx<char>::trim(prefix, " ,.:-_0123456789!@#$%^&*([{");
        if (prefix.size() >= 2) {
            if (qv::l_ifind(prefix, instrument.name) >= 0)
                instrument.name = prefix;
            else if (qv::l_ifind(instrument.name, prefix) < 0)
                instrument.name = prefix + ": " + instrument.name;
        }
        file.instruments.push_back(std::move(instrument));
    }

    file.sort();
    file.waves.reserve(samples.size());
    for (SF2_Sample& s : samples)
        file.waves.push_back(std::move(s.audio));
}
