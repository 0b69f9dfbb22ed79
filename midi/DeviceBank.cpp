/*
 * Loads, edits and saves the program names of banks and steps through patches over an ordered list
 * of banks. A bank lays its user file over the names from the device description, and edits change
 * memory first and then write the whole list. A set holds plain pointers to banks obtained from
 * the device, so sets can share a bank, and an edit shows in all of them. Navigation looks a bank
 * number up in that list, so list order is the order of travel.
 */
#include "midi/DeviceBank.h"

#include "core/IniFile.h"
#include "core/TextConversions.h"
#include "midi/MidiDevice.h"
#include "midi/TableData.h"
#include "midi/UserFile.h"

#include <algorithm>

namespace {

const char* const kNoName = "---";

// The "Total" of a section: decimal, 0 when missing or not a number.
int64_t sectionTotal(const IniSection& section)
{
    return qv::stoi(section.stringValue("Total"));
}

// The 16-bit bank number (MSB x 256 + LSB) of a 14-bit one (MSB x 128 + LSB).
uint16_t bankOf14Bit(int32_t v)
{
    // The input 129 (MSB 1, LSB 1) gives 0x100 | 1 = 257. The mask 0x7FFF keeps the shifted MSB
    // within 0-127, so bit 15 of the result is always clear.
    return static_cast<uint16_t>((((v >> 7) << 8) & 0x7FFF) | (v & 0x7F));
}

const IniSection* findSection(const IniFile& ini, const std::string& name)
{
    const auto it = ini.sections.find(name);
    return it == ini.sections.end() ? nullptr : it->second.get();
}

Patch makePatch(uint16_t bank, int program)
{
    // The program is cut to 8 bits so that it cannot spill into the bank number: bank 0x0101,
    // program 5 gives 0x010105.
    return Patch(uint32_t(bank) << 8 | uint32_t(program & 0xFF));
}

} // namespace

// ---- DeviceBank ---------------------------------------------------------------

DeviceBank::DeviceBank(MidiDevice* device, const std::string& name, uint16_t bank, int total)
    : MidiDeviceClient(device), names(std::size_t(total < 1 ? 128 : total), std::string(kNoName)), bank(bank),
      name(name)
{
    // The initializer list has already filled every slot with the placeholder, so loading only has
    // to overwrite the names it finds.
    load();
}

DeviceBank::~DeviceBank() = default;

void DeviceBank::load()
{
    if (device() == nullptr)
        return;
    // The description comes first and the user file second, so a user name wins and a slot the
    // user file leaves out keeps the description's name.
    loadIniFile(device()->ini());
    if (!device()->isPresetBank(bank))
        loadUserFile();
}

void DeviceBank::loadIniFile(const IniFile& ini)
{
    const IniSection* section = findSection(ini, name);
    if (section == nullptr)
        return;
    const int64_t total = sectionTotal(*section);
    // A missing or zero "Total" keeps the current size. The upper bound is checked before the
    // resize, so an absurd number in the file cannot ask for a huge list.
    if (total > 0 && total <= IniFile::max_position && std::size_t(total) != names.size())
        names.resize(std::size_t(total));
    for (std::size_t j = 0; j < names.size(); ++j) {
        std::string text = section->intValue(static_cast<int>(j));
        // An absent entry reads as empty and leaves the earlier name alone; this is what lets a
        // second INI file overlay the first.
        if (!text.empty() && (device() == nullptr || !device()->isNameIgnored(text)))
            names[j] = std::move(text);
    }
}

void DeviceBank::loadUserFile()
{
    if (device() == nullptr)
        return;
    const std::string path = device()->getUserBankFile(bank);
    IniFile file;
    // The user file must hold a section with the bank's own name, and its "Total" can resize the
    // bank again.
    if (!path.empty() && file.addFile(path))
        loadIniFile(file);
}

void DeviceBank::sync()
{
    // Loading touches just the entries it finds, so without this fill a name since removed from
    // the files would survive the reload.
    std::fill(names.begin(), names.end(), std::string(kNoName));
    load();
}

