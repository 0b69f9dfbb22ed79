/*
 * Keeps the library block of a file in step with the document: one LibraryInfo per library bank,
 * held at index bank number minus 2. initSlots creates the records, readLibraryInfo fills them
 * from a backup, and writeLibraryInfo puts them back behind the bank map. fillLibraryInfo has to
 * run before a write, because the sizes a read finds go into the separate ...Read fields and not
 * into those that toArchive stores.
 */
#include "instrument/X7_Document.h"

#include "core/Archive.h"

#include <algorithm>
#include <atomic>

// ---------------------------------------------------------------------------
// LibraryInfo
// ---------------------------------------------------------------------------

X7_Document::LibraryInfo::LibraryInfo(std::string recordModel) : model(std::move(recordModel))
{
    // Sized here so that a record that was never read still gives toArchive full, zero-filled
    // blocks.
    favFlags.resize(kFavCount, 0);
    data256.resize(256, 0);
    data1024.resize(1024, 0);
}

// Must consume the fields in exactly the order and widths toArchive writes them, since nothing in
// the record marks where it ends.
void X7_Document::LibraryInfo::fromArchive(Archive& archive)
{
    name = archive.read_cstring();
    archive.readBuffer_BE(favFlags);
    archive.readBuffer_BE(data256);
    archive.readBuffer_BE(data1024);
    // 0xFF, the two sizes, a zero word and a zero byte: computed anew before
    // every store.
    archive.readBYTE();
    dataSizeRead = static_cast<int32_t>(archive.readValue_BE(4));
    imageSizeRead = static_cast<int32_t>(archive.readValue_BE(4));
    archive.readData(5);
    // These copies outlive the name and marks that fillLibraryInfo overwrites.
    nameRead = name;
    favFlagsRead = favFlags;
    read = true;
}

// After the buffers comes a tail of 1 + 4 + 4 + 4 + 1 = 14 bytes, which fromArchive takes as 1 + 4
// + 4 + 5.
void X7_Document::LibraryInfo::toArchive(Archive& archive) const
{
    archive.write_cstring(name);
    archive.writeBuffer_BE(favFlags);
    archive.writeBuffer_BE(data256);
    archive.writeBuffer_BE(data1024);
    archive.writeBYTE(0xFF);
    archive.writeValue_BE(static_cast<uint32_t>(dataSize), 4);
    archive.writeValue_BE(static_cast<uint32_t>(imageSize), 4);
    archive.writeValue_BE(0, 4);
    archive.writeBYTE(0);
}

void X7_Document::LibraryInfo::setFavFlag(int position, bool set)
{
    if (position >= 0 && static_cast<size_t>(position) < favFlags.size())
        favFlags[static_cast<size_t>(position)] = set ? 1 : 0;
}

// A total of 5000 gives 4096 + 4096 = 8192, an exact 4096 also gives 8192, and 0 gives 4096.
// Totals from 0x7FFFF000 on can come out negative; toArchive casts back to unsigned, so the stored
// bits are the same.
int32_t X7_Document::LibrarySpace(uint64_t total)
{
    const uint32_t x = static_cast<uint32_t>(total);
    return static_cast<int32_t>((x / 4096u) * 4096u + 4096u);
}

// ---------------------------------------------------------------------------
// X7_Document
// ---------------------------------------------------------------------------

namespace {
// Atomic, so that documents constructed on different threads still get different numbers; the
// first is 1.
std::atomic<uint64_t> g_serials{0};
}

X7_Document::X7_Document() : serial(++g_serials) {}
X7_Document::~X7_Document() = default;

void X7_Document::initSlots()
{
    XS_Document::initSlots();
    initLibraryInfos();
    initItemSlots();
}

// Leaves libraryInfos empty: until initSlots runs again, readLibraryInfo has no slot to keep a
// record in.
void X7_Document::destroySlots()
{
    libraryInfos.deleteAll();
    libraryNames.clear();
    destroyItemSlots();
    XS_Document::destroySlots();
}

int X7_Document::libraryBankCount() const
{
    return IsModelZodoverM(model) ? 16 : 8;
}

// The model must be set by now, as it decides the count. Pointers to earlier records are invalid
// afterwards.
void X7_Document::initLibraryInfos()
{
    const size_t count = static_cast<size_t>(libraryBankCount());
    libraryNames.assign(count, std::string());
    libraryInfos.deleteAll();
    for (size_t i = 0; i < count; ++i)
        libraryInfos.push_back(new LibraryInfo(model));
}

// An installed bankOccupancy decides alone; without one the item banks are asked.
bool X7_Document::isBankOccupied(int bank) const
{
    return bankOccupancy ? bankOccupancy(bank) : bankHoldsItems(bank);
}

