/*
 * Moves, empties and sorts the lists a reader fills. Both moves finish with reset on the source,
 * and neither they nor reset touch status, so a caller that wants the message must carry it over
 * itself. Sorting reorders instruments only: keybanks refer to waves by index, so waves must keep
 * their places.
 */
#include "audio/InstrumentFile.h"

#include "core/NaturalSorter.h"

#include <algorithm>
#include <utility>

InstrumentFile::InstrumentFile(InstrumentFile&& other) noexcept
    : waves(std::move(other.waves)), instruments(std::move(other.instruments)), audioFile(other.audioFile)
{
    other.reset();
}

InstrumentFile& InstrumentFile::operator=(InstrumentFile&& other) noexcept
{
    // Without this test a self-assignment would empty the lists before moving them.
    if (this != &other) {
        reset();
        waves = std::move(other.waves);
        instruments = std::move(other.instruments);
        audioFile = other.audioFile;
        other.reset();
    }
    return *this;
}

void InstrumentFile::reset()
{
    waves.clear();
    instruments.clear();
    audioFile = false;
}

void InstrumentFile::sort()
{
    // The readers run on worker threads, so the keys are made here rather
    // than taken from the GUI thread's memo of NaturalSorter.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(instruments.size());
    for (size_t i = 0; i < instruments.size(); ++i)
        keys.emplace_back(to_iansi(instruments[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // Tested first so that two empty names compare equal, as a strict weak ordering requires.
        if (a.first.empty())
            return false;
        if (b.first.empty())
            return true;
        return strcmp_ansi_natural(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<Instrument> sorted;
    sorted.reserve(instruments.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(instruments[key.second]));
    instruments = std::move(sorted);
}