void DeviceBank::setName(int program, const std::string& text)
{
    if (program < 0 || std::size_t(program) >= names.size() || text == "(empty)")
        return;
    // The same ignore test as in loadIniFile, so a name the loader would drop is not kept in
    // memory either.
    if (text.empty() || (device() != nullptr && device()->isNameIgnored(text)))
        names[std::size_t(program)] = kNoName;
    else
        names[std::size_t(program)] = text;
}

bool DeviceBank::store(int program, const std::string& text)
{
    if (program < 0 || std::size_t(program) >= names.size())
        return false;
    // A text that setName refuses leaves the slot as it was, but the file is still written.
    setName(program, text);
    return storeUserData();
}

bool DeviceBank::store(const std::vector<std::string>& list)
{
    // A list shorter than the bank leaves the remaining names untouched.
    const std::size_t n = std::min(list.size(), names.size());
    for (std::size_t k = 0; k < n; ++k)
        setName(static_cast<int>(k), list[k]);
    return storeUserData();
}

bool DeviceBank::storeUserData() const
{
    if (device() == nullptr)
        return false;
    return WriteUserNames(device()->getUserBankFile(bank), name, names.container());
}

bool DeviceBank::deleteUserData()
{
    if (device() == nullptr)
        return false;
    const bool removed = RemoveUserFile(device()->getUserBankFile(bank));
    // Runs even when the removal failed, so that memory again matches what is on disk.
    sync();
    return removed;
}

// ---- BankSet --------------------------------------------------------------------

namespace {

std::vector<int> chooseNothing(std::string_view, const BankSet::PathItems&, std::string_view, std::string_view, bool,
                               bool)
{
    return {};
}

} // namespace

// Starting with a real function lets selectBanks call the pointer without a null test.
BankSet::PromptPathItemsFunction BankSet::promptPathItems = &chooseNothing;

BankSet::BankSet(MidiDevice* device, const std::string& bankList)
{
    load(device, bankList);
}

void BankSet::load(MidiDevice* device, const std::string& bankList)
{
    // Emptied before the checks, so a null device or a missing section cannot leave banks of an
    // earlier load behind.
    clear();
    if (device == nullptr)
        return;
    const IniSection* list = findSection(device->ini(), bankList);
    if (list == nullptr)
        return;
    for (const TableData& entry : TableData::parseInts(*list, 2)) {
        const IniSection* section = findSection(device->ini(), entry.name);
        const int64_t total = section != nullptr ? sectionTotal(*section) : 0;
        // The total is clamped before it is narrowed to int; a section that is missing passes 0.
        addBank(device, bankOf14Bit(entry.value), entry.name, entry.parent,
                static_cast<int>(std::clamp<int64_t>(total, -1, IniFile::max_position)));
    }
}

void BankSet::clear()
{
    banks.clear();
    groups.clear();
}

const std::string& BankSet::addBank(MidiDevice* device, uint16_t bank, const std::string& name,
                                    const std::string& group, int total)
{
    // The device is used without a test, so callers must pass a real one. If the device hands back
    // a bank already in the set, the list holds it twice and the newer group replaces the old one.
    DeviceBank* deviceBank = device->createBank(name, bank, total);
    banks.push_back(deviceBank);
    // The returned reference stays valid while other banks are added, because an unordered_map
    // does not move its elements; clear() ends it.
    std::string& stored = groups[deviceBank];
    stored = group;
    return stored;
}

const DeviceBank* BankSet::find(uint16_t bank) const
{
    const int index = indexOf(bank);
    return index < 0 ? nullptr : banks[std::size_t(index)];
}

int BankSet::indexOf(uint16_t bank) const
{
    for (std::size_t k = 0; k < banks.size(); ++k) {
        // With duplicate numbers the first bank in the list wins.
        if (banks[k]->bank == bank)
            return static_cast<int>(k);
    }
    return -1;
}

int BankSet::lastProgram(uint16_t bank) const
{
    const DeviceBank* b = find(bank);
    if (b == nullptr)
        return 127;
    return static_cast<int>((b->names.size() - 1) & 0xFF);
}

