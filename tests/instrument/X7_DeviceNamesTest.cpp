// The device's names from a Zodover file: a device bank's names as a
// document holds them, the name-table writers, resetting names, and the
// interactive import with scripted prompts and progress.
#include "core/FileAccess.h"
#include "core/MessageBoxes.h"
#include "core/ResourceBuffer.h"
#include "instrument/X7_DeviceNames.h"
#include "instrument/X7_Document.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "tests/midi/MidiDeviceTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string g_openAnswer;
std::vector<std::string> g_openAsked;
// Positions in the offered list, not names: {1} picks Waveforms and {0, 3} picks Performances and
// Curves. An empty list makes ImportNames return false.
std::vector<int> g_itemsAnswer;
std::vector<std::string> g_itemsAsked;
std::vector<std::string> g_steps;
std::string g_progressTitle;

std::string scriptedOpen(std::string_view title, std::string_view filter, std::string_view key)
{
    // Kept as filter, title, key, which is not the parameter order; expectations on g_openAsked
    // must list them the same way.
    g_openAsked = {std::string(filter), std::string(title), std::string(key)};
    return g_openAnswer;
}

std::vector<int> scriptedItems(const std::string&, const std::vector<std::string>& items, std::string_view title,
                               const std::string& label, bool, const std::string& key)
{
    // Title, label and key are appended behind the items, so one vector comparison covers the
    // whole prompt.
    g_itemsAsked = items;
    g_itemsAsked.push_back(std::string(title));
    g_itemsAsked.push_back(label);
    g_itemsAsked.push_back(key);
    return g_itemsAnswer;
}

// Runs the work and its completion at once on the calling (GUI) thread.
class RecordingProgress : public MidiProgress
{
public:
    void step(const std::string& text) override { g_steps.push_back(text); }
    void message(const std::string&) override {}
    // With this answer the scripted run always goes through to its completion step; no test here
    // cancels during the work.
    bool wasCanceled() override { return false; }
    void complete(const std::string&) override {}
};

// Both callbacks have finished when this returns, so a test can look at the tables right after
// ImportNames. They share one progress object, and steps from either land in g_steps in the order
// they were made.
void syncProgress(const std::string& title, int, std::function<void(MidiProgress&)> work,
                  std::function<void(MidiProgress&)> done, const std::string&)
{
    g_progressTitle = title;
    RecordingProgress progress;
    work(progress);
    done(progress);
}

class DeviceNamesTest : public ::testing::Test
{
protected:
    // The order matters: the resource folder has to be set before LoadResourceString reads the two
    // ini files, and the device needs both before its banks are loaded. That is why the device is
    // an optional filled in here and not a plain member.
    DeviceNamesTest()
    {
        const char* bin = std::getenv("FERROWIN_BINARY_DIR");
        // Without the variable the folder stays as it was; building a path from a null pointer
        // would be undefined.
        if (bin != nullptr)
            SetResourceBufferFolder((fs::path(bin) / "resources").string());
        device.emplace("Yamaha", "Zodover");
        device->addIni(LoadResourceString("data_MG.ini"));
        device->addIni(LoadResourceString("pre_MG.ini"));
        banks.load(&*device, "VOICES");
    }
    ~DeviceNamesTest() override
    {
        // The device goes while the resource folder is still set and the core member still exists.
        device.reset();
        SetResourceBufferFolder("");
    }
    void SetUp() override
    {
        // Tests write to this folder and look for files in it, and an empty one would turn
        // userFile("ARPType.ini") into "/ARPType.ini". A fatal failure here keeps the test body
        // from running, which an ASSERT in the constructor could not do because it needs a void
        // function.
        ASSERT_FALSE(device->userFolder().empty());
        previousOpen = std::exchange(MidiDevice::promptFileOpen, &scriptedOpen);
        previousItems = std::exchange(ImportNamesPrompts::promptItems, &scriptedItems);
        previousRun = std::exchange(MidiApp::runProgress, &syncProgress);
        // Left-over answers would leak in from the test before. With no answer set, the open
        // prompt returns an empty path, which counts as cancelled.
        g_openAnswer.clear();
        g_itemsAnswer.clear();
        g_steps.clear();
    }
    void TearDown() override
    {
        MidiDevice::promptFileOpen = previousOpen;
        ImportNamesPrompts::promptItems = previousItems;
        MidiApp::runProgress = previousRun;
    }
    std::string userFile(const std::string& name) const { return device->userFolder() + "/" + name; }
    // createTable gives back the existing table when there is one: names written by SetArpNames
    // are read through it afterwards. It can thus be called repeatedly without losing entries.
    DeviceTable& table(const std::string& name) { return *device->createTable(name); }

