#pragma once
// X7_Document: one open Zodover, MODX or Zodover M file on the container
// layer. This part holds the library information of a file: the names and
// records of the library banks of a backup and the map of those banks, read
// from and written to the block that follows the chunk catalogue.
#include "core/BufferT.h"
#include "core/Vector.h"
#include "instrument/XS_Document.h"
// Item banks of the document (performances ... live sets).
#include "instrument/XS_Arp.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_Live.h"
#include "instrument/XS_Morph.h"
#include "instrument/XS_Perf.h"
#include "instrument/XS_Wave.h"
// Item titles and bank sorting.
#include "instrument/XS_ItemSorter.h"
#include "instrument/XS_PatchPrinter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Archive;
class DeviceBank;
class MidiDevice;
// Clipboards of performances and live sets (XS_Clipboard.h).
class X7_PerfClipboard;
class X7_LiveClipboard;

class X7_Document : public XS_Document
{
public:
    // The record of one library bank of a backup file.
    class LibraryInfo
    {
    public:
        // Number of performance positions of a library (5 banks of 128).
        static constexpr int kFavCount = 640;

        explicit LibraryInfo(std::string recordModel);

        void fromArchive(Archive& archive);
        void toArchive(Archive& archive) const;
        // Marks performance position j as a favourite or not; positions beyond
        // the block (a shorter one read from a file) are dropped.
        void setFavFlag(int position, bool set);

        std::string model;
        std::string name;
        // One byte per performance position, 1 for a favourite.
        Buffer favFlags;
        // Kept as read and written back unchanged.
        Buffer data256;
        Buffer data1024;
        // Space of the library's data and of its sample data (see LibrarySpace).
        int32_t dataSize = 0;
        int32_t imageSize = 0;
        // Not part of the record: whether it was read from a file, and the
        // spaces and favourite marks it was read with, which the record
        // drops for those computed before each store (a damaged file keeps
        // them, X7_Document::storeVolatileInfo).
        bool read = false;
        std::string nameRead;
        int32_t dataSizeRead = 0;
        int32_t imageSizeRead = 0;
        Buffer favFlagsRead;
        // Written although the document knows no item of its library: the
        // file holds the library's items in chunks the document keeps as
        // they were read (set by each store's volatile pass).
        bool keptAsRead = false;
    };

    // The space a library declares for `total` bytes: whole 4096-byte blocks
    // and one block more, in 32 bits.
    static int32_t LibrarySpace(uint64_t total);

    X7_Document();
    ~X7_Document() override;

    // A number no other document of this run has: a live-set clipboard keeps
    // it to know a paste back into the document it was copied from.
    const uint64_t serial;

    // ---- Container hooks -----------------------------------------------------
    void initSlots() override;
    void destroySlots() override;
    // Reads the block of `size` bytes: map and records for a backup, else
    // skipped.
    void readLibraryInfo(Archive& archive, long long size) override;
    // Writes the block: the map, the record count and, for a backup, the
    // records of the occupied library banks.
    void writeLibraryInfo(Archive& archive) override;

    // ---- Library information --------------------------------------------------
    // Number of library banks of the document's model (8, or 16 for Zodover M).
    int libraryBankCount() const;
    // The map of library bank numbers to the values of its map records; 0xFF
    // marks no entry.
    std::map<int, int> readLibraryMap(std::span<const unsigned char> bytes) const;
    // Whether a library bank (2 and up) holds any item.
    bool isBankOccupied(int bank) const;
    // Fills the record of a library bank before a store: the printed bank
    // name when occupied, the rounded data and sample-data spaces and the
    // favourite marks of the bank's performance positions.
    void fillLibraryInfo(int bank, const std::string& printedName, uint64_t dataTotal, uint64_t imageTotal,
                         std::span<const bool> favourites);

    // One per library bank (position = bank number - 2).
    std::vector<std::string> libraryNames;
    qv::ptr_vector<LibraryInfo> libraryInfos;
    // Library bank number -> the byte of its map record.
    std::map<int, int> libraryMap;

    // Tells which library banks hold items until the banks answer it
    // themselves; no bank is occupied while it is empty.
    std::function<bool(int bank)> bankOccupancy;

    // ==== Item banks and slots (X7_Banks.cpp) ====================================
    // Every slot of every kind exists as an item, empty or not: one user bank
    // (number 1) per kind and, in a backup, one bank per library slot
    // (2 to N+1, N = 8, or 16 for the Zodover M models).
    XS_Patches<XS_Perf> perfs;
    XS_Patches<XS_Wave> waves;
    XS_Patches<XS_Morph> morphs;
    XS_Patches<XS_Arp> arps;
    XS_Patches<XS_Curve> curves;
    XS_Patches<XS_Live> lives;
    // The document is read only by an importer, never shown.
    bool importSource = false;

