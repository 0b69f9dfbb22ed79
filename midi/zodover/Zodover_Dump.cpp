/*
 * Moves performances, parts, live sets and pages between memory and the instrument, and
 * readdresses their blocks so that a part or page can go to another position. The function decode
 * holds the performance's address map; naming a block, testing its part and changing its part all
 * rest on it, and through them so do shrink and updatePart. Reading a stored performance or live
 * set selects it on the instrument, pauses, then takes it from the edit buffer, so that order must
 * stay. Part_Dump and Page_Dump compute addresses from their own part or page number, which must
 * therefore agree with the addresses in their messages.
 */
#include "midi/zodover/Zodover_Dump.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/ResourceBuffer.h"
#include "midi/MidiPort.h"
#include "midi/zodover/Zodover.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char* kFamily = "MG";

// Header and footer keep the dump's location in the lower two address bytes, such as 0E 52 03 for
// part 3. Code that moves blocks skips them, because those bytes hold no part or page digit of a
// block.
bool isFrame(const Sysex& message)
{
    const int a = message.address();
    return a != -1 && ((a >> 16) == 0x0E || (a >> 16) == 0x0F);
}

// One row of the performance's block map: its name, the part it belongs to
// (-1 for the common blocks), a second index (-1 for none) and how the part
// digit is placed in the address.
struct Block
{
    // A null name is the sign for an address outside the map, so callers test it before using the
    // other fields.
    const char* name = nullptr;
    int part = -1;
    int index = -1;
    // MiddleLow is the low hex digit of the middle byte (part 3 in 41 23 00); HighLow is the low
    // hex digit of the high byte (part 3 in 53 3C 00).
    enum PartDigit { None, MiddleLow, HighLow } digit = None;
};

// The order is the address order: entry i is block 30 (40 + i) 00 in hex, so the 19 names cover
// 0x40 to 0x52. Inserting or removing a name shifts the later ones and must go with the range test
// in decode.
constexpr std::array<const char*, 19> kCommonBlocks = {
    "PERF_COMMON",     "PERF_REVERB",    "PERF_VAR",          "PERF_INSA",      "PERF_INSB",
    "PERF_MEQ",        "PERF_MASTER",    "PERF_ARP",          "PERF_MS",        "PERF_AD_MS",
    "PERF_SUPERKNOB_MS", "PERF_SUPERKNOB", "PERF_SCENES",     "PERF_AUDITION",  "PERF_AD",
    "PERF_DIGITAL",    "PERF_KNOB_NAMES", "PERF_CTRL_SET1",   "PERF_CTRL_SET2"};
// Indexed by the high digit of the middle byte under 0x31: 31 2p 00 is PERF_PART_INSA of part p.
constexpr std::array<const char*, 7> kPartBlocks = {"PERF_PART_COMMON", "PERF_PART_MS",  "PERF_PART_INSA",
                                                   "PERF_PART_INSB",   "PERF_PART_LFO", "PERF_PART_ZONE",
                                                   "PERF_PART_ARP"};
// Indexed by the high byte minus 0x32, so the entries stand for 0x32 to 0x36 in order.
constexpr std::array<const char*, 5> kPartLanes = {"PERF_PART_LANE1_SEQ", "PERF_PART_LANE2_SEQ",
                                                  "PERF_PART_LANE3_SEQ", "PERF_PART_LANE4_SEQ",
                                                  "PERF_PART_SCENES"};

