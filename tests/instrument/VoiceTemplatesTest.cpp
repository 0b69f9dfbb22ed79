// The Motif XS family voice templates: the checked-in resources are the
// builder's output, a new document's voice takes them through init, and a
// saved document reads them back unchanged.
#include "core/ResourceBuffer.h"
#include "instrument/Yamaha_XS.h"
#include "tests/support/TempDir.h"
#include "tools/voice_templates/VoiceTemplateBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace motif_xs;

namespace {

// Gives the resources folder under FERROWIN_SOURCE_DIR, or an empty string when that variable is
// unset. The first test fails at once on an empty result instead of trying to read files from a
// wrong path.
std::string sourceResources()
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    return root ? std::string(root) + "/resources" : std::string();
}

// Scope guard for the resource folder, which is global state: the constructor sets it and the
// destructor clears it. Because a failing ASSERT returns from the test early, the reset has to sit
// in a destructor to be sure to run.
struct ResourceFolder
{
    explicit ResourceFolder(const std::string& folder) { SetResourceBufferFolder(folder); }
    ~ResourceFolder() { SetResourceBufferFolder(""); }
};

} // namespace

TEST(VoiceTemplates, CheckedInResourcesAreTheBuildersOutput)
{
    ASSERT_FALSE(sourceResources().empty());
    for (const auto& m : voice_templates::kModels) {
        SCOPED_TRACE(m.file);
        const auto built = voice_templates::build(m.model);
        ASSERT_EQ(built.size(), size_t(m.length));
        const auto stored = testsupport::readFile(sourceResources() + "/" + m.file);
        EXPECT_EQ(stored, built);
    }
    // A model without templates gives an empty result, not an error.
    EXPECT_TRUE(voice_templates::build("S90 XS").empty());
}

TEST(VoiceTemplates, NewVoicesTakeThemAndReadThemBack)
{
    ResourceFolder resources(sourceResources());
    testsupport::TempDir dir;
    const struct
    {
        const char* extension;
        const char* model;
        uint32_t number;
    } rows[] = {{"X0V", "Motif XS", 0x3F0800}, {"X3V", "Motif XF", 0x3F0805}, {"X6V", "MOXF", 0x3F0901}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        X0V_Document doc;
        doc.newDocument(KindOfExtension(row.extension));
        ASSERT_EQ(doc.model, row.model);
        // The voice has to be empty before init, so that the bytes compared below can come from
        // nowhere but init.
        XS_Voice* voice = doc.voices.find(row.number);
        ASSERT_NE(voice, nullptr);
        EXPECT_FALSE(voice->hasData());
        voice->init();
        const auto expected = voice_templates::build(row.model);
        ASSERT_EQ(std::vector<uint8_t>(voice->data.begin(), voice->data.end()), expected);
        // What the template makes of a new voice.
        EXPECT_EQ(voice->name(), "Init Voice");
        EXPECT_TRUE(voice->isNormal());
        EXPECT_EQ(voice->elementCount(), 8);
        for (int e = 0; e < 8; ++e)
            EXPECT_EQ(voice->elementWaveform(e), 0) << e;

        const std::string path = dir.file(std::string("voice.") + row.extension);
        ASSERT_TRUE(doc.toFile(path)) << doc.status;
        // A second document reads the file, so nothing left in memory by the first one can make
        // the comparison pass.
        X0V_Document back;
        ASSERT_TRUE(back.fromFile(path)) << back.status;
        EXPECT_EQ(back.model, row.model);
        const XS_Voice* read = back.voices.find(row.number);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(read->data.begin(), read->data.end()), expected);
        EXPECT_EQ(read->name(), "Init Voice");
    }
}