    // Deletes every chunk and empties the slots.
    void clearDocument() override;
    // Moves the library contents of a backup from the bank each library was
    // stored under to the library slot it occupies (libraryMap).
    void onChunksLoaded() override;
    // Builds every slot of every kind for the document's kind and model.
    void initItemSlots();
    // Empties the slots without removing them; smart morphs stay, the
    // performances' morph-reset flags tell the save validation to drop them.
    void destroyItemSlots();
    // Whether a performance, waveform, arpeggio, curve or live-set bank of
    // that number holds a non-empty item.
    bool bankHoldsItems(int bank) const;

    bool hasPerfChunk() const { return findChunk("EPFM") != nullptr; }
    bool hasWaveChunk() const { return findChunk("EWFM") != nullptr; }
    bool hasArpChunk() const { return findChunk("EARP") != nullptr; }
    bool hasCurveChunk() const { return findChunk("ECRV") != nullptr; }
    bool hasLiveSetChunk() const { return findChunk("ELST") != nullptr; }

    // "USER" for bank 1, "LIB%d" (bank - 1) for the library slots, else the
    // number.
    static std::string BankName(int bank, const std::string& model);
    std::string printBankName(int bank) const { return BankName(bank, model); }
    // The library's own name of an occupied library bank; "" otherwise.
    std::string realBankName(int bank) const;
    // The library's name, "Library%d" when it has none, or printBankName for
    // the user bank and unoccupied banks.
    std::string printRealBankName(int bank) const;
    // The display name of any performance Patch: the document's slot, else
    // the device's bank; "---" when there is none.
    std::string printPerfName(Patch patch, const XS_DeviceLookup* device) const;
    // The names of a device bank's programs as this document holds them
    // (X7_DeviceNames.cpp): a voice bank (MSB 0x3F) reads the performance
    // bank with its LSB; empty slots read "(empty)". A device bank that names
    // none of the document's banks gives the device's own names.
    qv::vector<std::string> getBankNames(const DeviceBank* bank) const;

    // ==== Chunk items, load and store, validation (X7_Items.cpp) =================
    // Shows a warning box (empty title, no parent). Until the UI installs its
    // own, the text goes to the standard error stream.
    using WarningFunction = void (*)(std::string_view message, std::string_view title);
    static WarningFunction warningBox;

    // The container load; then the dependency tables are rebuilt, at once on
    // the GUI thread, else posted to it (not for an import source).
    bool loadDocument(Archive& archive) override;
    // prepareStore, then the container store; false, with the status text,
    // when the container refuses (Zodover M).
    bool storeDocument(Archive& archive) override;
    // Everything a store changes in the document: storeVolatileInfo, the
    // store counter and the list of the smart morphs to write.
    void prepareStore() override;
    // The container store of the document as prepareStore left it; it
    // changes nothing in the document.
    bool storePrepared(Archive& archive) override;
    void newDocument(int kind) override;
    int chunkItemCount(const XS_Chunk& chunk) override;
    bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    void writeChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    // Sizes, offsets and store orders of every entry, keybank lengths and
    // numbers, performance names and, for a backup, the library records.
    // The entry of an item whose data the load did not find keeps the size
    // and offset it was read with.
    void storeVolatileInfo();