    // Declared first, so it is built before the device and destroyed after it.
    devicetest::ScopedCoreApp core;
    std::optional<MidiDevice> device;
    BankSet banks;
    MidiDevice::PromptFileOpenFunction previousOpen = nullptr;
    ImportNamesPrompts::PromptItemsFunction previousItems = nullptr;
    MidiApp::RunProgressFunction previousRun;
};

std::string goldenUserFile()
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    return std::string(root ? root : "") + "/tests/instrument/data/user_3perfs_2waves.X7U";
}

} // namespace

TEST_F(DeviceNamesTest, BankNamesFromTheDocument)
{
    X7_Document doc;
    doc.newDocument(1); // a Zodover user file
    XS_Bank<XS_Perf>& user = *doc.perfs.findBank(1);
    // The user bank is seen by the device in sub-banks of 128. Slot 5 is program 5 of the first,
    // 128 + 7 is program 7 of the second, and 256 + 129 = 385 is 3 * 128 + 1, program 1 of the
    // fourth.
    for (const auto& [slot, name] : {std::pair<int, const char*>{5, "Grand"}, {128 + 7, "Second"}, {256 + 129, "Far"}}) {
        user.items[std::size_t(slot)]->initAWM2("4.0.5");
        user.items[std::size_t(slot)]->setName(name, doc.model);
    }

    // This bank is made by the test at a second number, and must show the same first 128
    // performances as the bank at 0x4020.
    DeviceBank* voices = device->createBank("Voices 1", 0x3F20, 128);
    for (const uint16_t number : {uint16_t(0x3F20), uint16_t(0x4020)}) {
        SCOPED_TRACE(number);
        const qv::vector<std::string> names = doc.getBankNames(number == 0x3F20 ? voices : device->getBank(number));
        ASSERT_EQ(names.size(), 128u);
        EXPECT_EQ(names[5], "--:Grand");
        EXPECT_EQ(names[0], "(empty)");
        EXPECT_EQ(names[127], "(empty)");
    }
    const qv::vector<std::string> second = doc.getBankNames(device->getBank(0x4021));
    EXPECT_EQ(second[7], "--:Second");
    // Slot 5 is named in the first sub-bank only, so seeing it here would mean the bank number was
    // ignored.
    EXPECT_EQ(second[5], "(empty)");

    // Programs past a sub-bank's 128 are not the file's.
    banks.clear();
    // The number has to be free before a bank of 200 programs can take it.
    ASSERT_TRUE(device->deleteBank(0x4022));
    DeviceBank* big = device->createBank("Big", 0x4022, 200);
    const qv::vector<std::string> wide = doc.getBankNames(big);
    ASSERT_EQ(wide.size(), 200u);
    // Program 129 counted on from slot 256 would hit slot 385, which holds "Far"; the lookup must
    // stop at 128 instead of running into the next sub-bank.
    EXPECT_EQ(wide[129], "(empty)");

    // A bank the document has none of: the device's own names.
    DeviceBank* preset = device->getBank(0x4000);
    ASSERT_NE(preset, nullptr);
    const qv::vector<std::string> own = doc.getBankNames(preset);
    EXPECT_EQ(own, preset->names);
    // The fallback takes over the device's list whole, so the placeholder for an empty slot must
    // not turn up in it.
    EXPECT_EQ(std::count(own.begin(), own.end(), "(empty)"), 0);
}

