#pragma once
// Sysex: one system-exclusive message, F0 to F7, with the positions of its
// parts (model byte, address, data, checksum range) and typed access to the
// device parameters held in its data.
//
// The generic half (storage, byte and data access, copies, typed parameter
// access, debug texts) is in Sysex.cpp; the instrument's half (the layout
// analysis, checksum, parameter position, message builders, model and bulk
// tests, monitor texts) is in ZodoverSysex.cpp.
//
// Messages are values. Up to 16 bytes live inside the object; longer ones
// allocate. Every write masks bytes to 7 bits except the address bytes, and
// brings the checksum up to date. No operation reads or writes outside the
// message: indexes outside the data are ignored (dataAt reads 0), copies are
// clamped to the data, and texts are cut at their field width.
#include "core/BufferT.h"
#include "midi/MidiMessage.h"
#include "midi/MidiParam.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class RichText;

class Sysex
{
public:
    // The instrument family's model identifier, bytes 3-4 of its messages.
    static constexpr uint8_t MODEL_ID[2] = {0x7F, 0x1C};

    Sysex() = default;
    // Copies the bytes, then analyses them when they qualify (at least 5
    // bytes, F0 ... F7, byte 1 neither 7E nor 7F).
    explicit Sysex(std::span<const uint8_t> bytes);
    // Takes the buffer over (the source is left empty); the same analysis.
    explicit Sysex(ShortBuffer&& buffer);
    Sysex(const Sysex&) = default;
    Sysex(Sysex&&) noexcept = default;
    Sysex& operator=(const Sysex&) = default;
    Sysex& operator=(Sysex&&) noexcept = default;

    static Sysex createCopy(const Sysex& other);
    // Replaces bytes and layout with those of `other`.
    void copySysex(const Sysex& other);
    // Nothing for null or this message.
    void copySysex(const Sysex* other);

    // --- bytes and layout ------------------------------------------------
    std::span<const uint8_t> bytes() const { return {m_bytes.data(), m_bytes.size()}; }
    int size() const { return static_cast<int>(m_bytes.size()); }
    bool empty() const { return m_bytes.empty(); }
    // The byte at an absolute index; 0 outside the message.
    uint8_t byteAt(int index) const;

    int modelPos() const { return m_modelPos; }
    int addressPos() const { return m_addressPos; }
    int addressSize() const { return m_addressSize; }
    int dataPos() const { return m_dataPos; }
    int dataSize() const { return m_dataSize; }
    int checksumFrom() const { return m_checksumFrom; }
    // The address bytes read big-endian, 8 bits per byte; -1 without address.
    int address() const;

    // Stores byte & 0x7F at an absolute index (ignored outside the message);
    // the checksum is not touched.
    void setSysexByte(int index, uint8_t byte);
    // Writes the low address bytes of `address`, 8 bits per byte, then
    // updates the checksum; nothing without address bytes.
    void setAddress(uint32_t address);

    // --- data bytes (indexes relative to the first data byte) ---------------
    uint8_t dataAt(int i) const;
    void setDataAt(int i, uint8_t byte);
    // Copies other's data into this data from its start.
    void copySysexData(const Sysex& other);
    // Copies other's data bytes [from, to) (to < 0: to its end) to index +
    // offset here, skipping targets outside this data. from == to >= 0 does
    // nothing at all.
    void copyDataFromSysex(const Sysex& other, int from, int to, int offset);
    void copyDataFromBuffer(int index, std::span<const uint8_t> bytes);
    // Fills `out` from data index `index` on; bytes past the data read 0.
    void copyDataToBuffer(int index, std::span<uint8_t> out) const;
    // The buffer becomes a copy of the data (at most `count` bytes when count
    // is not -1).
    void toDataBuffer(Buffer& buffer, int count = -1) const;
    void fromDataBuffer(std::span<const uint8_t> bytes);

