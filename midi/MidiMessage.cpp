/*
 * Turns short MIDI messages, patches and NRPNs into text or bytes, and remembers per channel what
 * a message stream last set. Each table is fed one message at a time and changes only the part
 * that message carries, so an entry builds up over several messages. An NRPN takes the opposite
 * path too: its four bytes expand into controller messages, and both of its printed forms are made
 * from that expansion.
 */
#include "midi/MidiMessage.h"

#include "core/BufferT.h"
#include "core/Color.h"
#include "core/Formatter.h"
#include "core/NoteNames.h"
#include "core/RichText.h"

// Channel messages are decided by their type and print the channel one-based; whatever matches no
// type there falls through to a second switch on the whole status byte.
std::string MidiMessage::toString() const
{
    const int ch = channel() + 1;
    const int d1 = data1();
    const int d2 = data2();
    switch (type()) {
    case 0x80:
        return qv::sprintf("(%02d) NoteOff %s %d", ch, PrintNote(d1), d2);
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off, so it is printed as one.
        if (d2 == 0)
            return qv::sprintf("(%02d) NoteOff %s %d", ch, PrintNote(d1), d2);
        return qv::sprintf("(%02d) NoteOn %s %d", ch, PrintNote(d1), d2);
    case 0xA0:
        return qv::sprintf("(%02d) PolyAT %s %d", ch, PrintNote(d1), d2);
    case 0xB0:
        switch (d1) {
        case 0: return qv::sprintf("(%02d) BankMSB = %03d", ch, d2);
        case 32: return qv::sprintf("(%02d) BankLSB = %03d", ch, d2);
        case 6: return qv::sprintf("(%02d) Data MSB = %02X", ch, d2);
        case 38: return qv::sprintf("(%02d) Data LSB = %02X", ch, d2);
        case 98: return qv::sprintf("(%02d) NRPN LSB = %02X", ch, d2);
        case 99: return qv::sprintf("(%02d) NRPN MSB = %02X", ch, d2);
        case 100: return qv::sprintf("(%02d) RPN LSB = %02X", ch, d2);
        case 101: return qv::sprintf("(%02d) RPN MSB = %02X", ch, d2);
        default: return qv::sprintf("(%02d) CC %d = %d", ch, d1, d2);
        }
    case 0xC0:
        return qv::sprintf("(%02d) Program = %03d", ch, d1);
    case 0xD0:
        return qv::sprintf("(%02d) ChAT %d", ch, d1);
    case 0xE0:
        // Joins two 7-bit halves, low half first: data 0 and 64 give 64 * 128 + 0 = 8192, the
        // centre position.
        return qv::sprintf("(%02d) PB %d", ch, d2 * 128 + d1);
    default:
        break;
    }
    switch (status()) {
    case 0xF1: return qv::sprintf("Time Code %d", d1);
    case 0xF2: return qv::sprintf("Song Pos %d %d", d1, d2);
    case 0xF3: return qv::sprintf("Song Select %d", d1);
    case 0xF6: return "Tune Request";
    case 0xF8: return "Midi Clock";
    case 0xFA: return "Midi Start";
    case 0xFB: return "Midi Continue";
    case 0xFC: return "Midi Stop";
    case 0xFE: return "Active Sensing";
    case 0xFF: return "Midi Reset";
    default: return qv::sprintf("unknown %02X %02X %02X", int(status()), d1, d2);
    }
}

std::string Patch::toString() const
{
    return qv::sprintf("%03d/%03d:%03d", msb(), lsb(), program() + 1);
}

// The parameter number (controllers 99, 98) must precede the data (6, 38), because a receiver
// applies data to the parameter selected last. Bytes 01 20 00 40 on channel 2 become B2 63 01, B2
// 62 20, B2 06 00, B2 26 40.
std::array<uint8_t, 12> NrpnMessage::getMidiMessages(int channel) const
{
    const uint8_t status = uint8_t(0xB0 | (channel & 0x0F));
    return {status, 0x63, bytes[0], status, 0x62, bytes[1], status, 0x06, bytes[2], status, 0x26, bytes[3]};
}

std::string NrpnMessage::toDataString(int channel) const
{
    const auto messages = getMidiMessages(channel);
    return PrintBufferWithLimit(messages, -1);
}

namespace {

// Status grey, controller number green, value blue.
Color nrpnColor(std::size_t i)
{
    static const std::array<Color, 3> colors = [] {
        std::array<Color, 3> c;
        c[0].setRgb(0x90, 0x90, 0x90).setAlpha(255);
        c[1].setRgb(0x20, 0xA0, 0x20).setAlpha(255);
        c[2].setRgb(0x10, 0x20, 0xFF).setAlpha(255);
        return c;
    }();
    return colors[i % 3];
}

} // namespace

RichText NrpnMessage::printColored(int channel) const
{
    RichText text;
    const auto messages = getMidiMessages(channel);
    // Every message is three bytes long, so the index modulo 3 tells the byte's role. The colour
    // function keeps its own copy of that number and does not depend on the loop variable.
    for (std::size_t i = 0; i < messages.size(); ++i)
        text.addColorText(qv::sprintf("%02X ", int(messages[i])), [k = i % 3] { return nrpnColor(k); }, false,
                          false);
    return text;
}

ControllerTable::ControllerTable()
{
    // Real values are fractions from 0 to 1, so -1 marks a controller that has no default below.
    m_values.fill(MidiValue(-1.0));
    for (int ch = 0; ch < channels; ++ch) {
        setValue(ch, 1, MidiValue(0.0));
        setValue(ch, 7, MidiValue(100.0 / 127.0));
        setValue(ch, 10, MidiValue(64.0 / 127.0));
        setValue(ch, 11, MidiValue(1.0));
        for (int cc = 71; cc <= 75; ++cc)
            setValue(ch, cc, MidiValue(64.0 / 127.0));
        setValue(ch, 91, MidiValue(12.0 / 127.0));
        setValue(ch, 93, MidiValue(0.0));
    }
}

// The value packs bank MSB, bank LSB and program into one byte each, from the top; each mask
// clears just the byte being replaced. MSB 1, LSB 2 and program 4 give 0x010204. A bank select is
// stored at once, so until the program change arrives the entry pairs the new bank with the old
// program.
bool PatchTable::readMessage(MidiMessage message)
{
    const int status = message.status();
    if (status < 0x80 || status >= 0xF0)
        return false;
    Patch& p = m_patches[std::size_t(message.channel())];
    if (message.type() == 0xC0) {
        p.value = (p.value & 0xFFFF00) | message.data1();
        return true;
    }
    if (message.type() == 0xB0 && message.data1() == 32) {
        p.value = (p.value & 0xFF00FF) | uint32_t(message.data2()) << 8;
        return true;
    }
    if (message.type() == 0xB0 && message.data1() == 0) {
        p.value = (p.value & 0x00FFFF) | uint32_t(message.data2()) << 16;
        return true;
    }
    return false;
}

// True means the message was stored, not that the NRPN is complete: after a new parameter number
// the old data bytes remain until controllers 6 and 38 replace them.
bool NrpnTable::readMessage(MidiMessage message)
{
    if (message.type() != 0xB0)
        return false;
    NrpnMessage& n = m_nrpns[std::size_t(message.channel())];
    switch (message.data1()) {
    case 99: n.bytes[0] = message.data2(); return true;
    case 98: n.bytes[1] = message.data2(); return true;
    case 6: n.bytes[2] = message.data2(); return true;
    case 38: n.bytes[3] = message.data2(); return true;
    default: return false;
    }
}
