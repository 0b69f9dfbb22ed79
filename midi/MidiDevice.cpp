/*
 * Drives one MIDI instrument: it opens the ports, finds out by identity request which model
 * answers, and moves messages between instrument, auxiliary ports and application. Input arrives
 * in drvReceive on the MIDI thread, where processors, patch and NRPN tracking, forwarding and a
 * waiting request come before the rest is posted to the GUI thread and on to theMidiApp(). Guarded
 * output passes canSend, which asks the application. State shared between threads is kept in impl
 * as atomic words or behind locks. Posted tasks check the life token, so the device has to be
 * destroyed on the GUI thread.
 */
#include "midi/MidiDevice.h"

#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/IniFile.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/ResourceBuffer.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "core/XmlElement.h"
#include "midi/BulkDump.h"
#include "midi/MidiApp.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiPort.h"
#include "midi/PatchDump.h"
#include "midi/SysexSignal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct MidiDevice::impl
{
    explicit impl(MidiDevice* owner)
        : owner(owner), mainIn(owner), mainOut(static_cast<IMidiSender*>(owner)), in2(owner),
          out2(static_cast<IMidiSender*>(owner)), auxIn(owner), auxOut(static_cast<IMidiSender*>(owner)),
          request(owner)
    {
        for (auto& p : sent)
            p.store(Patch::none);
        for (auto& p : received)
            p.store(Patch::none);
        // Set bits mark all four bytes as missing. A MIDI data byte has bit 7 clear, so drvReceive
        // can tell from the mask 0x80808080 whether each byte has arrived.
        for (auto& n : nrpn)
            n.store(0xFFFFFFFFu);
    }

    MidiDevice* owner;
    // The ports go last: nothing may deliver into the device while the
    // rest is torn down.
    mutable MidiInPort mainIn;
    mutable MidiOutPort mainOut;
    mutable MidiInPort in2;
    mutable MidiOutPort out2;
    mutable MidiInPort auxIn;
    mutable MidiOutPort auxOut;
    // Value tables are made on first use, from the GUI thread and from the
    // workers that name the patches they transfer.
    mutable std::mutex tablesLock;
    // The maps hold pointers, so a table or bank keeps its address when more are added, and what
    // createTable and createBank returned stays valid.
    std::unordered_map<std::string, std::unique_ptr<DeviceTable>, qv::string_view_hash, qv::equal_to> tables;
    std::unordered_map<uint16_t, std::unique_ptr<DeviceBank>> banks;
    mutable XmlDocument xml;
    mutable IniFile ini;
    mutable SysexSignal request;

    // Per channel: the patch last sent and received, the NRPN bytes last
    // received (byte i of the message in bits 8i..8i+7). Written from the
    // MIDI thread and from senders, so each is one atomic word.
    std::array<std::atomic<uint32_t>, 16> sent;
    std::array<std::atomic<uint32_t>, 16> received;
    std::array<std::atomic<uint32_t>, 16> nrpn;

    // Read for every short message on the MIDI thread; changed on the GUI
    // thread, which waits for running calls.
    std::shared_mutex processorLock;
    std::vector<IMidiProcessor*> processors;

    // The connected model and the version (the version also comes from the
    // MIDI thread).
    mutable std::mutex stateLock;
    std::string connectedModel;
    std::string version;

    // Whether the auxiliary input names the main input's system port (the
    // MIDI thread must not read port names, which the GUI thread changes).
    std::atomic<bool> auxInIsMain{true};

    // Tasks posted to the GUI thread hold a weak reference to this.
    std::shared_ptr<int> life = std::make_shared<int>(0);
};

namespace {

// Extra pause in milliseconds after raw bytes, picked by m_bulkInterval: steps of 10 up to index
// 10 (100), then steps of 100 up to index 18 (900). waitSysex adds nothing for an index outside
// the table.
const int g_bulk_intervals[19] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900};
std::atomic<bool> g_first_connect{false};

void defaultSleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Keeps the GUI responsive while waiting on the GUI thread (queued tasks and
// native events at least every 16 ms); elsewhere a plain sleep.
void defaultEventWait(int ms)
{
    CoreApp::repeatProcessEvents(ms);
}

std::atomic<MidiDevice::SleepFunction> g_eventWait{nullptr};
std::atomic<MidiDevice::SleepFunction> g_sysexSleep{nullptr};

void eventWait(int ms)
{
    const MidiDevice::SleepFunction f = g_eventWait.load();
    (f ? f : defaultEventWait)(ms);
}

// Changes the bits of `mask` of an atomic word to `bits`; returns the new
// value.
uint32_t updateWord(std::atomic<uint32_t>& word, uint32_t mask, uint32_t bits)
{
    uint32_t old = word.load();
    uint32_t next;
    // On failure compare_exchange_weak reloads old and next is worked out again from it, so a byte
    // that another thread has just written is kept. For example, old 0x00570503 with mask 0xFF and
    // bits 0x07 gives 0x00570507.
    do {
        next = (old & ~mask) | (bits & mask);
    } while (!word.compare_exchange_weak(old, next));
    return next;
}

// Applies a program change or bank select to the channel's patch; returns
// the new patch, or nothing for any other message.
std::optional<Patch> readPatchMessage(std::array<std::atomic<uint32_t>, 16>& table, MidiMessage m)
{
    // The message must be a channel message, which both callers check first; the channel then lies
    // in 0-15 and fits the table.
    auto& word = table[std::size_t(m.channel())];
    // The word holds the bank MSB in bits 16-23, the LSB in bits 8-15 and the program in bits 0-7:
    // bank select 87 and 5, then program 3, make 0x00570503. Each mask also covers the top byte,
    // so the first of these messages clears it.
    if (m.type() == 0xC0)
        return Patch(updateWord(word, 0xFF0000FFu, m.data1()));
    if (m.type() == 0xB0 && m.data1() == 0)
        return Patch(updateWord(word, 0xFF000000u | 0xFF0000u, uint32_t(m.data2()) << 16));
    if (m.type() == 0xB0 && m.data1() == 32)
        return Patch(updateWord(word, 0xFF000000u | 0xFF00u, uint32_t(m.data2()) << 8));
    return std::nullopt;
}

bool isIdentityReply(std::span<const uint8_t> b)
{
    return b.size() >= 5 && b[0] == 0xF0 && b.back() == 0xF7 && b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x02;
}

std::string readPortSetting(const char* key)
{
    CoreApp* app = CoreApp::instance();
    return app ? app->readProfileString("", key, "") : std::string();
}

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

MidiDevice::BusyCursorFunction MidiDevice::busyCursor = nullptr;

MidiDevice::MidiDevice(const std::string& maker, const std::string& model)
    : m_noModel(model.empty()), m_maker(maker), m_model(model), m_userFolder(deviceFolder(model)),
      m_impl(std::make_unique<impl>(this))
{
    m_impl->ini.addString(LoadResourceString("midi-data.ini"));
}

MidiDevice::~MidiDevice()
{
    // No delivery may reach a half-destroyed device.
    closePorts();
}

// An explicit channel wins, then the input channel, then the output channel. With -1 asked for,
// m_inChannel -1 and m_outChannel 4 the result is 4.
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

// Finds or creates: for a bank number already in the map the existing object comes back, and name
// and total are not applied to it. The device owns the bank, so the pointer is good until
// deleteBank or the end of the device.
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

// The lock is held while the table is constructed, so two threads asking for one name get one
// table. DeviceTable's constructor must therefore not call createTable or getTable on this device,
// because the mutex is not recursive.
DeviceTable* MidiDevice::createTable(const std::string& name)
{
    const std::lock_guard lock(m_impl->tablesLock);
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
    const std::lock_guard lock(m_impl->tablesLock);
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

// The reverse of printData: the text must equal an entry's name exactly, and -1 means not found.
// An entry whose own value is -1 cannot be told from that.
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

// Just sends the question; true means that it went out. The answer comes later through drvReceive,
// whereas syncParamRequest waits for it.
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
    // Messages that are not valid bulk are skipped. The first refused send ends the transfer with
    // false, and what went out before it is not taken back; a dump without valid messages gives
    // true.
    for (const Sysex& message : dump) {
        if (message.isValidBulk() && !sendSysexMain(message, SendNormal))
            return false;
    }
    return true;
}

// Requests, parameter changes and dumps leave through here, so canSend can put the device number
// into each of them. It changes the copy, and a dump can be sent again with its own bytes intact.
bool MidiDevice::sendSysexMain(const Sysex& message, SendMethod method)
{
    Sysex copy(message); // the sender may alter what goes out
    return m_impl->mainOut.sendSysex(copy, method);
}

MidiOutPort& MidiDevice::mainOutPort() const
{
    return m_impl->mainOut;
}

// ---- description resources ---------------------------------------------------------

bool MidiDevice::addIni(std::string_view text)
{
    return m_impl->ini.addString(text);
}

void MidiDevice::addXml(std::string_view text)
{
    m_impl->xml.addString(text);
}

XmlDocument& MidiDevice::xml() const
{
    return m_impl->xml;
}

// ---- ports and settings --------------------------------------------------------------

MidiInPort& MidiDevice::mainInPort() const
{
    return m_impl->mainIn;
}

MidiInPort& MidiDevice::secondaryInPort() const
{
    return m_impl->in2;
}

MidiOutPort& MidiDevice::secondaryOutPort() const
{
    return m_impl->out2;
}

MidiInPort& MidiDevice::auxInPort() const
{
    return m_impl->auxIn;
}

MidiOutPort& MidiDevice::auxOutPort() const
{
    return m_impl->auxOut;
}

namespace {

void portFromRegistry(MidiPort& port, const char* key)
{
    port.close();
    port.name = readPortSetting(key);
}

} // namespace

void MidiDevice::fromRegistry()
{
    CoreApp* app = CoreApp::instance();
    if (app == nullptr)
        return;
    m_bulkInterval = app->readProfileInt("", "BulkInterval", 0);
    m_deviceId = static_cast<int8_t>(app->readProfileInt("", "DeviceId", 0));
    if (hasRec8())
        m_receiveType = app->readProfileInt("", "ReceiveType", m_receiveType);
    portFromRegistry(m_impl->mainIn, "MidiIn");
    portFromRegistry(m_impl->mainOut, "MidiOut");
    portFromRegistry(m_impl->in2, "MidiIn2");
    portFromRegistry(m_impl->out2, "MidiOut2");
    portFromRegistry(m_impl->auxIn, "AuxIn");
    portFromRegistry(m_impl->auxOut, "AuxOut");
    // Compared here on the GUI thread and stored as an atomic flag; setPorts and openPorts repeat
    // this because each can follow a change of names.
    m_impl->auxInIsMain = m_impl->auxIn.name == m_impl->mainIn.name;
    // A device without a model builds its banks from the instrument file
    // chosen last.
    if (m_noModel) {
        const std::string file = app->readProfileString("MidiDevice", "InsFile", "");
        const std::string model = app->readProfileString("MidiDevice", "InsModel", "");
        loadInsFile(file, model);
    }
}

void MidiDevice::toRegistry()
{
    CoreApp* app = CoreApp::instance();
    if (app == nullptr)
        return;
    app->writeProfileInt("", "BulkInterval", m_bulkInterval);
    app->writeProfileInt("", "DeviceId", m_deviceId);
    if (hasRec8())
        app->writeProfileInt("", "ReceiveType", m_receiveType);
    app->writeProfileString("", "MidiIn", m_impl->mainIn.name);
    app->writeProfileString("", "MidiOut", m_impl->mainOut.name);
    app->writeProfileString("", "MidiIn2", m_impl->in2.name);
    app->writeProfileString("", "MidiOut2", m_impl->out2.name);
    app->writeProfileString("", "AuxIn", m_impl->auxIn.name);
    app->writeProfileString("", "AuxOut", m_impl->auxOut.name);
}

void MidiDevice::openPorts()
{
    InitMidiPorts();
    impl& d = *m_impl;
    d.auxInIsMain = d.auxIn.name == d.mainIn.name;
    d.mainIn.open();
    d.mainOut.open();
    if (hasSecondaryPorts()) {
        // A second port that names the same system port as the main one stays closed, so that its
        // traffic is not taken in twice.
        if (d.in2.name != d.mainIn.name)
            d.in2.open();
        if (d.out2.name != d.mainOut.name)
            d.out2.open();
    }
    if (isToneGenerator() && d.auxIn.name != d.mainIn.name)
        d.auxIn.open();
    if (hasKeyboard() && d.auxOut.name != d.mainOut.name)
        d.auxOut.open();
}

void MidiDevice::closePorts()
{
    m_impl->mainIn.close();
    m_impl->mainOut.close();
    m_impl->in2.close();
    m_impl->out2.close();
    m_impl->auxIn.close();
    m_impl->auxOut.close();
}

// Leaves both ports closed under their new names; openPorts or deviceConnect opens them. With one
// name empty the method stops early, so the pair stored in the profile stays as it was.
void MidiDevice::setPorts(const std::string& in, const std::string& out)
{
    m_impl->mainIn.close();
    m_impl->mainIn.name = in;
    m_impl->mainOut.close();
    m_impl->mainOut.name = out;
    m_impl->auxInIsMain = m_impl->auxIn.name == in;
    if (in.empty() || out.empty())
        return;
    setSecondaryPorts();
    if (CoreApp* app = CoreApp::instance()) {
        app->writeProfileString("", "MidiIn", in);
        app->writeProfileString("", "MidiOut", out);
    }
}

std::string MidiDevice::printAuxType() const
{
    return m_auxType != 0 ? "Remote" : "Auxiliary";
}

// ---- connection -------------------------------------------------------------------------

void MidiDevice::setEventWaitFunction(SleepFunction f)
{
    g_eventWait = f;
}

void MidiDevice::setSysexSleepFunction(SleepFunction f)
{
    g_sysexSleep = f;
}

void MidiDevice::resetFirstConnect()
{
    g_first_connect = false;
}

bool MidiDevice::isConnected() const
{
    std::lock_guard lock(m_impl->stateLock);
    return !m_impl->connectedModel.empty();
}

std::string MidiDevice::connectedModel() const
{
    std::lock_guard lock(m_impl->stateLock);
    return m_impl->connectedModel;
}

std::string MidiDevice::version() const
{
    std::lock_guard lock(m_impl->stateLock);
    return m_impl->version;
}

// Connects to a model or, with an empty name, disconnects. The state is set under stateLock, but
// the lock is released before syncReadVersion and the hooks run: they may ask for version() or
// connectedModel(), which take the same mutex.
void MidiDevice::connectModel(const std::string& model)
{
    {
        std::lock_guard lock(m_impl->stateLock);
        // A repeated identity reply with the same model ends here, so the connect hooks run once
        // per connection.
        if (model == m_impl->connectedModel)
            return;
        m_impl->connectedModel = model;
        if (model.empty())
            m_impl->version.clear();
    }
    if (model.empty()) {
        onDeviceDisconnect();
        connection(false, false);
        return;
    }
    const std::string v = syncReadVersion();
    // An empty answer keeps the version that drvReceive may already have read from the identity
    // reply.
    if (!v.empty()) {
        std::lock_guard lock(m_impl->stateLock);
        m_impl->version = v;
    }
    // exchange returns the old flag, so just the first connection of the process sees true, until
    // resetFirstConnect.
    const bool first = !g_first_connect.exchange(true);
    onDeviceConnect(first);
    connection(true, first);
}

void MidiDevice::deviceDisconnect()
{
    // Disconnecting comes first, so onDeviceDisconnect runs before the ports are closed.
    connectModel("");
    closePorts();
}

// Opens the ports and returns; asking for the identity happens in a posted task. Clearing the
// model first makes the same instrument count as a new connection, as connectModel otherwise
// ignores an unchanged name.
void MidiDevice::deviceConnect()
{
    connectModel("");
    openPorts();
    if (!m_impl->mainIn.isOpen() || !m_impl->mainOut.isOpen())
        return;
    std::weak_ptr<int> life = m_impl->life;
    CoreApp::post([this, life] {
        // Three tries, after 300, 900 and 1900 ms of waiting in all, plus the time that unanswered
        // requests take. eventWait runs queued tasks and events, in which the device may be
        // destroyed, so life is checked again before the device is used.
        for (const int wait : {300, 600, 1000}) {
            if (life.expired())
                return;
            eventWait(wait);
            if (life.expired())
                return;
            const std::string model = syncIdRequest(nullptr, nullptr);
            if (!model.empty()) {
                connectModel(model);
                return;
            }
        }
    });
}

bool MidiDevice::verifyConnection()
{
    if (busyCursor)
        busyCursor(true);
    std::string model = syncIdRequest(nullptr, nullptr);
    // One silent request is not taken as a loss: after a second of waiting the instrument is asked
    // once more.
    if (model.empty()) {
        eventWait(1000);
        model = syncIdRequest(nullptr, nullptr);
    }
    if (busyCursor)
        busyCursor(false);
    if (!model.empty() && model == connectedModel())
        return true;
    deviceDisconnect();
    qv::warning(qv::sprintf("%s is not connected!", modelName()), "");
    return false;
}

std::string MidiDevice::connectionStatus() const
{
    std::lock_guard lock(m_impl->stateLock);
    if (m_impl->connectedModel.empty())
        return "Not connected";
    std::string text = m_impl->connectedModel;
    if (!m_impl->version.empty())
        text += " v" + m_impl->version;
    return text + " connected";
}

std::string MidiDevice::syncIdRequest(MidiOutPort* port, std::string* inPortName)
{
    return m_impl->request.idRequest(port, inPortName);
}

bool MidiDevice::isGMBank(uint16_t bank)
{
    return bank == 0x7F00 || bank == 0;
}

// ---- parameters -------------------------------------------------------------------------

int MidiDevice::syncParamRequest(const MidiParam& param, int defaultValue)
{
    // The request object waits while drvReceive, on the MIDI thread, hands it the answer through
    // onSysex. Called on the MIDI thread itself, it would hold up the very answer it waits for.
    return m_impl->request.paramRequest(param, defaultValue);
}

int MidiDevice::syncParamsRequest(std::span<const MidiParam> params)
{
    return m_impl->request.paramsRequest(params);
}

bool MidiDevice::paramChange(const MidiParam& param, int value, SendMethod method)
{
    if (!param.hasAddress())
        return false;
    Sysex message;
    message.createParamChange(param, value);
    return !message.empty() && sendSysexMain(message, method);
}

void MidiDevice::setStringParam(unsigned address, int length, const std::string& text)
{
    // One parameter change per character, at consecutive addresses: "AB" with length 4 sends 65,
    // 66, 0, 0, and text beyond length is not sent. The unsigned char cast keeps characters above
    // 127 from becoming negative values.
    for (int i = 0; i < length; ++i) {
        const MidiParam param(static_cast<int32_t>(address + unsigned(i)), 1, false);
        if (!param.hasAddress())
            continue;
        const int value = std::size_t(i) < text.size() ? static_cast<unsigned char>(text[std::size_t(i)]) : 0;
        paramChange(param, value, SendNormal);
    }
}

std::string MidiDevice::getStringParam(unsigned address, int length)
{
    if (length < 1)
        return {};
    // Positions with no answer (-1) or a zero stay blank, and trimming then takes the blanks off
    // the ends. Each character costs a request of its own.
    std::string text(std::size_t(length), ' ');
    for (int i = 0; i < length; ++i) {
        const MidiParam param(static_cast<int32_t>(address + unsigned(i)), 1, false);
        const int value = m_impl->request.paramRequest(param, -1);
        if (value > 0)
            text[std::size_t(i)] = static_cast<char>(value);
    }
    return qx<char>::trim(text, ' ');
}

void MidiDevice::setParamBit(const MidiParam& param, int bit, bool on)
{
    // Bit 31 is shut out because it is the sign bit of int.
    if (!param.hasAddress() || bit < 0 || bit > 30)
        return;
    const int value = m_impl->request.paramRequest(param, -1);
    // Without the current value the other bits are unknown, so nothing is written. Setting bit 2
    // of 9 sends 13, clearing bit 3 of 9 sends 1.
    if (value == -1)
        return;
    paramChange(param, on ? (value | (1 << bit)) : (value & ~(1 << bit)), SendNormal);
}

bool MidiDevice::bulkTransmitAltered(std::span<const Sysex> altered, unsigned address)
{
    if (address == unsigned(-1))
        return false;
    // Fetches the instrument's present dump and overwrites just the changed messages, so that
    // everything else at this address goes back as it was read.
    BulkDump dump(this);
    if (!m_impl->request.bulkRequest(dump, static_cast<int>(address)))
        return false;
    return bulkTransmitAltered(dump, altered, address);
}

bool MidiDevice::bulkTransmitAltered(BulkDump& dump, std::span<const Sysex> altered, unsigned address)
{
    // Matching is by address and has to come before setBulkAddress, which may move the dump
    // elsewhere. The first message with that address is replaced; a change that matches none is
    // left out, and of two changes for one address the later wins.
    for (const Sysex& change : altered) {
        const int at = change.address();
        for (Sysex& message : dump) {
            if (message.address() == at) {
                message.copySysex(change);
                break;
            }
        }
    }
    if (address == unsigned(-1) || !setBulkAddress(dump, address))
        return false;
    return bulkTransmit(static_cast<const BulkDump&>(dump));
}

namespace {

bool transmitBytes(MidiDevice& device, std::span<const uint8_t> bytes, unsigned address)
{
    BulkDump dump(&device);
    dump.fromBuffer(bytes);
    if (address == unsigned(-1) || !device.setBulkAddress(dump, address))
        return false;
    return device.bulkTransmit(static_cast<const BulkDump&>(dump));
}

} // namespace

bool MidiDevice::transmitFile(const std::string& path, unsigned address)
{
    std::vector<uint8_t> bytes;
    if (!qv::file_to_buffer(path, bytes))
        return false;
    return transmitBytes(*this, bytes, address);
}

bool MidiDevice::transmitString(std::string_view hex, unsigned address)
{
    const Buffer bytes = Buffer::fromString(hex);
    return transmitBytes(*this, std::span<const uint8_t>(bytes.data(), bytes.size()), address);
}

void MidiDevice::setLocalControl(int channel, bool on)
{
    m_impl->mainOut.sendLocalControl(on, channel);
}

void MidiDevice::initBankMsb()
{
    // Clears the top byte and the bank MSB and leaves LSB and program alone: 0x00570503 becomes
    // 0x00000503, as though each channel had seen a bank select MSB of 0.
    for (auto& word : m_impl->sent)
        updateWord(word, 0xFFFF0000u, 0);
    for (auto& word : m_impl->received)
        updateWord(word, 0xFFFF0000u, 0);
}

Patch MidiDevice::sentPatch(int channel) const
{
    return channel >= 0 && channel < 16 ? Patch(m_impl->sent[std::size_t(channel)].load()) : Patch();
}

Patch MidiDevice::receivedPatch(int channel) const
{
    return channel >= 0 && channel < 16 ? Patch(m_impl->received[std::size_t(channel)].load()) : Patch();
}

void MidiDevice::storePatchName(Patch patch, const std::string& name)
{
    if (DeviceBank* bank = getBank(static_cast<uint16_t>(patch.bank())))
        bank->store(patch.program(), name);
}

std::string MidiDevice::getMacroFile() const
{
    if (m_userFolder.empty())
        return {};
    return m_userFolder + "/macro.dat";
}

// ---- processors ---------------------------------------------------------------------------

void MidiDevice::addMidiProcessor(IMidiProcessor* processor)
{
    // Exclusive, so it waits until drvReceive has left its loop over the processors. A processor
    // must not add or remove one from inside processMidiInput: its thread holds the shared lock
    // and would wait for itself.
    std::unique_lock lock(m_impl->processorLock);
    auto& list = m_impl->processors;
    if (processor && std::find(list.begin(), list.end(), processor) == list.end())
        list.push_back(processor);
}

void MidiDevice::removeMidiProcessor(IMidiProcessor* processor)
{
    // Once this method returns, no call into the processor is running and none can begin, so its
    // owner may destroy it.
    std::unique_lock lock(m_impl->processorLock);
    auto& list = m_impl->processors;
    const auto it = std::find(list.begin(), list.end(), processor);
    if (it != list.end())
        list.erase(it);
}

// ---- printing ------------------------------------------------------------------------------

std::string MidiDevice::PrintProgram(Patch patch, int type)
{
    // Programs count from 0 and print from 1. Program 74 gives 075, E11 in groups of 16 and B23 in
    // groups of eight: 74 / 64 is 1 (B), 74 / 8 % 8 + 1 is 2 and 74 % 8 + 1 is 3.
    const int p = patch.program();
    switch (type) {
    case ProgramNumber:
        return qv::sprintf("%d", p + 1);
    case ProgramNumber2:
        return qv::sprintf("%02d", p + 1);
    case ProgramNumber3:
        return qv::sprintf("%03d", p + 1);
    case ProgramLetter:
        return qv::sprintf("%c%02d", char('A' + p / 16), p % 16 + 1);
    case ProgramNumberLetter:
        return qv::sprintf("%03d (%c%02d)", p + 1, char('A' + p / 16), p % 16 + 1);
    case ProgramLetterOctal:
        return qv::sprintf("%c%d%d", char('A' + p / 64), (p / 8) % 8 + 1, p % 8 + 1);
    case ProgramNumberLetterOctal:
        return qv::sprintf("%03d (%c%d%d)", p + 1, char('A' + p / 64), (p / 8) % 8 + 1, p % 8 + 1);
    default:
        return std::to_string(p);
    }
}

std::string MidiDevice::printBankMidi(uint16_t bank)
{
    return qv::sprintf("%03d/%03d", bank >> 8, bank & 0xFF);
}

std::string MidiDevice::printPatchMidi(Patch patch)
{
    return patch.toString();
}

std::string MidiDevice::printProgram(Patch patch)
{
    return qv::sprintf("%03d", patch.program() + 1);
}

std::string MidiDevice::printPatch(Patch patch)
{
    return printBank(static_cast<uint16_t>(patch.bank())) + ":" + printProgram(patch);
}

// ---- receive path ----------------------------------------------------------------------------

namespace {

// Posts `call(device, port)` to the GUI thread; dropped when the device or
// the port is gone by then.
template <class Port, class F>
void postToPort(const std::shared_ptr<int>& life, Port& port, F&& call)
{
    // The task keeps the port's serial, not a reference, because the port may be gone before the
    // GUI thread gets to it. The serial was taken from a Port, so the cast back from MidiPort
    // holds.
    std::weak_ptr<int> alive = life;
    const uint64_t serial = port.serial();
    CoreApp::post([alive, serial, call = std::forward<F>(call)]() mutable {
        if (alive.expired())
            return;
        if (MidiPort* p = MidiPort::find(serial))
            call(static_cast<Port&>(*p));
    });
}

} // namespace

// Runs for each short message in a fixed order: processors, patch and NRPN tracking, forwarding to
// the other port, delivery. Forwarding sends the message as it came, so bank selects and NRPN
// controllers pass through even though tracking keeps them from onReceive as single messages.
void MidiDevice::drvReceive(MidiInPort& port, MidiMessage message)
{
    impl& d = *m_impl;
    const uint8_t s = message.status();
    // Real-time messages (F8 and up) skip the processors and, by the deliver flag below, the GUI
    // thread too, so a running clock does not fill the task queue.
    if (s < 0xF8) {
        bool pass = true;
        {
            std::shared_lock lock(d.processorLock);
            // The call stands left of &&, so a processor still sees the message after an earlier
            // one has said no; one false is enough to stop it.
            for (IMidiProcessor* p : d.processors)
                pass = p->processMidiInput(port, message) && pass;
        }
        if (!pass)
            return;
    }

    bool deliver = s < 0xF8;
    const bool channelMessage = s >= 0x80 && s < 0xF0;
    if (channelMessage) {
        const int c = message.channel();
        if (const std::optional<Patch> patch = readPatchMessage(d.received, message)) {
            deliver = false;
            // Bank selects are just remembered. The program change reports bank and program
            // together, and nothing is reported while the patch is incomplete.
            if (message.type() == 0xC0 && patch->isComplete()) {
                postToPort(d.life, port, [this, p = *patch, c](MidiInPort& in) { onReceive(in, p, c); });
            }
        } else if (message.type() == 0xB0) {
            const int cc = message.data1();
            // Controllers 99 and 98 carry the NRPN number, 6 and 38 its value, high part first;
            // they land in bytes 0 to 3 of the channel's word.
            const int byte = cc == 99 ? 0 : cc == 98 ? 1 : cc == 6 ? 2 : cc == 38 ? 3 : -1;
            if (byte >= 0) {
                deliver = false;
                const uint32_t shift = uint32_t(byte) * 8;
                const uint32_t word = updateWord(d.nrpn[std::size_t(c)], 0xFFu << shift, uint32_t(message.data2()) << shift);
                // Controller 38 finishes the message. The sequence 99=1, 98=8, 6=64, 38=0 builds
                // 0x00400801 and is reported; a missing byte still has bit 7 set and blocks it.
                // The bytes stay stored, so another 6 and 38 reach the same parameter without a
                // new 99 and 98.
                if (cc == 38 && (word & 0x80808080u) == 0) {
                    const NrpnMessage nrpn(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
                    postToPort(d.life, port, [this, nrpn, c](MidiInPort& in) { onReceive(in, nrpn, c); });
                }
            }
        }
    }

    if (m_auxType == 0 && (channelMessage || s == 0xF8)) {
        if (port == d.mainIn && hasKeyboard() && d.auxOut.isOpen()) {
            d.auxOut.drvSend(message);
        } else if (port == d.auxIn && !d.auxInIsMain && d.mainOut.isOpen()) {
            // With eight set, one message becomes eight on channels 0 to 7: 92 3C 40 goes out as
            // 90 3C 40 up to 97 3C 40. Clock (F8) has no channel and is sent once.
            const bool eight = channelMessage && hasRec8() && m_receiveType == 1;
            std::weak_ptr<int> alive = d.life;
            CoreApp::post([this, alive, message, eight] {
                if (alive.expired())
                    return;
                if (!eight) {
                    m_impl->mainOut.drvSend(message);
                    return;
                }
                for (uint8_t ch = 0; ch < 8; ++ch)
                    m_impl->mainOut.drvSend(MidiMessage(uint8_t((message.status() & 0xF0) | ch), message.data1(),
                                                        message.data2()));
            });
        }
    }

    if (deliver)
        postToPort(d.life, port, [this, message](MidiInPort& in) { onReceive(in, message); });
}

void MidiDevice::drvReceive(MidiInPort& port, std::span<const uint8_t> bytes)
{
    impl& d = *m_impl;
    // Identity replies are handled first and stop here in every case, so neither the panels nor a
    // request waiting for other data receives them.
    if (isIdentityReply(bytes)) {
        const std::string model = checkId(bytes);
        if (model.empty())
            return;
        const std::string v = checkVersion(bytes);
        if (!v.empty()) {
            std::lock_guard lock(d.stateLock);
            d.version = v;
        }
        // A running identity request takes model and port itself, also from ports other than the
        // main one. Without one, a reply on the main input connects the device; this is posted
        // because connectModel runs hooks and may wait for answers, which would block this thread.
        if (d.request.waitsId()) {
            d.request.onId(model, port);
        } else if (port == d.mainIn) {
            std::weak_ptr<int> alive = d.life;
            CoreApp::post([this, alive, model] {
                if (!alive.expired())
                    connectModel(model);
            });
        }
        return;
    }
    // While a request waits, each message goes to it alone: nothing is forwarded or shown.
    if (d.request.waitsSysex()) {
        d.request.onSysex(Sysex(bytes), port);
        return;
    }
    if (port == d.auxIn && !d.auxInIsMain && m_auxType == 0 && d.mainOut.isOpen()) {
        std::weak_ptr<int> alive = d.life;
        // The span does not own its bytes, so a task that runs later needs a copy of its own.
        CoreApp::post([this, alive, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
            if (!alive.expired())
                m_impl->mainOut.drvSend(std::span<const uint8_t>(copy));
        });
    }
    postToPort(d.life, port, [this, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())](MidiInPort& in) {
        // Messages without data and valid bulk data are dropped here; other messages go on to
        // onReceive.
        const Sysex message{std::span<const uint8_t>(copy)};
        if (message.dataLength() > 0 && !message.isValidBulk())
            onReceive(in, message);
    });
}

void MidiDevice::onReceive(MidiInPort& port, MidiMessage message)
{
    if (MidiApp* app = theMidiApp())
        app->onReceive(port, message);
}

void MidiDevice::onReceive(MidiInPort& port, const Sysex& message)
{
    if (MidiApp* app = theMidiApp())
        app->onReceive(port, message);
}

void MidiDevice::onReceive(MidiInPort& port, Patch patch, int channel)
{
    if (MidiApp* app = theMidiApp())
        app->onReceive(port, patch, channel);
}

void MidiDevice::onReceive(MidiInPort& port, NrpnMessage message, int channel)
{
    if (MidiApp* app = theMidiApp())
        app->onReceive(port, message, channel);
}

// ---- send path -------------------------------------------------------------------------------

void MidiDevice::waitSysex(std::span<const uint8_t> bytes)
{
    // The pause grows with the size: 256 bytes with m_bulkInterval 3 wait 16 + 30 = 46 ms, while
    // fewer than 16 bytes at index 0 do not wait. The output port calls this under its send lock,
    // so other senders on that port wait too.
    int ms = static_cast<int>(bytes.size() / 16);
    if (m_bulkInterval >= 0 && m_bulkInterval < 19)
        ms += g_bulk_intervals[m_bulkInterval];
    if (ms <= 0)
        return;
    const SleepFunction f = g_sysexSleep.load();
    (f ? f : defaultSleep)(ms);
}

bool MidiDevice::canSend(MidiOutPort& port, MidiMessage& message, SendMethod method)
{
    if (message.status() >= 0x80 && message.status() < 0xF0) {
        // Bank selects are stored and held back. A program change that completes the patch goes
        // out as a whole patch through sendPatch, and false then keeps the port from sending the
        // program change a second time.
        if (const std::optional<Patch> patch = readPatchMessage(m_impl->sent, message)) {
            if (message.type() == 0xC0 && patch->isComplete()) {
                Patch p = *patch;
                port.sendPatch(p, message.channel(), SendNormal);
            }
            return false;
        }
    }
    MidiApp* app = theMidiApp();
    return app == nullptr || app->canSend(port, message, method);
}

bool MidiDevice::canSend(MidiOutPort& port, Sysex& message, SendMethod method)
{
    MidiApp* app = theMidiApp();
    const bool allowed = app == nullptr || app->canSend(port, message, method);
    // The device number is set after the application's answer, so it overrides whatever the
    // application put there; a refused message does not get it.
    if (allowed && hasDeviceId())
        message.setDeviceId(deviceId());
    return allowed;
}

bool MidiDevice::canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method)
{
    MidiApp* app = theMidiApp();
    return app == nullptr || app->canSend(port, patch, channel, method);
}