    // ---- What a damaged file keeps for its repair ----------------------------
    // A chunk the document does not read (an id it does not know, such as
    // one whose id was damaged) is kept as read.
    bool keepsChunkAsRead(const std::string& id) const override;
    bool writesChunk(const XS_Chunk& chunk) const override;
    // A file that holds a chunk kept as read and, with it, lacks standard
    // chunks that its items need, is bound to that chunk: once its id is put
    // back, its items pair by position with the items the file lists. The
    // standard chunks it lacked are then written only when the document has
    // items of its own for them, and a store writes the document so that
    // the pairing still holds, or, for a file, leaves the kept chunks out.
    // Whether the document still lines up with what its file keeps: the
    // items of the kinds of the chunks it lacked (and their keybanks) are
    // the very items it was opened with, in the same order, and each slot
    // that a kept item may call up holds the item it held then, or is still
    // empty. While it does, a store gives the items of the file the store
    // orders the file gave them, and the header word at offset 60 stays as
    // it was; the orders of items made since follow every order the file
    // holds, its kept chunks' too. Items are
    // told apart by the tag the open gave them (XS_KeptTag), not by names
    // or lengths: they may be renamed, and items of other kinds edited.
    bool keptChunksLineUp() const;
    // Why a save over the damaged file would spoil it, when the document no
    // longer lines up with what the file keeps.
    std::string whyNotWrittenOverItsFile() const override;
    // A store for a file (validateFile comes first) that no longer lines up
    // leaves out what the document keeps of its damaged file: the chunks
    // kept as read, the data items that no entry took, the items that lost
    // their data (performances, live sets, arpeggios, curves, Smart Morph
    // items, and those of the performances left out) and the keybanks and
    // unclaimed sample data of the waveforms that lost theirs; the file is
    // whole, and its chunks are in the standard order. What it leaves out,
    // said as whyNotWrittenOverItsFile says it, when it leaves out anything.
    std::string whatANewFileLeavesOut() const override;
    void validateFile() override;
    // Once such a file is the document's own, the document shows what it
    // holds: what the file left out goes from the document (and from the
    // reloads of its earlier snapshots), and nothing binds it any more.
    void documentSaved() override;
    // A bound document's undo snapshots keep which chunks its file gave and
    // which item of the file each item is, and their reloads get it back.
    std::unique_ptr<SnapshotState> snapshotState() const override;
    void snapshotReloaded(const SnapshotState* state) override;
    bool documentSavedDropsItems() const override { return m_fileLeavesKeptOut; }
    // The standard chunks whose absence binds the document; empty for an
    // undamaged file.
    const std::set<std::string>& boundChunks() const { return m_bound; }

    // Sample bytes of the non-empty waveforms (each keybank summed in 32 bits).
    uint64_t estimatedSize() override;
    // Warns about a waveform over the keybank limit and a bank over the
    // smart-morph limit.
    void checkFileInvariants() override;
    // Drops the smart-morph data of the slots whose performance was emptied
    // or replaced.
    void validateDocument() override;
    static constexpr int kMaxKeybanks = 256;
    static constexpr int kMaxMorphs = 128;

    // ==== Dependencies (X7_Depends.cpp) ==========================================
    // Who uses an item: waveform, arpeggio and curve content numbers to the
    // performances, performance Patch values to the live sets. Rebuilt by
    // calcDepends; the pointers point into the banks.
    std::unordered_map<int, qv::vector<XS_Perf*>> wavePerfs;
    std::unordered_map<int, qv::vector<XS_Perf*>> arpPerfs;
    std::unordered_map<int, qv::vector<XS_Perf*>> curvePerfs;
    std::unordered_map<int, qv::vector<XS_Live*>> perfLives;

    void calcDepends();
    void clearDepends();

    // The non-empty items that performances and live sets use.
    qv::vector<XS_Arp*> perfArps(const XS_Perf* perf) const;
    qv::vector<XS_Curve*> perfCurves(const XS_Perf* perf) const;
    qv::vector<XS_Wave*> perfWaves(const XS_Perf* perf) const;
    qv::vector<XS_Arp*> perfsArps(const qv::vector<XS_Perf*>& list) const;
    qv::vector<XS_Curve*> perfsCurves(const qv::vector<XS_Perf*>& list) const;
    qv::vector<XS_Wave*> perfsWaves(const qv::vector<XS_Perf*>& list) const;
    // The smart-morph item of a performance, null when none; one entry per
    // performance for a list.
    XS_Morph* perfMorph(const XS_Perf* perf) const;
    qv::vector<XS_Morph*> perfsMorphs(const qv::vector<XS_Perf*>& list) const;
    qv::vector<XS_Perf*> livePerfs(const XS_Live* live) const;
    qv::vector<XS_Perf*> livesPerfs(const qv::vector<XS_Live*>& list) const;

