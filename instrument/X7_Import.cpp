// Import of waveforms and keybanks into a Zodover document, and the importers
// of Zodover-generation and Motif XS-generation files.
#include "instrument/X7_Import.h"

#include "audio/Sample.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "instrument/X7_Document.h"
#include "instrument/Yamaha_XS.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include <unistd.h>

// ---------------------------------------------------------------------------
// Importers
// ---------------------------------------------------------------------------

const qv::vector<std::string>& MG_Formats()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers that hold on to it.
    static const qv::vector<std::string> formats{"Y2U", "Y2L", "X7A", "X7U", "X7L", "X8A", "X8U", "X8L"};
    return formats;
}

const qv::vector<std::string>& XS_Formats()
{
    static const qv::vector<std::string> formats{"X3A", "X3V", "X3W", "X0A", "X0V", "X0W", "X6A", "X6V", "X6W"};
    return formats;
}

// Turns each filled waveform into one instrument. The audio goes into the shared list file.waves,
// and each zone refers to its audio by index. A waveform whose keybanks are all skipped still
// gives an instrument with no zones; readWaveforms drops such an instrument later.
void ImportWaveforms(InstrumentFile& file, const X7_Document& doc)
{
    for (const XS_Bank<XS_Wave>* bank : doc.waves) {
        if (!bank)
            continue;
        for (const XS_Wave* wave : bank->filled()) {
            Instrument instrument;
            instrument.name = wave->name();
            for (const XS_Keybank* keybank : wave->data.keybanks) {
                if (!keybank || !keybank->isEditable())
                    continue;
                Sample sample;
                keybank->toSample(sample);
                // The index is taken before the push, so it is the place the audio is about to
                // get: with 5 waves already in the file, the zone gets 5 and the audio becomes
                // waves[5].
                sample.zone.wave = static_cast<int>(file.waves.size());
                file.waves.push_back(std::move(sample.audio));
                instrument.keybanks.push_back(sample.zone);
            }
            file.instruments.push_back(std::move(instrument));
        }
    }
}

// T needs importSource, fromFile and status, and an ImportWaveforms overload that accepts it. When
// the load fails, the document's status is handed to the file as the reason and nothing is added
// to its waves or instruments.
template <class T>
bool ImportYamahaDoc(InstrumentFile& file, const std::string& path)
{
    auto doc = std::make_unique<T>();
    // Set before the load: a source document builds no dependency tables,
    // so its load posts nothing to the GUI thread.
    doc->importSource = true;
    if (!doc->fromFile(path)) {
        file.refuse(doc->status);
        return false;
    }
    ImportWaveforms(file, *doc);
    return true;
}

// The template body is in this source file, so this instantiation is what lets other source files
// link against the X7_Document version.
template bool ImportYamahaDoc<X7_Document>(InstrumentFile& file, const std::string& path);

// The extension is tested first, so a path of another format returns false without being opened
// and without a refusal. False after a failed load does leave one.
bool Import_MG(InstrumentFile& file, const std::string& path)
{
    return MatchesExtensions(path, MG_Formats()) && ImportYamahaDoc<X7_Document>(file, path);
}

