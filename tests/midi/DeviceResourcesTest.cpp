// The packed description resources: they decode to their sources, and their
// content loads as the instrument reads it.
#include "core/Compress.h"
#include "core/IniFile.h"
#include "core/NoteNames.h"
#include "core/ResourceBuffer.h"
#include "core/XmlElement.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace {

const char* kNames[] = {"midi-data.ini", "data_MG.ini", "pre_MG.ini", "Ferrowin.ini", "Ferrowin.xml", "system_MG.xml"};

// Binary mode keeps line ends as stored, so comparisons are byte for byte. A file that cannot be
// opened yields an empty string, which is why the sources are checked for that first.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points the resource loader at the packed files and clears the setting afterwards, since it would
// otherwise carry over into later tests. The build folder comes from the environment at run time,
// the source folder from a macro at compile time. If the variable is absent, the assertion ends
// SetUp and the test body does not run.
class DeviceResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("FERROWIN_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        packed = std::filesystem::path(bin) / "resources";
        sources = std::filesystem::path(FERROWIN_SOURCE_DIR) / "resources" / "device-src";
        SetResourceBufferFolder(packed.string());
    }
    void TearDown() override { SetResourceBufferFolder(""); }

    std::filesystem::path packed;
    std::filesystem::path sources;
};

} // namespace

TEST_F(DeviceResources, DecodeToTheirSourcesAndAreNotStoredAsText)
{
    for (const char* name : kNames) {
        const std::string source = readText(sources / name);
        ASSERT_FALSE(source.empty()) << name;
        EXPECT_EQ(LoadResourceString(name), source) << name;
        const std::string stored = readText(packed / name);
        // The first line of the source serves as a probe: finding it in the packed file would mean
        // that the text was stored readable.
        const std::string firstLine = source.substr(0, source.find('\n'));
        EXPECT_EQ(stored.find(firstLine), std::string::npos) << name;
    }
}

TEST_F(DeviceResources, MissingShortDamagedAndUnsafeNames)
{
    testsupport::TempDir dir;
    // The good bytes have to be read while the folder still points at the packed files. After the
    // switch below, the name would be looked up in the temporary folder.
    const Buffer whole = LoadResourceBuffer("midi-data.ini");
    ASSERT_GT(whole.size(), 8u);
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + whole.size() / 2);
    dir.write("cut.ini", cut);
    std::vector<unsigned char> flipped(whole.begin(), whole.end());
    // One flipped bit leaves the length as it was and damages only the content.
    flipped[flipped.size() / 2] ^= 0x40;
    dir.write("flipped.ini", flipped);
    SetResourceBufferFolder(dir.path().string());
    EXPECT_EQ(LoadResourceString("missing.ini"), "");
    EXPECT_EQ(LoadResourceString("cut.ini"), "");
    LoadResourceString("flipped.ini"); // any text, never a memory error
    // Back in the real folder, the first name below would lead to an existing file, because the
    // packed path itself ends in resources. Its empty result therefore comes from refusing the
    // name, not from a missing file.
    SetResourceBufferFolder(packed.string());
    EXPECT_EQ(LoadResourceString("../resources/midi-data.ini"), "");
    EXPECT_EQ(LoadResourceString(".."), "");
    EXPECT_EQ(LoadResourceString("device-src/midi-data.ini"), "");
}