    // ==== Waveform and keybank import (X7_Import.cpp) ============================
    // Reads any importable file and stores one waveform per instrument in the
    // slots of the bank from place on, overwriting what they hold; returns the
    // number stored. Sets bankFull when the bank ran out of slots. Shows its
    // own error and warning boxes. device is not used by the import itself.
    int importWaveform(int bank, int place, const std::string& path, bool singleCycle, MidiDevice* device,
                       bool& bankFull);
    // The two halves of importWaveform, so that the reading can run on a
    // worker while only the placing touches the document.
    struct ReadWaveforms
    {
        // One waveform per instrument that gave keybanks, in file order; in
        // no bank yet.
        qv::ptr_vector<XS_Wave> waves;
        // Why reading stopped early ("Out of memory", "The file ends early"),
        // what a damaged file left out ("The file ends early: 29 of 50
        // instruments could be read"), or why the file gave no waveform at
        // all ("The file is empty"); empty otherwise.
        std::string reason;
        // A reader took the file: it held instruments, whether or not they
        // gave waveforms. False for a file no reader takes, whose reason is
        // empty (InstrumentFile::NotReadable names it).
        bool hadInstruments = false;
        // The file was one audio file, read as one waveform: its reason
        // says what of that waveform's audio was left out.
        bool audioFile = false;
    };
    // Reads the file and converts its instruments into detached waveforms.
    // Touches no document: safe on any thread.
    static ReadWaveforms readWaveforms(const std::string& path, bool singleCycle);
    // Stores the read waveforms in the slots of the bank from place on
    // (their keybanks move into the bank; `read` keeps what was not placed),
    // with the bank-full rule and the boxes of importWaveform; returns the
    // number stored.
    int placeWaveforms(int bank, int place, const std::string& path, ReadWaveforms& read, bool& bankFull);
    // Appends the audio file as one keybank to the waveform and returns it
    // (owned by the waveform); null, after an error box, when the file gives
    // no usable keybank. A damaged file read in part is added with a warning
    // that says what was left out.
    XS_Keybank* importKeybank(XS_Wave* wave, const std::string& path);
    // The audio file as one keybank, touching no document (for a worker
    // thread), with the texts of the boxes its import shows (none shown
    // here).
    struct ReadKeybank
    {
        // Null when the file gives no usable keybank.
        std::unique_ptr<XS_Keybank> keybank;
        // Why it gives none: "File not found!" for a file that is not there,
        // "Cannot open file" with why for one that cannot be opened, and
        // "Unsupported audio file" for any other, with why when that is
        // known. "" when there is a keybank.
        std::string failure;
        // What the keybank of a damaged file leaves out (audioImportLoss);
        // "" for a whole one.
        std::string loss;
    };
    static ReadKeybank readKeybank(const std::string& path);
    // The warning of an audio file imported in part, as a keybank or as a
    // waveform: "Not all of the audio could be imported from" the file, and
    // what was left out ("4 of 6 channels were left out").
    static std::string audioImportLoss(const std::string& path, const std::string& why);

    // ==== Item numbers, titles and ordering (X7_Ordering.cpp) ====================
    // Item ids: bank number in bits 16 to 31, number in the bank in 0 to 15.
    // "USER", "LIB%d" or the number, of the id's bank.
    std::string printBankNameOf(int id) const;
    // "%s:%d" of the bank name and the number, + 1 for arpeggios, curves and
    // live sets (they count from 0), as it is for waveforms (from 1).
    std::string printItemNumber(const XS_Arp* item) const;
    std::string printItemNumber(const XS_Curve* item) const;
    std::string printItemNumber(const XS_Live* item) const;
    std::string printItemNumber(const XS_Wave* item) const;
    // "%s:%d" of the bank name and the number as it is (waveform numbers).
    std::string printNumber(int id) const;
    // "<number> <name>"; the device is not used.
    std::string printItem(const XS_Arp* item, const XS_DeviceLookup* device) const;
    std::string printItem(const XS_Curve* item, const XS_DeviceLookup* device) const;
    std::string printItem(const XS_Live* item, const XS_DeviceLookup* device) const;
    std::string printItem(const XS_Wave* item, const XS_DeviceLookup* device) const;
    // "<program text> <category:name>" of a performance.
    std::string printItem(const XS_Perf* item, const XS_DeviceLookup* device, const XS_PatchPrinter* printer) const;

    // Moves the items at the rows (any order) as one block to the drop row;
    // `position` becomes the row of the block's first item. The bank is
    // renumbered and the dependency tables rebuilt. A performance bank's
    // smart-morph bank gets the same move; the tables are not rebuilt then.
    bool reorganizeItems(XS_Bank<XS_Arp>* bank, int& position, const qv::vector<int>& rows);
    bool reorganizeItems(XS_Bank<XS_Curve>* bank, int& position, const qv::vector<int>& rows);
    bool reorganizeItems(XS_Bank<XS_Live>* bank, int& position, const qv::vector<int>& rows);
    bool reorganizeItems(XS_Bank<XS_Wave>* bank, int& position, const qv::vector<int>& rows);
    bool reorganizeItems(XS_Bank<XS_Perf>* bank, int& position, const qv::vector<int>& rows);
    // Stable sort of the bank, renumbered, dependency tables rebuilt; the
    // smart morphs of a performance bank follow their performances.
    void sortItems(XS_Bank<XS_Arp>* bank, const XS_ItemSorter<XS_Arp>& sorter);
    void sortItems(XS_Bank<XS_Curve>* bank, const XS_ItemSorter<XS_Curve>& sorter);
    void sortItems(XS_Bank<XS_Live>* bank, const XS_ItemSorter<XS_Live>& sorter);
    void sortItems(XS_Bank<XS_Wave>* bank, const XS_ItemSorter<XS_Wave>& sorter);
    void sortItems(XS_Bank<XS_Perf>* bank, const XS_ItemSorter<XS_Perf>& sorter);
    // Moves items between two banks of one kind; returns their new
    // positions in the destination bank, empty when nothing moved.
    template <class T>
    qv::vector<int> moveItems(const qv::vector<int>& rows, int fromBank, int toBank);
    // Whether moveItems<XS_Live> would find room: both live-set banks exist
    // and differ, and the live sets in use at the rows fit after the last
    // live set the destination keeps (liveKept; true when there are none).
    // Changes nothing.
    bool livesFitInBank(const qv::vector<int>& rows, int fromBank, int toBank) const;