bool MidiDevice::canSend(MidiOutPort& port, NrpnMessage message, int channel, SendMethod method)
{
    MidiApp* app = theMidiApp();
    return app == nullptr || app->canSend(port, message, channel, method);
}

void MidiDevice::onSend(MidiOutPort& port, MidiMessage message)
{
    if (MidiApp* app = theMidiApp())
        app->onSend(port, message);
}

void MidiDevice::onSend(MidiOutPort& port, const Sysex& message)
{
    if (MidiApp* app = theMidiApp())
        app->onSend(port, message);
}

void MidiDevice::onSend(MidiOutPort& port, Patch patch, int channel)
{
    if (MidiApp* app = theMidiApp())
        app->onSend(port, patch, channel);
}

void MidiDevice::onSend(MidiOutPort& port, NrpnMessage message, int channel)
{
    if (MidiApp* app = theMidiApp())
        app->onSend(port, message, channel);
}

// ---- more of the instrument's answers ----------------------------------------------------------

bool MidiDevice::validModel(const std::string& model)
{
    return !model.empty();
}

bool MidiDevice::hasSecondaryPorts()
{
    return false;
}

bool MidiDevice::hasKeyboard()
{
    return true;
}

bool MidiDevice::isToneGenerator()
{
    return true;
}

bool MidiDevice::hasRec8()
{
    return false;
}