// The block of an address (its low byte is not looked at); no name when it
// is none of the map's blocks.
Block decode(uint32_t address)
{
    const int high = int(address >> 16 & 0xFF);
    const int middle = int(address >> 8 & 0xFF);
    const int hi4 = middle >> 4;
    const int lo4 = middle & 0x0F;
    Block b;
    // Block addresses have three bytes. This also turns away a missing address, since -1 becomes
    // 0xFFFFFFFF when unsigned.
    if (address > 0xFFFFFF)
        return b;
    switch (high) {
    case 0x30:
        // Part stays -1 for these common blocks, which keeps them from being moved or removed
        // together with a part.
        if (middle >= 0x40 && middle <= 0x52) {
            b.name = kCommonBlocks[std::size_t(middle - 0x40)];
        } else if (hi4 <= 3 || hi4 == 6) {
            static constexpr const char* lanes[] = {"PERF_AD_LANE1_SEQ", "PERF_AD_LANE2_SEQ", "PERF_AD_LANE3_SEQ",
                                                    "PERF_AD_LANE4_SEQ"};
            // The test for 6 comes first because lanes has four entries and would be read past its
            // end.
            b.name = hi4 == 6 ? "PERF_SUPERKNOB_SEQ" : lanes[hi4];
            b.part = lo4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x31:
        if (hi4 < int(kPartBlocks.size())) {
            b.name = kPartBlocks[std::size_t(hi4)];
            b.part = lo4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x32: case 0x33: case 0x34: case 0x35: case 0x36:
        // All sixteen values of the upper digit are accepted as the index here: 33 45 00 is
        // PERF_PART_LANE2_SEQ of part 5, index 4.
        b.name = kPartLanes[std::size_t(high - 0x32)];
        b.part = lo4;
        b.index = hi4;
        b.digit = Block::MiddleLow;
        return b;
    case 0x37:
        if (hi4 == 0) {
            b.name = "PERF_PART_KNOB_NAMES";
            b.part = lo4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x38:
        if (hi4 <= 1) {
            b.name = hi4 == 0 ? "PERF_PART_CTRL_SET1" : "PERF_PART_CTRL_SET2";
            b.part = lo4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x41: case 0x42:
        if (hi4 < 8) {
            b.name = high == 0x41 ? "VOICE_ELEMENT1" : "VOICE_ELEMENT2";
            b.part = lo4;
            b.index = hi4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x48:
        if (hi4 == 0) {
            b.name = "FMX_COMMON";
            b.part = lo4;
            b.digit = Block::MiddleLow;
        }
        return b;
    case 0x49:
        if (hi4 < 8) {
            b.name = "FMX_OPERATOR";
            b.part = lo4;
            b.index = hi4;
            b.digit = Block::MiddleLow;
        }
        return b;
    default:
        // The key number fills the whole middle byte, so the part sits in the high byte instead:
        // 53 3C 00 is key 60 of part 3. Keys run from 0 to 72.
        if (high >= 0x50 && high <= 0x5F && middle <= 72) {
            b.name = "DRUM_KEY";
            b.part = high & 0x0F;
            b.index = middle;
            b.digit = Block::HighLow;
        }
        return b;
    }
}

MidiParam byteParam(uint32_t address)
{
    return MidiParam(static_cast<int32_t>(address), 1, false);
}

// Steps the part digit of the middle byte, so it suits bases such as 0x310000 (part 15 gives
// 0x310F00). Drum blocks step by 0x10000 per part and are computed separately.
uint32_t partBlock(uint32_t base, int part)
{
    return base + uint32_t(part) * 0x100;
}

} // namespace

// ---- Zodover_Dump ----------------------------------------------------------------------------

std::string Zodover_Dump::printAddress(uint32_t address)
{
    const Block b = decode(address);
    // Since decode ignores the low byte, an address inside a block has to be caught here: 0x304001
    // prints as 00304001, not as PERF_COMMON.
    if (b.name == nullptr || (address & 0xFF) != 0)
        return qv::sprintf("%08X", address);
    if (b.part < 0)
        return b.name;
    if (b.index < 0)
        return qv::sprintf("%s %d", b.name, b.part);
    return qv::sprintf("%s %d %d", b.name, b.part, b.index);
}

bool Zodover_Dump::isPartAddress(uint32_t address, int part)
{
    const Block b = decode(address);
    // The test for a part of 0 or more keeps a request for part -1 from matching the common
    // blocks.
    return b.name != nullptr && b.part >= 0 && b.part == part;
}

uint32_t Zodover_Dump::changePartAddress(uint32_t address, int part)
{
    const Block b = decode(address);
    // A part above 15 would not fit its hex digit and would spill into the neighbouring one,
    // giving the address of a different block.
    if (b.name == nullptr || b.part < 0 || part < 0 || part > 15)
        return address;
    // Replaces the one digit that holds the part and keeps the rest: for part 7, 53 3C 00 becomes
    // 57 3C 00; in the other form, 41 23 00 becomes 41 27 00.
    if (b.digit == Block::HighLow)
        return (address & ~0x0F0000u) | uint32_t(part) << 16;
    return (address & ~0x000F00u) | uint32_t(part) << 8;
}

const Sysex* Zodover_Dump::findMessage(int address) const
{
    for (const Sysex& message : *this) {
        if (message.address() == address)
            return &message;
    }
    return nullptr;
}

Sysex* Zodover_Dump::findMessage(int address)
{
    // Casting the const away is allowed because this overload runs on a non-const dump, so the
    // found message is itself modifiable.
    return const_cast<Sysex*>(std::as_const(*this).findMessage(address));
}

bool Zodover_Dump::beforeTranslation(PatchDump& source, const std::string&, const std::string&)
{
    copyBulkDump(source);
    for (Sysex& message : *this) {
        if (!message.isValidBulk())
            continue;
        Buffer data;
        message.toDataBuffer(data);
        Sysex rebuilt;
        rebuilt.createBulkDump(static_cast<uint32_t>(message.address()), data);
        // Address and data stay the same, and a message that cannot be rebuilt remains as it was
        // copied.
        if (!rebuilt.empty())
            message = std::move(rebuilt);
    }
    return true;
}

Zodover* Zodover_Dump::zodover() const
{
    return dynamic_cast<Zodover*>(device());
}

// The pattern's %s takes the family, so "init_%s.perf" loads init_MG.perf. Clearing first means
// that a missing resource does not leave the previous patch in place.
void Zodover_Dump::loadInitial(const char* pattern)
{
    clear();
    const Buffer bytes = LoadResourceBuffer(qv::sprintf(pattern, kFamily));
    if (!bytes.empty())
        fromBuffer(bytes);
}

bool Zodover_Dump::selectPatch(Patch patch)
{
    if (device() == nullptr)
        return false;
    return device()->mainOutPort().sendPatch(patch, 0, SendSilent);
}

void Zodover_Dump::pause(int milliseconds) const
{
    if (Zodover* z = zodover())
        z->pause(milliseconds);
    else
        CoreApp::repeatProcessEvents(milliseconds);
}

// ---- Performance_Dump ----------------------------------------------------------------------

void Performance_Dump::initAs(const std::string&)
{
    loadInitial("init_%s.perf");
}

void Performance_Dump::init(int)
{
    loadInitial("init_%s.perf");
}

bool Performance_Dump::fromPatch(Patch patch, bool whole)
{
    if (device() == nullptr)
        return false;
    // Part 1's setting the instrument expects before a performance changes.
    Sysex setting;
    setting.createParamChange(byteParam(0x310040), 127);
    device()->sendSysexMain(setting, SendSilent);
    selectPatch(patch);
    pause(device()->bulkRequestDelay());
    if (whole) {
        if (!receiveFrom(Zodover::kPerformanceEditBuffer))
            return false;
        // An initial performance counts as a successful read with an empty dump, so callers must
        // not take true to mean that there are messages.
        if (device()->isNameIgnored(fullName()))
            clear();
        return true;
    }
    // readName appends its messages, so older ones have to go first; otherwise findMessage would
    // return the old block at the same address.
    clear();
    return readName();
}

bool Performance_Dump::toPatch(Patch patch)
{
    if (device() == nullptr)
        return false;
    pause(device()->bulkRequestDelay());
    return PatchDump::toPatch(patch);
}

bool Performance_Dump::fromEditBuffer(bool)
{
    if (!receiveFrom(Zodover::kPerformanceEditBuffer))
        return false;
    shrink();
    return true;
}

bool Performance_Dump::toEditBuffer()
{
    return transmitTo(Zodover::kPerformanceEditBuffer);
}

bool Performance_Dump::fromEditBufferCommon()
{
    return receiveFrom(0x5300);
}

bool Performance_Dump::toEditBufferCommon()
{
    return transmitTo(0x5300);
}

std::string Performance_Dump::dumpInfo() const
{
    return "Performance_Dump\n" + BulkDump::dumpInfo() + "\n" + qv::sprintf("Tempo: %d\n", tempo());
}

bool Performance_Dump::readName()
{
    if (device() == nullptr)
        return false;
    // One array seeds both messages. The name goes over the first 20 bytes of the first, while the
    // second gets the category at offset 20.
    std::array<uint8_t, 39> data{};
    std::fill_n(data.begin(), 7, uint8_t(0x42));
    std::string name(20, ' ');
    for (uint32_t i = 0; i < 20; ++i) {
        const int c = device()->syncParamRequest(byteParam(0x304000 + i), -1);
        // Nothing has been added to the dump yet at this point; a failure at the category below
        // leaves the name message in it.
        if (c == -1)
            return false;
        name[i] = static_cast<char>(c);
    }
    Sysex nameMessage;
    nameMessage.createBulkDump(0x304000, data);
    nameMessage.writeDataText(name, 0, 20, ' ');
    push_back(std::move(nameMessage));

    const int category = device()->syncParamRequest(byteParam(0x310014), -1);
    if (category == -1)
        return false;
    Sysex partMessage;
    partMessage.createBulkDump(0x310000, data);
    // Offset 20 is 0x14, the low byte of the category's address 0x310014.
    partMessage.setDataAt(20, static_cast<uint8_t>(category));
    push_back(std::move(partMessage));
    return true;
}

// A part counts as active when its common block is present and the byte at offset 0x16 is above
// zero; a part without that block is inactive.
bool Performance_Dump::isPartActive(int part) const
{
    if (part < 0 || part > 15 || findMessage(int(partBlock(0x310000, part))) == nullptr)
        return false;
    return getParameterData(byteParam(partBlock(0x310016, part))) > 0;
}

int Performance_Dump::activeParts() const
{
    int n = 0;
    for (int p = 0; p < 16; ++p)
        n += isPartActive(p);
    return n;
}

void Performance_Dump::shrink()
{
    // All flags are read before anything is erased, because isPartActive looks in the part common
    // blocks that the erasing removes. Header, footer and common blocks belong to no part and
    // stay.
    std::array<bool, 16> active{};
    for (int p = 0; p < 16; ++p)
        active[std::size_t(p)] = isPartActive(p);
    std::erase_if(container(), [&](const Sysex& message) {
        const int a = message.address();
        if (a == -1)
            return false;
        for (int p = 0; p < 16; ++p) {
            if (!active[std::size_t(p)] && isPartAddress(uint32_t(a), p))
                return true;
        }
        return false;
    });
}

// Byte 0 of an element or key block must be 1 for it to count. Byte 1 is the bank: 1 counts as
// user, above 1 as library, and 0 adds to neither. FM-X parts have neither kind of block and add
// nothing.
std::pair<int, int> Performance_Dump::waveformInfo() const
{
    int user = 0;
    int library = 0;
    const auto count = [&](const Sysex& block) {
        if (block.dataAt(0) != 1)
            return;
        const int bank = block.dataAt(1);
        if (bank == 1)
            ++user;
        else if (bank > 1)
            ++library;
    };
    for (int p = 0; p < 16; ++p) {
        if (!isPartActive(p))
            continue;
        const uint32_t part = uint32_t(p);
        if (findMessage(int(0x410000 | part << 8)) != nullptr) {
            for (uint32_t e = 0; e < 8; ++e) {
                const Sysex* element = findMessage(int(0x410000 | e << 12 | part << 8));
                // Elements are taken as contiguous, so the first gap ends the part; the drum loop
                // below passes over missing keys instead. Element 2 of part 3 is looked up at
                // 0x412300.
                if (element == nullptr)
                    break;
                count(*element);
            }
        } else if (findMessage(int(0x500000 + (part << 16))) != nullptr) {
            for (uint32_t k = 0; k <= 72; ++k) {
                if (const Sysex* key = findMessage(int(0x500000 + (part << 16) + (k << 8))))
                    count(*key);
            }
        }
    }
    return {user, library};
}

std::pair<bool, bool> Performance_Dump::typeInfo() const
{
    bool sampled = false;
    bool fm = false;
    for (int p = 0; p < 16; ++p) {
        if (!isPartActive(p))
            continue;
        const uint32_t part = uint32_t(p);
        // The sampled blocks are tested first, so a part that also holds FM-X data sets just the
        // first flag.
        if (findMessage(int(0x410000 | part << 8)) != nullptr || findMessage(int(0x500000 + (part << 16))) != nullptr)
            sampled = true;
        else if (findMessage(int(0x480000 | part << 8)) != nullptr)
            fm = true;
    }
    return {sampled, fm};
}

int Performance_Dump::tempo() const
{
    return getParameterData(tempoParam());
}

int Performance_Dump::volume() const
{
    return getParameterData(byteParam(0x304038));
}

// Blocks go in at the addresses they already carry, so a part meant for another position needs
// setPart first. The part dump is used up by the call.
void Performance_Dump::setPartDump(Part_Dump&& part)
{
    for (Sysex& message : part) {
        if (isFrame(message))
            continue;
        const int address = message.address();
        // The insertion point end() - 1 relies on the footer being the last message, and it does
        // not exist in an empty dump, which is why that case appends.
        if (Sysex* same = findMessage(address))
            *same = std::move(message);
        else if (empty())
            push_back(std::move(message));
        else
            insert(end() - 1, std::move(message));
    }
    // The messages moved out above are still in the list as empty shells, so they are dropped.
    part.clear();
}

// ---- Part_Dump ----------------------------------------------------------------------------

void Part_Dump::init(int partType)
{
    part = 0;
    switch (partType) {
    case Zodover::AWM2: loadInitial("init_%s.awm2"); break;
    case Zodover::FMX: loadInitial("init_%s.fmx"); break;
    case Zodover::Drums: loadInitial("init_%s.drum"); break;
    default: clear(); break;
    }
}

void Part_Dump::setPart(int number)
{
    part = number;
    updatePart();
}

// Sets the location in the frame through the device, then rewrites the part digit of each block.
// For part 3 the location is 0x5203 and 41 00 00 becomes 41 03 00. Without a device just the
// blocks move.
void Part_Dump::updatePart()
{
    if (device() != nullptr)
        device()->setBulkAddress(*this, unsigned(0x5200 + part));
    for (Sysex& message : *this) {
        const int a = message.address();
        if (a != -1 && !isFrame(message))
            message.setAddress(changePartAddress(uint32_t(a), part));
    }
}

bool Part_Dump::fromPart(int number)
{
    part = number;
    return receiveFrom(0x5200 + number);
}

bool Part_Dump::toPart(int number)
{
    part = number;
    // The blocks must have their new addresses before the lookup and the setting below, which both
    // use the target part's address.
    updatePart();
    if (findMessage(int(partBlock(0x310000, number))) != nullptr)
        setParameterData(byteParam(partBlock(0x310017, number)), number < 8 ? 1 : 0);
    return transmitTo(0x5200 + number);
}

bool Part_Dump::isActive() const
{
    if (part < 0 || part > 15 || findMessage(int(partBlock(0x310000, part))) == nullptr)
        return false;
    return getParameterData(byteParam(partBlock(0x310016, part))) > 0;
}

// Looks for the first element, FM-X common or first drum key block at this dump's own part number,
// so a wrong part gives -1 even when the blocks are there. The results match Zodover::PartType.
int Part_Dump::getType() const
{
    if (part < 0 || part > 15)
        return -1;
    const uint32_t p = uint32_t(part);
    if (findMessage(int(0x410000 | p << 8)) != nullptr)
        return 0;
    if (findMessage(int(0x480000 | p << 8)) != nullptr)
        return 1;
    if (findMessage(int(0x500000 + (p << 16))) != nullptr)
        return 2;
    return -1;
}

// ---- LiveSet_Dump ----------------------------------------------------------------------------

void LiveSet_Dump::initAs(const std::string&)
{
    loadInitial("init_%s.live");
}

MidiParam LiveSet_Dump::paramPatch(int index) const
{
    if (index < 0 || index > 255)
        return noParam();
    const int page = index / 16;
    const int slot = index % 16;
    // Pages 0 to 7 lie under 0x04 and 8 to 15 under 0x05, with the page in the middle byte's upper
    // digit and the slot in its lower one. Index 200 is page 12, slot 8, so base is 0x054800 and
    // its flag is at 0x054819.
    const uint32_t base = 0x040000 + uint32_t(page % 8) * 0x1000 + (page >= 8 ? 0x10000u : 0u) + uint32_t(slot) * 0x100;
    // A flag that no message holds reads -1 and counts as set.
    if (getParameterData(byteParam(base + 0x19)) == 0)
        return noParam();
    return byteParam(base + 0x15);
}

bool LiveSet_Dump::fromPatch(Patch patch, bool)
{
    selectPatch(patch);
    pause(10);
    return receiveFrom(Zodover::kLiveSetEditBuffer);
}

bool LiveSet_Dump::toPatch(Patch patch)
{
    selectPatch(patch);
    pause(10);
    // The instrument stores its live sets only after a complete transfer, so a
    // failed one never overwrites the stored set with a partial edit buffer.
    if (!transmitTo(Zodover::kLiveSetEditBuffer))
        return false;
    if (Zodover* z = zodover())
        z->storeLiveSets();
    return true;
}

bool LiveSet_Dump::fromEditBuffer(bool)
{
    return receiveFrom(Zodover::kLiveSetEditBuffer);
}

bool LiveSet_Dump::toEditBuffer()
{
    return transmitTo(Zodover::kLiveSetEditBuffer);
}

// ---- Page_Dump --------------------------------------------------------------------------------

void Page_Dump::initAs(const std::string&)
{
    page = 0;
    loadInitial("init_%s.page");
}

bool Page_Dump::fromPage(int number)
{
    page = number;
    if (!receiveFrom(0x5400 + number))
        return false;
    // Brings the frame and block addresses in line with the page number, so that paramName, which
    // is computed from page, finds its block.
    updatePage();
    return true;
}

bool Page_Dump::toPage(int number)
{
    page = number;
    updatePage();
    return transmitTo(0x5400 + number);
}

void Page_Dump::updatePage()
{
    if (device() != nullptr)
        device()->setBulkAddress(*this, unsigned(0x5400 + page));
    for (Sysex& message : *this) {
        const int a = message.address();
        if (a != -1 && !isFrame(message))
            message.setAddress(changePageAddress(uint32_t(a), page));
    }
}

// Handles the two kinds of page block: 03 0p 00, and the slot blocks under 04 and 05, whose slot
// digit is kept. Moving 04 03 00 to page 10 gives 05 23 00. Other addresses, and pages outside 0
// to 15, come back unchanged.
uint32_t Page_Dump::changePageAddress(uint32_t address, int page)
{
    if (page < 0 || page > 15)
        return address;
    const uint32_t p = uint32_t(page);
    if ((address & 0xFFF0FF) == 0x030000)
        return 0x030000 + p * 0x100;
    if ((address & 0xFE00FF) == 0x040000) {
        const uint32_t high = page >= 8 ? 0x050000u : 0x040000u;
        return high | (p % 8) << 12 | (address & 0x0FFF);
    }
    return address;
}

bool Page_Dump::isPageAddress(uint32_t address, int page)
{
    if (page < 0 || page > 15)
        return false;
    const uint32_t p = uint32_t(page);
    if (address == 0x030000 + p * 0x100)
        return true;
    // The mask drops the slot digit, so all 16 slots of the page match: 05 23 00 becomes 05 20 00,
    // which is page 10.
    return (address & 0xFFF0FF) == 0x040000 + (p % 8) * 0x1000 + (page >= 8 ? 0x10000u : 0u);
}

// ---- free functions ----------------------------------------------------------------------------

std::string print_waveforms(const Performance_Dump& dump)
{
    const auto [user, library] = dump.waveformInfo();
    std::string text;
    if (user > 0)
        text = "User";
    if (library > 0)
        text += text.empty() ? "Library" : ", Library";
    return text;
}

std::vector<uint8_t> UnpackMorph(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    if (data.size() <= 4)
        return out;
    const std::span<const uint8_t> packed = data.subspan(4);
    // An incomplete last group is dropped: 24 bytes of data leave 20 after the first 4, which make
    // 2 groups and 14 bytes out.
    const std::size_t groups = packed.size() / 8;
    out.reserve(groups * 7);
    for (std::size_t g = 0; g < groups; ++g) {
        const uint8_t* group = packed.data() + g * 8;
        // Bit 6 of the first byte belongs to the first data byte and bit 0 to the seventh. A group
        // starting 40 09 therefore gives 0x89 as its first byte.
        for (int j = 0; j < 7; ++j)
            out.push_back(uint8_t(((group[0] >> (6 - j)) & 1) << 7 | (group[1 + j] & 0x7F)));
    }
    return out;
}

std::vector<uint8_t> morph_picture(const Performance_Dump& dump)
{
    // This address is not in decode's map, so it belongs to no part and the picture survives
    // shrink.
    const Sysex* block = dump.findMessage(0x307100);
    if (block == nullptr || block->dataSize() <= 4)
        return {};
    Buffer data;
    block->toDataBuffer(data);
    return UnpackMorph(data);
}