Patch BankSet::findPatch(const std::string& name) const
{
    for (const DeviceBank* b : banks) {
        for (std::size_t j = 0; j < b->names.size(); ++j) {
            if (b->names[j] == name)
                return makePatch(b->bank, static_cast<int>(j));
        }
    }
    return Patch();
}

std::string BankSet::patchName(Patch patch) const
{
    const DeviceBank* b = find(static_cast<uint16_t>(patch.bank()));
    if (b == nullptr || std::size_t(patch.program()) >= b->names.size())
        return {};
    const std::string& text = b->names[std::size_t(patch.program())];
    // The placeholder is for display inside the bank; callers get an empty text instead.
    return text == kNoName ? std::string() : text;
}

int BankSet::totalPatchesCount() const
{
    std::size_t total = 0;
    for (const DeviceBank* b : banks)
        total += b->names.size();
    return static_cast<int>(total);
}

Patch BankSet::firstPatch() const
{
    return banks.empty() ? Patch() : makePatch(banks.front()->bank, 0);
}

Patch BankSet::lastPatch() const
{
    return banks.empty() ? Patch() : lastPatchOfBank(banks.back()->bank);
}

Patch BankSet::firstPatchOfBank(uint16_t bank) const
{
    return makePatch(bank, 0);
}

Patch BankSet::lastPatchOfBank(uint16_t bank) const
{
    return makePatch(bank, lastProgram(bank));
}

uint16_t BankSet::nextBank(uint16_t bank, bool forward) const
{
    const int index = indexOf(bank);
    const int n = static_cast<int>(banks.size());
    if (index < 0 || n < 2)
        return bank;
    // Going back adds n - 1 rather than subtracting 1, which keeps the dividend from going
    // negative: with 3 banks, index 0 goes to (0 + 2) % 3 = 2.
    return banks[std::size_t((index + (forward ? 1 : n - 1)) % n)]->bank;
}

Patch BankSet::nextPatch(Patch patch) const
{
    const uint16_t bank = static_cast<uint16_t>(patch.bank());
    const DeviceBank* b = find(bank);
    if (b == nullptr)
        return firstPatch();
    // In a bank of 64 names, program 62 goes to 63, and 63 goes to program 0 of the next bank.
    if (std::size_t(patch.program()) + 1 != b->names.size())
        return makePatch(bank, patch.program() + 1);
    return makePatch(nextBank(bank), 0);
}

Patch BankSet::prevPatch(Patch patch) const
{
    const uint16_t bank = static_cast<uint16_t>(patch.bank());
    if (find(bank) == nullptr)
        return firstPatch();
    if (patch.program() > 0)
        return makePatch(bank, patch.program() - 1);
    return lastPatchOfBank(prevBank(bank));
}

Patch BankSet::patchOfNextBank(Patch patch, bool forward) const
{
    const uint16_t bank = nextBank(static_cast<uint16_t>(patch.bank()), forward);
    // Program 100 moved into a bank of 64 names becomes 63.
    return makePatch(bank, std::min(patch.program(), lastProgram(bank)));
}

void BankSet::sync()
{
    for (DeviceBank* b : banks)
        b->sync();
}

BankSet BankSet::selectBanks(std::string_view title, std::string_view text, std::string_view key, bool extra) const
{
    // Items are built in the order of the banks, because the prompt answers with positions that
    // are used as indexes into that list.
    PathItems items;
    items.reserve(banks.size());
    for (const DeviceBank* b : banks) {
        const auto it = groups.find(b);
        items.emplace_back(it == groups.end() ? std::string() : it->second, b->device()->printBank(b->bank));
    }
    BankSet chosen;
    for (const int index : promptPathItems(title, items, text, key, true, extra)) {
        if (index >= 0 && std::size_t(index) < banks.size())
            chosen.banks.push_back(banks[std::size_t(index)]);
    }
    return chosen;
}

void BankSet::DeleteSet(MidiDevice* device, const std::string& bankList)
{
    if (device == nullptr)
        return;
    const IniSection* list = findSection(device->ini(), bankList);
    if (list == nullptr)
        return;
    // The number is decoded as in load, so the same section removes the banks it would have added.
    for (const TableData& entry : TableData::parseInts(*list, 2))
        device->deleteBank(bankOf14Bit(entry.value));
}
