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
#include <span>
#include <string>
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

private:
    void initLibraryInfos();
};
