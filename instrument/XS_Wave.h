#pragma once
// XS_Wave: one waveform slot of a Zodover or MODX file: its entries in the
// "EWFM" and "EWIM" chunks and its keybanks. Both entries carry the slot's
// number: (bank << 16) + index + 1.
#include "instrument/XS_Entry.h"
#include "audio/SynthSample.h"
#include "core/Vector.h"
#include "instrument/XS_Keybank.h"

#include <cstdint>
#include <string>
#include <vector>

class Archive;
class X7_Document;

class XS_Wave
{
public:
    XS_Wave() = default;
    explicit XS_Wave(const std::string& name) { setName(name); }
    XS_Wave(const XS_Wave& other);
    XS_Wave& operator=(const XS_Wave&) = delete;

    XS_Entry waveEntry;
    XS_Entry imageEntry;
    XS_DWFIM data;

    // The stored name without a leading "digits:" part, trimmed.
    std::string name() const;
    // Stores the ASCII-folded name in both entries.
    void setName(const std::string& name);

    bool hasData() const;
    // The load did not find this waveform's keybank records: it has no
    // keybanks, though its entries give it records or its sample data
    // counts buffers that no record takes.
    bool keybanksMissing() const;
    // The load did not find all of its keybank records: keybanksMissing, or
    // its sample data counts buffers that no record takes, beside keybanks
    // whose records were found. Bytes after the keybanks' buffers that the
    // count does not claim belong to no record: they are kept and written
    // back, and lose nothing.
    bool recordsLost() const;
    // The load found its keybank records but none of their sample data.
    bool sampleDataMissing() const;
    // The file gave keybank records without their sample data, or sample
    // data without its records (recordsLost, a keybank whose
    // XS_Keybank::sampleDataMissing is set): what the waveform kept is
    // written back so that the data can still be put back, and nothing can
    // tell what it sounds like or whether it equals another waveform.
    bool dataMissing() const;
    int contentNumber() const { return waveEntry.content_number; }
    // Name "", sizes and offsets of both entries 0, keybanks deleted, pitch
    // offset 0.
    void deleteData();
    // Slot number of both entries: (bank << 16) + index + 1 for an index
    // below 1024, else 0.
    void setLocation(int bank, int index, const std::string& model);
    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    // Both entries and a copy of the other's keybanks.
    void assignFrom(const XS_Wave& other);

    // ==== Keybanks, texts, clipboard and preview (XS_WaveItem.cpp) ============
    // Names a new waveform "New Waveform" and gives both entries the size of
    // an empty body, so that the slot holds data.
    void init(const std::string& model);
    // Appends the keybank, which the waveform then owns; a waveform without a
    // display name becomes "New Waveform".
    XS_Keybank* addKeybank(XS_Keybank* keybank);
    // Deletes the keybanks at the positions, each a position in the list as
    // it was before the call; positions outside the list are ignored.
    void deleteKeybanks(const qv::vector<int>& positions);
    // Sample bytes of all keybanks, both channels.
    uint64_t totalSize() const;

    // Slices: every keybank a single key, each one step from the previous.
    static void CreateSlices(qv::ptr_vector<XS_Keybank>& keybanks, int root);
    void createSlices(int root) { CreateSlices(data.keybanks, root); }
    bool hasSlices() const;
    // The keybanks' buffers joined in key order (44100 Hz, mono, 16 bits);
    // no samples without slices.
    AudioWave getSlices() const;

    std::string info(const std::string& model) const;
    // The clipboard form: the model name, both entries, the DWFM and DWIM
    // bodies.
    void toClipboard(const std::string& model, Archive& archive) const;
    // False for a keybank record whose channel count is neither 1 nor 2.
    bool fromClipboard(Archive& archive);

    // One preview sample per playable keybank (not compressed, with
    // samples) among the first 256, in keybank order, decoded on the
    // worker pool of the application core (on the calling thread when there
    // is none). An exception of a task reaches the caller.
    SynthSamplesOwner toSynthSamples() const;
    static constexpr int kMaxSynthSamples = 256;
    // What one preview sample was built from: its keybank and a fingerprint
    // of the keybank's header fields and audio.
    struct SynthSampleKey
    {
        const XS_Keybank* keybank = nullptr;
        uint64_t fingerprint = 0;
    };
    using SynthSampleKeys = std::vector<SynthSampleKey>;
    // The same list, taking over the samples of `previous` (a list that an
    // earlier call made, `keys` telling from what) whose keybank has not
    // changed since: only the others are decoded. `keys` describes the new
    // list afterwards (emptied when a task fails).
    SynthSamplesOwner toSynthSamples(SynthSamplesOwner&& previous, SynthSampleKeys& keys) const;
    static uint64_t SynthFingerprint(const XS_Keybank& keybank);
    // Builds the preview sample of one keybank; replaceable (tests make it
    // fail).
    using SynthSampleBuilder = SynthSample (*)(const XS_Keybank& keybank);
    static SynthSample BuildSynthSample(const XS_Keybank& keybank);
    static SynthSampleBuilder synthSampleBuilder;

    // ==== Keybank paste (X7_WaveEdit.cpp) =====================================
    // Inserts copies of the keybanks before position (at the end when it is
    // the keybank count; clamped to the list). All or nothing: false, with
    // the waveform unchanged, when a copy cannot be made. A waveform without
    // a display name becomes "New Waveform".
    bool pasteKeybanks(int position, const qv::vector<XS_Keybank*>& keybanks, const X7_Document* document);
    // Makes one keybank copy, null when memory runs out; replaceable (tests
    // make it fail).
    using KeybankCopier = XS_Keybank* (*)(const XS_Keybank& keybank);
    static XS_Keybank* CopyKeybank(const XS_Keybank& keybank);
    static KeybankCopier keybankCopier;
};