    // --- typed parameter access (generic forms) ----------------------------
    // -1 when the message does not hold the parameter.
    int _getParameterData(const MidiParam& param) const;
    // A negative value or a parameter not held writes nothing.
    void _setParameterData(const MidiParam& param, int value);
    // Three values of param.size bytes: MSB, LSB, program (program first
    // with `reverse`); 0xFFFFFF when the first is not held.
    Patch _getParameterPatch(const MidiParam& param) const;
    void _setParameterPatch(const MidiParam& param, Patch patch);
    std::string _getParameterString(const MidiParam& param) const;
    // Writes the text as 7-bit ASCII (one "?" per multi-byte character),
    // padded with blanks to the field and cut at its width.
    void _setParameterString(const MidiParam& param, std::string_view text);
    // The text at data position `pos` over `size` bytes (-1: to the end of
    // the data), up to a 0x00 or 0xFF byte, trailing blanks removed.
    std::string readDataText(int pos, int size) const;
    void writeDataText(std::string_view text, int pos, int size, char pad);

    // --- texts -------------------------------------------------------------
    // The data bytes in hexadecimal, at most `limit` of them (all when
    // negative) with "..." when cut.
    std::string printData(int limit) const;
    // "%08X : %s" of the address and the data.
    std::string _printAnalysis() const;
    // Every byte as a coloured block: grey, byte 2 green, address brown,
    // data blue.
    RichText _printColored() const;

    // --- the instrument's half (ZodoverSysex.cpp) --------------------------
    // Builders: each replaces the whole message.
    void createBulkDump(uint32_t address, std::span<const uint8_t> data);
    void createParamChange(const MidiParam& param, int value);
    void createBulkRequest(uint32_t address);
    void createParamRequest(const MidiParam& param);

    // Records the layout of an instrument message.
    void analyse();
    // Brings the checksum of a bulk dump up to date.
    void updateChecksum();
    // "Zodover", "MODX", "Zodover M", or empty.
    std::string model() const;
    // A bulk dump that is a header, a footer or carries data.
    bool isValidBulk() const;
    // A bulk footer.
    bool isLastOfBulk() const;
    // The number of analysed data bytes that lie inside the message.
    int dataLength() const;
    // The position of the parameter's value relative to the first data byte;
    // -1 unless the whole value lies inside the data.
    int getParameterPos(const MidiParam& param) const;
    // Puts the device number (0-15) into byte 2 of an instrument message.
    void setDeviceId(int n);

    int getParameterData(const MidiParam& param) const { return _getParameterData(param); }
    void setParameterData(const MidiParam& param, int value) { _setParameterData(param, value); }
    Patch getParameterPatch(const MidiParam& param) const { return _getParameterPatch(param); }
    void setParameterPatch(const MidiParam& param, Patch patch) { _setParameterPatch(param, patch); }
    std::string getParameterString(const MidiParam& param) const { return _getParameterString(param); }
    void setParameterString(const MidiParam& param, std::string text) { _setParameterString(param, text); }

    // "%10s %s" of the model and a text of the message kind; a hex dump of
    // the message otherwise.
    std::string printAnalysis() const;
    // The coloured text of a parameter change that carries data, except the
    // settings the instrument sends by itself; empty otherwise.
    RichText printColored() const;

private:
    void resetLayout();
    // Runs analyse() when the bytes qualify for analysis.
    void analyseIfQualifies();
    // True for an instrument message: F0 43 n 7F 1C ... F7.
    bool isInstrumentMessage() const;
    int kind() const { return m_bytes.size() > 2 ? m_bytes[2] & 0x70 : -1; }
    uint8_t* dataBegin() { return m_bytes.data() + m_dataPos; }
    const uint8_t* dataBegin() const { return m_bytes.data() + m_dataPos; }

    ShortBuffer m_bytes;
    int8_t m_modelPos = -1;
    int8_t m_addressPos = -1;
    int8_t m_addressSize = 0;
    int8_t m_dataPos = -1;
    int32_t m_dataSize = 0;
    int8_t m_checksumFrom = -1;
};