// Translates a keybank's settings into the units of a zone. When it returns false, zone has not
// been touched, because both tests come before the reset. The audio and zone.wave are left to the
// caller.
bool ZoneOfKeybank(const motif_xs::XS_Keybank& keybank, Keybank& zone)
{
    if (keybank.format >= 3)
        return false;
    // A keybank whose end is set but which has no frames is turned down. One with neither passes,
    // and its empty audio is skipped in readWaveforms.
    if (keybank.frames() == 0 && keybank.end != 0)
        return false;
    zone = Keybank{};
    zone.rootKey = keybank.rootKey();
    zone.highKey = keybank.highKey();
    zone.lowKey = keybank.lowKey();
    zone.highVel = keybank.highVelocity();
    zone.lowVel = keybank.lowVelocity();
    // The positions are unsigned 32-bit values and the zone holds int, so they are capped first:
    // 0x90000000 becomes 0x7FFFFFFF instead of a negative number.
    zone.start = static_cast<int>(std::min<uint32_t>(keybank.start, 0x7FFFFFFF));
    zone.loopStart = static_cast<int>(std::min<uint32_t>(keybank.loopStart, 0x7FFFFFFF));
    zone.loopEnd = static_cast<int>(std::min<uint32_t>(keybank.loopEnd, 0x7FFFFFFF));
    // The two sides number the modes differently: 0 and 1 change places, 2 stays, and an unknown
    // value plays as one shot.
    switch (keybank.loopMode()) {
    case 0: zone.loopMode = 1; break;  // loop
    case 1: zone.loopMode = 0; break;  // one shot
    case 2: zone.loopMode = 2; break;  // reverse
    default: zone.loopMode = 0; break;
    }
    zone.level = keybank.level() / 127.0;
    // Pan 1 to 127 maps to 0.0 to 1.0, with 64 giving 63 / 126 = 0.5. A stored 0 would come out
    // just below zero, which the clamp prevents.
    zone.pan = std::clamp((keybank.pan() - 1) / 126.0, 0.0, 1.0);
    // Both tunings are stored around a centre of 64. A coarse value of 52 gives -12, and a fine
    // value of 96 gives 32 / 64 = 0.5.
    zone.coarseTune = keybank.coarseTune() - 64;
    zone.fineTune = (keybank.fineTune() - 64) / 64.0;
    return true;
}

// Unlike the X7_Document overload, this one makes no instrument for a waveform without data. A
// waveform with data whose keybanks are all turned down still gives an empty instrument.
void ImportWaveforms(InstrumentFile& file, const motif_xs::X0V_Document& doc)
{
    for (const auto& bank : doc.waves.banks) {
        if (!bank)
            continue;
        const bool anyData = std::any_of(bank->items.begin(), bank->items.end(),
                                         [](const auto& wave) { return wave && wave->hasData(); });
        if (!anyData)
            continue;
        for (const auto& wave : bank->items) {
            if (!wave || !wave->hasData())
                continue;
            Instrument instrument;
            instrument.name = wave->name();
            for (const auto& keybank : wave->dwfim.keybanks) {
                Keybank zone;
                if (!keybank || !ZoneOfKeybank(*keybank, zone))
                    continue;
                // The conversion to 16 bits works on a copy, because the document is const here
                // and keeps its own audio.
                AudioWave audio = keybank->wave;
                audio.to16bit();
                zone.wave = static_cast<int>(file.waves.size());
                file.waves.push_back(std::move(audio));
                instrument.keybanks.push_back(zone);
            }
            file.instruments.push_back(std::move(instrument));
        }
    }
}

bool Import_XS(InstrumentFile& file, const std::string& path)
{
    if (!MatchesExtensions(path, XS_Formats()))
        return false;
    auto doc = std::make_unique<motif_xs::X0V_Document>();
    if (!doc->fromFile(path)) {
        file.refuse(doc->status);
        return false;
    }
    ImportWaveforms(file, *doc);
    // What was read before the cut stands; the user hears of the rest.
    if (doc->endsEarly)
        file.refuse("The file ends early");
    return true;
}

// Each import function is registered with the same extension list that it checks itself, so a new
// extension needs adding only to that list.
void InstallYamahaImporters()
{
    InstrumentFile::SetImporters({{&Import_MG, MG_Formats()}, {&Import_XS, XS_Formats()}});
}

// ---------------------------------------------------------------------------
// Import into a document
// ---------------------------------------------------------------------------

namespace {

// Makes a keybank of the sample and adds it to the waveform when it holds
// 16-bit audio. Null when it was discarded; outOfMemory tells why.
XS_Keybank* addKeybankOfSample(XS_Wave& wave, Sample& sample, bool& outOfMemory)
{
    outOfMemory = false;
    try {
        // The unique_ptr keeps ownership until addKeybank has returned, so an exception on the way
        // frees the keybank. After the release it belongs to the waveform, and the returned
        // pointer is only for access.
        auto keybank = std::make_unique<XS_Keybank>();
        keybank->fromSample(sample);
        keybank->validateLength();
        if (keybank->audio.bits != 16)
            return nullptr;
        wave.addKeybank(keybank.get());
        return keybank.release();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        return nullptr;
    }
}

// The box of an audio file that gives no keybank, with why when that is
// known.
std::string unsupportedAudio(const std::string& path, const std::string& why)
{
    std::string text = qv::sprintf("Unsupported audio file\n\n%s", GetCompactPath(path));
    if (!why.empty())
        text += "\n\n" + why;
    return text;
}

} // namespace

