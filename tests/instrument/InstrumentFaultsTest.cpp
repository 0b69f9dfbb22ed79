// The damaged-input cases of the instrument records in one table: each must
// end in its safe outcome without a sanitizer report.
#include "core/Archive.h"
#include "core/ResourceBuffer.h"
#include "instrument/XS_DPFM.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Perf.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testsupport::Bytes;

namespace {

// The callers close the size field before they append the four-byte marker, so this position shows
// that the reader ended at the record's stated size, whatever a count inside claimed.
bool readDpfm(const std::vector<uint8_t>& bytes, XS_DPFM& out)
{
    Archive ar;
    ar.openBufferRead(bytes);
    out.fromArchive("Zodover3", ar);
    return ar.pos() == static_cast<long long>(bytes.size()) - 4; // stopped before "NEXT"
}

// The return value tells only that the position stayed within the bytes; what readWFM answered
// goes to `ok`, so a case can demand a refusal and a sound position together.
bool readWfm(const std::vector<uint8_t>& bytes, XS_DWFIM& out, bool& ok)
{
    Archive ar;
    ar.openBufferRead(bytes);
    ok = out.readWFM("Zodover3", ar);
    return ar.pos() <= static_cast<long long>(bytes.size());
}

// Writes the record with StoreWFM itself, so only the channel count is set by hand and the other
// fields keep a new XS_Keybank's defaults.
std::vector<uint8_t> keybankRecord(int channels)
{
    Archive ar;
    XS_Keybank k;
    k.audio.channels = channels;
    XS_Keybank::StoreWFM(k, "Zodover3", ar, false);
    Buffer b;
    ar.toBuffer(b);
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

TEST(InstrumentFaults, DamagedInputEndsSafely)
{
    struct Case
    {
        const char* what;
        // Builds its own input and returns true only for the expected outcome. Where a vector is
        // filled by the reader, its size is tested before it is indexed, so a wrong count fails
        // the case instead of reading out of range.
        std::function<bool()> safe;
    };
    const std::vector<Case> cases = {
        {"performance claiming 2^31-1 parts in 100 bytes",
         [] {
             // The count stands after 20 zero bytes, with 76 bytes behind it: room for 19
             // four-byte fields, so storage must not be sized from the count alone.
             Bytes b;
             const size_t s = b.openSize(4, true);
             b.zeros(20).be32(0x7FFFFFFF).zeros(76);
             b.closeSize(s);
             b.text("NEXT");
             XS_DPFM d;
             return readDpfm(b.data(), d) && d.parts.size() <= 25 && d.partData.size() == d.parts.size();
         }},
        {"performance part claiming 2^31-1 elements",
         [] {
             // The part count of 1 is true here and the false count lies one level deeper, at
             // offset 40 of the record with 64 bytes after it.
             Bytes b;
             const size_t s = b.openSize(4, true);
             b.zeros(20).be32(1).be32(0).zeros(8).be32(0).be32(0x7FFFFFFF).zeros(64);
             b.closeSize(s);
             b.text("NEXT");
             XS_DPFM d;
             return readDpfm(b.data(), d) && d.partData.size() == 1 && d.partData[0].elements.size() <= 25;
         }},
        {"performance size field beyond the data",
         [] {
             // Only 10 bytes exist: two four-byte fields and "ab". The reader must stop at their
             // end and still keep the two bytes as the common block.
             XS_DPFM d;
             Archive ar;
             const auto bytes = Bytes().be32(0xFFFFFFFF).be32(2).text("ab").data();
             ar.openBufferRead(bytes);
             d.fromArchive("MODX2", ar);
             return ar.pos() == 10 && d.common == Buffer({'a', 'b'});
         }},
        {"keybank record with 0 channels",
         [] {
             // && runs its left side first, so `ok` already holds readWFM's answer when it is
             // tested.
             XS_DWFIM w;
             bool ok = true;
             const auto bytes = Bytes().be32(68).le16(1).le16(0).raw(keybankRecord(0)).data();
             return readWfm(bytes, w, ok) && !ok;
         }},
        {"keybank record with 3 channels",
         [] {
             XS_DWFIM w;
             bool ok = true;
             const auto bytes = Bytes().be32(68).le16(1).le16(0).raw(keybankRecord(3)).data();
             return readWfm(bytes, w, ok) && !ok;
         }},
        {"keybank item size beyond the data",
         [] {
             // Unlike the two cases above, this one expects success: the size is wrong, but the
             // one-channel record behind it is whole and must be kept.
             XS_DWFIM w;
             bool ok = false;
             const auto bytes = Bytes().be32(0x7FFFFFF0).le16(1).le16(0).raw(keybankRecord(1)).zeros(20).data();
             return readWfm(bytes, w, ok) && ok && w.keybanks.size() == 1;
         }},
        {"performance accessors beyond parts, elements and blocks",
         [] {
             // The setters run first, so the last comparison, with a single byte of value 1, shows
             // that they left the element block alone. The getters have different marks for a
             // miss: -1 for elementNum and getCategory7, 0 for the waveform and the arp id.
             XS_Perf p;
             p.data.size = 1;
             p.data.parts.push_back(Buffer(3, 0));
             p.data.partData.resize(1);
             p.data.partData[0].elements.push_back(Buffer(1, 1));
             p.setElementWaveform(0, 0, (1 << 16) + 1, "MODX2");
             p.setElementNum(5, 9, 1, "MODX2");
             p.setUserArpId(0, 100, 1 << 16, "MODX2");
             p.setMseqPartCurve(0, 3, 7, true, 1 << 16, "MODX2");
             return p.elementNum(0, 0, "MODX2") == -1 && p.elementWaveform(0, 0, "MODX2") == 0 &&
                    !p.isPartActive(0) && p.getCategory7("MODX2") == -1 && p.userArpId(0, 0, "MODX2") == 0 &&
                    p.data.partData[0].elements[0] == Buffer(1, 1);
         }},
        {"template named from a version outside the table",
         [] {
             // The size of 2 and the unset morphReset show that both inits returned before they
             // touched the slot.
             XS_Perf p;
             p.data.size = 2;
             p.initAWM2("../../etc");
             p.initDrum("4.0.4/..");
             return p.data.size == 2 && !p.morphReset && LoadResourceBuffer("../x.bin").empty();
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.safe()) << c.what;
}
