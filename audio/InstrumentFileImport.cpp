// The import dispatch of InstrumentFile: which reader takes a file, the
// reader adapter and the single-cycle spread over the keyboard.
#include "audio/AKP_Document.h"
#include "audio/Effects.h"
#include "audio/GIG_Document.h"
#include "audio/InstrumentFile.h"
#include "audio/SF2_Document.h"
#include "audio/SFZ_Document.h"
#include "audio/Sample.h"
#include "audio/XPM_Document.h"
#include "core/FileAccess.h"
#include "core/Paths.h"
#include "dsp/WaveTableOsc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace {

// A function-local static is built on first use, so installing importers does not depend on the
// initialization order of other files.
std::mutex& importersMutex()
{
    static std::mutex m;
    return m;
}

std::vector<InstrumentFile::ImporterEntry>& importerList()
{
    static std::vector<InstrumentFile::ImporterEntry> list;
    return list;
}

// The MIDI note (possibly fractional) of a frequency in hertz.
double noteOfFrequency(double hz)
{
    // 17.31 is 12 / ln 2, semitones per natural-log unit, and the offset puts 440 Hz at note 69:
    // 6.087 * 17.312 - 36.376 = 69.
    return std::log(hz) * 17.312340490667562 - 36.37631656229591;
}

// The reader's result, wherever the reader keeps it.
template <class T>
InstrumentFile& resultOf(T& doc)
{
    // A reader either is an InstrumentFile by inheritance or holds one as its member file; the
    // branch not taken is discarded at compile time, so a reader without file still compiles.
    if constexpr (std::is_base_of_v<InstrumentFile, T>)
        return doc;
    else
        return doc.file;
}

} // namespace

void InstrumentFile::SetImporters(std::vector<ImporterEntry> importers)
{
    std::lock_guard lock(importersMutex());
    importerList() = std::move(importers);
}

std::vector<InstrumentFile::ImporterEntry> InstrumentFile::Importers()
{
    // Returns a copy made under the lock, so callers walk the list and run importers without
    // holding the mutex.
    std::lock_guard lock(importersMutex());
    return importerList();
}

std::string InstrumentFile::NotReadable(const std::string& path)
{
    static const struct
    {
        const char* extension;
        const char* format;
    } kFormats[] = {
        {"wav", "a WAV file"},
        {"aiff", "an AIFF file"},
        {"aif", "an AIFF file"},
        {"mp3", "an MP3 file"},
        {"mp2", "an MP2 file"},
        {"mp1", "an MP1 file"},
        {"ogg", "an Ogg Vorbis file"},
        {"flac", "a FLAC file"},
        {"sf2", "a SoundFont 2 file"},
        {"gig", "a GigaSampler or DLS file"},
        {"akp", "an Akai program"},
        {"sfz", "an SFZ instrument"},
        {"xpm", "an MPC program"},
    };
    for (const auto& f : kFormats)
        if (MatchesExtensions(path, {f.extension}))
            return std::string("This is not ") + f.format;
    return "This is not an audio or instrument file the program reads";
}

qv::vector<std::string> InstrumentFile::SupportedFormats()
{
    qv::vector<std::string> formats;
    for (const ImporterEntry& entry : Importers())
        for (const std::string& ext : entry.formats)
            formats.push_back(ext);
    for (const char* ext : {"sf2", "sfz", "gig", "akp", "xpm"})
        formats.push_back(ext);
    for (const std::string& ext : Sample::SupportedFormats())
        formats.push_back(ext);
    return formats;
}