    // ==== Pasting arpeggios, curves and smart morphs (X7_Paste.cpp) ==============
    // Plain paste: the items go into consecutive slots from the position (-1
    // means 0), replacing what the slots hold; items beyond the bank's end
    // are left out. Returns the content numbers the pasted items received.
    qv::vector<int> pasteArps(XS_Bank<XS_Arp>* bank, int position, const qv::vector<XS_Arp*>& items);
    qv::vector<int> pasteCurves(XS_Bank<XS_Curve>* bank, int position, const qv::vector<XS_Curve*>& items);
    // The content number of the first similar non-empty item (arpeggios:
    // equal names after a "digits:" prefix; curves: equal names; both: equal
    // data lengths) that is not in `exclude`; -1 when there is none.
    int findSimilarArp(const XS_Arp* item, const qv::vector<int>* exclude) const;
    int findSimilarCurve(const XS_Curve* item, const qv::vector<int>* exclude) const;
    // Where `count` new items go (the space rule): the bank itself when the
    // slots after its last non-empty one are enough, else the first bank of
    // the kind that has that many; null when none has. Changes nothing.
    XS_Bank<XS_Arp>* findPasteBank(XS_Bank<XS_Arp>* bank, int count) const;
    XS_Bank<XS_Curve>* findPasteBank(XS_Bank<XS_Curve>* bank, int count) const;
    XS_Bank<XS_Perf>* findPasteBank(XS_Bank<XS_Perf>* bank, int count) const;
    // The space rule with its warnings: "Bank %s is full. <Kind> will be
    // redirected to bank %s" or "Not available space to paste <Kind>",
    // titled "Paste <Kind>".
    XS_Bank<XS_Arp>* pasteBankWithWarning(XS_Bank<XS_Arp>* bank, int count) const;
    XS_Bank<XS_Curve>* pasteBankWithWarning(XS_Bank<XS_Curve>* bank, int count) const;
    XS_Bank<XS_Perf>* pasteBankWithWarning(XS_Bank<XS_Perf>* bank, int count) const;
    // Smart paste: similar existing items are reused, the others pasted after
    // the target bank's last non-empty slot. oldIds/newIds receive the pairs
    // (reused ones first) that the references of pasted performances are
    // remapped through.
    void smartPasteArps(qv::vector<XS_Arp*> items, XS_Bank<XS_Arp>* bank, qv::vector<int>& oldIds,
                        qv::vector<int>& newIds);
    void smartPasteCurves(qv::vector<XS_Curve*> items, XS_Bank<XS_Curve>* bank, qv::vector<int>& oldIds,
                          qv::vector<int>& newIds);
    // Writes the smart-morph item into the smart-morph slot of the
    // performance; both its content numbers become the performance's.
    void pasteMorph(const XS_Morph* item, const XS_Perf* perf);

    // ==== Moving, deleting and re-indexing (X7_Move.cpp) =========================
    // Gives every slot of the bank the content number of its position and
    // rewrites the references to the old numbers: arpeggio and curve numbers
    // of the performances, performance Patch values of the live sets. Smart
    // morphs and live sets are only renumbered.
    void fixIndexes(XS_Bank<XS_Arp>* bank);
    void fixIndexes(XS_Bank<XS_Curve>* bank);
    void fixIndexes(XS_Bank<XS_Morph>* bank);
    void fixIndexes(XS_Bank<XS_Perf>* bank);
    void fixIndexes(XS_Bank<XS_Live>* bank);
    // Empty the non-empty items at the positions; references to them stay.
    void deleteArps(XS_Bank<XS_Arp>* bank, const qv::vector<int>& positions);
    void deleteCurves(XS_Bank<XS_Curve>* bank, const qv::vector<int>& positions);
    void deletePerfs(XS_Bank<XS_Perf>* bank, const qv::vector<int>& positions);
    void deleteLives(XS_Bank<XS_Live>* bank, const qv::vector<int>& positions);
    // Exchanges the smart-morph slots at the source and target positions of
    // two banks; false when a bank is missing or both are the same.
    bool moveMorphs(const qv::vector<int>& sourcePositions, const qv::vector<int>& targetPositions, int fromBank,
                    int toBank);
    // Appends the performances to the live sets of the bank with the same
    // number, after the last used slot; empty live sets get their defaults.
    // All or nothing: "Not enough empty slots available to append
    // Performances!" when they do not fit.
    bool sendToLiveSets(XS_Bank<XS_Perf>* bank, const qv::vector<int>& positions);

