// The instrument's half of Sysex: Yamaha system exclusive with the model
// identifier 7F 1C. Byte 2 holds the message kind in bits 4-6 (0x00 bulk
// dump, 0x10 parameter change, 0x20 bulk request, 0x30 parameter request)
// and the device number in bits 0-3. Addresses are three bytes, most
// significant first; within bulk dumps the high byte 0E marks a bulk header
// and 0F a bulk footer.
#include "midi/Sysex.h"

#include "core/BufferT.h"
#include "core/Formatter.h"
#include "midi/MidiValue.h"
#include "core/RichText.h"

#include <algorithm>

namespace {

constexpr uint8_t kYamaha = 0x43;
constexpr uint8_t kModelByte = 0x02; // written by the builders
constexpr int kBulkDump = 0x00;
constexpr int kParamChange = 0x10;
constexpr int kBulkRequest = 0x20;
constexpr int kParamRequest = 0x30;
// The byte count (two 7-bit digits) covers model byte, address and data.
constexpr std::size_t kMaxBulkData = 16383 - 4;

} // namespace

bool Sysex::isInstrumentMessage() const
{
    const std::size_t n = m_bytes.size();
    return n >= 5 && m_bytes[0] == 0xF0 && m_bytes[n - 1] == 0xF7 && m_bytes[1] == kYamaha &&
           m_bytes[3] == MODEL_ID[0] && m_bytes[4] == MODEL_ID[1];
}

void Sysex::analyse()
{
    if (!isInstrumentMessage())
        return;
    const int n = size();
    switch (kind()) {
    case kBulkDump: {
        // Without a matching byte count the message has no layout at all; a
        // count below 4 cannot hold the model byte and address either. The
        // count is read only from a message long enough to hold it.
        resetLayout();
        if (n < 13)
            return;
        const int count = ReadMidiValue(bytes().subspan(5, 2));
        if (count != n - 9)
            return;
        m_modelPos = 7;
        m_addressPos = 8;
        m_addressSize = 3;
        m_dataPos = 11;
        m_dataSize = n - 13;
        m_checksumFrom = 7;
        return;
    }
    case kParamChange:
    case kBulkRequest:
    case kParamRequest:
        // The model byte and the three address bytes must lie before the F7.
        resetLayout();
        if (n < 10)
            return;
        m_modelPos = 5;
        m_addressPos = 6;
        m_addressSize = 3;
        if (kind() == kParamChange) {
            m_dataPos = 9;
            m_dataSize = n - 10;
        }
        return;
    default:
        return;
    }
}

void Sysex::updateChecksum()
{
    if (!isInstrumentMessage() || kind() != kBulkDump || m_checksumFrom < 0)
        return;
    const int n = size();
    if (n - 3 < m_checksumFrom)
        return;
    uint8_t sum = 0;
    for (int i = m_checksumFrom; i <= n - 3; ++i)
        sum = uint8_t(sum + m_bytes[std::size_t(i)]);
    const uint8_t checksum = uint8_t(-sum) & 0x7F;
    if (m_bytes[std::size_t(n - 2)] != checksum)
        setSysexByte(n - 2, checksum);
}

std::string Sysex::model() const
{
    if (!isInstrumentMessage() || m_modelPos < 0 || m_modelPos >= size())
        return {};
    switch (m_bytes[std::size_t(m_modelPos)]) {
    case 0x02: return "Zodover";
    case 0x07: return "MODX";
    case 0x0D: return "Zodover M";
    default: return {};
    }
}

bool Sysex::isValidBulk() const
{
    if (!isInstrumentMessage() || kind() != kBulkDump)
        return false;
    const int a = address();
    if (a != -1 && ((a >> 16) == 0x0E || (a >> 16) == 0x0F))
        return true;
    return m_dataSize > 0;
}

bool Sysex::isLastOfBulk() const
{
    if (!isInstrumentMessage() || kind() != kBulkDump)
        return false;
    const int a = address();
    return a != -1 && (a >> 16) == 0x0F;
}

int Sysex::getParameterPos(const MidiParam& param) const
{
    const int64_t p = param.lookupAddress();
    if (p == -1 || !isInstrumentMessage())
        return -1;
    const int64_t a = address();
    if (a == -1)
        return -1;
    const int length = dataLength();
    switch (kind()) {
    case kParamChange:
        // One parameter per message.
        return a == p && param.size <= length ? 0 : -1;
    case kBulkDump: {
        // A block of 256 addresses that share the two high bytes.
        const int low = static_cast<int>(p & 0xFF);
        if (a == (p & ~int64_t(0xFF)) && low < length && low + param.size <= length)
            return low;
        return -1;
    }
    default:
        return -1;
    }
}

