/*
 * Holds one system-exclusive message as raw bytes plus a layout: where the address and the data
 * lie. New bytes pass through analyseIfQualifies, and the accessors then work with positions
 * counted from the start of the data. Positions outside the message or its data read as 0, -1 or
 * empty text, and writes there are dropped. Data writes keep 7 bits per byte and end in
 * updateChecksum, so the message stays consistent after each edit. Parameter access builds on this
 * by turning a parameter into a data position first.
 */
#include "midi/Sysex.h"

#include "core/Color.h"
#include "core/Formatter.h"
#include "midi/MidiValue.h"
#include "core/RichText.h"

#include <algorithm>
#include <array>

Sysex::Sysex(std::span<const uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end())
{
    analyseIfQualifies();
}

Sysex::Sysex(ShortBuffer&& buffer) : m_bytes(std::move(buffer))
{
    // A moved-from buffer may still hold bytes; clearing it leaves the caller a defined, empty
    // one.
    buffer.clear();
    analyseIfQualifies();
}

Sysex Sysex::createCopy(const Sysex& other)
{
    Sysex copy;
    copy.copySysex(other);
    return copy;
}

void Sysex::copySysex(const Sysex& other)
{
    if (&other == this)
        return;
    // The old layout must go first: if the new bytes do not qualify for analysis, nothing else
    // would replace positions that belong to the previous message.
    resetLayout();
    m_bytes = other.m_bytes;
    analyseIfQualifies();
}

void Sysex::copySysex(const Sysex* other)
{
    if (other == nullptr || other == this)
        return;
    copySysex(*other);
}

void Sysex::resetLayout()
{
    m_modelPos = -1;
    m_addressPos = -1;
    m_addressSize = 0;
    m_dataPos = -1;
    m_dataSize = 0;
    m_checksumFrom = -1;
}

void Sysex::analyseIfQualifies()
{
    // Universal non-real-time and real-time messages (7E, 7F) are never
    // analysed.
    const std::size_t n = m_bytes.size();
    // The length test comes first, as n - 1 would wrap for an empty message. F0 7E 00 06 01 F7 is
    // long enough but keeps the empty layout because of its 7E.
    if (n >= 5 && m_bytes[0] == 0xF0 && m_bytes[n - 1] == 0xF7 && m_bytes[1] != 0x7E && m_bytes[1] != 0x7F)
        analyse();
}

uint8_t Sysex::byteAt(int index) const
{
    return index >= 0 && index < size() ? m_bytes[std::size_t(index)] : 0;
}

// A negative m_dataSize means up to the end of the message, and a stored size is cut to what is
// there. With data at position 8 of a 12-byte message, sizes -1 and 10 both give 4.
int Sysex::dataLength() const
{
    if (m_dataPos < 0 || m_dataPos > size())
        return 0;
    const int available = size() - m_dataPos;
    return m_dataSize < 0 ? available : std::min(m_dataSize, available);
}

int Sysex::address() const
{
    if (m_addressPos < 0 || m_addressSize <= 0 || m_addressPos + m_addressSize > size())
        return -1;
    // Eight bits per byte, unlike the 7-bit digits of parameter values: 10 00 20 reads as
    // 0x100020.
    return static_cast<int>(ReadValue_BE(bytes().subspan(std::size_t(m_addressPos), std::size_t(m_addressSize))));
}

// Works on positions in the whole message and leaves the checksum alone, unlike the data setters
// below. The mask means a status byte such as F7 cannot be written here.
void Sysex::setSysexByte(int index, uint8_t byte)
{
    if (index >= 0 && index < size())
        m_bytes[std::size_t(index)] = byte & 0x7F;
}

void Sysex::setAddress(uint32_t address)
{
    if (m_addressPos < 0 || m_addressSize <= 0)
        return;
    // Big-endian, 8 bits per byte; bytes past the message are skipped.
    const int last = m_addressPos + m_addressSize - 1;
    for (int i = m_addressPos; i <= last && i < size(); ++i) {
        const int shift = 8 * (last - i);
        // For a three-byte address 0x100020 the shifts 16, 8 and 0 give 10, 00, 20. Shifting a
        // 32-bit value by 32 or more is undefined, so the leading bytes of a longer address become
        // 0.
        m_bytes[std::size_t(i)] = shift < 32 ? uint8_t(address >> shift) : 0;
    }
    updateChecksum();
}

uint8_t Sysex::dataAt(int i) const
{
    return i >= 0 && i < dataLength() ? dataBegin()[i] : 0;
}

void Sysex::setDataAt(int i, uint8_t byte)
{
    if (i >= 0 && i < dataLength())
        dataBegin()[i] = byte & 0x7F;
    updateChecksum();
}