void MidiDevice::setSecondaryPorts() {}

int MidiDevice::bulkRequestDelay() const
{
    return 800;
}

std::string MidiDevice::patchRequestText() const
{
    return {};
}

std::string MidiDevice::checkId(std::span<const uint8_t>)
{
    // Recognising a reply is up to the model class: with the empty name returned here, drvReceive
    // drops each identity reply and nothing connects by it.
    return {};
}

std::string MidiDevice::checkVersion(std::span<const uint8_t>)
{
    return {};
}

std::string MidiDevice::syncReadVersion()
{
    return {};
}

void MidiDevice::onDeviceConnect(bool) {}

void MidiDevice::onDeviceDisconnect() {}

// ---- modes, bank kinds, parts, storing and the surface (a generic device has none) -------

void MidiDevice::patchChangeByType(int, int) {}

int MidiDevice::getMode()
{
    return -1;
}

void MidiDevice::setMode(int) {}

int MidiDevice::getDumpTypeMode(int)
{
    return -1;
}

int MidiDevice::getBankMode(uint16_t)
{
    return -1;
}

std::string MidiDevice::printMode(int)
{
    return {};
}

int MidiDevice::bankType(uint16_t)
{
    return -1;
}

std::string MidiDevice::bankTypeName(int)
{
    return {};
}

