// The item banks of X7_Document: the slot layout per kind, file kind and
// model, emptying the slots, moving library contents after a backup is read,
// and the bank queries and names.
#include "instrument/X7_Document.h"

#include "core/Formatter.h"
#include "instrument/XS_DeviceLookup.h"

#include <map>
#include <vector>

namespace {

template <class T>
bool bankHasItems(const XS_Patches<T>& patches, int bank)
{
    const XS_Bank<T>* b = patches.findBank(bank);
    if (!b)
        return false;
    const auto filled = b->filled();
    return filled.begin() != filled.end();
}

// Library-slot banks of the performances (or smart morphs) get the contents
// of the bank each library was stored under; every item keeps its own
// content numbers. Only made items are copied: a blank slot not made yet
// holds nothing to move, and one that would only receive a blank stays as it
// is.
template <class T, class Keep>
void moveLibraries(XS_Patches<T>& patches, const std::map<int, int>& map, int lastBank, Keep keepNumbers)
{
    // Per library bank, the items it receives by slot position.
    std::map<int, std::map<size_t, T>> staging;
    for (const XS_Bank<T>* b : patches)
        if (b->bank >= 2 && b->bank <= lastBank)
            staging[b->bank];
    for (const auto& [stored, slot] : map) {
        if (slot < 2 || slot > lastBank)
            continue;
        const XS_Bank<T>* from = patches.findBank(stored);
        auto row = staging.find(slot);
        const XS_Bank<T>* to = patches.findBank(slot);
        if (!from || row == staging.end() || !to)
            continue;
        const size_t n = std::min(from->items.size(), to->items.size());
        for (size_t i = 0; i < n; ++i)
            if (const T* item = from->items.made(i))
                row->second[i].assignFrom(*item);
            else if (const auto it = row->second.find(i); it != row->second.end())
                it->second.assignFrom(T()); // a later pair brings a blank
    }
    const T blank;
    for (XS_Bank<T>* b : patches) {
        const auto row = staging.find(b->bank);
        if (row == staging.end())
            continue;
        for (size_t i = 0; i < b->items.size(); ++i) {
            const auto moved = row->second.find(i);
            if (moved == row->second.end() && !b->items.made(i))
                continue;
            T& item = *b->items[i];
            const auto numbers = keepNumbers(item);
            item.assignFrom(moved != row->second.end() ? moved->second : blank);
            keepNumbers(item, numbers);
        }
    }
}

} // namespace

void X7_Document::initItemSlots()
{
    const int banks = isBackup() ? 1 + libraryBankCount() : 1;
    perfs.deleteAll();
    morphs.deleteAll();
    waves.deleteAll();
    arps.deleteAll();
    curves.deleteAll();
    lives.deleteAll();
    // Each slot's item is made blank, at its place, when it is first asked
    // for (XS_Bank.h).
    for (int bank = 1; bank <= banks; ++bank) {
        perfs.layBlankSlots(bank, 5 * 128, model);
        morphs.layBlankSlots(bank, 5 * 128, model);
        waves.layBlankSlots(bank, 1024, model);
        arps.layBlankSlots(bank, 256, model);
        curves.layBlankSlots(bank, 32, model);
        lives.layBlankSlots(bank, bank == 1 ? 8 : 1, model);
    }
}

void X7_Document::destroyItemSlots()
{
    perfs.deleteData();
    waves.deleteData();
    arps.deleteData();
    curves.deleteData();
    lives.deleteData();
}

void X7_Document::clearDocument()
{
    m_storing.reset();
    m_unpaired.clear();
    XS_Document::clearDocument();
    destroySlots();
}

void X7_Document::onChunksLoaded()
{
    // Data items read before their entry chunk find their items now, and
    // the items that found no data are told from the others, before any
    // library moves (X7_Items.cpp).
    if (readPendingItems())
        keepItemsWithoutTheirData();

    if (!isBackup() || importSource || libraryMap.empty())
        return;
    const int lastBank = libraryBankCount() + 1;
    moveLibraries(perfs, libraryMap, lastBank, [](XS_Perf& p, int keep = -1) {
        if (keep != -1)
            p.entry.content_number = keep;
        return p.entry.content_number;
    });
    moveLibraries(morphs, libraryMap, lastBank, [](XS_Morph& m, int keep = -1) {
        if (keep != -1)
            m.setId(keep);
        return m.entry.content_number;
    });
    for (XS_Bank<XS_Live>* b : lives)
        for (XS_Live* live : b->filled())
            live->remapLibPerfs(model, libraryMap);
}

bool X7_Document::bankHoldsItems(int bank) const
{
    return bankHasItems(perfs, bank) || bankHasItems(waves, bank) || bankHasItems(arps, bank) ||
           bankHasItems(curves, bank) || bankHasItems(lives, bank);
}

std::string X7_Document::BankName(int bank, const std::string& model)
{
    const int libraries = static_cast<int>(perf_banks_start(model).size()) - 1;
    if (bank == 1)
        return "USER";
    if (bank >= 2 && bank <= libraries + 1)
        return qv::sprintf("LIB%d", bank - 1);
    return std::to_string(bank);
}

std::string X7_Document::realBankName(int bank) const
{
    if (bank < 2 || bank > libraryBankCount() + 1 || !isBankOccupied(bank))
        return std::string();
    const size_t slot = size_t(bank - 2);
    return slot < libraryNames.size() ? libraryNames[slot] : std::string();
}

std::string X7_Document::printRealBankName(int bank) const
{
    if (bank < 2 || bank > libraryBankCount() + 1 || !isBankOccupied(bank))
        return printBankName(bank);
    const size_t slot = size_t(bank - 2);
    if (slot < libraryNames.size() && !libraryNames[slot].empty())
        return libraryNames[slot];
    return qv::sprintf("Library%d", bank - 1);
}

std::string X7_Document::printPerfName(Patch patch, const XS_DeviceLookup* device) const
{
    std::string name;
    if (perf_bank_to_file_bank(patch.bank(), model).second != 0) {
        if (const XS_Bank<XS_Perf>* b = perfs.findBank(XS_Perf::BankOfPatch(patch, model)))
            if (const XS_Perf* perf = b->at(XS_Perf::IndexOfPatch(patch, model)))
                name = perf->nameFull(device, model);
    } else if (device) {
        device->bankProgramName(patch.bank(), patch.program(), name);
    }
    return name.empty() ? "---" : name;
}