TEST_F(DeviceNamesTest, TableWriters)
{
    // Each arpeggio bank starts 0x100 after the one before, from 0x2800 for bank 1, so bank 3
    // starts at 0x2800 + 2 * 0x100 = 0x2A00.
    SetArpNames(&*device, 3, {"Arp A", "Arp B"});
    EXPECT_EQ(table("ARPType")[0x2A00].name, "Arp A");
    EXPECT_EQ(table("ARPType")[0x2A01].name, "Arp B");
    SetArpNames(&*device, 1, {"Mine"});
    EXPECT_EQ(table("ARPType")[0x2800].name, "Mine");
    EXPECT_TRUE(fs::exists(userFile("ARPType.ini")));

    DeviceTable& waves = table("USER_WaveList");
    ASSERT_EQ(waves.size(), 1024u);
    // Six names more than the table has room for: the surplus is dropped, and the table neither
    // grows nor loses its last entry.
    qv::vector<std::string> many(1030, "W");
    many[0] = "First";
    SetWaveNames(&*device, 1, many);
    EXPECT_EQ(waves[0].name, "First");
    EXPECT_EQ(waves[1023].name, "W");
    EXPECT_EQ(waves.size(), 1024u);
    // Bank 1 is the USER list and bank n above it is LIB(n - 1), so 2 writes LIB1 and 9 writes
    // LIB8.
    SetWaveNames(&*device, 2, {"Lib"});
    EXPECT_EQ(table("LIB1_WaveList")[0].name, "Lib");
    SetCurveNames(&*device, 9, {"Curve"});
    EXPECT_EQ(table("LIB8_CurveList")[0].name, "Curve");
    EXPECT_TRUE(fs::exists(userFile("LIB8_CurveList.ini")));
    // Bank 10 would be LIB9, which is out of range: the call must leave no file behind.
    SetCurveNames(&*device, 10, {"None"});
    EXPECT_FALSE(fs::exists(userFile("LIB9_CurveList.ini")));
}

TEST_F(DeviceNamesTest, ResetNames)
{
    SetArpNames(&*device, 1, {"Mine"});
    SetArpNames(&*device, 2, {"Library arp"});
    // The flag says whether library names go too, and the list holds the same positions as the
    // import prompt, 2 being Arpeggios. With false, only the user range from 0x2800 falls back to
    // its defaults.
    ResetNames(&*device, false, {2});
    DeviceTable& arps = table("ARPType");
    // Default names count from one, so offset 0 reads "USER 1" and offset 255 reads "USER 256".
    for (int i : {0, 1, 255})
        EXPECT_EQ(arps[std::size_t(0x2800 + i)].name, "USER " + std::to_string(i + 1));
    EXPECT_EQ(arps[0x2900].name, "Library arp");
    ResetNames(&*device, true, {2});
    EXPECT_FALSE(fs::exists(userFile("ARPType.ini")));
    EXPECT_NE(arps[0x2900].name, "Library arp");

    ASSERT_TRUE(device->getBank(0x4020)->store(3, "Kept?"));
    ASSERT_TRUE(device->getBank(0x4028)->store(3, "Library"));
    SetWaveNames(&*device, 1, {"W"});
    // Only item 0 is reset and libraries are kept, so just the file of user bank 0x4020 may go.
    // The files of library bank 0x4028 and of the waveform list show that neither limit was
    // overstepped.
    ResetNames(&*device, false, {0});
    EXPECT_FALSE(fs::exists(device->getUserBankFile(0x4020)));
    EXPECT_TRUE(fs::exists(device->getUserBankFile(0x4028)));
    EXPECT_TRUE(fs::exists(userFile("USER_WaveList.ini")));
    ResetNames(&*device, true, {0, 1});
    EXPECT_FALSE(fs::exists(device->getUserBankFile(0x4028)));
    EXPECT_FALSE(fs::exists(userFile("USER_WaveList.ini")));
}