void MidiDevice::cancelSoloMute(const std::string&, const Iter&) {}

void MidiDevice::mutePart(const std::string&, const Iter&, bool) {}

void MidiDevice::soloPart(const std::string&, const Iter&, bool) {}

void MidiDevice::onSoloMuteChanged(const std::string&, const Iter&) {}

Library* MidiDevice::createLibrary(int)
{
    return nullptr;
}

MidiDevice::BankPatchGroupFactory MidiDevice::bankPatchGroupFactory = nullptr;

BankPatchGroup* MidiDevice::createBankPatchGroup(uint16_t bank)
{
    BankPatchGroupFactory factory = bankPatchGroupFactory;
    return factory != nullptr ? factory(this, bank) : nullptr;
}

void MidiDevice::storeAllPatches() {}

void MidiDevice::storePatch(Patch) {}

void MidiDevice::storeGlobal() {}

void MidiDevice::enableRemote(bool) {}

void MidiDevice::clearText() {}

void MidiDevice::writeText(int, int, int, std::string_view) {}

void MidiDevice::setVU(int, int) {}

void MidiDevice::setLed(int, LedState) {}

// ---- bank lists --------------------------------------------------------------------------

void MidiDevice::loadBankSet(const std::string& name)
{
    // Loading the list creates the banks; the set itself is not kept.
    BankSet set(this, name);
}

