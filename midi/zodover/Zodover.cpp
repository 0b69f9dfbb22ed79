/*
 * Drives a synthesizer over MIDI system exclusive messages: it classifies bank numbers, turns
 * patches into dump addresses, reads and writes one-byte parameters, and keeps solo and mute
 * state. Single values go out through `send` and come back through `read`, where -1 means that no
 * value arrived. Solo and mute flags are held per part, element and operator, and a changed flag
 * is turned into silence values for the instrument. Connecting saves three settings the first
 * time, and disconnecting sends them back. The order of sends, reads and waits matters, above all
 * in changeLiveSetSlot.
 */
#include "midi/zodover/Zodover.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/ResourceBuffer.h"
#include "midi/BulkDump.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "midi/zodover/Zodover_Dump.h"

#include <algorithm>
#include <chrono>

// Shared by all Zodover objects in the process. syncReadVersion sets it with an atomic exchange,
// so of several calls at once just one goes on to compare the version and warn.
std::atomic<bool> g_version_checked{false};

namespace {

// The model family code that names the description resources.
constexpr const char* kFamily = "MG";

// Connection settings: set to 1 on every connection.
constexpr unsigned kConnectOn[] = {0x000014, 0x000015};
// Saved at the first connection, set to 0 on every connection, restored on
// disconnection.
constexpr unsigned kSavedAddresses[] = {0x000017, 0x000019, 0x000030};

constexpr unsigned kLiveSetSelect = 0x090000;
constexpr unsigned kLiveSetStore = 0x090001;
constexpr unsigned kVersion = 0x0B0000;
constexpr unsigned kEditName = 0x304000;
constexpr unsigned kEditVolume = 0x304038;
constexpr unsigned kEditCategory = 0x310014;
// This address and the two below are for part 0 and unit 0. Each further part adds 0x100 and each
// further element or operator 0x1000, so element 3 of part 2, counted from 0, is at 0x410028 +
// 0x200 + 0x3000 = 0x413228.
constexpr unsigned kPartMute = 0x310018;
constexpr unsigned kElementSilence = 0x410028;
constexpr unsigned kOperatorSilence = 0x49001A;

MidiParam byteParam(unsigned address)
{
    return MidiParam(static_cast<int32_t>(address), 1, false);
}

bool inRange(uint16_t bank, uint16_t first, uint16_t last)
{
    return bank >= first && bank <= last;
}

// The header (0x0E) or footer (0x0F) of a bulk: the high address byte is
// exactly that value.
bool hasHighByte(const Sysex& message, int high)
{
    // Compares the whole byte, since a bit test would accept too much: 0x5E0300 gives 0x5E, and
    // 0x5E & 0x0E is 0x0E. A message without an address (-1) does not match.
    const int a = message.address();
    return a != -1 && (a >> 16) == high;
}

Sysex frameMessage(uint32_t address)
{
    Sysex s;
    s.createBulkDump(address, {});
    return s;
}

} // namespace

std::array<int, 4> MinVersion(const std::string&)
{
    return {3, 0, 0, 1};
}

std::string PrintVersion(const std::array<int, 4>& v)
{
    return qv::sprintf("%d.%d%d.%d", v[0], v[1], v[2], v[3]);
}

Zodover::Zodover() : MidiDevice("Yamaha", "Zodover")
{
    setReceiveType(1);
    addIni(LoadResourceString(qv::sprintf("data_%s.ini", kFamily)));
    addIni(LoadResourceString(qv::sprintf("pre_%s.ini", kFamily)));
    addXml(LoadResourceString(qv::sprintf("system_%s.xml", kFamily)));
    // Each performance bank's patches start at its LSB x 256.
    for (uint16_t bank = 0x4000; bank <= 0x404F; ++bank) {
        if (!inRange(bank, 0x4025, 0x4027))
            m_bankAddress.emplace(bank, uint32_t(bank & 0xFF) << 8);
    }
}

