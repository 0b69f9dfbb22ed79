/*
 * Checks the MIDI value types and the per-channel tables on their own, without a port or backend.
 * The value tests build a message, patch or NRPN and compare its packed bits, text or bytes with
 * literals. The table tests feed messages to one table in sequence, so a later expectation builds
 * on the state left by the earlier lines. There readMessage answers true for a message the table
 * stores and false for one that leaves it unchanged.
 */
#include "midi/MidiMessage.h"

#include "core/Formatter.h"
#include "core/RichText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <unordered_set>

// GoogleTest calls this to print a Patch in a failed comparison.
void PrintTo(const Patch& p, std::ostream* os)
{
    *os << p.toString();
}
// The message carries no channel of its own, so failures show it as it would be sent on channel 0.
void PrintTo(const NrpnMessage& n, std::ostream* os)
{
    *os << n.toDataString(0);
}

TEST(MidiMessage, MonitorTexts)
{
    struct Row
    {
        MidiMessage message;
        const char* text;
    };
    // The channel is shown counted from one, as in 81 giving (02). A note on with velocity 0 reads
    // as NoteOff. Pitch bend has its low seven bits first: 00 40 is 0x40 * 128 = 8192. Bank and
    // program numbers are three decimal digits, data and (N)RPN bytes two hex digits.
    const Row rows[] = {
        {{0x90, 0x3C, 0x00}, "(01) NoteOff C3 0"},
        {{0x90, 0x3C, 0x64}, "(01) NoteOn C3 100"},
        {{0x81, 0x3D, 0x40}, "(02) NoteOff C#3 64"},
        {{0xA0, 0x3C, 0x10}, "(01) PolyAT C3 16"},
        {{0xE0, 0x00, 0x40}, "(01) PB 8192"},
        {{0xEF, 0x7F, 0x7F}, "(16) PB 16383"},
        {{0xB0, 0x07, 0x64}, "(01) CC 7 = 100"},
        {{0xB0, 0x00, 0x3F}, "(01) BankMSB = 063"},
        {{0xB0, 0x20, 0x02}, "(01) BankLSB = 002"},
        {{0xB0, 0x06, 0x0A}, "(01) Data MSB = 0A"},
        {{0xB0, 0x26, 0x0B}, "(01) Data LSB = 0B"},
        {{0xB0, 0x62, 0x02}, "(01) NRPN LSB = 02"},
        {{0xB1, 0x63, 0x01}, "(02) NRPN MSB = 01"},
        {{0xB0, 0x64, 0x00}, "(01) RPN LSB = 00"},
        {{0xB0, 0x65, 0x00}, "(01) RPN MSB = 00"},
        {{0xC0, 0x05}, "(01) Program = 005"},
        {{0xD2, 0x30}, "(03) ChAT 48"},
        {{0xF1, 0x11}, "Time Code 17"},
        {{0xF2, 0x01, 0x02}, "Song Pos 1 2"},
        {{0xF3, 0x04}, "Song Select 4"},
        {{0xF6, 0x00}, "Tune Request"},
        {{0xF8, 0x00}, "Midi Clock"},
        {{0xFA, 0x00}, "Midi Start"},
        {{0xFB, 0x00}, "Midi Continue"},
        {{0xFC, 0x00}, "Midi Stop"},
        {{0xFE, 0x00}, "Active Sensing"},
        {{0xFF, 0x00}, "Midi Reset"},
        {{0xF4, 0x01, 0x02}, "unknown F4 01 02"},
        {{0xF0, 0x43, 0x10}, "unknown F0 43 10"},
        {{0xF7, 0x00}, "unknown F7 00 00"},
        {{0x3C, 0x40, 0x00}, "unknown 3C 40 00"},
        {{0x90, 0x80, 0x01}, "(01) NoteOn  1"}, // out-of-range note: empty name
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.message.toString(), r.text);
}

TEST(MidiMessage, PackedLayout)
{
    // The status is the lowest byte, then the first and second data bytes. Here channel() is the
    // low nibble counted from zero, and type() is the status with that nibble cleared.
    const MidiMessage m(0x91, 0x3C, 0x7F);
    EXPECT_EQ(m.value, 0x7F3C91u);
    EXPECT_EQ(m.channel(), 1);
    EXPECT_EQ(m.type(), 0x90);
}

TEST(Patch, TextPackingAndHash)
{
    // A patch packs the other way round from a message: bank MSB in bits 16-23, bank LSB in 8-15,
    // program in 0-7. The text counts the program from one, so program 0 ends in 001.
    const Patch p(63, 0, 0);
    EXPECT_EQ(p.value, 0x3F0000u);
    EXPECT_EQ(p.toString(), "063/000:001");
    EXPECT_EQ(p.bank(), 63 * 256);
    EXPECT_TRUE(p.isComplete());
    // The default has FF in the three bytes, which is no valid 7-bit value, and so counts as
    // incomplete.
    EXPECT_EQ(Patch().value, 0xFFFFFFu);
    EXPECT_FALSE(Patch().isComplete());
    // Both constructors give 0x010203, so hash and equality have to agree for the set to keep one
    // entry.
    std::unordered_set<Patch> set{Patch(1, 2, 3), Patch(0x010203)};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_LT(Patch(0, 0, 1), Patch(0, 1, 0));
}

