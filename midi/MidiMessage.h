#pragma once
// Short MIDI messages and the per-channel state built from them:
//   MidiMessage     one short message packed into 32 bits
//   Patch           bank MSB, bank LSB and program packed into 32 bits
//   NrpnMessage     an NRPN number and its data entry value (4 bytes)
//   ControllerTable 16 channels x 128 controller values
//   PatchTable      the bank and program last selected per channel
//   NrpnTable       the NRPN bytes last received per channel
// All are plain values: no locks, no allocations (except the texts).
#include "midi/MidiValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class RichText;

// Status in bits 0-7, first data byte in bits 8-15, second in bits 16-23.
struct MidiMessage
{
    uint32_t value = 0;

    constexpr MidiMessage() = default;
    constexpr explicit MidiMessage(uint32_t packed) : value(packed) {}
    constexpr MidiMessage(uint8_t status, uint8_t data1, uint8_t data2 = 0)
        : value(uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16)
    {
    }

    constexpr uint8_t status() const { return uint8_t(value); }
    constexpr uint8_t data1() const { return uint8_t(value >> 8); }
    constexpr uint8_t data2() const { return uint8_t(value >> 16); }
    // The high nibble of the status (0x80 ... 0xF0) and, for a channel
    // message, the channel 0-15 in the low nibble.
    constexpr int type() const { return status() & 0xF0; }
    constexpr int channel() const { return status() & 0x0F; }

    // The number of bytes on the wire of a message with this status: 1 for
    // F6 and F8-FF, 2 for C0-DF, F1 and F3, 3 for every other status.
    static constexpr int lengthOf(uint8_t status)
    {
        if (status == 0xF6 || status >= 0xF8)
            return 1;
        if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3)
            return 2;
        return 3;
    }
    constexpr int length() const { return lengthOf(status()); }

    // The monitor line of the message, "(01) NoteOn C3 100" and so on.
    std::string toString() const;

    constexpr bool operator==(const MidiMessage&) const = default;
};

// Program in bits 0-7, bank LSB in 8-15, bank MSB in 16-23. 0xFFFFFF (the
// default) means no patch; a patch is complete when no byte has bit 7 set.
struct Patch
{
    static constexpr uint32_t none = 0xFFFFFF;
    uint32_t value = none;

    constexpr Patch() = default;
    constexpr explicit Patch(uint32_t packed) : value(packed) {}
    constexpr Patch(int msb, int lsb, int program)
        : value(uint32_t(msb & 0xFF) << 16 | uint32_t(lsb & 0xFF) << 8 | uint32_t(program & 0xFF))
    {
    }

    constexpr int program() const { return int(value & 0xFF); }
    constexpr int lsb() const { return int(value >> 8 & 0xFF); }
    constexpr int msb() const { return int(value >> 16 & 0xFF); }
    // MSB x 256 + LSB.
    constexpr int bank() const { return int(value >> 8 & 0xFFFF); }
    constexpr bool isComplete() const { return (value & 0x808080) == 0; }

    // "%03d/%03d:%03d" of MSB, LSB and program + 1: 063/000:001.
    std::string toString() const;

    constexpr bool operator==(const Patch&) const = default;
    constexpr auto operator<=>(const Patch&) const = default;
};

template <>
struct std::hash<Patch>
{
    std::size_t operator()(Patch p) const noexcept { return std::hash<uint32_t>{}(p.value); }
};

// NRPN MSB (controller 99), NRPN LSB (98), data MSB (6), data LSB (38). The
// channel is not part of the value. A new message holds 0xFF in every byte.
struct NrpnMessage
{
    std::array<uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};

    constexpr NrpnMessage() = default;
    constexpr NrpnMessage(uint8_t msb, uint8_t lsb, uint8_t dataMsb, uint8_t dataLsb)
        : bytes{msb, lsb, dataMsb, dataLsb}
    {
    }
    constexpr uint8_t nrpnMsb() const { return bytes[0]; }
    constexpr uint8_t nrpnLsb() const { return bytes[1]; }
    constexpr uint8_t dataMsb() const { return bytes[2]; }
    constexpr uint8_t dataLsb() const { return bytes[3]; }

    // The four control changes that send it: Bn 63 msb Bn 62 lsb Bn 06 data
    // msb Bn 26 data lsb, n being the channel (low 4 bits).
    std::array<uint8_t, 12> getMidiMessages(int channel) const;
    // Those 12 bytes as hexadecimal pairs separated by blanks.
    std::string toDataString(int channel) const;
    // The same bytes as 12 coloured blocks: status grey, controller green,
    // value blue.
    RichText printColored(int channel) const;

    constexpr bool operator==(const NrpnMessage&) const = default;
};

// 16 channels x 128 controllers, channel-major. A new table holds the reset
// value of each controller (1: 0, 7: 100/127, 10: 64/127, 11: 1, 71-75:
// 64/127, 91: 12/127, 93: 0) on every channel and -1 (no value) elsewhere.
class ControllerTable
{
public:
    static constexpr int channels = 16;
    static constexpr int controllers = 128;

    ControllerTable();

    // The value of a controller; -1 outside the table.
    MidiValue value(int channel, int controller) const
    {
        return valid(channel, controller) ? m_values[index(channel, controller)] : MidiValue(-1.0);
    }
    // Ignored outside the table.
    void setValue(int channel, int controller, MidiValue v)
    {
        if (valid(channel, controller))
            m_values[index(channel, controller)] = v;
    }
    void fill(MidiValue v) { m_values.fill(v); }

private:
    static constexpr bool valid(int channel, int controller)
    {
        return channel >= 0 && channel < channels && controller >= 0 && controller < controllers;
    }
    static constexpr std::size_t index(int channel, int controller) { return std::size_t(channel * controllers + controller); }

    std::array<MidiValue, channels * controllers> m_values;
};

// The bank and program last selected on each channel; all start empty.
class PatchTable
{
public:
    // Updates the channel's entry from a program change (0xCn) or a bank
    // select (controller 0 or 32) and tells whether the message was one.
    bool readMessage(MidiMessage message);

    // The entry of a channel; no patch outside 0-15.
    Patch at(int channel) const { return channel >= 0 && channel < 16 ? m_patches[std::size_t(channel)] : Patch(); }
    void set(int channel, Patch patch)
    {
        if (channel >= 0 && channel < 16)
            m_patches[std::size_t(channel)] = patch;
    }

private:
    std::array<Patch, 16> m_patches{};
};

// The NRPN number and data bytes last received on each channel.
class NrpnTable
{
public:
    // Stores the byte of a control change 99, 98, 6 or 38 and returns true;
    // any other message returns false and changes nothing.
    bool readMessage(MidiMessage message);

    NrpnMessage at(int channel) const
    {
        return channel >= 0 && channel < 16 ? m_nrpns[std::size_t(channel)] : NrpnMessage();
    }
    void set(int channel, NrpnMessage nrpn)
    {
        if (channel >= 0 && channel < 16)
            m_nrpns[std::size_t(channel)] = nrpn;
    }

private:
    std::array<NrpnMessage, 16> m_nrpns{};
};