Zodover::~Zodover()
{
    // No delivery may reach the half-destroyed model.
    closePorts();
}

// ---- the device's answers ------------------------------------------------------------

bool Zodover::validModel(const std::string& model)
{
    return model == "Zodover" || model == "MODX" || model == "Zodover M";
}

bool Zodover::isUserBank(uint16_t bank)
{
    return inRange(bank, 0x3F20, 0x3F24) || inRange(bank, 0x4020, 0x4024) || bank == kLiveSetBank;
}

bool Zodover::isPresetBank(uint16_t bank)
{
    return inRange(bank, 0x3F00, 0x3F1F) || inRange(bank, 0x4000, 0x401F);
}

bool Zodover::isUserOrLibraryBank(uint16_t bank)
{
    return inRange(bank, 0x3F20, 0x3F4F) || inRange(bank, 0x4020, 0x404F);
}

bool Zodover::isVoiceBank(uint16_t bank)
{
    return inRange(bank, 0x3F00, 0x3F4F);
}

bool Zodover::isPerformanceBank(uint16_t bank)
{
    return inRange(bank, 0x4000, 0x404F);
}

bool Zodover::isLiveSetBank(uint16_t bank)
{
    return bank == kLiveSetBank;
}

int Zodover::bankType(uint16_t bank)
{
    if (isPerformanceBank(bank))
        return PerformanceType;
    if (isLiveSetBank(bank))
        return LiveSetType;
    return -1;
}

Zodover::LibraryMaker Zodover::libraryMaker = nullptr;
Zodover::GroupMaker Zodover::groupMaker = nullptr;

Library* Zodover::createLibrary(int kind)
{
    LibraryMaker maker = libraryMaker;
    return maker != nullptr ? maker(this, kind) : nullptr;
}

BankPatchGroup* Zodover::createBankPatchGroup(uint16_t bank)
{
    GroupMaker maker = groupMaker;
    if (maker != nullptr && (isPerformanceBank(bank) || isLiveSetBank(bank)))
        return maker(this, bank);
    return MidiDevice::createBankPatchGroup(bank);
}

std::string Zodover::bankTypeName(int type)
{
    switch (type) {
    case PerformanceType: return "Performances";
    case PartDumpType: return "Parts";
    case LiveSetType: return "Live Sets";
    default: return {};
    }
}

int Zodover::getMode()
{
    return 0;
}

void Zodover::patchChangeByType(int, int) {}
void Zodover::storeAllPatches() {}
void Zodover::storePatch(Patch) {}
void Zodover::storeGlobal() {}

bool Zodover::isNameIgnored(const std::string& name)
{
    return name == "--:Init Normal (AWM2)" || name == "--:Init Normal (FM-X)" || name == "--:Init Normal (AN-X)" ||
           name == "--:Init Drum";
}

bool Zodover::setBulkAddress(BulkDump& dump, unsigned location)
{
    // An int -1, as getPatchAddress returns for a patch without an address, converts to
    // unsigned(-1) and is refused here. The dump must not be empty because front() and back() are
    // used below.
    if (location == unsigned(-1) || dump.empty())
        return false;
    const uint32_t header = location | 0x0E0000;
    const uint32_t footer = location | 0x0F0000;
    // Only a message whose high address byte is exactly 0x0E (0x0F) is the
    // header (footer); data blocks such as 5E kk 00 are not.
    if (dump.front().address() != -1 && !hasHighByte(dump.front(), 0x0E))
        dump.insert(dump.begin(), frameMessage(header));
    else
        dump.front().setAddress(header);
    // Checked after the header step, because that may have changed the list. A dump with just a
    // header still gets its own footer: the single message has high byte 0x0E, so a footer is
    // appended rather than written over it.
    if (dump.back().address() != -1 && !hasHighByte(dump.back(), 0x0F))
        dump.push_back(frameMessage(footer));
    else
        dump.back().setAddress(footer);
    return true;
}

