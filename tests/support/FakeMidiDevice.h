#pragma once
// A device for the editor's tests: no user files, value tables filled in
// code, bank sets built from plain name lists, and a program text the test
// chooses. Header only: the test binary links the MIDI library.
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeMidiDevice : public MidiDevice
{
public:
    explicit FakeMidiDevice(const std::string& model = "Zodover") : MidiDevice("Yamaha", model)
    {
        setUserFolder(std::string());
    }

    // The device's table `name`, its entries replaced by `entries`.
    DeviceTable& setTable(const std::string& name, std::vector<TableData> entries)
    {
        DeviceTable* table = createTable(name);
        table->clear();
        for (TableData& entry : entries)
            table->push_back(std::move(entry));
        return *table;
    }
    // A table of names with data 0, 1, 2 ... and no parents.
    DeviceTable& setTable(const std::string& name, const std::vector<std::string>& names)
    {
        std::vector<TableData> entries;
        for (std::size_t k = 0; k < names.size(); ++k)
            entries.emplace_back(static_cast<int32_t>(k), names[k], std::string());
        return setTable(name, std::move(entries));
    }

    // Appends the bank `number` with exactly these names to the set.
    DeviceBank& addBank(BankSet& set, uint16_t number, const std::string& name, std::vector<std::string> names,
                        const std::string& group = {})
    {
        set.addBank(this, number, name, group, static_cast<int>(names.size()));
        DeviceBank* bank = getBank(number);
        bank->name = name;
        bank->names.clear();
        for (std::string& n : names)
            bank->names.push_back(std::move(n));
        return *bank;
    }

    // The program text: `programText` when set, else the device's own.
    std::string printProgram(Patch patch) override
    {
        return programText ? programText(patch) : MidiDevice::printProgram(patch);
    }
    std::function<std::string(Patch)> programText;

    // Librarian answers: each falls back to the device's own when unset.
    std::unique_ptr<PatchDump> createPatchDump(int type) override
    {
        ++patchDumpsCreated;
        return makePatchDump ? makePatchDump(this, type) : MidiDevice::createPatchDump(type);
    }
    int bankType(uint16_t bank) override
    {
        const auto found = bankTypes.find(bank);
        return found != bankTypes.end() ? found->second : MidiDevice::bankType(bank);
    }
    bool validModel(const std::string& name) override
    {
        return validModels.empty() ? MidiDevice::validModel(name) : validModels.count(name) > 0;
    }
    bool isUserBank(uint16_t bank) override { return userBanks.count(bank) > 0; }
    Library* createLibrary(int kind) override
    {
        return makeLibrary ? makeLibrary(this, kind) : MidiDevice::createLibrary(kind);
    }

    std::function<std::unique_ptr<PatchDump>(MidiDevice*, int)> makePatchDump;
    std::function<Library*(MidiDevice*, int)> makeLibrary;
    std::map<uint16_t, int> bankTypes;
    std::set<std::string> validModels;
    std::set<uint16_t> userBanks;
    int patchDumpsCreated = 0;
};

} // namespace testsupport
