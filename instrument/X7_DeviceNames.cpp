/*
 * Copies item names from an instrument file into the lists and banks of a MIDI device, and shows a
 * file's names for a device bank. ImportNames loads a document, asks for the kinds, resets their
 * old names and then runs one import step per kind. Each step collects names by slot position and
 * stores them through the setters at the end of the path. The kind numbers 0 to 3 tie together the
 * prompt, the reset, the progress texts and the import, so their order must agree everywhere.
 */
#include "instrument/X7_DeviceNames.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_DPFM.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

namespace {

// The default prompt: with nothing chosen, ImportNames returns false before it resets a single
// name.
std::vector<int> chooseNothing(const std::string&, const std::vector<std::string>&, std::string_view,
                               const std::string&, bool, const std::string&)
{
    return {};
}

// The position in this array is the kind number used by importKind, ResetNames and kSteps.
const char* const kKindNames[] = {"Performances", "Waveforms", "Arpeggios", "Curves"};

// The list of bank 1 ("USER_<suffix>") or of library slot bank - 1
// ("LIB%d_<suffix>"); null for other banks.
DeviceTable* listTable(MidiDevice* device, int bank, const char* suffix)
{
    if (device == nullptr || bank < 1 || bank > 9)
        return nullptr;
    // Library numbers run one behind bank numbers: bank 3 with "WaveList" gives "LIB2_WaveList".
    const std::string name = bank == 1 ? qv::sprintf("USER_%s", suffix) : qv::sprintf("LIB%d_%s", bank - 1, suffix);
    return device->createTable(name);
}

void setListNames(MidiDevice* device, int bank, const qv::vector<std::string>& names, const char* suffix)
{
    DeviceTable* table = listTable(device, bank, suffix);
    if (table == nullptr)
        return;
    // The shorter side limits the copy: surplus names are dropped, and table entries beyond the
    // names keep what they had.
    const std::size_t n = std::min(names.size(), table->size());
    for (std::size_t i = 0; i < n; ++i)
        (*table)[i].name = names[i];
    table->storeUserData();
}

void deleteListData(MidiDevice* device, bool withLibraries, const char* suffix)
{
    // Bank 1 is the user list and 2 to 9 are the library lists, the range that listTable accepts.
    for (int bank = 1; bank <= (withLibraries ? 9 : 1); ++bank)
        if (DeviceTable* table = listTable(device, bank, suffix))
            table->deleteUserData();
}

// The performance names of the file, stored into the device banks their
// Patches name.
void importPerformances(MidiDevice* device, const X7_Document& doc)
{
    const MidiDeviceLookup lookup(*device);
    for (const XS_Bank<XS_Perf>* bank : doc.perfs) {
        // One file bank spans several device banks, so its names are first sorted by the device
        // bank number of each Patch.
        std::map<uint16_t, std::vector<std::string>> groups;
        for (const XS_Perf* perf : bank->items) {
            const Patch patch = perf->patch(doc.model);
            if (!patch.isComplete())
                continue;
            std::vector<std::string>& names = groups[static_cast<uint16_t>(patch.bank())];
            // Repeated for each performance, but only the first call for a bank grows the list;
            // later ones keep the names already placed.
            names.resize(128);
            names[std::size_t(patch.program())] = perf->hasData() ? perf->nameFull(&lookup, doc.model) : std::string();
        }
        // Stores a bank once all its names are gathered; programs that no performance filled are
        // stored as empty names.
        for (const auto& [number, names] : groups)
            if (DeviceBank* deviceBank = device->getBank(number))
                deviceBank->store(names);
    }
}

void importWaveforms(MidiDevice* device, const X7_Document& doc)
{
    for (const XS_Bank<XS_Wave>* bank : doc.waves) {
        qv::vector<std::string> names;
        for (std::size_t i = 0; i < bank->items.size(); ++i) {
            const XS_Wave* wave = bank->items[i];
            // An empty slot is named by its place counted from 1, so the list keeps one name per
            // slot and later names do not shift.
            names.push_back(wave->hasData() ? wave->name() : std::to_string(i + 1));
        }
        SetWaveNames(device, bank->bank, names);
    }
}

void importArpeggios(MidiDevice* device, const X7_Document& doc)
{
    const MidiDeviceLookup lookup(*device);
    for (const XS_Bank<XS_Arp>* bank : doc.arps) {
        qv::vector<std::string> names;
        for (std::size_t i = 0; i < bank->items.size(); ++i) {
            const XS_Arp* arp = bank->items[i];
            // Filled slots read "category:name"; the others get the bank's name and their number
            // from 1.
            names.push_back(arp->hasData()
                                ? qv::sprintf("%s:%s", arp->categoryNameFull(&lookup, doc.model), arp->name())
                                : qv::sprintf("%s %d", doc.printBankName(bank->bank), int(i) + 1));
        }
        SetArpNames(device, bank->bank, names);
    }
}

void importCurves(MidiDevice* device, const X7_Document& doc)
{
    for (const XS_Bank<XS_Curve>* bank : doc.curves) {
        qv::vector<std::string> names;
        for (std::size_t i = 0; i < bank->items.size(); ++i) {
            const XS_Curve* curve = bank->items[i];
            // A curve with data but no name also falls back to its number.
            names.push_back(curve->hasData() && !curve->name().empty() ? curve->name() : std::to_string(i + 1));
        }
        SetCurveNames(device, bank->bank, names);
    }
}

void importKind(MidiDevice* device, const X7_Document& doc, int kind)
{
    switch (kind) {
    case 0: importPerformances(device, doc); break;
    case 1: importWaveforms(device, doc); break;
    case 2: importArpeggios(device, doc); break;
    case 3: importCurves(device, doc); break;
    default: break;
    }
}

bool hasFileSignature(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    // The view covers only the bytes read, so a file shorter than 64 bytes works, and one that
    // cannot be opened gives an empty view and false.
    const std::string_view text(head, static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text.find("YAMAHA-YSFC") != std::string_view::npos;
}

} // namespace

ImportNamesPrompts::PromptItemsFunction ImportNamesPrompts::promptItems = &chooseNothing;

qv::vector<std::string> X7_Document::getBankNames(const DeviceBank* bank) const
{
    qv::vector<std::string> result;
    if (bank == nullptr)
        return result;
    result.resize(bank->names.size());
    // A voice bank shares its names with the performance bank of its LSB.
    int number = bank->bank;
    // For example 0x3F20 becomes 0x4020.
    if ((number >> 8) == 0x3F)
        number = 0x4000 | (number & 0xFF);
    const auto [subBank, fileBank] = perf_bank_to_file_bank(number, model);
    const XS_Bank<XS_Perf>* perfBank = fileBank != 0 ? perfs.findBank(fileBank) : nullptr;
    // Without a matching bank in the file, or a device to look names up with, the device's own
    // names are returned unchanged.
    if (perfBank == nullptr || bank->device() == nullptr) {
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = bank->names[i];
        return result;
    }
    const MidiDeviceLookup lookup(*bank->device());
    for (std::size_t i = 0; i < result.size(); ++i) {
        // A device bank is one sub-bank of 128 programs of the file's bank;
        // programs past it are not the file's.
        if (i < 128) {
            // With subBank 2 and i = 5 this is item 261 of the file's bank.
            const XS_Perf* perf = perfBank->at(static_cast<long long>(subBank) * 128 + static_cast<long long>(i));
            if (perf != nullptr && perf->hasData())
                result[i] = perf->nameFull(&lookup, model);
        }
        // Also reached by programs from 128 on and by slots without data.
        if (result[i].empty())
            result[i] = "(empty)";
    }
    return result;
}

void SetWaveNames(MidiDevice* device, int bank, const qv::vector<std::string>& names)
{
    setListNames(device, bank, names, "WaveList");
}

void SetCurveNames(MidiDevice* device, int bank, const qv::vector<std::string>& names)
{
    setListNames(device, bank, names, "CurveList");
}

void SetArpNames(MidiDevice* device, int bank, const qv::vector<std::string>& names)
{
    if (device == nullptr)
        return;
    DeviceTable* table = device->createTable("ARPType");
    if (bank >= 1 && bank <= 9) {
        // Each bank has a block of 256 entries in one shared table: bank 1 starts at 0x2800, bank
        // 2 at 0x2900 and bank 9 at 0x3000.
        const std::size_t start = bank == 1 ? 0x2800 : std::size_t(0x2700 + 0x100 * bank);
        // The loop stops at the table's end but not at the block's, so names must hold at most 256
        // entries to stay out of the next bank.
        for (std::size_t i = 0; i < names.size() && start + i < table->size(); ++i)
            (*table)[start + i].name = names[i];
    }
    table->storeUserData();
}

void ResetNames(MidiDevice* device, bool withLibraries, const qv::vector<int>& kinds)
{
    if (device == nullptr)
        return;
    for (const int kind : kinds) {
        switch (kind) {
        case 0:
            // The user banks end at 0x4024; the longer range takes in the library banks, and
            // numbers without a device bank are skipped.
            for (uint16_t bank = 0x4020; bank <= (withLibraries ? 0x404F : 0x4024); ++bank)
                if (DeviceBank* b = device->getBank(bank))
                    b->deleteUserData();
            break;
        case 1:
            deleteListData(device, withLibraries, "WaveList");
            break;
        case 2: {
            DeviceTable* table = device->createTable("ARPType");
            // All arpeggio banks share this table, so deleting its data is right only when the
            // libraries go too. Otherwise just the 256 user entries are renamed, "USER 1" to "USER
            // 256", and the library names stay.
            if (withLibraries) {
                table->deleteUserData();
                break;
            }
            for (std::size_t i = 0; i < 256 && 0x2800 + i < table->size(); ++i)
                (*table)[0x2800 + i].name = qv::sprintf("USER %d", int(i) + 1);
            table->storeUserData();
            break;
        }
        case 3:
            deleteListData(device, withLibraries, "CurveList");
            break;
        default:
            break;
        }
    }
}

// Returns false if no file or kind is chosen or the file is refused. True means that the run was
// handed over, and does not tell whether it was canceled.
bool ImportNames(MidiDevice* device)
{
    if (device == nullptr)
        return false;
    const std::string path = MidiDevice::promptFileOpen != nullptr
                                 ? MidiDevice::promptFileOpen("Import Names", "Zodover Native Files (*.X7A;*.X7U)",
                                                              "ImportFolder")
                                 : std::string();
    if (path.empty())
        return false;
    if (!hasFileSignature(path)) {
        qv::error("Illegal file!", "Error");
        return false;
    }
    auto doc = std::make_shared<X7_Document>();
    doc->loadMode = 1;
    // Must be set before fromFile: it keeps the loader from moving library contents between banks
    // and from building the dependency tables.
    doc->importSource = true;
    if (MidiDevice::busyCursor)
        MidiDevice::busyCursor(true);
    const bool loaded = doc->fromFile(path);
    if (MidiDevice::busyCursor)
        MidiDevice::busyCursor(false);
    if (!loaded) {
        doc->showDocError(path);
        return false;
    }

    const std::vector<std::string> items(std::begin(kKindNames), std::end(kKindNames));
    std::vector<int> chosen = ImportNamesPrompts::promptItems("", items, "Import User Names",
                                                              "Select item names to import:", true, "ImportNames");
    // Each kind later indexes kSteps, so values outside 0 to 3 must go. Sorting and removing
    // duplicates then gives {2, 0, 2} the steps 0 and 2.
    std::erase_if(chosen, [](int kind) { return kind < 0 || kind > 3; });
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen.empty())
        return false;

    // Runs before the import so that no old name survives where the file brings none; only a
    // backup also resets the library names.
    ResetNames(device, doc->isBackup(), qv::vector<int>(chosen.begin(), chosen.end()));

    static const char* const kSteps[] = {"Reading Performances...", "Reading Waveforms...", "Reading Arpeggios...",
                                         "Reading Curves..."};
    // The names are read and stored on the GUI thread, which owns the
    // device's banks and tables; the progress run only paces the steps.
    auto work = [device, doc, chosen](MidiProgress& progress) {
        // Cancellation is checked between kinds, so a kind that has begun is finished. The
        // captured shared pointer keeps the document alive after ImportNames returns.
        for (const int kind : chosen) {
            if (progress.wasCanceled())
                return;
            progress.step(kSteps[kind]);
            CoreApp::send([&] { importKind(device, *doc, kind); });
        }
        progress.complete("");
    };
    auto done = [doc](MidiProgress&) {};
    MidiApp::runProgress("Import User Names", int(chosen.size()), work, done, "");
    return true;
}