int Zodover::getPatchAddress(Patch patch)
{
    if (!patch.isComplete())
        return -1;
    // The stored base is LSB x 256, so the program fills the low byte: program 5 of bank 0x4021 is
    // 0x2100 + 5 = 0x2105. The map holds performance banks only, without 0x4025 to 0x4027, so a
    // voice patch gives -1.
    const auto it = m_bankAddress.find(static_cast<uint16_t>(patch.bank()));
    return it == m_bankAddress.end() ? -1 : static_cast<int>(it->second) + patch.program();
}

int Zodover::getEditBuffer(int type)
{
    switch (type) {
    case PerformanceType: return kPerformanceEditBuffer;
    case LiveSetType: return kLiveSetEditBuffer;
    default: return -1;
    }
}

bool Zodover::hasDeviceId()
{
    return true;
}

std::optional<MidiParam> Zodover::deviceIdTestParam()
{
    return byteParam(0x000009);
}

std::unique_ptr<PatchDump> Zodover::createPatchDump(int type)
{
    switch (type) {
    case PerformanceType: return std::make_unique<Performance_Dump>(this);
    case PartDumpType: return std::make_unique<Part_Dump>(this);
    case LiveSetType: return std::make_unique<LiveSet_Dump>(this);
    default: return nullptr;
    }
}

bool Zodover::acceptBulkFromPort(const Sysex&, MidiInPort&)
{
    return true;
}

std::string Zodover::getUserBankFile(uint16_t bank)
{
    // A voice bank shares the name file of the performance bank with its LSB.
    return MidiDevice::getUserBankFile(isVoiceBank(bank) ? uint16_t(bank + 0x100) : bank);
}

int Zodover::getIndexedAddress(unsigned address, int index)
{
    return static_cast<int>(address + 2 * index + 1);
}

std::string Zodover::printBankMidi(uint16_t bank)
{
    if ((bank & kLiveSetBank) == kLiveSetBank)
        return {};
    return MidiDevice::printBankMidi(bank);
}

std::string Zodover::printPatchMidi(Patch patch)
{
    if ((patch.bank() & kLiveSetBank) == kLiveSetBank)
        return {};
    return patch.toString();
}

std::string Zodover::printProgram(Patch patch)
{
    return PrintProgram(patch, patch.bank() == kLiveSetBank ? ProgramNumber : ProgramNumber3);
}

bool Zodover::hasSecondaryPorts()
{
    return false;
}

bool Zodover::hasKeyboard()
{
    return true;
}

bool Zodover::hasRec8()
{
    return true;
}

int Zodover::bulkRequestDelay() const
{
    return 800;
}

// ---- identity, version and connection ---------------------------------------------------

std::string Zodover::checkId(std::span<const uint8_t> reply)
{
    if (reply.size() <= 9 || reply[5] != 0x43 || reply[9] != 0x06)
        return {};
    switch (reply[8]) {
    case 0x4E: return "ZODOVER 6";
    case 0x4F: return "ZODOVER 7";
    case 0x50: return "ZODOVER 8";
    default: return {};
    }
}

std::string Zodover::checkVersion(std::span<const uint8_t>)
{
    return {};
}

std::string Zodover::syncReadVersion()
{
    std::array<int, 4> version{};
    for (unsigned i = 0; i < 4; ++i) {
        // Each of the four version numbers gets one more try after 250 ms. If that fails too, the
        // result is empty and g_version_checked stays untouched, so a later successful read can
        // still give the warning.
        int value = read(kVersion + i);
        if (value == -1) {
            pause(250);
            value = read(kVersion + i);
            if (value == -1)
                return {};
        }
        version[i] = value;
    }
    if (!g_version_checked.exchange(true)) {
        const std::array<int, 4> minimum = MinVersion(model());
        // std::array compares element by element from the front, so the most significant number
        // decides first: {2, 9, 9, 9} is below {3, 0, 0, 1}, and so is {3, 0, 0, 0}.
        if (version < minimum) {
            const std::string text =
                qv::sprintf("This program requires %s version %s and above!\n\nPlease, update %s firmware!",
                            "Zodover", PrintVersion(minimum), "Zodover");
            CoreApp::shot(std::chrono::milliseconds(100), [text] { qv::warning(text, ""); });
        }
    }
    return PrintVersion(version);
}

