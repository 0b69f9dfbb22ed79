#pragma once
// A device for the editor's tests: no user files, value tables filled in
// code, bank sets built from plain name lists, and a program text the test
// chooses. Header only: the test binary links the MIDI library.
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeMidiDevice : public MidiDevice
{
public:
    FakeMidiDevice() : MidiDevice("Yamaha", "Zodover") { setUserFolder(std::string()); }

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
};

} // namespace testsupport
