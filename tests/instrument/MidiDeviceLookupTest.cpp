// The adapter of the MIDI device to the instrument file model, over the
// device description resources.
#include "core/ResourceBuffer.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/XS_Perf.h"
#include "midi/DeviceBank.h"
#include "midi/MidiDevice.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Each per-part list gets one entry, so part index 0 is valid in all of them. The blocks are zero
// filled, and a test sets just the bytes it reads back.
XS_Perf makePerf()
{
    XS_Perf perf;
    perf.data.size = 1;
    perf.data.common.resize(512, 0);
    perf.data.parts.push_back(Buffer(763, 0));
    XS_DPFM::PartData pd;
    pd.elements.push_back(Buffer(149, 0));
    perf.data.partData.push_back(pd);
    perf.data.mseqParts.push_back(Buffer(1638, 0));
    perf.data.arpParts.push_back(Buffer(16, 0));
    perf.data.mseqSuperKnob.resize(432, 0);
    perf.data.mseqAudio.resize(1638, 0);
    return perf;
}

class MidiDeviceLookupTest : public ::testing::Test
{
protected:
    // The folder comes first because the ini files are loaded by bare name. A failed ASSERT here
    // makes GoogleTest skip the test body, so no test runs on a half-filled device.
    void SetUp() override
    {
        const char* bin = std::getenv("FERROWIN_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        SetResourceBufferFolder((std::filesystem::path(bin) / "resources").string());
        ASSERT_TRUE(device.addIni(LoadResourceString("data_MG.ini")));
        ASSERT_TRUE(device.addIni(LoadResourceString("pre_MG.ini")));
        ASSERT_TRUE(device.addIni(LoadResourceString("Ferrowin.ini")));
    }
    // Runs even after a failed SetUp, so the folder setting does not outlast the fixture.
    void TearDown() override { SetResourceBufferFolder(""); }

    // Declared before `lookup`, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    MidiDevice device{"Yamaha", "Zodover"};
    MidiDeviceLookup lookup{device};
};

} // namespace

TEST_F(MidiDeviceLookupTest, TablesBanksAndCategories)
{
    EXPECT_EQ(lookup.tableText("ARPType", 0x2800), "USER 1");
    EXPECT_EQ(lookup.tableText("ARPType", 0x3100), "");
    EXPECT_EQ(lookup.printData(1, "CATEGORIES"), "Piano");
    EXPECT_EQ(lookup.getPrintedData(std::string("Piano"), std::string("CATEGORIES")), 1);

    std::string name = "?";
    EXPECT_FALSE(lookup.bankProgramName(0x4000, 0, name));
    const BankSet voices(&device, "VOICES");
    ASSERT_TRUE(lookup.bankProgramName(0x4020, 0, name));
    EXPECT_EQ(name, "Init 001");
    // A program without a name in a known bank still succeeds, and must clear the "Init 001" left
    // in `name` by the call before.
    ASSERT_TRUE(lookup.bankProgramName(0x4020, 200, name));
    EXPECT_EQ(name, "");
    // Programs count from 0 in a Patch and from 1 in print, so 4 is shown as 005.
    EXPECT_EQ(lookup.printPatch(Patch(0x40, 0x20, 4)), "User 1:005");

    XS_Perf perf = makePerf();
    perf.data.parts[0][22] = 1; // main category
    perf.data.parts[0][23] = 2; // sub category
    EXPECT_EQ(perf.categoryName(&lookup, "MODX2"), "Piano");
    EXPECT_EQ(perf.categoryNameFull(&lookup, "MODX2"), "Piano Soft");

    motif_xs::XS_Arp arp;
    EXPECT_EQ(arp.categoryNameFull(&lookup, "MotifXS"), "--");
    // The value joins both levels as main category times 128 plus sub category: 17 * 128 + 1 =
    // 2177.
    EXPECT_EQ(lookup.printData(std::string_view("ARP_CATEGORY_FULL_XF"), 17 * 128 + 1), "Hybrid Fast");
}