void Zodover::onDeviceConnect(bool first)
{
    MidiDevice::onDeviceConnect(first);
    // Read before the zeros are sent below, and only at the first connection: on a later one the
    // instrument could already hold those zeros, and the values to restore would be lost.
    if (first) {
        for (std::size_t i = 0; i < 3; ++i)
            m_connectionValues[i] = read(kSavedAddresses[i]);
    }
    for (const unsigned address : kConnectOn)
        send(address, 1);
    for (const unsigned address : kSavedAddresses)
        send(address, 0);
}

void Zodover::onDeviceDisconnect()
{
    MidiDevice::onDeviceDisconnect();
    // 0x17, 0x30, 0x19: the order the instrument expects them back.
    for (const std::size_t i : {std::size_t(0), std::size_t(2), std::size_t(1)}) {
        if (m_connectionValues[i] != -1)
            send(kSavedAddresses[i], m_connectionValues[i]);
    }
}

int Zodover::savedConnectionValue(int index) const
{
    return index >= 0 && index < 3 ? m_connectionValues[std::size_t(index)] : -1;
}

// ---- sending ----------------------------------------------------------------------------

void Zodover::waitSysex(std::span<const uint8_t> bytes)
{
    // Only the instrument's bulk dumps need the pause; parameter changes and
    // requests go at once.
    if (bytes.size() >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x43 && (bytes[2] & 0x70) == 0x00 &&
        bytes[3] == Sysex::MODEL_ID[0] && bytes[4] == Sysex::MODEL_ID[1])
        MidiDevice::waitSysex(bytes);
}

bool Zodover::canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method)
{
    // For a live set the selection goes out here, as a parameter that counts from 1, so program 0
    // sends 1. The false result leaves nothing more to send for the patch.
    if (patch.bank() == kLiveSetBank) {
        // A live set is selected by number, not by program change.
        paramChange(byteParam(kLiveSetSelect), patch.program() + 1, method);
        return false;
    }
    return MidiDevice::canSend(port, patch, channel, method);
}

void Zodover::send(unsigned address, int value)
{
    paramChange(byteParam(address), value, SendNormal);
}

// Passes -1 as the value for a missing answer, which is why callers compare with -1 before using
// the result.
int Zodover::read(unsigned address)
{
    return syncParamRequest(byteParam(address), -1);
}

void Zodover::pause(int milliseconds)
{
    CoreApp::repeatProcessEvents(milliseconds);
}

// ---- solo and mute -----------------------------------------------------------------------

bool Zodover::unitOf(const std::string& what, const Iter& iter, int& part, int& unit)
{
    // Both outputs are reset so that a refused call leaves no stale index behind. A part comes
    // from the last iterator index, while an element or operator takes its part from iterator 0
    // and its own number from iterator 1.
    part = -1;
    unit = -1;
    if (what == "part") {
        if (iter.indices.empty())
            return false;
        part = iter.indices.back();
        return part >= 0 && part < 16;
    }
    if (what == "elm" || what == "op") {
        part = iter.iterValue(0);
        unit = iter.iterValue(1);
        return part >= 0 && part < 16 && unit >= 0 && unit < 8;
    }
    return false;
}

void Zodover::sendPartMutes()
{
    // Solo looks across parts, so all sixteen are sent again when one flag changes. With part 2
    // alone soloed and not muted, it gets 0 and the other fifteen get 1; a part that is both
    // soloed and muted stays silent.
    const bool anySolo = std::any_of(m_parts.begin(), m_parts.end(), [](const SoloMute& e) { return e.solo; });
    for (int p = 0; p < 16; ++p) {
        const SoloMute& e = m_parts[std::size_t(p)];
        const bool silent = anySolo ? (e.mute || !e.solo) : e.mute;
        send(kPartMute + unsigned(p) * 0x100, silent ? 1 : 0);
    }
}