TEST_F(DeviceResources, ContentLoadsAsTheInstrumentReadsIt)
{
    MidiDevice device("Yamaha", "");
    ASSERT_NE(device.ini().sections.find("OnOff"), device.ini().sections.end()); // every device has it
    ASSERT_TRUE(device.addIni(LoadResourceString("data_MG.ini")));
    ASSERT_TRUE(device.addIni(LoadResourceString("pre_MG.ini")));
    ASSERT_TRUE(device.addIni(LoadResourceString("Ferrowin.ini")));

    const DeviceTable& arps = *device.createTable("ARPType");
    // 12544 is 0x3100, which fits values that run from 0 to 0x30FF without a gap. The low byte
    // counts within a group: 0x2800 is USER 1, and 0x28FF, 255 further on, is USER 256.
    ASSERT_EQ(arps.size(), 12544u);
    EXPECT_EQ(arps.back().value, 0x30FF);
    EXPECT_EQ(device.printData(0x2800, "ARPType"), "USER 1");
    EXPECT_EQ(device.printData(0x28FF, "ARPType"), "USER 256");
    for (const std::string prefix : {"USER", "LIB1", "LIB8"}) {
        const DeviceTable& waves = *device.createTable(prefix + "_WaveList");
        ASSERT_EQ(waves.size(), 1024u) << prefix;
        EXPECT_EQ(waves.front().name, "1");
        EXPECT_EQ(waves.back().name, "1024");
        EXPECT_EQ(device.createTable(prefix + "_CurveList")->size(), 32u) << prefix;
    }

    // Main categories and their full form agree; value 0 is "--".
    const DeviceTable& mains = *device.createTable("CATEGORIES");
    const DeviceTable& full = *device.createTable("CATEGORIES_FULL");
    EXPECT_EQ(mains.valueSize, 1);
    EXPECT_EQ(full.valueSize, 2);
    EXPECT_EQ(device.printData(0, "CATEGORIES"), "--");
    // A full value holds the main category above seven lower bits. Main 2 becomes 2 * 128 = 256,
    // whose entry must carry the plain main name, and in the other direction 261 / 128 gives 2
    // again.
    for (const TableData& main : mains)
        EXPECT_EQ(device.printData(main.value * 128, "CATEGORIES_FULL"), main.name) << main.value;
    for (const TableData& entry : full)
        EXPECT_NE(mains.indexOf(device.printData(entry.value / 128, "CATEGORIES")), -1);
    for (const char* table : {"ARP_CATEGORY_XS", "ARP_CATEGORY_XF", "ARP_CATEGORY_FULL_XS", "ARP_CATEGORY_FULL_XF"})
        EXPECT_GT(device.createTable(table)->size(), 1u) << table;

    const BankSet voices(&device, "VOICES");
    ASSERT_EQ(voices.banks.size(), 77u);
    for (const DeviceBank* bank : voices.banks)
        EXPECT_EQ(bank->names.size(), 128u);
    // The lookup with at throws if the device knows a bank that the set lacks, so "none" stands
    // only for numbers unknown to the device.
    auto group = [&](uint16_t bank) {
        const DeviceBank* b = device.getBank(bank);
        return b ? voices.groups.at(b) : std::string("none");
    };
    // The ranges add up to the 77 banks counted above: 32 from 0x4000 to 0x401F, 5 from 0x4020 to
    // 0x4024 and 40 from 0x4028 to 0x404F. 0x4025 falls in the gap between them.
    EXPECT_EQ(group(0x4000), "Preset");
    EXPECT_EQ(group(0x401F), "Preset");
    EXPECT_EQ(group(0x4020), "User");
    EXPECT_EQ(group(0x4024), "User");
    EXPECT_EQ(group(0x4025), "none");
    EXPECT_EQ(group(0x4028), "Library 1");
    EXPECT_EQ(group(0x404F), "Library 8");

    // A live-set slot chooses among the same banks, the document's user and
    // library performances among them.
    const BankSet performances(&device, "PERFORMANCES");
    // The loop compares pointers, not names, so both sections must list the same numbers in the
    // same order and share the device's bank objects.
    ASSERT_EQ(performances.banks.size(), voices.banks.size());
    for (size_t i = 0; i < voices.banks.size(); ++i)
        EXPECT_EQ(performances.banks[i], voices.banks[i]) << i;

    for (const char* name : {"Ferrowin.xml", "system_MG.xml"}) {
        XmlDocument xml;
        xml.addString(LoadResourceString(name));
        EXPECT_NE(xml.root, nullptr) << name;
    }
}

