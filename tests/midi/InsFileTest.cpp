// A device without a model takes its bank list from a sequencer's instrument
// definition file; the device's remaining answers keep generic defaults.
#include "core/IniFile.h"
#include "midi/DeviceBank.h"
#include "tests/midi/MidiDeviceTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// Empty maker and model names make hasNoModel() true. Loading an instrument file depends on that:
// the TestSynth at the end of FileAndInstrumentAreRememberedAndReadAtStartUp has a model and keeps
// its sections unchanged.
class GenericDevice : public MidiDevice
{
public:
    GenericDevice() : MidiDevice("", "") {}
};

// One instrument: patch-name sections for three banks, keys that are no
// bank numbers, and two keys naming the same bank.
constexpr std::string_view kOneInstrument = R"(; a sequencer's instrument list
.Patch Names
[GM Sounds]
0=Grand
1=Bright
[Drums]
0=Standard Kit
[Second]
0=Pad
.Instrument Definitions
[ Studio Synth ]
Patch[0]=GM Sounds
Patch[16257]=Drums
Patch[128]=Second
Patch[00128]=Missing
Patch[*]=GM Sounds
Patch[-3]=GM Sounds
Control[0]=GM Sounds
)";

// An absent section and a section without lines both give an empty vector, so tests that need to
// know whether VOICES exists look at sections.count() instead.
std::vector<std::string> voicesLines(const MidiDevice& device)
{
    const auto it = device.ini().sections.find("VOICES");
    if (it == device.ini().sections.end())
        return {};
    return std::vector<std::string>(it->second->intValues.begin(), it->second->intValues.end());
}

// The arguments of the latest prompt, and the answer the next one gets. The default answer is
// empty, which the loading code takes as no choice.
struct PromptRecord
{
    std::string title, label;
    std::vector<std::string> items;
    std::string answer;
    int calls = 0;
};
// recordPrompt is a free function without access to the fixture, so its record is global and SetUp
// resets it before each test.
PromptRecord g_prompt;

std::string recordPrompt(std::string_view title, std::string_view label, std::span<const std::string> items)
{
    ++g_prompt.calls;
    g_prompt.title = title;
    g_prompt.label = label;
    // The arguments are views of the caller's data, so they are copied here and stay valid for
    // checks after the call.
    g_prompt.items.assign(items.begin(), items.end());
    return g_prompt.answer;
}

class InsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_prompt = PromptRecord{};
        previousPrompt = MidiDevice::promptItem;
        MidiDevice::promptItem = &recordPrompt;
    }
    // promptItem is static and outlives the test, so the earlier function must go back.
    void TearDown() override { MidiDevice::promptItem = previousPrompt; }

    std::string writeFile(const std::string& name, std::string_view text)
    {
        // Binary mode writes the line ends exactly as they are in the text. The temporary stream
        // closes at the end of its statement, so the file is complete before the path is returned.
        const std::string path = core.dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // As a fixture member it outlives the devices that the test bodies create.
    ScopedCoreApp core;
    MidiDevice::PromptItemFunction previousPrompt = nullptr;
};

} // namespace

TEST_F(InsFileTest, OneInstrumentBecomesTheVoicesBankList)
{
    GenericDevice device;
    ASSERT_TRUE(device.hasNoModel());
    device.loadInsString(kOneInstrument, "");

    EXPECT_EQ(g_prompt.calls, 0);
    EXPECT_EQ(device.model(), "Studio Synth");
    // A key holds MSB * 128 + LSB: 16257 = 127 * 128 + 1 gives "127,1", and 128 gives "1,0".
    // "00128" is the same number, so both names stay as separate lines. The keys "*" and "-3" and
    // the Control line add nothing.
    EXPECT_EQ(voicesLines(device),
              (std::vector<std::string>{"0,0,GM Sounds", "1,0,Missing", "1,0,Second", "127,1,Drums"}));
    const IniSection& voices = *device.ini().sections.at("VOICES");
    EXPECT_EQ(voices.stringValue("Total"), "4");
    EXPECT_EQ(voices.stringValue("Size"), "2");
    // A name without a section of its own is listed as a bank, but no empty section is made for
    // it.
    EXPECT_EQ(device.ini().sections.count("Missing"), 0u);

    device.loadBankSet("VOICES");
    ASSERT_NE(device.getBank(0x0000), nullptr);
    EXPECT_EQ(device.getBank(0x0000)->names.at(1), "Bright");
    // Banks are looked up with the MSB in the high byte, so the line "127,1" is found at 0x7F01
    // and "1,0" at 0x0100.
    ASSERT_NE(device.getBank(0x7F01), nullptr);
    EXPECT_EQ(device.getBank(0x7F01)->names.at(0), "Standard Kit");
    ASSERT_NE(device.getBank(0x0100), nullptr);
    device.deleteBankSet("VOICES");
    EXPECT_EQ(device.getBank(0x0000), nullptr);
    EXPECT_EQ(device.getBank(0x7F01), nullptr);
}

