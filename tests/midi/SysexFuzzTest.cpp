// Random messages through every Sysex operation: the sanitizers of the test
// build report any access outside a message.
#include "midi/Sysex.h"

#include "SysexTestSupport.h"
#include "core/RichText.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Built on the raw generator output and a remainder, with no standard distribution, so a seed
// gives the same numbers with every standard library. Every helper draws from the same generator:
// one draw more or less changes all later messages.
class Fuzzer
{
public:
    explicit Fuzzer(unsigned seed) : m_rng(seed) {}

    // The result is 0 to n - 1, and n must be positive, since 0 would divide by zero.
    int below(int n) { return int(m_rng() % unsigned(n)); }
    uint8_t byte() { return uint8_t(m_rng()); }

    // 0-64 random bytes; half of them framed as instrument messages with a
    // random kind and byte count.
    std::vector<uint8_t> message()
    {
        // 0 to 64 bytes, so empty messages occur too.
        std::vector<uint8_t> b(std::size_t(below(65)));
        for (auto& x : b)
            x = byte();
        // Shorter messages stay purely random, because the header written here needs five bytes.
        if (below(2) == 0 && b.size() >= 5) {
            b[0] = 0xF0;
            b[1] = 0x43;
            b[2] = uint8_t(below(8) << 4 | below(16));
            b[3] = 0x7F;
            b[4] = 0x1C;
            if (b.size() >= 7) {
                // One time in three the count is arbitrary, otherwise it fits the length: 19 bytes
                // give 10. With 7 or 8 bytes it is negative, and the masks turn -2 into 7F 7E, a
                // count far past the end.
                const int count = below(3) == 0 ? below(0x4000) : int(b.size()) - 9;
                b[5] = uint8_t((count >> 7) & 0x7F);
                b[6] = uint8_t(count & 0x7F);
            }
            if (b.size() > 11 && below(2) == 0)
                b[10] = 0; // a bulk dump's block starts at its address
            // Written last, so in the shortest messages it replaces a header byte: with five bytes
            // the 1C is lost.
            b.back() = 0xF7;
        }
        return b;
    }

    // A parameter at or near the message's address, also past its data.
    MidiParam param(const Sysex& s)
    {
        const int a = s.address();
        const int base = below(2) == 0 ? a : (a & 0xFFFF00);
        // A message without an address gets a random 24-bit one. Otherwise the offset runs from -8
        // to 71, so parameters also begin before the base and beyond the data.
        int32_t address = a == -1 || below(4) == 0 ? int32_t(m_rng() & 0xFFFFFF) : int32_t(base + below(80) - 8);
        if (below(20) == 0)
            address = -1;
        // Sizes 0 to 5, including a parameter without any bytes.
        MidiParam p(address, uint8_t(below(6)), below(2) == 1);
        p.reverse = below(2) == 1;
        if (below(5) == 0)
            p.addressOffset = uint8_t(below(4));
        return p;
    }

    // -20 to 79: the longest message has 64 bytes, so both ends are overrun.
    int index() { return below(100) - 20; }

private:
    std::mt19937 m_rng;
};

} // namespace

TEST(SysexFuzz, RandomMessagesStayInBounds)
{
    Fuzzer f(0x5EED);
    for (int round = 0; round < 10000; ++round) {
        const std::vector<uint8_t> bytes = f.message();
        Sysex a(bytes);
        ShortBuffer buffer(bytes.begin(), bytes.end());
        // The move uses up only the buffer; bytes stays intact for the checks below.
        Sysex b(std::move(buffer));
        Sysex c = Sysex::createCopy(a);
        // Overwrites a finished copy, so three ways of building a message must agree byte for
        // byte.
        c.copySysex(&b);
        ASSERT_EQ(hexOf(a), hexOf(b));
        ASSERT_EQ(hexOf(a), hexOf(c));

        // Getters.
        (void)a.model();
        (void)a.isValidBulk();
        (void)a.isLastOfBulk();
        (void)a.address();
        (void)a.printData(f.below(10) - 1);
        (void)a.printAnalysis();
        (void)a._printAnalysis();
        (void)a.printColored();
        (void)a._printColored();
        (void)a.dataAt(f.index());
        (void)a.readDataText(f.index(), f.below(70) - 1);
        // Both this array and the buffer below are used again as input of the setters.
        std::vector<uint8_t> out(std::size_t(f.below(40)));
        a.copyDataToBuffer(f.index(), out);
        Buffer data;
        a.toDataBuffer(data, f.below(70) - 1);
        for (int k = 0; k < 4; ++k) {
            const MidiParam p = f.param(a);
            (void)a.getParameterPos(p);
            (void)a.getParameterData(p);
            (void)a.getParameterPatch(p);
            (void)a.getParameterString(p);
        }

        // Setters.
        const std::size_t size = bytes.size();
        // The size is tested first, as back() on an empty vector is undefined.
        bool endsWithF7 = size >= 1 && bytes.back() == 0xF7;
        for (int k = 0; k < 6; ++k) {
            const MidiParam p = f.param(a);
            const int lastOp = f.below(15);
            switch (lastOp) {
            case 0: a.setParameterData(p, f.below(1 << 20) - 10); break;
            case 1: a.setParameterPatch(p, Patch(uint32_t(f.below(1 << 24)))); break;
            case 2: a.setParameterString(p, "Fuzz \xCE\xB1\xE2\x82\xAC text that is longer than most fields"); break;
            case 3: a.setDataAt(f.index(), f.byte()); break;
            case 4: a.setSysexByte(f.index(), f.byte()); break;
            case 5: a.setAddress(uint32_t(f.below(1 << 24))); break;
            // No setter touches c, so it still holds the original bytes and has the same length as
            // the message.
            case 6: a.copySysexData(c); break;
            case 7: a.copyDataFromSysex(c, f.index(), f.index(), f.index()); break;
            case 8: a.copyDataFromBuffer(f.index(), out); break;
            case 9: a.fromDataBuffer(data); break;
            case 10: a.writeDataText("abc", f.index(), f.below(70) - 1, ' '); break;
            case 11: a.setDeviceId(f.below(256) - 128); break;
            case 12: a.updateChecksum(); break;
            case 13: a.analyse(); break;
            default: a.copySysex(c); break;
            }
            ASSERT_EQ(std::size_t(a.size()), size);
            // Only the raw byte setter and the copies of whole messages may
            // touch the frame.
            if (endsWithF7 && a.byteAt(a.size() - 1) != 0xF7) {
                ASSERT_TRUE(lastOp == 4 || lastOp >= 14) << lastOp;
                // Once the end byte is gone the check stays off for the remaining steps of this
                // message, even if a later copy brings it back.
                endsWithF7 = false;
            }
        }
    }
}
