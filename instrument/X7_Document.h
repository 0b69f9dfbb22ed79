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

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Archive;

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
    };

    // The space a library declares for `total` bytes: whole 4096-byte blocks
    // and one block more, in 32 bits.
    static int32_t LibrarySpace(uint64_t total);

    X7_Document();
    ~X7_Document() override;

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

    // ==== Chunk items, load and store, validation (X7_Items.cpp) =================
    // Shows a warning box (empty title, no parent). Until the UI installs its
    // own, the text goes to the standard error stream.
    using WarningFunction = void (*)(std::string_view message, std::string_view title);
    static WarningFunction warningBox;

    // The container load; then the dependency tables are rebuilt, at once on
    // the GUI thread, else posted to it (not for an import source).
    bool loadDocument(Archive& archive) override;
    // storeVolatileInfo, then the container store; false, with the status
    // text, when the container refuses (Zodover M).
    bool storeDocument(Archive& archive) override;
    void newDocument(int kind) override;
    int chunkItemCount(const XS_Chunk& chunk) override;
    bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    void writeChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    // Sizes, offsets and store orders of every entry, keybank lengths and
    // numbers, performance names and, for a backup, the library records.
    void storeVolatileInfo();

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
    // The smart-morph items a store writes, in bank order.
    std::vector<XS_Morph*> storedMorphs() const;
    // That list while a store writes the chunks.
    std::shared_ptr<std::vector<XS_Morph*>> m_storing;
    const std::vector<XS_Morph*>& morphsToWrite(std::vector<XS_Morph*>& scratch) const;
    // Lets a task posted to the GUI thread find out whether the document
    // still exists.
    std::shared_ptr<X7_Document*> m_self;
};