TEST_F(DeviceResources, KeybankPanAndFineTuneTablesAndTheParameterSection)
{
    MidiDevice device("Yamaha", "");
    ASSERT_TRUE(device.addIni(LoadResourceString("data_MG.ini")));
    const DeviceTable& pan = *device.createTable("PAN");
    const DeviceTable& fine = *device.createTable("Tuning128");
    ASSERT_EQ(pan.size(), 128u);
    ASSERT_EQ(fine.size(), 128u);
    // The centre lies at index 64 and the text shows the distance from it: 0 gives L64 and -64,
    // 127 gives R63 and +63.
    const struct
    {
        int index;
        const char* pan;
        const char* fine;
    } rows[] = {{0, "L64", "-64"}, {63, "L1", "-1"}, {64, "C", "+0"}, {65, "R1", "+1"}, {127, "R63", "+63"}};
    for (const auto& r : rows) {
        EXPECT_EQ(pan[static_cast<std::size_t>(r.index)].name, r.pan) << r.index;
        EXPECT_EQ(fine[static_cast<std::size_t>(r.index)].name, r.fine) << r.index;
        EXPECT_EQ(pan[static_cast<std::size_t>(r.index)].value, r.index);
    }

    XmlDocument xml;
    xml.addString(LoadResourceString("Ferrowin.xml"));
    ASSERT_NE(xml.root, nullptr);
    // Looks only at the direct children of the root and returns the first match, or null if there
    // is none.
    auto element = [&](const char* tag, const std::string& name) -> const XmlElement* {
        for (const XmlElement* e : xml.root->children)
            if (e->tag == tag && e->attribute("name") == name)
                return e;
        return nullptr;
    };
    // The fields of a section in order, an "include" standing for those of
    // its template; `fields` collects the elements by title.
    std::map<std::string, std::vector<const XmlElement*>> fields;
    // std::function lets the lambda call itself by name. Includes are followed to any depth, so a
    // template that led back to itself would recurse without end. A failed assertion leaves only
    // the current call, and its callers carry on.
    std::function<void(const XmlElement*, std::vector<std::string>&)> collect = [&](const XmlElement* e,
                                                                                    std::vector<std::string>& out) {
        for (const XmlElement* c : e->children) {
            if (c->tag == "include") {
                const XmlElement* t = element("template", c->attribute("template"));
                ASSERT_NE(t, nullptr) << c->attribute("template");
                collect(t, out);
            } else if (c->tag == "section") {
                collect(c, out);
            } else {
                out.push_back(c->attribute("title"));
                fields[c->attribute("title")].push_back(c);
            }
        }
    };
    const XmlElement* params = element("section", "Keybank:Params");
    ASSERT_NE(params, nullptr);
    std::vector<std::string> titles;
    collect(params, titles);
    // Order counts here as well as content.
    EXPECT_EQ(titles, (std::vector<std::string>{"Key Range", "Velocity Range", "Level", "Pan", "Root", "Mode",
                                                "Coarse Tune", "Fine Tune"}));
    // The panel beside the wave reads Root and Mode from the very elements
    // the dialog does: note names and mode names in both.
    const XmlElement* panel = element("section", "Keybank");
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> panelTitles;
    collect(panel, panelTitles);
    for (const char* title : {"Root", "Mode"}) {
        // One entry comes from each of the two collect calls, since the map is not cleared between
        // them. Equal pointers prove that both sections reach the same element, so an edit to it
        // shows in both places.
        ASSERT_EQ(fields[title].size(), 2u) << title;
        EXPECT_EQ(fields[title][0], fields[title][1]) << title;
    }
    EXPECT_EQ(fields["Root"][0]->attribute("items"), "Notes");
    EXPECT_EQ(fields["Mode"][0]->attribute("items"), "loop|one shot|reverse");

    // Every device knows the note names, as the keybank list prints them.
    const DeviceTable& notes = *device.createTable("Notes");
    ASSERT_EQ(notes.size(), 128u);
    // Value and position agree for the 128 notes, so a note number can serve directly as an index
    // into the table.
    for (int n = 0; n < 128; ++n) {
        EXPECT_EQ(notes[size_t(n)].name, PrintNote(n)) << n;
        EXPECT_EQ(notes[size_t(n)].value, n);
    }
}