void MidiDevice::deleteBankSet(const std::string& name)
{
    BankSet::DeleteSet(this, name);
}

// ---- instrument-definition files ------------------------------------------------------------

namespace {

std::string chooseNoFile(std::string_view, std::string_view, std::string_view)
{
    return {};
}

std::string chooseNoItem(std::string_view, std::string_view, std::span<const std::string>)
{
    return {};
}

// The bank number n of a key "Patch[n]"; -1 for any other key and for a
// bracketed text that is not a decimal number.
int insPatchKeyBank(std::string_view key)
{
    constexpr std::string_view prefix = "Patch[";
    if (key.size() < prefix.size() + 1 || key.substr(0, prefix.size()) != prefix || key.back() != ']')
        return -1;
    // Patch[1153] gives 1153, while Patch[*] gives -1 and is passed over by loadIns.
    const int n = StringToIntBase(key.substr(prefix.size(), key.size() - prefix.size() - 1), 10, -1);
    return n < 0 ? -1 : n;
}

} // namespace

MidiDevice::PromptFileOpenFunction MidiDevice::promptFileOpen = &chooseNoFile;
MidiDevice::PromptItemFunction MidiDevice::promptItem = &chooseNoItem;

void MidiDevice::loadInsFile()
{
    if (!m_noModel)
        return;
    PromptFileOpenFunction prompt = promptFileOpen != nullptr ? promptFileOpen : &chooseNoFile;
    const std::string path =
        prompt("Select Instrument Definition File", "Instrument Definition Files (*.ins)", "ins");
    if (!path.empty())
        loadInsFile(path, "");
}