    // ==== Waveform editing (X7_WaveEdit.cpp) =====================================
    // Renumbers the waveform bank ((bank << 16) + position + 1) and rewrites
    // the element references of every performance.
    void fixIndexes(XS_Bank<XS_Wave>* bank);
    // Plain paste into consecutive slots from start (-1 means 0); waveforms
    // beyond the bank's end, or from a copy that ran out of memory, are left
    // out. Returns the slot numbers the pasted waveforms received.
    qv::vector<int> pasteWaves(XS_Bank<XS_Wave>* bank, int start, const qv::vector<XS_Wave*>& list);
    // The slot number of the first waveform with data, the same display name
    // and the same keybank count that is not in `exclude`; 0 when none.
    // With `onlyBank` above 0 only that waveform bank is searched. A
    // waveform without all of its data (XS_Wave::dataMissing) is never
    // taken: nothing tells what it sounds like.
    int findSimilarWave(const XS_Wave* wave, const qv::vector<int>* exclude, int onlyBank = 0) const;
    // The performances with data whose waveform references name one of the
    // slot numbers, in bank and slot order.
    qv::vector<XS_Perf*> waveUsers(const qv::vector<int>& waveIds) const;
    // Similar waveforms are reused, the others pasted after the last slot
    // with data of the bank (or of the first bank with room, with a
    // warning). The pairs go to oldIds/newIds, reused ones first.
    void smartPasteWaves(qv::vector<XS_Wave*> list, XS_Bank<XS_Wave>* bank, qv::vector<int>& oldIds,
                         qv::vector<int>& newIds);
    // Copies the keybanks of the waveforms at the positions to the end of
    // the target, empties them and points their users at the target, which
    // is named after what the names share. False, with nothing changed,
    // when the bank or target is missing or the copies cannot be made.
    bool mergeWaves(int bankNumber, const qv::vector<int>& positions, int target);
    // Empties the waveforms; their users are pointed at a similar waveform
    // that is not being deleted, or keep their references. A library's
    // performances look only in their own library, unless `anyLibrary`
    // lets them take one elsewhere when theirs has none (removing
    // duplicates: the copy kept may be in another library).
    void deleteWaves(const qv::vector<XS_Wave*>& list, bool anyLibrary = false);
    // The waveforms that performances the file gave without their data may
    // play. A user performance may play any waveform, and so may those
    // whose entries were not found (their data items are kept unpaired); a
    // library's performances play only the waveforms of their library.
    struct LostPlayers
    {
        // A user performance lost its data.
        bool anyByData = false;
        // Performances lost their entries, or were not found at all.
        bool anyByEntries = false;
        // The library banks whose performances lost their data.
        std::set<int> banks;

        bool mayPlayAny() const { return anyByData || anyByEntries; }
        bool mayPlay(const XS_Wave& wave) const;
    };
    LostPlayers lostPlayers() const;
    // Empties every waveform with data that no performance plays; returns
    // how many. A waveform without all of its data (XS_Wave::dataMissing)
    // and one that a performance without its data may play (lostPlayers)
    // cannot be judged unused: they stay.
    int removeUnusedWaveforms();
    // Keybanks and sample bytes of the waveforms with data of a bank.
    int keybankCount(const XS_Bank<XS_Wave>* bank) const;
    int64_t totalWaveSize(const XS_Bank<XS_Wave>* bank) const;

    // ==== Moving performances with what they use (X7_Move.cpp) ===============
    // Moves the performances at the positions of bank `fromBank`, with the
    // waveforms, arpeggios and curves of that bank that they use and their
    // smart morphs, to bank `toBank`. All or nothing: when one kind finds no
    // room, "Not available space in destination bank" is shown once and
    // false returned with nothing moved.
    bool movePerfsWithDepends(const qv::vector<int>& positions, int fromBank, int toBank);