// Reads without showing a box or touching a waveform; importKeybank does both. The result holds
// either a keybank or a failure text, and loss is filled only beside a keybank.
X7_Document::ReadKeybank X7_Document::readKeybank(const std::string& path)
{
    ReadKeybank read;
    // A file that cannot be opened says so as File > Open does.
    long long size = 0;
    const int fd = qv::open_regular_file(path, size);
    if (fd < 0) {
        read.failure = qv::not_opened_text(GetCompactPath(path), errno);
        return read;
    }
    ::close(fd);
    // Kept even when decoding succeeds: beside a usable keybank the text becomes a loss, otherwise
    // it explains the failure.
    std::string why;
    try {
        Sample sample;
        const bool decoded = sample.fromFile(path);
        why = std::move(sample.status);
        if (decoded && !sample.audio.left.empty()) {
            read.keybank = std::make_unique<XS_Keybank>();
            read.keybank->fromSample(sample);
            read.keybank->validateLength();
            if (read.keybank->audio.bits != 16)
                read.keybank.reset();
        }
    } catch (const std::bad_alloc&) {
        // Memory can run out after the keybank was created, so a half-built one is dropped here
        // and the result counts as a failure.
        read.keybank.reset();
        why = "Out of memory";
    }
    if (!read.keybank)
        read.failure = unsupportedAudio(path, why);
    else if (!why.empty())
        read.loss = audioImportLoss(path, why);
    return read;
}

// An exclamation mark follows why directly, so pass it without closing punctuation: "Out of
// memory" is shown as "Out of memory!".
std::string X7_Document::audioImportLoss(const std::string& path, const std::string& why)
{
    return qv::sprintf("Not all of the audio could be imported from\n\n  %s\n\n%s!", GetCompactPath(path), why);
}

// The returned keybank is owned by the waveform, so the caller must not delete it. Null means that
// an error box was already shown.
XS_Keybank* X7_Document::importKeybank(XS_Wave* wave, const std::string& path)
{
    if (!wave) {
        qv::error(unsupportedAudio(path, {}), "");
        return nullptr;
    }
    ReadKeybank read = readKeybank(path);
    if (!read.keybank) {
        qv::error(read.failure, "");
        return nullptr;
    }
    wave->addKeybank(read.keybank.get());
    if (!read.loss.empty())
        qv::warning(read.loss, "");
    return read.keybank.release();
}

// Builds the waveforms without placing them in a bank or showing a box; placeWaveforms does both
// from the result.
X7_Document::ReadWaveforms X7_Document::readWaveforms(const std::string& path, bool singleCycle)
{
    ReadWaveforms read;
    InstrumentFile file;
    try {
        file.fromFile(path, singleCycle);
    } catch (const std::bad_alloc&) {
        file.reset();
        read.reason = "Out of memory";
        return read;
    }

    // Zones still to come per wave: the last one takes the wave's audio
    // instead of a copy of it.
    std::vector<int> usesLeft(file.waves.size(), 0);
    // If three zones share a wave, its count starts at 3: the first two zones copy the audio and
    // the third brings the count to 0 and moves it. The range test must match the one in the loop
    // below, or the audio could be moved while still needed.
    for (const Instrument& instrument : file.instruments)
        for (const Keybank& zone : instrument.keybanks)
            if (zone.wave >= 0 && static_cast<size_t>(zone.wave) < file.waves.size())
                ++usesLeft[static_cast<size_t>(zone.wave)];

    for (const Instrument& instrument : file.instruments) {
        try {
            auto wave = std::make_unique<XS_Wave>();
            wave->setName(instrument.name);
            for (const Keybank& zone : instrument.keybanks) {
                // A reader's slip must not index past the waves.
                if (zone.wave < 0 || static_cast<size_t>(zone.wave) >= file.waves.size())
                    continue;
                AudioWave& audio = file.waves[static_cast<size_t>(zone.wave)];
                const bool lastUse = --usesLeft[static_cast<size_t>(zone.wave)] == 0;
                if (audio.left.empty())
                    continue;
                bool outOfMemory = false;
                Sample sample;
                if (lastUse) {
                    sample.audio = std::move(audio);
                } else {
                    // The copy leaves room for the silence the keybank may
                    // put before the audio (validateLength), so that it
                    // moves within this buffer instead of into a new one.
                    sample.audio.left.reserve(static_cast<long long>(audio.left.size() + XS_Keybank::kMaxFrontPad));
                    if (!audio.right.empty())
                        sample.audio.right.reserve(static_cast<long long>(audio.right.size() + XS_Keybank::kMaxFrontPad));
                    sample.audio = audio;
                }
                sample.zone = zone;
                addKeybankOfSample(*wave, sample, outOfMemory);
                // Thrown again so that the whole waveform is given up instead of being kept with a
                // keybank missing. A keybank dropped for its bit depth does not end the waveform.
                if (outOfMemory)
                    throw std::bad_alloc();
            }
            if (wave->data.keybanks.empty())
                continue;
            // Pushed before the release, so that the waveform is still freed if the push itself
            // runs out of memory.
            read.waves.push_back(wave.get());
            wave.release();
        } catch (const std::bad_alloc&) {
            // Waveforms finished before this point stay in the result, and the reason reports the
            // rest as lost.
            read.reason = "Out of memory";
            break;
        }
    }
    if (read.reason.empty())
        read.reason = file.status;
    // Lets the caller tell a file without instruments from one whose instruments gave no usable
    // waveform.
    read.hadInstruments = !file.instruments.empty();
    read.audioFile = file.audioFile;
    return read;
}