template <class T>
bool InstrumentFile::importDoc(const std::string& path)
{
    // The RIFF readers share the outer tag, so the form tag tells them apart; SFZ and XPM go by
    // extension. A new reader needs a branch here, since the last one asserts XPM_Document.
    if constexpr (std::is_same_v<T, SF2_Document>) {
        if (!CheckFileHeader<256>(path, {"RIFF", "sfbk"}))
            return false;
    } else if constexpr (std::is_same_v<T, GIG_Document>) {
        if (!CheckFileHeader<256>(path, {"RIFF", "DLS "}))
            return false;
    } else if constexpr (std::is_same_v<T, AKP_Document>) {
        if (!CheckFileHeader<256>(path, {"RIFF", "APRG"}))
            return false;
    } else if constexpr (std::is_same_v<T, SFZ_Document>) {
        if (!MatchesExtensions(path, {"sfz"}))
            return false;
    } else {
        static_assert(std::is_same_v<T, XPM_Document>, "no recognition for this reader");
        if (!MatchesExtensions(path, {"xpm"}))
            return false;
    }
    // Some readers are large; keep them off the worker's stack.
    auto doc = std::make_unique<T>();
    // On failure only status may change, and refuse keeps a reason already given; the lists stay
    // as they were, which lets fromFile try one reader after another.
    if (!doc->fromFile(path)) {
        if constexpr (requires { doc->status; })
            refuse(doc->status);
        return false;
    }
    // What a damaged file left out, or nothing: the reader that took the
    // file has the word.
    std::string loss;
    if constexpr (requires { doc->status; })
        loss = std::move(doc->status);
    *this = std::move(resultOf(*doc));
    // The move assignment leaves status alone, so the text is set separately. An empty loss also
    // wipes the refusal of a reader tried earlier, which no longer matters once this one has
    // succeeded.
    status = std::move(loss);
    return true;
}

// The template body is in this source file, so other files can link only against the readers
// instantiated here.
template bool InstrumentFile::importDoc<SF2_Document>(const std::string& path);
template bool InstrumentFile::importDoc<SFZ_Document>(const std::string& path);
template bool InstrumentFile::importDoc<GIG_Document>(const std::string& path);
template bool InstrumentFile::importDoc<AKP_Document>(const std::string& path);
template bool InstrumentFile::importDoc<XPM_Document>(const std::string& path);

bool InstrumentFile::importSingleCycleWaveform(Instrument& instrument, Sample& sample)
{
    const AudioWave& audio = sample.audio;
    const int rate = audio.rate;
    const int channels = audio.channels;
    // Without a channel or a whole byte per sample there is no frame count.
    if (channels < 1 || audio.bits < 8 || rate <= 0)
        return false;
    // The pitch of a cycle of 2048 frames at this rate: 44100 / 2048 = 21.53 Hz, about note 16.77.
    // At 8000 the result is about -12.8, which the range test below refuses.
    const double note = noteOfFrequency(rate / 2048.0);
    const long long frameBytes = static_cast<long long>(audio.bits / 8) * channels;
    const long long frames = static_cast<long long>(audio.left.size() + audio.right.size()) / frameBytes;
    Keybank& zone = sample.zone;
    // Every refusal has to come before the zone is changed further down, because fromFile falls
    // back to importing the same sample with its own zone.
    if (zone.start != 0 || zone.loopStart != 0)
        return false;
    // A loopEnd of 0 counts as unlooped; otherwise the loop must reach exactly to the last frame.
    if (zone.loopEnd != 0 && zone.loopEnd != frames)
        return false;
    if (!(note > 0.0 && note < 128.0))
        return false;

    Wave cycle;
    fromAudioWave(cycle, audio);
    // A width the decoder does not take leaves no cycle to spread.
    if (cycle.left.empty() || (channels >= 2 && cycle.right.empty()))
        return false;

    const qv::strong_type<double, qv__strong_Frequency> oscFreq(1000.0);
    WaveTableOsc oscLeft(nullptr, oscFreq);
    WaveTableOsc oscRight(nullptr, oscFreq);
    oscLeft.loadSamples(cycle.left);
    if (channels >= 2)
        oscRight.loadSamples(cycle.right);
    // The loop below takes one table per index from each oscillator in use, so too few means
    // refusal here, while nothing has been changed.
    const size_t tables = static_cast<size_t>(WaveTableOsc::numTables());
    if (oscLeft.tables.size() < tables || (channels >= 2 && oscRight.tables.size() < tables))
        return false;

    zone.loopMode = 1;
    zone.start = 0;
    zone.loopStart = 0;
    zone.loopEnd = WaveTableOsc::tableSize();

    // Splits the pitch into the nearest key and a correction, fineTune = rounded - note. 16.77
    // gives key 17 and +0.23, 16.3 gives key 16 and -0.3; an exact half stays on the lower key
    // with -0.5.
    const double frac = note - std::trunc(note);
    int rounded = static_cast<int>(std::trunc(note));
    double fineTune = -frac;
    if (frac > 0.5) {
        rounded += 1;
        fineTune = 1.0 - frac;
    }

    const qv::strong_type<double, qv__strong_Frequency> sampleRate(static_cast<double>(rate));
    int size = WaveTableOsc::tableSize();
    int halvings = 0;
    int nextLow = 0;
    for (int i = 0; i < WaveTableOsc::numTables(); ++i) {
        // The table's frequency sets the last key it serves; truncating keeps that key at or below
        // the limit.
        const int highKey =
            std::min(static_cast<int>(std::trunc(noteOfFrequency(WaveTableOsc::tableFreq(sampleRate, i)))), 127);

        Wave wave;
        wave.rate = cycle.rate;
        wave.channels = std::min(channels, 2);
        wave.left = std::move(oscLeft.tables[static_cast<size_t>(i)]);
        if (channels >= 2)
            wave.right = std::move(oscRight.tables[static_cast<size_t>(i)]);

        // Once a table reaches more than two octaves above its root, the wave is halved. Half the
        // frames at the same rate sound an octave higher, hence the 12 keys per halving in
        // rootKey. With rounded 17 the first halving comes when highKey passes 41, and the root
        // becomes 29.
        if (rounded + 24 + 12 * halvings < highKey) {
            size /= 2;
            Effects::resize(wave, size);
            ++halvings;
        }

        Keybank keybank = zone;
        keybank.lowKey = static_cast<uint8_t>(std::clamp(nextLow, 0, 127));
        keybank.highKey = static_cast<uint8_t>(std::clamp(highKey, 0, 127));
        keybank.rootKey = static_cast<uint8_t>(std::clamp(rounded + 12 * halvings, 0, 127));
        keybank.loopEnd = size;
        keybank.fineTune = fineTune;

        AudioWave out;
        out.rate = audio.rate;
        out.channels = audio.channels;
        out.bits = audio.bits;
        toAudioWave(out, wave);
        // The size before the push is the index the new wave is about to get, so waves already in
        // the list are left in place.
        keybank.wave = static_cast<int>(waves.size());
        waves.push_back(std::move(out));
        instrument.keybanks.push_back(keybank);

        // Key ranges adjoin: the first table starts at key 0 and the following one on the key
        // after this highKey.
        nextLow = highKey + 1;
    }
    return true;
}