    // ==== Pasting performances and live sets with what they use ==============
    // (X7_PasteDepends.cpp) All or nothing: the room of every kind is checked
    // first; when one kind finds none, its "Not available space to paste
    // <Kind>" warning is shown and the document is left as it was.
    // Smart paste of the clipboard's performances (with their waveforms,
    // arpeggios, curves and smart morphs) after the last non-empty slot of
    // the bank or of the first bank with room; oldPerfs/newPerfs receive the
    // Patch values. False when nothing was pasted.
    bool smartPastePerfs(X7_PerfClipboard& clipboard, XS_Bank<XS_Perf>* bank, qv::vector<int>& oldPerfs,
                         qv::vector<int>& newPerfs);
    // Plain paste of the clipboard's performances from the position on (-1
    // means 0; those beyond the bank's end are left out), with their
    // dependencies smart-pasted; returns the Patch of each pasted one. When
    // none finds a slot nothing is pasted, its dependencies neither.
    qv::vector<int> pastePerfs(XS_Bank<XS_Perf>* bank, int position, X7_PerfClipboard& clipboard);
    // Pastes the live sets from the position on, their performances
    // smart-pasted first; returns the content numbers of the pasted live
    // sets. When none finds a slot nothing is pasted, their performances
    // neither; when some find none, only the performances that those placed
    // call up are pasted, with what these use, and the room is judged on
    // them. Pasted back into the document they were copied from, the live
    // sets call up the performances they used where those are still as they
    // were copied; only the others are pasted.
    qv::vector<int> pasteLives(XS_Bank<XS_Live>* bank, int position, X7_LiveClipboard& clipboard);
    // The same paste into the given slots, wherever they lie: the k-th live
    // set into slots[k]; those without a slot of the bank are left out.
    qv::vector<int> pasteLivesInto(XS_Bank<XS_Live>* bank, const qv::vector<int>& slots, X7_LiveClipboard& clipboard);

private:
    void initLibraryInfos();

    // ---- Pairing of entry and data items while a file is read (X7_Items.cpp)
    struct LoadState;
    std::shared_ptr<LoadState> m_load;
    LoadState& loadState();
    // Data items that came before their entry chunk, read once every chunk
    // is in; false when one of them is not acceptable.
    bool readPendingItems();
    bool readPairedItem(const std::string& id, int index, Archive& archive);
    // Once every chunk is in (before the library moves of a backup): marks
    // the keybanks whose sample data the load did not find, so that their
    // records are kept as read, and leaves the other items whose data it
    // did not find without data (dataMissing), so that their entries are.
    void keepItemsWithoutTheirData();
    // Warns once when a load finds keybanks without their whole sample
    // data, waveforms without their keybanks or other items without their
    // data: one message that lists what was lost.
    void warnWhatTheLoadLost(const LoadState& state);
    // The warning has been shown for this document.
    bool m_damageTold = false;
    // None of the chunks of a kind (its entries and these data chunks) was
    // found in a file that keeps chunks it could not read: the kind's items
    // may be among those.
    bool kindNotFound(const std::vector<std::string>& dataIds) const;