TEST_F(DeviceNamesTest, ImportOfWaveformNamesOnly)
{
    // These two names are witnesses: an import of user waveforms must leave library waveforms and
    // user curves alone.
    SetWaveNames(&*device, 2, {"Library wave"});
    SetCurveNames(&*device, 1, {"My curve"});
    g_openAnswer = goldenUserFile();
    g_itemsAnswer = {1};
    ASSERT_TRUE(ImportNames(&*device));
    EXPECT_EQ(g_openAsked, (std::vector<std::string>{"Zodover Native Files (*.X7A;*.X7U)", "Import Names", "ImportFolder"}));
    EXPECT_EQ(g_itemsAsked, (std::vector<std::string>{"Performances", "Waveforms", "Arpeggios", "Curves",
                                                      "Import User Names", "Select item names to import:",
                                                      "ImportNames"}));
    EXPECT_EQ(g_progressTitle, "Import User Names");
    EXPECT_EQ(g_steps, std::vector<std::string>{"Reading Waveforms..."});

    const DeviceTable& waves = table("USER_WaveList");
    ASSERT_EQ(waves.size(), 1024u);
    EXPECT_EQ(waves[1].name, "Stereo Wave");
    // Slots the file gives no name are called by their one-based number. 1022 of 1024 matching
    // means exactly two were named by the import.
    int numbered = 0;
    for (std::size_t i = 0; i < waves.size(); ++i)
        numbered += waves[i].name == std::to_string(i + 1);
    EXPECT_EQ(numbered, 1022);
    EXPECT_EQ(waves[1023].name, "1024");
    // Only the user waveform list was reset.
    EXPECT_EQ(table("LIB1_WaveList")[0].name, "Library wave");
    EXPECT_EQ(table("USER_CurveList")[0].name, "My curve");
    EXPECT_FALSE(fs::exists(device->getUserBankFile(0x4020)));
}

TEST_F(DeviceNamesTest, ImportOfPerformanceNames)
{
    g_openAnswer = goldenUserFile();
    g_itemsAnswer = {0, 3};
    ASSERT_TRUE(ImportNames(&*device));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"Reading Performances...", "Reading Curves..."}));
    // The same file is read a second time into a document of its own, which serves as the
    // reference for what the device should now show.
    X7_Document doc;
    doc.importSource = true;
    ASSERT_TRUE(doc.fromFile(goldenUserFile()));
    // Every non-empty performance of the file is named in its device bank.
    int named = 0;
    for (const XS_Perf* perf : doc.perfs.findBank(1)->items) {
        if (!perf->hasData())
            continue;
        const Patch patch = perf->patch(doc.model);
        const DeviceBank* bank = device->getBank(uint16_t(patch.bank()));
        ASSERT_NE(bank, nullptr);
        EXPECT_NE(bank->names[std::size_t(patch.program())], "---");
        // A search and not a comparison, because the device's name may carry more than the
        // performance's own, as the "--:" prefix does above.
        EXPECT_NE(bank->names[std::size_t(patch.program())].find(perf->name()), std::string::npos);
        ++named;
    }
    // Without this count the loop would also pass if it had skipped every performance.
    EXPECT_EQ(named, 3);
}

TEST_F(DeviceNamesTest, ImportFailures)
{
    qv::ScopedRecordingMessageBoxes boxes;
    EXPECT_FALSE(ImportNames(&*device)); // cancelled
    EXPECT_TRUE(boxes.boxes().empty());

    const std::string other = core.dir.file("other.X7U");
    // The stream is a temporary, closed and flushed at the end of this statement, so the text is
    // on disk before the import opens it.
    std::ofstream(other) << "not a synthesizer file, just text that is long enough to be read";
    g_openAnswer = other;
    EXPECT_FALSE(ImportNames(&*device));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Illegal file!");
    EXPECT_EQ(boxes.boxes()[0].title, "Error");

    g_openAnswer = goldenUserFile();
    // A file was chosen, but no items: the import ends before any reading step is reported.
    g_itemsAnswer = {};
    EXPECT_FALSE(ImportNames(&*device));
    EXPECT_TRUE(g_steps.empty());
}