void Sysex::copySysexData(const Sysex& other)
{
    const int n = std::min(dataLength(), other.dataLength());
    for (int i = 0; i < n; ++i)
        dataBegin()[i] = other.dataBegin()[i] & 0x7F;
    updateChecksum();
}

// Copies source positions from up to, but not including, to; offset is added to get the target.
// From 2, to 5 and offset 10 fill positions 12, 13 and 14. A negative to means the end of the
// source.
void Sysex::copyDataFromSysex(const Sysex& other, int from, int to, int offset)
{
    // The test for from >= 0 lets -1, -1 through, which copies the whole source.
    if (from == to && from >= 0)
        return;
    const int otherSize = other.dataLength();
    const int end = std::clamp(to < 0 ? otherSize : to, 0, otherSize);
    const int start = std::clamp(from, 0, otherSize);
    const int64_t length = dataLength();
    for (int i = start; i < end; ++i) {
        // Computed in 64 bits so that a large offset cannot overflow before the range check.
        const int64_t target = int64_t(i) + offset;
        if (target >= 0 && target < length)
            dataBegin()[target] = other.dataBegin()[i] & 0x7F;
    }
    updateChecksum();
}

void Sysex::copyDataFromBuffer(int index, std::span<const uint8_t> source)
{
    const int64_t length = dataLength();
    for (std::size_t k = 0; k < source.size(); ++k) {
        // A negative index drops the start of the source: with -2, source[2] lands at data
        // position 0.
        const int64_t target = int64_t(index) + int64_t(k);
        if (target >= 0 && target < length)
            dataBegin()[target] = source[k] & 0x7F;
    }
    updateChecksum();
}

// Fills the whole output, with 0 wherever the position lies outside the data, so the caller need
// not clear it first.
void Sysex::copyDataToBuffer(int index, std::span<uint8_t> out) const
{
    const int64_t length = dataLength();
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int64_t source = int64_t(index) + int64_t(k);
        out[k] = source >= 0 && source < length ? dataBegin()[source] : 0;
    }
}

void Sysex::toDataBuffer(Buffer& buffer, int count) const
{
    const int length = dataLength();
    const int n = count == -1 ? length : std::clamp(count, 0, length);
    // Also covers a message without a data area, for which dataBegin must not be used. The buffer
    // is replaced, not extended, so a caller can reuse it from message to message.
    if (n == 0) {
        buffer.clear();
        return;
    }
    buffer.assign(dataBegin(), dataBegin() + n);
}

void Sysex::fromDataBuffer(std::span<const uint8_t> source)
{
    // The minimum is taken before narrowing to int, so a very large source cannot turn into a
    // negative count.
    const int n = static_cast<int>(std::min<std::size_t>(std::size_t(dataLength()), source.size()));
    for (int i = 0; i < n; ++i)
        dataBegin()[i] = source[std::size_t(i)] & 0x7F;
    updateChecksum();
}

// -1 stands for a parameter this message does not hold. The bytes 01 7F read as 1 x 128 + 127 =
// 255, and with nibbles 0A 05 reads as 10 x 16 + 5 = 165.
int Sysex::_getParameterData(const MidiParam& param) const
{
    if (!param.hasAddress() || m_dataPos == -1)
        return -1;
    const int pos = getParameterPos(param);
    if (pos == -1)
        return -1;
    const std::span<const uint8_t> value(dataBegin() + pos, param.size);
    return param.nibbles ? ReadMidiValueNibbles(value) : ReadMidiValue(value);
}

void Sysex::_setParameterData(const MidiParam& param, int value)
{
    // Negative values are refused, so the -1 of a failed read can be passed back without changing
    // the data. A value of 300 in two 7-bit bytes is stored as 02 2C.
    if (value < 0 || !param.hasAddress() || m_dataPos == -1)
        return;
    const int pos = getParameterPos(param);
    if (pos == -1)
        return;
    const std::span<uint8_t> field(dataBegin() + pos, param.size);
    if (param.nibbles)
        WriteMidiValueNibbles(field, value);
    else
        WriteMidiValue(field, value);
    updateChecksum();
}

namespace {

// The parameter of the k-th value of a patch (addresses A, A + size, A + 2 x size).
MidiParam patchValueParam(const MidiParam& param, int k)
{
    MidiParam p = param;
    p.address = static_cast<int32_t>(int64_t(param.address) + int64_t(k) * param.size);
    return p;
}

} // namespace

Patch Sysex::_getParameterPatch(const MidiParam& param) const
{
    if (getParameterPos(param) == -1)
        return Patch();
    uint32_t values[3];
    // The check above covers the first value alone. One of the others that cannot be read gives
    // -1, which the mask turns into FF.
    for (int k = 0; k < 3; ++k)
        values[k] = uint32_t(getParameterData(patchValueParam(param, k))) & 0xFF;
    // Reversed parameters store the program first and the bank MSB last; the swap restores the
    // order used for packing, where 57 00 05 gives 0x570005. The setter swaps the same way, so
    // both agree.
    if (param.reverse)
        std::swap(values[0], values[2]);
    return Patch(values[0] << 16 | values[1] << 8 | values[2]);
}