TEST_F(InsFileTest, SeveralInstrumentsAskTheUserAndAnEmptyChoiceStops)
{
    // The instruments are out of alphabetical order here, so the sorted list in the prompt shows
    // that the loader orders them.
    const std::string text = ".Instrument Definitions\n[Zeta]\nPatch[5]=Z\n[Alpha]\nPatch[1]=A\n[Mid]\nPatch[2]=M\n";
    GenericDevice device;
    device.loadInsString(text, "");
    EXPECT_EQ(g_prompt.calls, 1);
    EXPECT_EQ(g_prompt.title, "Select model");
    EXPECT_EQ(g_prompt.label, "Instrument model:");
    EXPECT_EQ(g_prompt.items, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
    EXPECT_EQ(device.model(), "");
    EXPECT_EQ(device.ini().sections.count("VOICES"), 0u);

    // The stopped load left the device without a name, so the same text can be loaded again with
    // an answer.
    g_prompt.answer = "Mid";
    device.loadInsString(text, "");
    EXPECT_EQ(device.model(), "Mid");
    EXPECT_EQ(voicesLines(device), std::vector<std::string>{"0,2,M"});

    // A named instrument needs no choice; one the file lacks still drops the
    // old banks and takes the name, but adds nothing.
    device.loadBankSet("VOICES");
    // Without this check the later null result would prove nothing, as the bank might not have
    // been loaded at all.
    ASSERT_NE(device.getBank(0x0002), nullptr);
    device.loadInsString(text, "Gone");
    EXPECT_EQ(g_prompt.calls, 2);
    EXPECT_EQ(device.model(), "Gone");
    EXPECT_EQ(device.getBank(0x0002), nullptr);
    // The loaded banks are gone while the VOICES lines of "Mid" remain: the section and the banks
    // made from it are separate states.
    EXPECT_EQ(voicesLines(device), std::vector<std::string>{"0,2,M"});
}

TEST_F(InsFileTest, ASecondFileReplacesItsSectionsAndKeepsOthers)
{
    GenericDevice device;
    device.loadInsString(kOneInstrument, "");
    // The name "Studio Synth" came from the first file and does not block a second load, unlike a
    // model given at construction.
    device.loadInsString(".Patch Names\n[Drums]\n0=Other Kit\n.Instrument Definitions\n[B]\nPatch[0]=Drums\n", "");
    EXPECT_EQ(device.model(), "B");
    // VOICES is replaced as a whole, so none of the four earlier lines is left beside the new one.
    EXPECT_EQ(voicesLines(device), std::vector<std::string>{"0,0,Drums"});
    EXPECT_EQ(device.ini().sections.at("Drums")->intValue(0), "Other Kit");
    EXPECT_EQ(device.ini().sections.count("GM Sounds"), 1u);
}

TEST_F(InsFileTest, FileAndInstrumentAreRememberedAndReadAtStartUp)
{
    const std::string path = writeFile("synth.ins", kOneInstrument);
    {
        GenericDevice device;
        // A file that cannot be read must leave the stored path alone, or the next start would
        // look for it. "?" is the default returned when nothing is stored.
        device.loadInsFile(core.dir.file("missing.ins"), "");
        EXPECT_EQ(core->readProfileString("MidiDevice", "InsFile", "?"), "?");
        EXPECT_EQ(device.ini().sections.count("VOICES"), 0u);

        device.loadInsFile(path, "");
        EXPECT_EQ(core->readProfileString("MidiDevice", "InsFile", "?"), path);
        // The name is stored with the blanks it has inside the brackets, while model() returns it
        // trimmed. The restarted device below must find the instrument by this stored form.
        EXPECT_EQ(core->readProfileString("MidiDevice", "InsModel", "?"), " Studio Synth ");
    }
    GenericDevice restarted;
    restarted.fromRegistry();
    EXPECT_EQ(restarted.model(), "Studio Synth");
    EXPECT_EQ(voicesLines(restarted).size(), 4u);

    // A device with a model ignores instrument files.
    TestSynth modelled;
    modelled.loadInsString(kOneInstrument, "");
    modelled.fromRegistry();
    EXPECT_EQ(modelled.model(), "TestSynth");
    EXPECT_EQ(modelled.ini().sections.count("VOICES"), 0u);
}

namespace {
MidiDevice* g_factoryDevice = nullptr;
uint16_t g_factoryBank = 0;
// Just the address of this byte is used, as a recognisable non-null pointer. It must not be
// dereferenced as a group.
char g_group;
BankPatchGroup* recordGroup(MidiDevice* device, uint16_t bank)
{
    g_factoryDevice = device;
    g_factoryBank = bank;
    return reinterpret_cast<BankPatchGroup*>(&g_group);
}
} // namespace

TEST(MidiDeviceDefaults, BankGroupsComeFromTheInstalledFactory)
{
    GenericDevice device;
    // This holds while no factory is installed, so a test that installs one has to put the
    // previous value back.
    EXPECT_EQ(device.createBankPatchGroup(0x4001), nullptr);
    EXPECT_EQ(device.createLibrary(0), nullptr);
    EXPECT_EQ(device.getMode(), -1);
    EXPECT_EQ(device.bankType(0x4001), -1);

    const auto previous = MidiDevice::bankPatchGroupFactory;
    MidiDevice::bankPatchGroupFactory = &recordGroup;
    EXPECT_EQ(device.createBankPatchGroup(0x4001), reinterpret_cast<BankPatchGroup*>(&g_group));
    // The factory is static. The check above is an EXPECT, which continues after a failure, so
    // this line is reached either way.
    MidiDevice::bankPatchGroupFactory = previous;
    EXPECT_EQ(g_factoryDevice, &device);
    EXPECT_EQ(g_factoryBank, 0x4001);
}
