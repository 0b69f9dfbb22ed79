/*
 * Checks how XPM_Document turns an .xpm keygroup program and the WAV files beside it into one
 * instrument with its keybanks and waves. Small builders nest layers in instruments and
 * instruments in a program; each test writes that text into a temporary folder, loads it with
 * fromFile and inspects the result. The samples have to be in the folder before the load, because
 * a layer whose sample is not found gives no keybank.
 */
#include "audio/XPM_Document.h"

#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string layer(const std::string& name, const std::string& extra = "")
{
    // The first element of a name counts: extra elements come first.
    return "<Layer>" + extra + "<SampleName>" + name + "</SampleName><VelStart>1</VelStart><VelEnd>127</VelEnd>" +
           "</Layer>";
}

std::string instrument(const std::string& layers, const std::string& extra = "")
{
    return "<Instrument>" + extra + "<Layers>" + layers + "</Layers></Instrument>";
}

std::string program(const std::string& instruments)
{
    // The declaration sits on a line of its own, which lets the entity test cut it off at the
    // first line break.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MPCVObject><Program type=\"Keygroup\"><Instruments>" +
           instruments + "</Instruments></Program></MPCVObject>\n";
}

} // namespace

TEST(XPM_DocumentTest, LayerTable)
{
    testsupport::TempDir dir;
    dir.write("Kick.WAV", fixtures::wav(100));
    dir.write("snare.wav", fixtures::wav(50));
    dir.write("Looped.WAV", fixtures::wav(3000, 1, 1000, 1999));

    const std::string text = program(
        // Two identical Kick layers in two instruments: one keybank.
        instrument(layer("Kick", "<RootNote>61</RootNote>"), "<Pan>0.25</Pan>") +
        instrument(layer("Kick", "<RootNote>61</RootNote>"), "<Pan>0.25</Pan>") +
        instrument(layer("Kick"), "<LowNote>37</LowNote><HighNote>37</HighNote>") +
        instrument(layer("Kick", "<VelEnd>12x</VelEnd>"), "<LowNote>36</LowNote><HighNote>40</HighNote>") +
        instrument(layer("Snare", "<TuneFine>-25</TuneFine><TuneCoarse>-2</TuneCoarse><Volume>0.5</Volume>")) +
        instrument(layer("Looped")) +
        instrument(layer("Looped", "<SliceStart>5</SliceStart><SliceLoopStart>7</SliceLoopStart>"
                                   "<SliceEnd>90</SliceEnd><SliceLoop>1</SliceLoop>")) +
        instrument(layer("Missing") + layer("") + layer("../Kick")));
    XPM_Document doc;
    ASSERT_TRUE(doc.fromFile(dir.write("My_Kit.xpm", text)));
    ASSERT_EQ(doc.instruments.size(), 1u);
    EXPECT_EQ(doc.instruments[0].name, "My Kit");
    const auto& k = doc.instruments[0].keybanks;
    // Eight instruments give six keybanks: the second repeats the first, and none of the last
    // one's three layers (no such file, empty name, path out of the folder) yields one.
    ASSERT_EQ(k.size(), 6u);
    ASSERT_EQ(doc.waves.size(), 6u);

    // The file's RootNote is one higher than the key: 61 becomes 60.
    EXPECT_EQ(k[0].rootKey, 60);
    EXPECT_EQ(k[0].pan, 0.25);
    EXPECT_EQ(k[0].lowVel, 1);
    EXPECT_EQ(k[0].highVel, 127);

    // Without a RootNote, a range of a single key supplies the root.
    EXPECT_EQ(k[1].rootKey, 37);
    EXPECT_EQ(k[1].lowKey, 37);
    EXPECT_EQ(k[1].highKey, 37);

    // The range 36 to 40 has several keys and there is no RootNote, so the root stays at 255.
    EXPECT_EQ(k[2].rootKey, 255);
    // The extra VelEnd precedes the 127 from layer(), so it is the one read; text that is not
    // wholly a number gives 0, not 12.
    EXPECT_EQ(k[2].highVel, 0);  // "12x"

    EXPECT_EQ(doc.waves[3].left.size(), 100u);  // snare.wav for "Snare.WAV"
    // TuneFine counts hundredths: -25 becomes -0.25.
    EXPECT_DOUBLE_EQ(k[3].fineTune, -0.25);
    EXPECT_EQ(k[3].coarseTune, -2);
    EXPECT_EQ(k[3].level, 0.5);

    // No slice loop start: the sample's own loop, not its loop mode.
    EXPECT_EQ(k[4].start, 0);
    EXPECT_EQ(k[4].loopStart, 1000);
    // The fixture's loop ends at 1999, its last frame, while loopEnd is one past it. The slice end
    // of 90 further down is taken as it stands.
    EXPECT_EQ(k[4].loopEnd, 2000);
    EXPECT_EQ(k[4].loopMode, 0);

    EXPECT_EQ(k[5].start, 5);
    EXPECT_EQ(k[5].loopStart, 7);
    EXPECT_EQ(k[5].loopEnd, 90);
    EXPECT_EQ(k[5].loopMode, 1);

    // Waves are not shared: the three keybanks that use Kick have waves 0, 1 and 2.
    for (size_t i = 0; i < k.size(); ++i)
        EXPECT_EQ(k[i].wave, int(i));
}

TEST(XPM_DocumentTest, MalformedAndHostileFiles)
{
    testsupport::TempDir dir;
    dir.write("Kick.WAV", fixtures::wav(100));
    XPM_Document doc;
    // The program is valid and its sample exists, so only the .xml extension can cause the
    // refusal.
    EXPECT_FALSE(doc.fromFile(dir.write("kit.xml", program(instrument(layer("Kick"))))));

    for (const std::string& text : {std::string("<Instruments><Instrument><Layers><Layer"), std::string(),
                                   std::string("\x01\x02 not xml </>")}) {
        // Broken XML still counts as loaded, as an instrument without keybanks. The document is
        // reused, so a size of 1 also shows that a load replaces the previous result.
        ASSERT_TRUE(doc.fromFile(dir.write("bad.xpm", text)));
        ASSERT_EQ(doc.instruments.size(), 1u);
        EXPECT_TRUE(doc.instruments[0].keybanks.empty());
    }

    // An external entity is not expanded, so the file it names is not read:
    // its text would have named the Kick sample.
    dir.write("secret.txt", "Kick");
    const std::string entity = "<?xml version=\"1.0\"?>\n<!DOCTYPE MPCVObject [ <!ENTITY xxe SYSTEM \"" +
                               dir.file("secret.txt") + "\"> ]>\n";
    const std::string text = program(instrument(layer("&xxe;")));
    // The text's own declaration is dropped because XML allows one only at the very start, and the
    // entity prefix already brings it.
    ASSERT_TRUE(doc.fromFile(dir.write("xxe.xpm", entity + text.substr(text.find('\n') + 1))));
    ASSERT_EQ(doc.instruments.size(), 1u);
    EXPECT_TRUE(doc.instruments[0].keybanks.empty());
}