TEST(NrpnMessage, BytesTextAndColours)
{
    const NrpnMessage n(0x01, 0x02, 0x03, 0x04);
    // The four controllers 63, 62, 06 and 26 go out in this order, with the status byte repeated
    // for each.
    const std::array<uint8_t, 12> expected{0xB0, 0x63, 0x01, 0xB0, 0x62, 0x02, 0xB0, 0x06, 0x03, 0xB0, 0x26, 0x04};
    EXPECT_EQ(n.getMidiMessages(0), expected);
    EXPECT_EQ(n.toDataString(0), "B0 63 01 B0 62 02 B0 06 03 B0 26 04");
    EXPECT_EQ(n.getMidiMessages(5)[0], 0xB5);

    const RichText text = n.printColored(0);
    ASSERT_EQ(text.size(), 12u);
    // The colours repeat with a period of three: status, controller number, value.
    const uint32_t colours[3] = {0x909090, 0x20A020, 0x1020FF};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const RichText::Block& b = text[i];
        EXPECT_EQ(b.text, qv::sprintf("%02X ", int(expected[i])));
        // The colour is a callable that may be empty, so it is tested before the call below.
        ASSERT_TRUE(b.color);
        const Color c = b.color();
        const uint32_t rgb = uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | uint32_t(c.blue());
        EXPECT_EQ(rgb, colours[i % 3]) << i;
        EXPECT_EQ(c.alpha(), 255);
        EXPECT_FALSE(b.bold);
        EXPECT_FALSE(b.underline);
    }
}

TEST(ControllerTable, ResetValues)
{
    const ControllerTable t;
    for (int ch = 0; ch < 16; ++ch) {
        for (int cc = 0; cc < 128; ++cc) {
            // -1 marks a controller without a reset value. The others are fractions of 127, so a
            // controller value of 100 is stored as 100.0 / 127.
            double expected = -1;
            switch (cc) {
            case 1: case 93: expected = 0; break;
            case 7: expected = 100.0 / 127; break;
            case 10: case 71: case 72: case 73: case 74: case 75: expected = 64.0 / 127; break;
            case 11: expected = 1; break;
            case 91: expected = 12.0 / 127; break;
            default: break;
            }
            EXPECT_DOUBLE_EQ(t.value(ch, cc).get(), expected) << ch << "/" << cc;
        }
    }
    // Channel 16 is one past the last and reads as having no value.
    EXPECT_EQ(t.value(16, 0).get(), -1);
    ControllerTable f;
    // Controller 7 starts at 100/127, so reading -1 afterwards shows that fill replaces the reset
    // values too.
    f.fill(MidiValue(-1.0));
    EXPECT_EQ(f.value(3, 7).get(), -1);
}

TEST(PatchTable, BankAndProgram)
{
    PatchTable t;
    // The messages below replace one byte of this patch each: C2 the program, controller 00 the
    // bank MSB, controller 20 the bank LSB.
    t.set(2, Patch(63, 2, 0));
    EXPECT_TRUE(t.readMessage(MidiMessage(0xC2, 0x11)));
    EXPECT_EQ(t.at(2).value, 0x003F0211u);
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB2, 0x00, 0x00)));
    EXPECT_EQ(t.at(2).value, 0x00000211u);
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB2, 0x20, 0x05)));
    EXPECT_EQ(t.at(2).value, 0x00000511u);
    // Controller 20 turns 34 into 01 and leaves 12 and 56 as they are.
    t.set(3, Patch(0xFF123456));
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB3, 0x20, 0x01)));
    EXPECT_EQ(t.at(3).value, 0x00120156u); // bits 24-31 cleared
    EXPECT_EQ(t.at(0).value, Patch::none);

    // F2 has a low nibble of 2 but is a system message, and 32 has no status bit; neither may be
    // taken for channel 2.
    const PatchTable before = t;
    for (const MidiMessage m : {MidiMessage(0xB2, 0x07, 0x10), MidiMessage(0x92, 0x3C, 0x40), MidiMessage(0xF2, 0, 0),
                                MidiMessage(0x32, 0x20, 0x01), MidiMessage(0xFF, 0xC0, 0)})
        EXPECT_FALSE(t.readMessage(m)) << m.toString();
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(t.at(ch), before.at(ch));
}

TEST(NrpnTable, StoresTheFourControllers)
{
    NrpnTable t;
    EXPECT_EQ(t.at(4), NrpnMessage(0xFF, 0xFF, 0xFF, 0xFF));
    // 99, 98, 6 and 38 are the decimal forms of 63, 62, 06 and 26.
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB4, 99, 1)));
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB4, 98, 2)));
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB4, 6, 3)));
    EXPECT_TRUE(t.readMessage(MidiMessage(0xB4, 38, 4)));
    EXPECT_EQ(t.at(4), NrpnMessage(1, 2, 3, 4));
    EXPECT_FALSE(t.readMessage(MidiMessage(0xB4, 7, 9)));
    // The first data byte is 99 again, but in a note on: the message type counts as well as the
    // number.
    EXPECT_FALSE(t.readMessage(MidiMessage(0x94, 99, 9)));
    EXPECT_EQ(t.at(4), NrpnMessage(1, 2, 3, 4));
}