std::map<int, int> X7_Document::readLibraryMap(std::span<const unsigned char> bytes) const
{
    std::map<int, int> map;
    const size_t records = static_cast<size_t>(libraryBankCount());
    for (size_t k = 0; k < records; ++k) {
        // Each bank has 10 bytes, five pairs of index and bank number, and the second byte of the
        // first pair is taken. For k = 2 that is byte 21, entered under bank 4. Short input ends
        // the map early.
        const size_t at = k * 10 + 1;
        if (at >= bytes.size())
            break;
        if (bytes[at] != 0xFF)
            map[static_cast<int>(k) + 2] = bytes[at];
    }
    return map;
}

void X7_Document::readLibraryInfo(Archive& archive, long long size)
{
    for (std::string& name : libraryNames)
        name.clear();
    for (LibraryInfo* info : libraryInfos) {
        info->name.clear();
        info->dataSize = 0;
        info->imageSize = 0;
        info->read = false;
        info->keptAsRead = false;
    }

    if (size == 0)
        return;
    const long long start = archive.pos();
    // Moves to the block's declared end, so that reading goes on behind it.
    if (!isBackup()) {
        archive.seek(start + size);
        return;
    }

    const auto mapBytes = archive.readData(libraryBankCount() * 10);
    libraryMap = readLibraryMap(mapBytes);

    const unsigned char records = archive.readBYTE();
    if (records == 0)
        return;
    if (records == 0xFF) {
        archive.seek(start + size);
        return;
    }
    const int lastBank = libraryBankCount() + 1;
    for (int r = 0; r < records; ++r) {
        const int bank = archive.readBYTE();
        const size_t slot = static_cast<size_t>(bank - 2);
        if (bank >= 2 && bank <= lastBank && slot < libraryInfos.size()) {
            libraryInfos[slot]->fromArchive(archive);
            if (slot < libraryNames.size())
                libraryNames[slot] = libraryInfos[slot]->name;
        } else {
            // A record for a bank this model lacks is still read in full, or the next record would
            // start at the wrong byte.
            LibraryInfo scratch(model);
            scratch.fromArchive(archive);
        }
    }
}

void X7_Document::writeLibraryInfo(Archive& archive)
{
    const int banks = libraryBankCount();
    const bool backup = isBackup();
    // A library whose items all lie in chunks kept as read is written as
    // its file gave it.
    const auto written = [&](int bank) {
        // The map, the record count and the records all rely on this one test; if they differed, a
        // reader would lose its place among the records.
        const size_t slot = static_cast<size_t>(bank - 2);
        return isBankOccupied(bank) || (slot < libraryInfos.size() && libraryInfos[slot]->keptAsRead);
    };
    int recordCount = 0;
    for (int k = 0; k < banks; ++k) {
        const int bank = k + 2;
        const bool occupied = backup && written(bank);
        if (occupied && static_cast<size_t>(k) < libraryInfos.size())
            ++recordCount;
        // An occupied bank 3 gives 0 3 1 3 2 3 3 3 4 3. Files other than backups get 0xFF
        // throughout and a count of 0, 81 bytes in all for 8 banks.
        for (int j = 0; j < 5; ++j) {
            archive.writeBYTE(occupied ? static_cast<unsigned char>(j) : 0xFF);
            archive.writeBYTE(occupied ? static_cast<unsigned char>(bank) : 0xFF);
        }
    }
    archive.writeBYTE(static_cast<unsigned char>(recordCount));
    if (!backup)
        return;
    for (size_t k = 0; k < libraryInfos.size() && k < static_cast<size_t>(banks); ++k) {
        const int bank = static_cast<int>(k) + 2;
        if (!written(bank))
            continue;
        archive.writeBYTE(static_cast<unsigned char>(bank));
        libraryInfos[k]->toArchive(archive);
    }
}

void X7_Document::fillLibraryInfo(int bank, const std::string& printedName, uint64_t dataTotal,
                                  uint64_t imageTotal, std::span<const bool> favourites)
{
    // Bank 1 would wrap to a huge index here; the test that follows turns it away.
    const size_t slot = static_cast<size_t>(bank - 2);
    if (bank < 2 || slot >= libraryInfos.size())
        return;
    LibraryInfo& info = *libraryInfos[slot];
    info.name.clear();
    info.dataSize = 0;
    info.imageSize = 0;
    if (isBankOccupied(bank))
        info.name = printedName;
    info.dataSize = LibrarySpace(dataTotal);
    info.imageSize = LibrarySpace(imageTotal);
    // Marks beyond the end of favourites keep their earlier value.
    for (size_t j = 0; j < favourites.size(); ++j)
        info.setFavFlag(static_cast<int>(j), favourites[j]);
}