void MidiDevice::loadInsFile(const std::string& path, std::string model)
{
    IniFile file;
    // Works just for a device constructed without a model; a file that cannot be read leaves the
    // current banks and the profile untouched.
    if (!m_noModel || path.empty() || !file.addFile(path))
        return;
    // loadIns fills in model when it was empty, so the choice made in the prompt is stored and
    // fromRegistry can load the same instrument without asking.
    loadIns(file, model);
    if (CoreApp* app = CoreApp::instance()) {
        app->writeProfileString("MidiDevice", "InsFile", path);
        app->writeProfileString("MidiDevice", "InsModel", model);
    }
}

void MidiDevice::loadInsString(std::string_view text, std::string model)
{
    IniFile file;
    if (file.addString(text))
        loadIns(file, model);
}

// Translates one instrument of the file into the device's own description: a VOICES section that
// lists the banks, plus a copy of the section that each bank names. It creates no DeviceBank
// itself.
void MidiDevice::loadIns(IniFile& file, std::string& model)
{
    if (!m_noModel)
        return;
    if (model.empty()) {
        qv::vector<std::string> names = file.getSectionNames("Instrument Definitions");
        if (names.size() == 1) {
            model = names.front();
        } else if (names.size() > 1) {
            // The file's sections come in no particular order: offer them
            // sorted.
            std::sort(names.begin(), names.end());
            PromptItemFunction prompt = promptItem != nullptr ? promptItem : &chooseNoItem;
            model = prompt("Select model", "Instrument model:", std::span<const std::string>(names.data(), names.size()));
        }
        if (model.empty())
            return;
    }

    deleteBankSet("VOICES");
    std::string trimmed = model;
    // The trimmed text becomes the model name, while the lookup below uses the name as it came,
    // since it has to equal the section's key.
    m_model = qx<char>::trim(trimmed);

    const auto instrument = file.sections.find(model);
    if (instrument == file.sections.end())
        return;

    std::vector<std::pair<uint16_t, std::string>> banks;
    for (const auto& [key, section] : instrument->second->values) {
        const int n = insPatchKeyBank(key);
        // The 14-bit bank number is split into two 7-bit halves, one per byte: 1153 is 9 * 128 + 1
        // and becomes 0x0901. Bits above the fourteenth are dropped.
        if (n >= 0)
            banks.emplace_back(static_cast<uint16_t>(((n >> 7) & 0x7F) << 8 | (n & 0x7F)), section);
    }
    // Sorted by bank number, then by name, so the list does not depend on the order in which the
    // file's values are stored.
    std::sort(banks.begin(), banks.end());

    IniFile& ini = m_impl->ini;
    auto voices = std::make_unique<IniSection>("VOICES", "");
    voices->values["Total"] = std::to_string(banks.size());
    voices->values["Size"] = "2";
    for (const auto& [bank, name] : banks) {
        voices->intValues.push_back(qv::sprintf("%d,%d,%s", bank >> 8, bank & 0xFF, name));
        const auto names = file.sections.find(name);
        // The section is copied because file belongs to the caller and ends with it. An older
        // section of the same name is replaced; when the file lacks the section, the bank's line
        // stays in the list all the same.
        if (names != file.sections.end())
            ini.sections.insert_or_assign(name, std::make_unique<IniSection>(*names->second));
    }
    ini.sections.insert_or_assign("VOICES", std::move(voices));
}
