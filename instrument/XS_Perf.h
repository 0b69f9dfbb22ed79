#pragma once
// XS_Perf: one performance slot of a Zodover, MODX or Zodover M file: its
// catalogue entry, its performance record and the flag that tells the save
// validation to drop the smart-morph data of the same slot. Beside the item
// itself: the numbering that links a slot, its content number and its MIDI
// program address (Patch), and the accessors of single fields inside the
// record's blocks.
//
// Every accessor checks the part and element indices and the length of the
// block it reads: a read of something that is not there gives the none value
// (the empty text, -1, false or the content number 0), a write is skipped.
#include "core/Vector.h"
#include "instrument/XS_DPFM.h"
#include "instrument/XS_Entry.h"
#include "midi/MidiMessage.h"

#include <array>
#include <string>

class Archive;
class XS_DeviceLookup;

class XS_Perf
{
public:
    // The six values of an amplitude envelope; -1 leaves a value unchanged.
    using Envelope = std::array<int, 6>;

    XS_Entry entry;
    XS_DPFM data;
    bool morphReset = false;

    // ---- Numbering ---------------------------------------------------------------
    // Bank number of a Patch: 1 user, 2.. library slots, 0 outside.
    static int BankOfPatch(Patch patch, const std::string& model);
    // Sub-bank x 128 + program (the program alone outside the banks).
    static int IndexOfPatch(Patch patch, const std::string& model);
    // The Patch at a position (0 to 639) of a bank number; no Patch for a
    // bank number outside 1 to N+1.
    static Patch PatchAtLocation(int bank, int position, const std::string& model);
    // The Patch at the same sub-bank and program of another bank number.
    static Patch RedirectBank(int bank, Patch patch, const std::string& model);
    // Content number of a Patch's slot, and the Patch of a content number.
    static int Patch_to_Id(Patch patch, const std::string& model);
    static Patch Id_to_Patch(int content, const std::string& model);
    // The user and library content banks of a model.
    static int UserContentBank(const std::string& model);
    static int LibraryContentBank(const std::string& model);

    void setPatch(Patch patch, const std::string& model);
    Patch patch(const std::string& model) const { return Id_to_Patch(entry.content_number, model); }

    // ---- Slot --------------------------------------------------------------------
    bool hasData() const { return data.size != 0; }
    // Its entry gives it data that the file did not hold where it should
    // (XS_DPFM::notFound). Such a performance has nothing to show, play or
    // edit; a store writes its entry as it was read and an empty data item,
    // so that the data can still be put back.
    bool dataMissing() const { return data.notFound && entry.volatile_data_size > 0; }
    int contentNumber() const { return entry.content_number; }
    // The bank a slot of this content number belongs to, and its position.
    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    // Takes the entry, record and morph-reset flag of another performance.
    void assignFrom(const XS_Perf& other);
    // An empty record, with the morph-reset flag set.
    void deleteData();

    // ---- Name and category --------------------------------------------------------
    std::string name() const;
    void setName(const std::string& name, const std::string& model);
    void updateName(const std::string& model);
    int getCategory7(const std::string& model) const;
    int getCategory7(int part, const std::string& model) const;
    void setCategory7(int value, const std::string& model);
    std::string categoryName(const XS_DeviceLookup* device, const std::string& model) const;
    std::string categoryNameFull(const XS_DeviceLookup* device, const std::string& model) const;
    void setCategoryNameFull(const std::string& text, const XS_DeviceLookup* device, const std::string& model);
    std::string nameFull(const XS_DeviceLookup* device, const std::string& model) const;
    // Byte 35 of the common block; -1 when it is not there.
    int volume() const;

    // ---- Parts and elements --------------------------------------------------------
    int partCount() const;
    bool isPartActive(int p) const;
    void setReverb(int p, int v);
    void setChorus(int p, int v);
    int elementCount(int p) const;
    bool isElementUsed(int p, int e) const;
    void setElementUsed(int p, int e, bool used);
    int elementBank(int p, int e) const;
    void setElementBank(int p, int e, int v);
    int elementNum(int p, int e, const std::string& model) const;
    void setElementNum(int p, int e, int v, const std::string& model);
    int elementLoKey(int p, int e) const;
    int elementHiKey(int p, int e) const;
    int elementLoVelo(int p, int e) const;
    int elementHiVelo(int p, int e) const;
    void setElementLoKey(int p, int e, int v);
    void setElementHiKey(int p, int e, int v);
    void setElementLoVelo(int p, int e, int v);
    void setElementHiVelo(int p, int e, int v);
    void setElementCutoff(int p, int e, int v);
    void setElementVeloSens(int p, int e, int v);
    void setElementCoarse(int p, int e, int v);
    void setElementEffects(int p, int e, int a, int b);
    void setElementAEG(int p, int e, const Envelope& envelope);
    // Content number of the element's waveform; 0 for none.
    int elementWaveform(int p, int e, const std::string& model) const;
    void setElementWaveform(int p, int e, int content, const std::string& model);
    // Offset of the waveform number inside an element block.
    static int ElementNumOffset(const std::string& model);

