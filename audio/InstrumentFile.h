#pragma once
// InstrumentFile: the common result of every reader of multi-sample material
// (SoundFont 2, SFZ, GigaSampler/DLS, Akai and XML programs, single audio
// files): the audio of the samples and, per instrument, the zones that map
// them onto keys and velocities. Every zone's wave indexes `waves`; several
// zones, also of different instruments, may share one wave.
#include "audio/AudioWave.h"
#include "audio/Keybank.h"

#include "core/Vector.h"

#include <string>
#include <vector>

class Sample;

struct Instrument
{
    std::string name;                // becomes the waveform name on import
    std::vector<Keybank> keybanks;   // the zones, in reader order
};

class InstrumentFile
{
public:
    InstrumentFile() = default;
    InstrumentFile(InstrumentFile&& other) noexcept;
    // Releases the current lists and takes over those of the source, which is
    // left empty.
    InstrumentFile& operator=(InstrumentFile&& other) noexcept;
    InstrumentFile(const InstrumentFile&) = delete;
    InstrumentFile& operator=(const InstrumentFile&) = delete;

    // Empties both lists (and they come from no audio file).
    void reset();
    // Orders the instruments by name in ascending natural order (case
    // ignored, runs of digits by value, empty names last); equal names keep
    // their order. Safe on any thread.
    void sort();

    std::vector<AudioWave> waves;
    std::vector<Instrument> instruments;
    // Why fromFile read nothing, or not all, in the user's words: the file
    // cannot be read ("No such file", "The file is empty"), the reader that
    // took it refused it or found no waveform in it, or the file is damaged
    // or ends before all it announces ("The file ends early: 29 of 50
    // instruments could be read"). "" when nothing is known, also for a file
    // that no reader takes (NotReadable names that).
    std::string status;
    // fromFile read one audio file: one instrument of that audio, whose
    // status says what of it was left out.
    bool audioFile = false;
    // Sets the status unless a reader tried before has given its reason.
    void refuse(const std::string& why)
    {
        if (status.empty())
            status = why;
    }

    // ---- Import dispatch ---------------------------------------------------
    // Empties the file and reads path into it with the first reader that
    // accepts it: the audio files (WAV, AIFF, MP3, Ogg Vorbis, FLAC; one
    // instrument named after the file, or, with singleCycle, the cycle spread
    // over ten band-limited keybanks), then the installed importers of the
    // instrument's own files, then SoundFont 2, SFZ, DLS/GigaSampler, Akai
    // and XML programs. Reports nothing itself: a file no reader accepts
    // stays empty, with `status` saying why when that is known.
    void fromFile(const std::string& path, bool singleCycle);

    // Why no reader took the file, in the user's words, after the format its
    // name gives ("This is not a WAV file"); for a name of no format read
    // here, "This is not an audio or instrument file the program reads".
    static std::string NotReadable(const std::string& path);

    // The extensions (without dots) that fromFile reads: those of the
    // installed importers, then "sf2", "sfz", "gig", "akp", "xpm", then the
    // audio files of Sample::SupportedFormats.
    static qv::vector<std::string> SupportedFormats();

    // Reads path with the reader document T (SF2_Document, SFZ_Document,
    // GIG_Document, AKP_Document or XPM_Document): recognition without
    // loading, the load, and on success the document's instruments and waves
    // moved into this file. False, and the file unchanged, otherwise.
    template <class T>
    bool importDoc(const std::string& path);

    // Turns the one cycle held by sample into ten band-limited keybanks of
    // instrument covering keys 0 to 127, their waves appended to waves. False,
    // with nothing changed, when the sample is not a single unlooped or fully
    // looped cycle whose pitch lies within the MIDI notes.
    bool importSingleCycleWaveform(Instrument& instrument, Sample& sample);

    // An importer of the instrument's own files: appends to file and returns
    // true when it read path. One that takes the file for its own and cannot
    // read it leaves why in the file's status, and one that reads a damaged
    // file in part says there what it left out.
    using Importer = bool (*)(InstrumentFile& file, const std::string& path);
    struct ImporterEntry
    {
        Importer import = nullptr;
        qv::vector<std::string> formats;  // extensions, listed by SupportedFormats
    };
    // Installs the importers of the instrument layer, tried by fromFile in
    // list order after the audio files and before the sampler readers. Called
    // once at start-up (and by tests); replaces the previous list.
    static void SetImporters(std::vector<ImporterEntry> importers);
    static std::vector<ImporterEntry> Importers();
};