void InstrumentFile::fromFile(const std::string& path, bool singleCycle)
{
    reset();
    // What no reader can get past is said once, in the system's terms.
    status = qv::unreadable_reason(path);
    if (!status.empty())
        return;
    // A reader that takes the file for its own but finds nothing in it.
    auto read = [this] {
        // An accepted file can still be empty of instruments; refuse then adds the general message
        // only if the reader left none of its own.
        if (instruments.empty())
            refuse("The file holds no waveforms");
    };
    Sample sample;
    if (sample.fromFile(path)) {
        Instrument instrument;
        instrument.name = GetNiceFileTitle(path);
        audioFile = true;
        // What a damaged file left out, or nothing.
        status = std::move(sample.status);
        // When the spread is refused, the sample and its zone are unchanged and the plain import
        // below uses them.
        if (singleCycle && importSingleCycleWaveform(instrument, sample)) {
            instruments.push_back(std::move(instrument));
            return;
        }
        waves.push_back(std::move(sample.audio));
        Keybank zone = sample.zone;
        // reset emptied waves at the start and a refused spread adds none, so the wave just pushed
        // is at index 0.
        zone.wave = 0;
        instrument.keybanks.push_back(zone);
        instruments.push_back(std::move(instrument));
        return;
    }
    refuse(sample.status);

    for (const ImporterEntry& entry : Importers()) {
        // Clears whatever a refusing importer may have appended, so the next one starts with empty
        // lists. Entries with a null import are skipped.
        reset();
        // An importer that takes the file says what it left out; one that
        // refuses it gives its reason unless a reader before has given one.
        std::string refused = std::exchange(status, {});
        if (entry.import && entry.import(*this, path)) {
            read();
            return;
        }
        // The earliest reason wins: an earlier message replaces the one this importer left, and
        // with none held back the importer's own stays.
        if (!refused.empty())
            status = std::move(refused);
    }
    // Each reader starts from an empty file; a declining one leaves it so.
    reset();
    // The chain stops at the first reader that succeeds, so the order decides.
    if (importDoc<SF2_Document>(path) || importDoc<SFZ_Document>(path) || importDoc<GIG_Document>(path) ||
        importDoc<AKP_Document>(path) || importDoc<XPM_Document>(path)) {
        read();
        return;
    }
    // Empties the lists but keeps status, so the caller still learns the first reason given.
    reset();
}