    // ---- Curve and arpeggio references ------------------------------------------------
    int ctrlSetCurve(int c, const std::string& model) const;
    void setCtrlSetCurve(int c, int content, const std::string& model);
    int partCtrlSetCurve(int p, int c, const std::string& model) const;
    void setPartCtrlSetCurve(int p, int c, int content, const std::string& model);
    int mseqSuperKnobCurve(int a, bool second, const std::string& model) const;
    void setMseqSuperKnobCurve(int a, bool second, int content, const std::string& model);
    int mseqPartCurve(int p, int a, int s, bool second, const std::string& model) const;
    void setMseqPartCurve(int p, int a, int s, bool second, int content, const std::string& model);
    int mseqAudioCurve(int a, int s, bool second, const std::string& model) const;
    void setMseqAudioCurve(int a, int s, bool second, int content, const std::string& model);
    bool mseqSuperKnobActive(const std::string& model) const;
    bool mseqPartActive(int p, int a, const std::string& model) const;
    bool mseqAudioActive(int a, const std::string& model) const;
    // Places of the control-set curve references: -1 where the model has
    // none.
    static int CtrlSetCurveOffset(int c, const std::string& model);
    static int PartCtrlSetCurveOffset(int c, const std::string& model);

    int userArpId(int p, int r, const std::string& model) const;
    void setUserArpId(int p, int r, int content, const std::string& model);

    // ---- Templates ------------------------------------------------------------------
    // The record becomes the AWM2 or drum-kit template of the format version
    // (only for versions that have templates); the entry stays.
    void initAWM2(const std::string& version);
    void initDrum(const std::string& version);
    static std::string TemplateName(bool drum, const std::string& version);

    // ---- Texts, clipboard --------------------------------------------------------------
    std::string info(const std::string& model) const;
    void toClipboard(const std::string& model, Archive& archive) const;
    void fromClipboard(Archive& archive);
    void assertOK(const std::string& version) const;

    // ==== References to other items (X7_Depends.cpp) ========================
    // Content numbers of the waveforms, arpeggios and curves the performance
    // uses, ascending without duplicates; empty without data. Only active
    // parts count; the first Zodover generation and the Zodover M models have
    // no curve references.
    qv::vector<int> waveforms(const std::string& model) const;
    qv::vector<int> userArps(const std::string& model) const;
    qv::vector<int> userCurves(const std::string& model) const;
    // Every reference equal to old[k] (the first such k) becomes new[k];
    // other references stay.
    void remapArps(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds);
    void remapCurves(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds);
    // The entry's reference list becomes the waveforms list; that of a
    // performance without its data (dataMissing) stays as it was read.
    void updateWaveformInfo(const std::string& model);

    // ==== Conversion between format versions (XS_PerfConvert.cpp) ============
    // Makes this performance a copy of the source in the layout of version
    // `to`: between equal versions the entry, record and morph-reset flag as
    // they are; "4.0.4"/"5.0.0" -> "4.0.5", "5.0.1" -> "4.0.5", "4.0.5" ->
    // "5.0.1" and "4.0.4"/"5.0.0" -> "5.0.1" (in two steps) rebuild the record
    // from the target's template with the source's bytes moved to their new
    // places, keeping this entry and setting the morph-reset flag. Any other
    // pair changes nothing.
    void copyFrom(const XS_Perf* source, const std::string& from, const std::string& to);

    // ==== Slot numbering (X7_Move.cpp) ========================================
    // The content number of the Patch at the position of the bank; returns it.
    int setLocation(int bank, int position, const std::string& model);

    // ==== Waveform references (X7_WaveEdit.cpp) ===============================
    // Every element reference equal to old[k] (the first such k) becomes
    // new[k]; a new number of 0 switches the element off. The entry's
    // reference list is recomputed.
    void remapWaveforms(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds);

private:
    void initTemplate(bool drum, const std::string& version);
    const Buffer* partBlock(int p) const;
    Buffer* partBlock(int p);
    const Buffer* elementBlock(int p, int e) const;
    Buffer* elementBlock(int p, int e);
    const Buffer* mseqPartBlock(int p) const;
    Buffer* mseqPartBlock(int p);
    const Buffer* categoryBlock(const std::string& model, size_t& at) const;
};