void Sysex::_setParameterPatch(const MidiParam& param, Patch patch)
{
    if (getParameterPos(param) == -1)
        return;
    int values[3] = {patch.msb(), patch.lsb(), patch.program()};
    if (param.reverse)
        std::swap(values[0], values[2]);
    for (int k = 0; k < 3; ++k)
        setParameterData(patchValueParam(param, k), values[k]);
    updateChecksum();
}

std::string Sysex::_getParameterString(const MidiParam& param) const
{
    const int pos = getParameterPos(param);
    if (pos == -1)
        return {};
    return readDataText(pos, param.size);
}

void Sysex::_setParameterString(const MidiParam& param, std::string_view text)
{
    // UTF-8 to 7-bit ASCII: one "?" per multi-byte sequence; a stray
    // continuation byte ends the text.
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            ascii += char(c);
            ++i;
            continue;
        }
        if (c < 0xC0)
            break;
        // The lead byte tells how many bytes to skip: C3 A9 has one continuation byte, so both
        // become a single "?". A sequence cut off at the end moves i past the text and ends the
        // loop.
        const std::size_t continuation = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
        ascii += '?';
        i += 1 + continuation;
    }
    // A position of -1 writes no text. Shorter text is filled with blanks: "AB" in a field of four
    // becomes 41 42 20 20.
    writeDataText(ascii, getParameterPos(param), param.size, ' ');
}

std::string Sysex::readDataText(int pos, int size) const
{
    const int length = dataLength();
    if (pos < 0 || pos >= length)
        return {};
    int n = size == -1 ? length - pos : size;
    n = std::clamp(n, 0, length - pos);
    std::string text;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = dataBegin()[pos + i];
        // Either byte ends the text early, whatever follows in the field.
        if (c == 0x00 || c == 0xFF)
            break;
        text += char(c);
    }
    // Removes the padding that _setParameterString adds; blanks meant as part of the end of a name
    // are lost with it.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void Sysex::writeDataText(std::string_view text, int pos, int size, char pad)
{
    const int length = dataLength();
    if (pos >= 0 && pos < length) {
        // Size -1 takes the rest of the data; other sizes are cut to it, so text never runs past
        // the data area.
        int n = size == -1 ? length - pos : size;
        n = std::clamp(n, 0, length - pos);
        for (int i = 0; i < n; ++i) {
            const char c = std::size_t(i) < text.size() ? text[std::size_t(i)] : pad;
            dataBegin()[pos + i] = uint8_t(c) & 0x7F;
        }
    }
    updateChecksum();
}

std::string Sysex::printData(int limit) const
{
    if (dataLength() == 0)
        return {};
    return PrintBufferWithLimit(std::span<const uint8_t>(dataBegin(), std::size_t(dataLength())), limit);
}

std::string Sysex::_printAnalysis() const
{
    // A message without an address prints as FFFFFFFF, the unsigned form of -1.
    return qv::sprintf("%08X : %s", static_cast<uint32_t>(address()), printData(-1));
}

namespace {

// Grey for the frame, green for byte 2, brown for the address, blue for data.
Color sysexColor(std::size_t i)
{
    static const std::array<Color, 4> colors = [] {
        std::array<Color, 4> c;
        c[0].setRgb(0x88, 0x88, 0x88).setAlpha(255);
        c[1].setRgb(0x20, 0xA0, 0x20).setAlpha(255);
        c[2].setRgb(0xB8, 0x50, 0x20).setAlpha(255);
        c[3].setRgb(0x00, 0x00, 0xE8).setAlpha(255);
        return c;
    }();
    // An index outside the table falls back to the grey of the frame.
    return colors[i < colors.size() ? i : 0];
}

} // namespace

RichText Sysex::_printColored() const
{
    RichText text;
    const int dataEnd = m_dataPos + dataLength();
    for (int i = 0; i < size(); ++i) {
        // The first match wins: byte 2 stays green even inside the address or data, and the
        // address goes before the data. Bytes that match nothing keep 0, the frame colour.
        std::size_t colour = 0;
        if (i == 2)
            colour = 1;
        else if (m_addressPos >= 0 && i >= m_addressPos && i < m_addressPos + m_addressSize)
            colour = 2;
        else if (m_dataPos >= 0 && i >= m_dataPos && i < dataEnd)
            colour = 3;
        // The callback holds a copy of the colour number and no reference to this message, so the
        // text may outlive it.
        text.addColorText(qv::sprintf("%02X ", int(m_bytes[std::size_t(i)])), [colour] { return sysexColor(colour); },
                          false, false);
    }
    return text;
}