void Zodover::mutePart(const std::string& what, const Iter& iter, bool on)
{
    int part = 0, unit = 0;
    if (!unitOf(what, iter, part, unit))
        return;
    if (what == "part") {
        m_parts[std::size_t(part)].mute = on;
        send(kPartMute + unsigned(part) * 0x100, on ? 1 : 0);
        return;
    }
    // The flags lie in one array with eight entries per part, so unit 3 of part 2 is entry 2 * 8 +
    // 3 = 19. onSoloMuteChanged then works out what to send.
    auto& entries = what == "elm" ? m_elements : m_operators;
    entries[std::size_t(part * 8 + unit)].mute = on;
    onSoloMuteChanged(what, iter);
}

void Zodover::soloPart(const std::string& what, const Iter& iter, bool on)
{
    int part = 0, unit = 0;
    if (!unitOf(what, iter, part, unit))
        return;
    if (what == "part") {
        m_parts[std::size_t(part)].solo = on;
        sendPartMutes();
        return;
    }
    auto& entries = what == "elm" ? m_elements : m_operators;
    entries[std::size_t(part * 8 + unit)].solo = on;
    onSoloMuteChanged(what, iter);
}

void Zodover::cancelSoloMute(const std::string& what, const Iter& iter)
{
    // For parts, flags and instrument are both reset directly, all sixteen at once, whichever part
    // the iterator names. For elements and operators, clearing the flags of one part is enough:
    // onSoloMuteChanged then finds its eight units sounding and sends back the saved values.
    if (what == "part") {
        for (int p = 0; p < 16; ++p) {
            m_parts[std::size_t(p)].solo = m_parts[std::size_t(p)].mute = false;
            send(kPartMute + unsigned(p) * 0x100, 0);
        }
        return;
    }
    if (what != "elm" && what != "op")
        return;
    const int part = iter.iterValue(0);
    if (part < 0 || part >= 16)
        return;
    auto& entries = what == "elm" ? m_elements : m_operators;
    for (int u = 0; u < 8; ++u)
        entries[std::size_t(part * 8 + u)].solo = entries[std::size_t(part * 8 + u)].mute = false;
    onSoloMuteChanged(what, iter);
}

void Zodover::onSoloMuteChanged(const std::string& what, const Iter& iter)
{
    if (what != "elm" && what != "op")
        return;
    const int part = iter.iterValue(0);
    if (part < 0 || part >= 16)
        return;
    auto& entries = what == "elm" ? m_elements : m_operators;
    const unsigned base = (what == "elm" ? kElementSilence : kOperatorSilence) + unsigned(part) * 0x100;
    SoloMute* unit = &entries[std::size_t(part * 8)];
    const bool anySolo = std::any_of(unit, unit + 8, [](const SoloMute& e) { return e.solo; });
    for (unsigned u = 0; u < 8; ++u) {
        SoloMute& e = unit[u];
        const unsigned address = base + u * 0x1000;
        const bool sounds = !e.mute && (!anySolo || e.solo);
        // `saved` holds the value to give back to a silenced unit, and -1 when there is none.
        // Without the test on it in the silencing branch, a second pass would read back the 0 sent
        // earlier and lose the real value.
        if (sounds && e.saved != -1) {
            send(address, e.saved);
            e.saved = -1;
        } else if (!sounds && e.saved == -1) {
            e.saved = read(address);
            send(address, 0);
        }
    }
    for (unsigned u = 0; u < 8; ++u)
        paramRequest(byteParam(base + u * 0x1000));
}

// ---- parts, live sets and initialisation ----------------------------------------------------

