#pragma once
// A device for the editor's tests: no user files, value tables filled in
// code, bank sets built from plain name lists, and a program text the test
// chooses. Header only: the test binary links the MIDI library.
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/MidiParam.h"
#include "midi/MidiPort.h"
#include "midi/PatchDump.h"
#include "midi/Sysex.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One message a spying device was asked to send, in the order asked.
struct SentMessage
{
    // "cc", "change", "request", "nrpn", "solo", "mute", "sysex"
    std::string kind;
    // short: the status byte.
    int status = -1;
    int channel = -1;
    // cc: controller and value byte; nrpn: the four bytes.
    int bytes[4] = {-1, -1, -1, -1};
    // change and request: the address; solo and mute: -1.
    int64_t address = -1;
    // change: the data bytes, 7 (or 4) bits each, most significant first.
    std::vector<int> data;
    // solo and mute: the part text and the switch.
    std::string what;
    bool on = false;

    // The data bytes read big-endian with `bitsPerByte` bits each.
    int64_t value(int bitsPerByte = 7) const
    {
        int64_t v = 0;
        for (int b : data)
            v = (v << bitsPerByte) | b;
        return v;
    }
};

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

    // ---- Spying: every guarded send is recorded and kept off the ports --------
    bool canSend(MidiOutPort& port, MidiMessage& message, SendMethod method) override
    {
        if (!spy)
            return MidiDevice::canSend(port, message, method);
        SentMessage m;
        m.kind = message.type() == 0xB0 ? "cc" : "short";
        m.status = message.status();
        m.channel = message.channel();
        m.bytes[0] = message.data1();
        m.bytes[1] = message.data2();
        record(std::move(m));
        return false;
    }
    bool canSend(MidiOutPort& port, Sysex& message, SendMethod method) override
    {
        if (!spy)
            return MidiDevice::canSend(port, message, method);
        SentMessage m;
        const int kindByte = message.size() > 2 ? message.byteAt(2) & 0x70 : -1;
        m.kind = kindByte == 0x10 ? "change" : kindByte == 0x30 ? "request" : "sysex";
        m.address = message.address();
        for (int i = 0; i < message.dataSize(); ++i)
            m.data.push_back(message.dataAt(i));
        record(std::move(m));
        return false;
    }
    bool canSend(MidiOutPort& port, NrpnMessage message, int channel, SendMethod method) override
    {
        if (!spy)
            return MidiDevice::canSend(port, message, channel, method);
        SentMessage m;
        m.kind = "nrpn";
        m.channel = channel;
        for (int i = 0; i < 4; ++i)
            m.bytes[i] = message.bytes[std::size_t(i)];
        record(std::move(m));
        return false;
    }
    void soloPart(const std::string& what, const Iter& iter, bool on) override
    {
        SentMessage m;
        m.kind = "solo";
        m.what = what;
        m.on = on;
        m.data.assign(iter.indices.begin(), iter.indices.end());
        record(std::move(m));
    }
    void mutePart(const std::string& what, const Iter& iter, bool on) override
    {
        SentMessage m;
        m.kind = "mute";
        m.what = what;
        m.on = on;
        m.data.assign(iter.indices.begin(), iter.indices.end());
        record(std::move(m));
    }
    // The kinds of the recorded messages, in order.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const SentMessage& m : sent)
            out.push_back(m.kind);
        return out;
    }
    void record(SentMessage m)
    {
        sent.push_back(std::move(m));
        if (onSent)
            onSent(sent.back());
    }
    bool spy = false;
    std::vector<SentMessage> sent;
    // Called with each recorded message.
    std::function<void(const SentMessage&)> onSent;

    std::function<std::unique_ptr<PatchDump>(MidiDevice*, int)> makePatchDump;
    std::function<Library*(MidiDevice*, int)> makeLibrary;
    std::map<uint16_t, int> bankTypes;
    std::set<std::string> validModels;
    std::set<uint16_t> userBanks;
    std::atomic<int> patchDumpsCreated{0}; // the painting and a transfer both ask
};

} // namespace testsupport
