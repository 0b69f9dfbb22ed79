// The item banks of X7_Document: the slot layout per kind, file kind and
// model, emptying the slots, moving library contents after a backup is read,
// and the bank queries and names.
#include "instrument/X7_Document.h"

#include "core/Formatter.h"
#include "instrument/XS_DeviceLookup.h"

#include <vector>

namespace {

template <class T>
bool bankHasItems(const XS_Patches<T>& patches, int bank)
{
    const XS_Bank<T>* b = patches.findBank(bank);
    if (!b)
        return false;
    for (const T* item : b->items)
        if (item->hasData())
            return true;
    return false;
}

// Library-slot banks of the performances (or smart morphs) get the contents
// of the bank each library was stored under; every item keeps its own
// content numbers.
template <class T, class Keep>
void moveLibraries(XS_Patches<T>& patches, const std::map<int, int>& map, int lastBank, Keep keepNumbers)
{
    std::map<int, std::vector<T>> staging;
    for (const XS_Bank<T>* b : patches)
        if (b->bank >= 2 && b->bank <= lastBank)
            staging[b->bank].resize(b->items.size());
    for (const auto& [stored, slot] : map) {
        if (slot < 2 || slot > lastBank)
            continue;
        const XS_Bank<T>* from = patches.findBank(stored);
        auto row = staging.find(slot);
        if (!from || row == staging.end())
            continue;
        const size_t n = std::min(from->items.size(), row->second.size());
        for (size_t i = 0; i < n; ++i)
            row->second[i].assignFrom(*from->items[i]);
    }
    for (XS_Bank<T>* b : patches) {
        const auto row = staging.find(b->bank);
        if (row == staging.end())
            continue;
        for (size_t i = 0; i < b->items.size(); ++i) {
            T& item = *b->items[i];
            const auto numbers = keepNumbers(item);
            item.assignFrom(row->second[i]);
            keepNumbers(item, numbers);
        }
    }
}

} // namespace

void X7_Document::initItemSlots()
{
    const bool backup = isBackup();
    const int libraries = libraryBankCount();
    const qv::vector<int>& starts = perf_banks_start(model);
    const int perfBanks = backup ? 1 + libraries : 1;

    perfs.deleteAll();
    morphs.deleteAll();
    for (int fileBank = 0; fileBank < perfBanks; ++fileBank) {
        for (int sub = 0; sub < 5; ++sub) {
            for (int program = 0; program < 128; ++program) {
                const Patch patch(uint32_t(((starts[size_t(fileBank)] + sub) << 8) | program));
                XS_Perf perf;
                perf.setPatch(patch, model);
                perfs.appendPatch(perf, model);
                XS_Morph morph;
                morph.setPerf(patch, model);
                morphs.appendPatch(morph, model);
            }
        }
    }

    waves.deleteAll();
    arps.deleteAll();
    curves.deleteAll();
    lives.deleteAll();
    for (int bank = 1; bank <= perfBanks; ++bank) {
        for (int i = 0; i < 1024; ++i) {
            XS_Wave wave;
            wave.setLocation(bank, i, model);
            waves.appendPatch(wave, model);
        }
        for (int i = 0; i < 256; ++i) {
            XS_Arp arp;
            arp.setLocation(bank, i, model);
            arps.appendPatch(arp, model);
        }
        for (int i = 0; i < 32; ++i) {
            XS_Curve curve;
            curve.setLocation(bank, i, model);
            curves.appendPatch(curve, model);
        }
        for (int i = 0, n = bank == 1 ? 8 : 1; i < n; ++i) {
            XS_Live live;
            live.setLocation(bank, i, model);
            lives.appendPatch(live, model);
        }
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
    XS_Document::clearDocument();
    destroySlots();
}

void X7_Document::onChunksLoaded()
{
    // Data items read before their entry chunk find their items now, before
    // any library moves (X7_Items.cpp).
    readPendingItems();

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
        for (XS_Live* live : b->items)
            if (live->hasData())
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
