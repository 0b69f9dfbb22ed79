#include "audio/GIG_Document.h"

#include "audio/Sample.h"
#include "audio/WAV_Document.h"

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

namespace {

// A little-endian field of a chunk; bytes beyond its data read as 0.
uint32_t field(std::span<const unsigned char> data, size_t offset, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        const size_t at = offset + static_cast<size_t>(i);
        v = (v << 8) | (at < data.size() ? data[at] : 0u);
    }
    return v;
}

struct Region
{
    Keybank zone;
    uint32_t table = 0;  // index into the wave pool
};

} // namespace

void GIG_Document::clearDocument()
{
    RIFF_Document::clearDocument();
    file.reset();
}

bool GIG_Document::loadDocument(Archive& archive)
{
    clearDocument();
    if (!RIFF_Document::loadDocument(archive))
        return false;

    std::vector<Sample> pool;
    if (const auto* waves = root.getList("wvpl")) {
        pool.reserve(waves->size());
        for (const RIFF_Chunk* wave : *waves) {
            WAV_Document reader;
            Sample entry;
            if (!reader.readWAV(*wave)) {
                pool.push_back(std::move(entry)); // declined: no audio
                continue;
            }
            entry.audio = std::move(reader.audio);
            entry.zone = reader.zone;
            pool.push_back(std::move(entry));
        }
    }

    std::vector<std::pair<std::string, std::vector<Region>>> instruments;
    if (const auto* list = root.getList("lins")) {
        for (const RIFF_Chunk* instrument : *list) {
            std::string name;
            if (const RIFF_Chunk* inam = instrument->getChunk("INFO", "INAM"))
                name = inam->text();
            std::vector<Region> regions;
            if (const auto* lrgn = instrument->getList("lrgn")) {
                for (const RIFF_Chunk* region : *lrgn) {
                    const RIFF_Chunk* wlnk = region->getChunk("wlnk");
                    if (!wlnk)
                        continue; // links no wave
                    Region r;
                    r.table = field(wlnk->data, 8, 4);
                    if (const RIFF_Chunk* rgnh = region->getChunk("rgnh")) {
                        r.zone.lowKey = static_cast<uint8_t>(field(rgnh->data, 0, 2));
                        r.zone.highKey = static_cast<uint8_t>(field(rgnh->data, 2, 2));
                        r.zone.lowVel = static_cast<uint8_t>(field(rgnh->data, 4, 2));
                        r.zone.highVel = static_cast<uint8_t>(field(rgnh->data, 6, 2));
                    }
                    if (const RIFF_Chunk* wsmp = region->getChunk("wsmp")) {
                        r.zone.rootKey = static_cast<uint8_t>(field(wsmp->data, 4, 2));
                        if (field(wsmp->data, 16, 4) >= 1) {
                            const int64_t start = field(wsmp->data, 28, 4);
                            const int64_t length = field(wsmp->data, 32, 4);
                            r.zone.loopMode = 1;
                            r.zone.loopStart = static_cast<int>(std::min<int64_t>(start, INT_MAX));
                            r.zone.loopEnd = static_cast<int>(std::min<int64_t>(start + length, INT_MAX));
                        }
                    }
                    regions.push_back(r);
                }
            }
            // GigaSampler files may leave every table index 0 when each
            // region has a wave of its own: region i then plays wave i.
            if (!regions.empty() && regions.size() == pool.size() &&
                std::all_of(regions.begin(), regions.end(), [](const Region& r) { return r.table == 0; }))
                for (size_t i = 0; i < regions.size(); ++i)
                    regions[i].table = static_cast<uint32_t>(i);
            // A region linking beyond the pool plays nothing: dropped.
            std::erase_if(regions, [&](const Region& r) { return r.table >= pool.size(); });
            instruments.emplace_back(std::move(name), std::move(regions));
        }
    }

    // Every region linking a pool wave shares one copy of it: a small file
    // whose regions all link one long wave must not demand a copy per region.
    // Waves come in the order of their first use.
    std::vector<int> placed(pool.size(), -1);
    file.instruments.reserve(instruments.size());
    for (auto& [name, regions] : instruments) {
        Instrument instrument;
        instrument.name = std::move(name);
        instrument.keybanks.reserve(regions.size());
        for (Region& r : regions) {
            Sample& wave = pool[r.table];
            if (placed[r.table] < 0) {
                placed[r.table] = static_cast<int>(file.waves.size());
                file.waves.push_back(std::move(wave.audio));
            }
            r.zone.wave = placed[r.table];
            if (r.zone.loopMode == 0) {
                r.zone.loopMode = wave.zone.loopMode;
                r.zone.loopStart = wave.zone.loopStart;
                r.zone.loopEnd = wave.zone.loopEnd;
            }
            instrument.keybanks.push_back(r.zone);
        }
        file.instruments.push_back(std::move(instrument));
    }
    return true;
}