int Zodover::getPartType(int part)
{
    if (part < 0 || part >= 16)
        return -1;
    // The probes are built per part; for part 3 they are 0x410300, 0x480300 and 0x530000. The
    // third kind counts parts in the high byte, not the middle one.
    const unsigned p = unsigned(part);
    const MidiParam probes[] = {byteParam(0x410000 | p << 8), byteParam(0x480000 | p << 8),
                                byteParam(0x500000 + (p << 16))};
    return syncParamsRequest(probes);
}

std::string Zodover::getTypeName(int type)
{
    switch (type) {
    case AWM2: return "AWM2";
    case FMX: return "FM-X";
    case Drums: return "Drums";
    default: return {};
    }
}

bool Zodover::initPerformance(PartType type)
{
    Performance_Dump dump(this);
    dump.init(type);
    return dump.transmitTo(kPerformanceEditBuffer);
}

bool Zodover::initLiveSet()
{
    LiveSet_Dump dump(this);
    dump.initAs(model());
    return dump.transmitTo(kLiveSetEditBuffer);
}

void Zodover::changeLiveSetSlot(int page, int slot, Patch patch)
{
    // Refused before the busy cursor is switched on, so that the call with true below is paired
    // with the one with false at the end.
    if (page < 0 || page >= 16 || slot < 0 || slot >= 16)
        return;
    if (busyCursor)
        busyCursor(true);
    // Pages 0 to 7 and 8 to 15 lie in two blocks 0x10000 apart, with 0x1000 per page and 0x100 per
    // slot: page 9, slot 3 is 0x040000 + 0x10000 + 0x1000 + 0x300 = 0x051300.
    const unsigned base = 0x040000 + unsigned(page % 8) * 0x1000 + (page >= 8 ? 0x10000u : 0u) + unsigned(slot) * 0x100;
    send(base + 0x15, patch.msb());
    send(base + 0x16, patch.lsb());
    send(base + 0x17, patch.program());
    send(base + 0x19, 1);
    send(base + 0x1A, 0);
    const uint16_t bank = static_cast<uint16_t>(patch.bank());
    if (isPerformanceBank(bank)) {
        // The performance is selected because its name, category and volume are read from the edit
        // buffer. The 800 ms wait comes before those reads so that they do not catch the earlier
        // performance. sendPatch works on a copy, which keeps `patch` intact for storePatchName.
        Patch selected = patch;
        mainOutPort().sendPatch(selected, 0, SendSilent);
        pause(800);
        if (isUserOrLibraryBank(bank)) {
            std::string name(20, ' ');
            bool complete = true;
            // Stops at the first character that does not come back; a partly read name is not
            // stored, and the category is then not asked for either.
            for (unsigned i = 0; i < 20 && complete; ++i) {
                const int c = read(kEditName + i);
                if (c == -1)
                    complete = false;
                else
                    name[i] = static_cast<char>(c);
            }
            if (complete) {
                const int category = read(kEditCategory);
                if (category != -1)
                    storePatchName(patch, qv::sprintf("%s:%s", printData(category, "CATEGORIES"), name));
            }
        }
        const int volume = read(kEditVolume);
        if (volume != -1) {
            send(base + 0x18, volume);
            paramRequest(byteParam(base + 0x18));
        }
    }
    for (const unsigned offset : {0x15u, 0x16u, 0x17u, 0x19u, 0x1Au})
        paramRequest(byteParam(base + offset));
    // Sending a performance above took the instrument away from the live set, so the slot is
    // selected last, after its data has been set.
    selectLiveSetSlot(page, slot);
    if (busyCursor)
        busyCursor(false);
}

// For the pages changeLiveSetSlot accepts, the division gives 0 and the page itself is the bank
// LSB: page 9, slot 3 is Patch(0x3E, 9, 3).
void Zodover::selectLiveSetSlot(int page, int slot)
{
    Patch patch(0x3E + page / 256, page % 256, slot);
    mainOutPort().sendPatch(patch, 0, SendSilent);
}

void Zodover::storeLiveSets()
{
    send(kLiveSetStore, 0);
    pause(100);
}
