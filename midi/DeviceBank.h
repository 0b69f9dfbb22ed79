#pragma once
// DeviceBank: the patch names of one bank of the instrument, from the device
// description and the user's own file "<bank>.ini" in the device folder.
// BankSet: an ordered selection of the device's banks (a bank list of the
// description, or chosen by the user) with navigation from patch to patch and
// from bank to bank, wrapping around the ends of the set.
//
// A patch here is (bank, program): bank MSB, bank LSB and program in the low
// three bytes. A slot without a name is "---".
#include "core/Vector.h"
#include "midi/MidiClient.h"
#include "midi/MidiMessage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile;
class Library;

class DeviceBank : public MidiDeviceClient
{
public:
    // `total` names "---" (128 when below 1), then the names are loaded.
    DeviceBank(MidiDevice* device, const std::string& name, uint16_t bank, int total);
    ~DeviceBank() override;

    // Takes the names of the section `name` of the INI text: a "Total" other
    // than 0 cuts or extends the list first; then every present entry that
    // the device does not ignore replaces its name.
    void loadIniFile(const IniFile& ini);
    // The same from the bank's user file, when it exists and reads.
    void loadUserFile();
    // Every name "---", then the description and (unless a preset bank) the
    // user file again.
    void sync();

    // One name in memory: "(empty)" is refused; an empty or ignored text is
    // stored as "---". A program outside the bank changes nothing.
    void setName(int program, const std::string& text);
    // setName, then storeUserData; false for a program outside the bank or a
    // failed write.
    bool store(int program, const std::string& text);
    // setName from program 0 on (names past the bank's end are dropped), then
    // storeUserData once.
    bool store(const std::vector<std::string>& names);
    // Writes all names to the user file, replacing it as a whole only when
    // every byte was written; false when it could not be written.
    bool storeUserData() const;
    // Removes the user file, resets the names and loads them again; false
    // when the file is still there.
    bool deleteUserData();

    qv::vector<std::string> names;
    uint16_t bank = 0;
    std::string name;

private:
    void load();
};

class BankSet
{
public:
    // (path, label) pairs of a tree prompt.
    using PathItems = std::vector<std::pair<std::string, std::string>>;
    // The multiple-choice tree prompt: the positions of the chosen items.
    using PromptPathItemsFunction = std::vector<int> (*)(std::string_view title, const PathItems& items,
                                                         std::string_view text, std::string_view key,
                                                         bool multiple, bool extra);
    // Installed by the application; the default chooses nothing.
    static PromptPathItemsFunction promptPathItems;

    BankSet() = default;
    // load(device, bankList).
    BankSet(MidiDevice* device, const std::string& bankList);
    // load(library).
    explicit BankSet(Library* library);

    // Fills the set from a bank-list section of the description: entries
    // "msb,lsb,[group|]section" or "HHHH,[group|]section" (the 14-bit bank
    // number in hex); each bank's section gives its "Total". A missing section
    // leaves the set empty.
    void load(MidiDevice* device, const std::string& bankList);
    // The library forms are defined by the librarian, which knows the
    // library's nodes; only programs that link it call them.
    // Empties the set, then loadLibrary(library, "").
    void load(Library* library);
    // Adds the bank of every bank group below `library` in depth-first
    // order with its library's item count as the total; a node with children
    // passes its own name as the group of the banks below it.
    void loadLibrary(Library* library, const std::string& group);
    // Empties the set; the banks stay with the device.
    void clear();
    // Appends the device's bank of that number (made when it has none) and
    // records its group; returns the stored group.
    const std::string& addBank(MidiDevice* device, uint16_t bank, const std::string& name, const std::string& group,
                               int total);

    // The first program named exactly `name`; no patch when none.
    Patch findPatch(const std::string& name) const;
    // The program's name; empty when the bank is not in the set, the program
    // lies past its names or has no name.
    std::string patchName(Patch patch) const;
    int totalPatchesCount() const;

    Patch firstPatch() const;
    Patch lastPatch() const;
    Patch firstPatchOfBank(uint16_t bank) const;
    Patch lastPatchOfBank(uint16_t bank) const;
    Patch prevPatch(Patch patch) const;
    Patch nextPatch(Patch patch) const;
    uint16_t prevBank(uint16_t bank) const { return nextBank(bank, false); }
    uint16_t nextBank(uint16_t bank) const { return nextBank(bank, true); }
    uint16_t nextBank(uint16_t bank, bool forward) const;
    // The same program in the next (previous) bank, lowered to that bank's
    // last program.
    Patch patchOfNextBank(Patch patch) const { return patchOfNextBank(patch, true); }
    Patch patchOfNextBank(Patch patch, bool forward) const;
    Patch patchOfPrevBank(Patch patch) const { return patchOfNextBank(patch, false); }

    // Reloads the names of every bank of the set.
    void sync();
    // Offers the banks in the tree prompt (group as path, printBank as label)
    // and returns a set of the chosen ones, in the returned order, without
    // groups.
    BankSet selectBanks(std::string_view title, std::string_view text, std::string_view key, bool extra) const;

    // Removes from the device every bank named by the bank-list section.
    static void DeleteSet(MidiDevice* device, const std::string& bankList);

    std::vector<DeviceBank*> banks;
    std::unordered_map<const DeviceBank*, std::string> groups;

private:
    // The set's bank of that number, or null.
    const DeviceBank* find(uint16_t bank) const;
    int indexOf(uint16_t bank) const;
    // Its number of names - 1 in 8 bits: 127 for a bank not in the set, 255
    // for a bank without names.
    int lastProgram(uint16_t bank) const;
};