// Fills consecutive places from place on and returns how many were stored. With place 1022 and
// three waveforms, 1022 and 1023 are tried, then 1024 is out of range: the third stays in
// read.waves and bankFull is set. bankFull is never cleared here, so the caller must set it to
// false first.
int X7_Document::placeWaveforms(int bank, int place, const std::string& path, ReadWaveforms& read, bool& bankFull)
{
    int count = 0;
    std::string reason;
    for (XS_Wave* wave : read.waves) {
        const int n = place + count;
        bool stored = false;
        if (n >= 0 && n < 1024) {
            wave->setLocation(bank, n, model);
            // The bank takes a copy of the names and entries; the keybanks
            // move over to the stored waveform instead of being copied.
            qv::ptr_vector<XS_Keybank> keybanks = std::move(wave->data.keybanks);
            stored = waves.addPatch(*wave, model);
            // When the bank refuses the waveform, the keybanks go back to it, so what remains in
            // read.waves is still complete.
            XS_Wave* slot = stored ? waves.findPatch(wave->contentNumber(), model) : nullptr;
            if (slot)
                slot->data.keybanks = std::move(keybanks);
            else
                wave->data.keybanks = std::move(keybanks);
        }
        if (!stored) {
            reason = qv::sprintf("Bank %s is full", printBankName(bank));
            bankFull = true;
            break;
        }
        ++count;
    }
    // The placed ones hold no keybanks any more.
    read.waves.erase(read.waves.begin(), read.waves.begin() + count);
    if (reason.empty())
        reason = read.reason;

    // A full bank takes precedence over the reason from reading. With no waveforms and no reason,
    // 0 is returned without a box.
    if (!reason.empty()) {
        // The one waveform of an audio file was imported: only its audio
        // lost some of what the file held.
        if (count > 0 && read.audioFile)
            qv::warning(audioImportLoss(path, reason), "");
        else if (count > 0)
            qv::warning(qv::sprintf("Not all waveforms could be imported from\n\n  %s\n\n%s!", GetCompactPath(path),
                                    reason),
                        "");
        else
            qv::error(qv::sprintf("Error importing instrument file\n\n  %s\n\n%s!", GetCompactPath(path), reason),
                      "");
    }
    return count;
}

// Reads and places in one step. Waveforms that did not fit are not handed back; a caller that
// wants to place them elsewhere has to call the two steps itself.
int X7_Document::importWaveform(int bank, int place, const std::string& path, bool singleCycle, MidiDevice*,
                                bool& bankFull)
{
    ReadWaveforms read = readWaveforms(path, singleCycle);
    return placeWaveforms(bank, place, path, read, bankFull);
}