    // What binds the document to the chunks its file keeps as read: the
    // standard chunks it lacked, the layout of the items of their kinds
    // (which item of the file each is, in store order, and what it lost),
    // and per kind the item at each slot that kept items may call up, as
    // the document was opened. Kept through the reloads of its own
    // snapshots (undo, redo), which get back the items' tags (KeptState).
    bool m_opened = false;
    std::set<std::string> m_bound;
    std::string m_boundLayout;
    std::map<std::string, std::map<int, uint32_t>> m_boundCalls;
    // The banks whose slots kept items may call up: any bank, or these.
    bool m_callsAnyBank = false;
    std::set<int> m_calledBanks;
    // The store orders the file gave each item it was opened with (by its
    // tag; a waveform's or Smart Morph item's second entry second), its
    // header word, and the highest order the file holds.
    std::map<uint32_t, std::pair<int32_t, int32_t>> m_boundOrders;
    int32_t m_boundCounter = 0;
    int64_t m_boundTopOrder = 0;
    // Per library bank of a backup, the data and sample-data totals of the
    // items the document was opened with, and the record its file gave it.
    struct BoundLibrary
    {
        uint64_t dataTotal = 0;
        uint64_t imageTotal = 0;
        int32_t dataSize = 0;
        int32_t imageSize = 0;
        Buffer favFlags;
        std::string name;
    };
    std::map<int, BoundLibrary> m_boundLibraries;
    // Per bank, the totals of the data and of the sample data of the items
    // a store writes, from the sizes the items hold (those of performances
    // and live sets as last read or written).
    struct LibraryTotals
    {
        std::map<int, uint64_t> data;
        std::map<int, uint64_t> image;
    };
    LibraryTotals libraryTotals() const;
    // Fills the library records of a backup before a store.
    void fillLibraryInfos(const LibraryTotals& totals, bool keepRead);
    struct KeptState;
    std::string keptLayout() const;
    // Per kind that kept items call up, the tag of the item at each slot.
    std::map<std::string, std::map<int, uint32_t>> calledItems() const;
    // Of those, the items at the slots of the banks kept items may call up.
    std::map<std::string, std::map<int, uint32_t>> boundCalls() const;
    // Takes the store orders the file gave its items, its header word, the
    // highest order it holds and, for a backup, its library records.
    void keepStoreOrders();
    // The highest store order of the entries of the chunks kept as read.
    int64_t topKeptOrder() const;
    // Binds the document when its file keeps chunks it could not read, and
    // gives every item and keybank its tag.
    void bindToKeptChunks();
    // How the store that prepareStore prepares writes: the kept chunks and
    // the bound chunks; for a file, whether it leaves the kept chunks out.
    bool m_storeForFile = false;
    bool m_writesKept = true;
    bool m_writesBound = false;
    bool m_fileLeavesKeptOut = false;
    // A store for a file leaves the kept data out: the document no longer
    // lines up with what its damaged file keeps.
    bool leavesKeptDataOut() const;
    // Whether the prepared store writes the non-empty item: not one that
    // lost its data when it leaves the kept data out.
    template <class T>
    bool writes(const T& item) const
    {
        return m_writesKept || !item.dataMissing();
    }
    // A file without the kept data leaves the Smart Morph item out: it lost
    // its data, or its performance is not written.
    bool morphLeftOut(const XS_Morph& morph) const;
    // The items of the banks that the prepared store writes, and the index-th
    // of them (none when there are not that many).
    template <class T>
    int writtenCount(const XS_Patches<T>& banks) const;
    template <class T>
    T* writtenAt(const XS_Patches<T>& banks, int index) const;
    // The entries written for the waveforms whose entries a store that keeps
    // the kept data writes as they were read, when it leaves that data out.
    std::map<const XS_Wave*, std::pair<XS_Entry, XS_Entry>> m_wholeWaveEntries;
    // The chunks in the standard order when the kept data is left out.
    std::vector<XS_Chunk*> chunksToWrite() const override;
    // What a file without the kept data leaves out, item by item, in words.
    std::vector<std::string> leftOutOfAWholeFile() const;
    std::string keptDataSaid(const std::string& why) const;
    // Takes out of the document what such a file leaves out.
    void dropWhatAWholeFileLeavesOut();
    // The document's file is one written without the kept data: a reload of
    // an earlier snapshot (undo, redo) drops it again.
    bool m_leftItsDamagedFile = false;
    // The items of the standard chunks that no entry took when the file was
    // read (their entry chunk is not found, or lists fewer items), per chunk
    // id in file order: not shown, and written back as they were read after
    // the document's own items, so that a save keeps them.
    std::map<std::string, std::vector<Buffer>> m_unpaired;
    // How many items the document writes into the chunk, without those.
    int ownItemCount(const XS_Chunk& chunk);
    // The smart-morph items a store writes, in bank order; `whole` for a
    // store that leaves the kept data out (morphLeftOut).
    std::vector<XS_Morph*> storedMorphs(bool whole = false) const;
    // That list as the last prepareStore made it, for the store that
    // follows; none before the first.
    std::shared_ptr<std::vector<XS_Morph*>> m_storing;
    const std::vector<XS_Morph*>& morphsToWrite(std::vector<XS_Morph*>& scratch) const;
    // Lets a task posted to the GUI thread find out whether the document
    // still exists.
    std::shared_ptr<X7_Document*> m_self;
};

// ==== Item ordering (X7_Ordering.cpp) ==========================================
// Appends the live sets in use at the rows after the last live set the
// destination bank keeps (liveKept: an initialised one is free room), all or
// nothing ("Not available space in destination bank" when they do not fit);
// the source slots are emptied.
template <>
qv::vector<int> X7_Document::moveItems<XS_Live>(const qv::vector<int>& rows, int fromBank, int toBank);

// ==== Moving items between banks (X7_Move.cpp) ===================================
// The non-empty items at the rows go after the last non-empty item of the
// destination bank ("Not available space in destination bank" when they do
// not fit, nothing moved); both banks are re-indexed.
template <>
qv::vector<int> X7_Document::moveItems<XS_Arp>(const qv::vector<int>& rows, int fromBank, int toBank);
template <>
qv::vector<int> X7_Document::moveItems<XS_Curve>(const qv::vector<int>& rows, int fromBank, int toBank);
template <>
qv::vector<int> X7_Document::moveItems<XS_Perf>(const qv::vector<int>& rows, int fromBank, int toBank);
template <>
qv::vector<int> X7_Document::moveItems<XS_Wave>(const qv::vector<int>& rows, int fromBank, int toBank);
