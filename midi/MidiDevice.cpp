#include "midi/MidiDevice.h"

#include "core/CoreApp.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/StringUtils.h"
#include "midi/BulkDump.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiPort.h"
#include "midi/PatchDump.h"
#include "midi/SysexSignal.h"

#include <exception>
#include <unordered_map>

struct MidiDevice::impl
{
    explicit impl(MidiDevice* owner) : owner(owner), mainOut(static_cast<IMidiSender*>(owner)), request(owner) {}

    MidiDevice* owner;
    std::unordered_map<std::string, std::unique_ptr<DeviceTable>, qv::string_view_hash, qv::equal_to> tables;
    std::unordered_map<uint16_t, std::unique_ptr<DeviceBank>> banks;
    mutable IniFile ini;
    mutable MidiOutPort mainOut;
    mutable SysexSignal request;
};

namespace {

std::string deviceFolder(const std::string& model)
{
    CoreApp* app = CoreApp::instance();
    if (app == nullptr)
        return {};
    try {
        return CreatePath(qv::sprintf("%s/CMidiDevice/%s", app->configFolder(), ValidFilename(model)));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

MidiDevice::MidiDevice(const std::string& maker, const std::string& model)
    : m_maker(maker), m_model(model), m_userFolder(deviceFolder(model)), m_impl(std::make_unique<impl>(this))
{
}

MidiDevice::~MidiDevice() = default;

int MidiDevice::effectiveInChannel(int channel) const
{
    if (channel != -1)
        return channel;
    if (m_inChannel != -1)
        return m_inChannel;
    return m_outChannel;
}

int MidiDevice::effectiveOutChannel(int channel) const
{
    return channel == -1 ? m_outChannel : channel;
}

int MidiDevice::getIndexedAddress(unsigned, int)
{
    return -1;
}

std::string MidiDevice::modelName() const
{
    return m_model.empty() ? std::string("MIDI Device") : m_model;
}

// ---- the instrument's answers -----------------------------------------------------

bool MidiDevice::isUserBank(uint16_t)
{
    return false;
}

bool MidiDevice::isPresetBank(uint16_t)
{
    return false;
}

bool MidiDevice::isNameIgnored(const std::string&)
{
    return false;
}

bool MidiDevice::setBulkAddress(BulkDump&, unsigned)
{
    return true;
}

int MidiDevice::getPatchAddress(Patch)
{
    return -1;
}

int MidiDevice::getEditBuffer(int)
{
    return -1;
}

bool MidiDevice::hasDeviceId()
{
    return false;
}

std::optional<MidiParam> MidiDevice::deviceIdTestParam()
{
    return std::nullopt;
}

int MidiDevice::paramTimeout() const
{
    return 550;
}

int MidiDevice::bulkTimeout() const
{
    return 1100;
}

std::unique_ptr<PatchDump> MidiDevice::createPatchDump(int)
{
    return nullptr;
}

bool MidiDevice::acceptBulkFromPort(const Sysex&, MidiInPort&)
{
    return true;
}

std::string MidiDevice::getUserBankFile(uint16_t bank)
{
    if (m_userFolder.empty())
        return {};
    return qv::sprintf("%s/%04X.ini", m_userFolder, unsigned(bank));
}

// ---- description, banks and tables ------------------------------------------------

IniFile& MidiDevice::ini() const
{
    return m_impl->ini;
}

DeviceBank* MidiDevice::createBank(const std::string& name, uint16_t bank, int total)
{
    auto& slot = m_impl->banks[bank];
    if (!slot)
        slot = std::make_unique<DeviceBank>(this, name, bank, total);
    return slot.get();
}

bool MidiDevice::deleteBank(uint16_t bank)
{
    return m_impl->banks.erase(bank) > 0;
}

DeviceBank* MidiDevice::getBank(uint16_t bank) const
{
    const auto it = m_impl->banks.find(bank);
    return it == m_impl->banks.end() ? nullptr : it->second.get();
}

std::string MidiDevice::printBank(uint16_t bank) const
{
    if (const DeviceBank* b = getBank(bank)) {
        std::string text = b->name;
        qx<char>::replace(text, modelName(), "");
        return qx<char>::trim(text, ' ');
    }
    return qv::sprintf("%03d/%03d", bank >> 8, bank & 0xFF);
}

DeviceTable* MidiDevice::createTable(const std::string& name)
{
    const auto it = m_impl->tables.find(name);
    if (it != m_impl->tables.end())
        return it->second.get();
    auto table = std::make_unique<DeviceTable>(this, name);
    DeviceTable* result = table.get();
    m_impl->tables.emplace(name, std::move(table));
    return result;
}

DeviceTable* MidiDevice::getTable(const std::string& name) const
{
    const auto it = m_impl->tables.find(name);
    return it == m_impl->tables.end() ? nullptr : it->second.get();
}

std::string MidiDevice::printData(int value, const std::string& table)
{
    for (const TableData& entry : *createTable(table)) {
        if (entry.value == value)
            return entry.name;
    }
    return {};
}

int MidiDevice::getPrintedData(const std::string& text, const std::string& table)
{
    for (const TableData& entry : *createTable(table)) {
        if (entry.name == text)
            return entry.value;
    }
    return -1;
}

std::string MidiDevice::getUserTableFile(const std::string& name) const
{
    if (m_userFolder.empty())
        return {};
    return qv::sprintf("%s/%s.ini", m_userFolder, ValidFilename(name));
}

// ---- requests ----------------------------------------------------------------------

SysexSignal& MidiDevice::sysexSignal() const
{
    return m_impl->request;
}

bool MidiDevice::paramRequest(const MidiParam& param)
{
    if (!param.hasAddress())
        return false;
    Sysex message;
    message.createParamRequest(param);
    return !message.empty() && sendSysexMain(message, SendNormal);
}

bool MidiDevice::bulkRequest(int address)
{
    if (address == -1)
        return false;
    Sysex message;
    message.createBulkRequest(static_cast<uint32_t>(address));
    return !message.empty() && sendSysexMain(message, SendNormal);
}

bool MidiDevice::syncBulkRequest(BulkDump& dump, int address)
{
    return m_impl->request.bulkRequest(dump, address);
}

bool MidiDevice::bulkTransmit(BulkDump& dump, int address)
{
    if (address == -1 || !setBulkAddress(dump, static_cast<unsigned>(address)))
        return false;
    return bulkTransmit(dump);
}

bool MidiDevice::bulkTransmit(const BulkDump& dump)
{
    for (const Sysex& message : dump) {
        if (message.isValidBulk() && !sendSysexMain(message, SendNormal))
            return false;
    }
    return true;
}

bool MidiDevice::sendSysexMain(const Sysex& message, SendMethod method)
{
    Sysex copy(message); // the sender may alter what goes out
    return m_impl->mainOut.sendSysex(copy, method);
}

MidiOutPort& MidiDevice::mainOutPort() const
{
    return m_impl->mainOut;
}