void Sysex::setDeviceId(int n)
{
    if (!isInstrumentMessage())
        return;
    m_bytes[2] = uint8_t((n & 0x0F) | (m_bytes[2] & 0x70));
}

namespace {

// Writes F0 43 <kindByte> 7F 1C at the start of the message.
void writeHeader(ShortBuffer& b, uint8_t kindByte)
{
    b[0] = 0xF0;
    b[1] = kYamaha;
    b[2] = kindByte;
    b[3] = Sysex::MODEL_ID[0];
    b[4] = Sysex::MODEL_ID[1];
}

void writeAddress(ShortBuffer& b, std::size_t at, uint32_t address)
{
    b[at] = uint8_t(address >> 16);
    b[at + 1] = uint8_t(address >> 8);
    b[at + 2] = uint8_t(address);
}

// The builders' guard before analysis: F0 ... F7 with byte 1 at most 7D.
bool builtMessageQualifies(const ShortBuffer& b)
{
    return b.size() >= 2 && b.front() == 0xF0 && b.back() == 0xF7 && b[1] <= 0x7D;
}

} // namespace

void Sysex::createBulkDump(uint32_t address, std::span<const uint8_t> data)
{
    resetLayout();
    m_bytes.clear();
    if (data.size() > kMaxBulkData)
        return; // the byte count could not describe it
    const std::size_t n = 13 + data.size();
    m_bytes.resize(n);
    writeHeader(m_bytes, 0x00);
    WriteMidiValue(std::span<uint8_t>(m_bytes.data() + 5, 2), static_cast<int>(data.size() + 4));
    m_bytes[7] = kModelByte;
    writeAddress(m_bytes, 8, address);
    std::copy(data.begin(), data.end(), m_bytes.begin() + 11);
    m_bytes[n - 2] = 0;
    m_bytes[n - 1] = 0xF7;
    if (builtMessageQualifies(m_bytes))
        analyse();
    updateChecksum();
}

void Sysex::createParamChange(const MidiParam& param, int value)
{
    resetLayout();
    const std::size_t n = 10 + param.size;
    m_bytes.clear();
    m_bytes.resize(n);
    writeHeader(m_bytes, 0x10);
    m_bytes[5] = kModelByte;
    writeAddress(m_bytes, 6, static_cast<uint32_t>(param.lookupAddress()));
    const std::span<uint8_t> field(m_bytes.data() + 9, param.size);
    if (param.nibbles)
        WriteMidiValueNibbles(field, value);
    else
        WriteMidiValue(field, value);
    m_bytes[n - 1] = 0xF7;
    if (builtMessageQualifies(m_bytes))
        analyse();
}

void Sysex::createBulkRequest(uint32_t address)
{
    resetLayout();
    m_bytes.clear();
    m_bytes.resize(10);
    writeHeader(m_bytes, 0x20);
    m_bytes[5] = kModelByte;
    // A location below 0x10000 is requested through its bulk header.
    writeAddress(m_bytes, 6, address < 0x10000 ? (address | 0x0E0000) : address);
    m_bytes[9] = 0xF7;
    if (builtMessageQualifies(m_bytes))
        analyse();
}

void Sysex::createParamRequest(const MidiParam& param)
{
    resetLayout();
    m_bytes.clear();
    m_bytes.resize(10);
    writeHeader(m_bytes, 0x30);
    m_bytes[5] = kModelByte;
    writeAddress(m_bytes, 6, static_cast<uint32_t>(param.lookupAddress()));
    m_bytes[9] = 0xF7;
    if (builtMessageQualifies(m_bytes))
        analyse();
}

std::string Sysex::printAnalysis() const
{
    if (isInstrumentMessage()) {
        const uint32_t a = static_cast<uint32_t>(address());
        std::string text;
        switch (kind()) {
        case kBulkDump: text = qv::sprintf("Bulk Dump: 0x%06X %s", a, printData(-1)); break;
        case kParamChange: text = qv::sprintf("Parameter Change: 0x%06X %s", a, printData(-1)); break;
        case kBulkRequest: text = qv::sprintf("Bulk Request: 0x%06X", a); break;
        case kParamRequest: text = qv::sprintf("Parameter Request: 0x%06X", a); break;
        default: break;
        }
        if (!text.empty())
            return qv::sprintf("%10s %s", model(), text);
    }
    return PrintBufferWithLimit(bytes(), -1);
}

RichText Sysex::printColored() const
{
    if (!isInstrumentMessage() || kind() != kParamChange || m_dataSize <= 0)
        return {};
    switch (address()) {
    case 0x000014:
    case 0x000015:
    case 0x000017:
    case 0x000019:
    case 0x090000:
    case 0x090001:
        return {}; // settings the instrument sends by itself
    default:
        return _printColored();
    }
}
