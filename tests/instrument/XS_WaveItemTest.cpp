// The waveform item: names, slot numbers, keybank list, slices, texts,
// clipboard form and the preview samples built on the worker pool.
#include "instrument/XS_Wave.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "instrument/XS_Bank.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Builds a keybank on the heap; the tests hand the pointer straight to addKeybank and do not
// delete it themselves. Each frame is one 16-bit sample whose low byte counts the frames and whose
// high byte is the key, so joined audio shows which keybank a piece came from.
XS_Keybank* keybank(int frames, int key = 60, int channels = 1)
{
    auto* k = new XS_Keybank;
    k->audio.channels = channels;
    for (int i = 0; i < frames; ++i) {
        k->audio.left.push_back(static_cast<unsigned char>(i));
        k->audio.left.push_back(static_cast<unsigned char>(key));
        if (channels == 2) {
            k->audio.right.push_back(0);
            k->audio.right.push_back(0);
        }
    }
    // Centre, low and high note are all the same key, the one-key range that slices are made of.
    k->note_center = static_cast<uint8_t>(key);
    k->note_lo = static_cast<uint8_t>(key);
    k->note_hi = static_cast<uint8_t>(key);
    return k;
}

// Replaces the static sample builder for one scope. The old builder is saved before the new one is
// stored and comes back in the destructor, so a test that throws or returns early does not leave
// its builder to the tests after it.
struct BuilderSwap
{
    explicit BuilderSwap(XS_Wave::SynthSampleBuilder b) : previous(XS_Wave::synthSampleBuilder)
    {
        XS_Wave::synthSampleBuilder = b;
    }
    ~BuilderSwap() { XS_Wave::synthSampleBuilder = previous; }
    XS_Wave::SynthSampleBuilder previous;
};

} // namespace

TEST(XS_WaveItem, NamesAreFoldedToAscii)
{
    XS_Wave w;
    // The literal is split because a hex escape takes every hex digit that follows: the 1 would
    // otherwise become part of the escape.
    w.setName("Piano\xC3\xA9" "1");
    EXPECT_EQ(w.waveEntry.content_name, "Piano?1");
    EXPECT_EQ(w.imageEntry.content_name, "Piano?1");
    // A lone 0x85 is not valid UTF-8, and the name ends there; the characters after it are
    // dropped.
    w.setName("Pian\x85xyz");
    EXPECT_EQ(w.waveEntry.content_name, "Pian");
}

TEST(XS_WaveItem, DisplayNameDropsANumberPrefix)
{
    // A prefix is dropped only if digits start the text and a colon follows them. The leading
    // blank in the fourth row prevents that, so the text is merely trimmed and keeps its number.
    const std::pair<const char*, const char*> rows[] = {
        {"12:Strings", "Strings"}, {":Strings", ":Strings"}, {"Strings12", "Strings12"}, {" 3: Pad ", "3: Pad"},
        {"7: Pad ", "Pad"},
    };
    for (const auto& [stored, shown] : rows) {
        XS_Wave w;
        w.waveEntry.content_name = stored;
        EXPECT_EQ(w.name(), shown) << stored;
    }
}

TEST(XS_WaveItem, SlotNumbers)
{
    XS_Wave w;
    w.setLocation(1, 1023, "Zodover3");
    // The bank is in the upper bits and the slot counts from 1: bank 1 with index 1023 gives
    // 0x10000 + 1024. Index 1024 is past the end and gives 0, which means no slot.
    EXPECT_EQ(w.waveEntry.content_number, 0x10400);
    EXPECT_EQ(w.imageEntry.content_number, 0x10400);
    w.setLocation(1, 1024, "Zodover3");
    EXPECT_EQ(w.waveEntry.content_number, 0);
    w.setLocation(3, 0, "Zodover3");
    EXPECT_EQ(w.waveEntry.content_number, 0x30001);
}

TEST(XS_WaveItem, InitAndAddKeybankName)
{
    XS_Wave w;
    EXPECT_FALSE(w.hasData());
    w.init("Zodover3");
    EXPECT_TRUE(w.hasData());
    EXPECT_EQ(w.name(), "New Waveform");
    EXPECT_EQ(w.waveEntry.volatile_data_size, 4);
    EXPECT_EQ(w.imageEntry.volatile_data_size, 4);

    XS_Wave blank("   ");
    // Adding a keybank replaces a name of blanks by the default one but leaves a proper name
    // alone.
    blank.addKeybank(keybank(4));
    EXPECT_EQ(blank.name(), "New Waveform");
    XS_Wave named("Bass");
    named.addKeybank(keybank(4));
    EXPECT_EQ(named.name(), "Bass");
    EXPECT_TRUE(named.hasData());
}

TEST(XS_WaveItem, DeleteKeybanksTakesPositionsOfTheOldList)
{
    XS_Wave w("W");
    for (int k = 0; k < 4; ++k)
        w.addKeybank(keybank(2, 60 + k));
    // Were the positions applied one after another, removing 0 would shift the list and 2 would
    // hit key 63 instead of 62. Positions 9 and -1 do not exist and are ignored.
    w.deleteKeybanks({0, 2, 9, -1});
    ASSERT_EQ(w.data.keybanks.size(), 2u);
    EXPECT_EQ(w.data.keybanks[0]->note_center, 61);
    EXPECT_EQ(w.data.keybanks[1]->note_center, 63);
    // Two keybanks remain, each with two mono frames of two bytes.
    EXPECT_EQ(w.totalSize(), 8u);
}

TEST(XS_WaveItem, Slices)
{
    XS_Wave w("W");
    w.addKeybank(keybank(1, 126));
    EXPECT_FALSE(w.hasSlices());
    w.addKeybank(keybank(1, 20));
    w.addKeybank(keybank(1, 30));
    // With -1 the numbering starts at the first keybank's own key. It goes up by one for each
    // keybank and wraps after 127, so 126 is followed by 127 and 0.
    w.createSlices(-1);
    EXPECT_EQ(w.data.keybanks[0]->note_center, 126);
    EXPECT_EQ(w.data.keybanks[1]->note_lo, 127);
    EXPECT_EQ(w.data.keybanks[2]->note_hi, 0);
    EXPECT_FALSE(w.hasSlices()); // 127 to 0 is not one step

    XS_Wave v("V");
    for (int key : {60, 59, 60})
        v.addKeybank(keybank(2, key));
    EXPECT_TRUE(v.hasSlices());
    // The second key is below the first: joined in reverse order.
    const AudioWave joined = v.getSlices();
    ASSERT_EQ(joined.left.size(), 12u);
    // Each keybank adds four bytes, so byte 1 is the key mark of the first piece and byte 5 that
    // of the second.
    EXPECT_EQ(joined.left[1], 60);
    EXPECT_EQ(joined.left[5], 59);
    EXPECT_EQ(joined.rate, 44100);

    XS_Wave::CreateSlices(v.data.keybanks, 10);
    EXPECT_EQ(v.data.keybanks[2]->note_center, 12);
    // The keybank now covers a range of keys instead of one, so the set no longer counts as slices
    // and nothing is joined.
    v.data.keybanks[1]->note_lo = 0;
    EXPECT_FALSE(v.hasSlices());
    EXPECT_TRUE(v.getSlices().left.empty());
}

TEST(XS_WaveItem, InfoListsEntriesAndData)
{
    XS_Wave w("W");
    const std::string text = w.info("Zodover3");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(text.rfind("EWFM\n", 0), 0u);
    EXPECT_NE(text.find("\nEWIM\n"), std::string::npos);
    EXPECT_NE(text.find("\nDWFM - DWIM\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(XS_WaveItem, ClipboardRoundTrip)
{
    XS_Wave w("Choir");
    w.setLocation(1, 7, "Zodover3");
    w.addKeybank(keybank(5, 40));
    // One mono and one stereo keybank of different lengths, so the channel count and the length
    // must be stored for each keybank.
    w.addKeybank(keybank(3, 41, 2));
    Archive out;
    w.toClipboard("Zodover3", out);
    Buffer bytes;
    out.toBuffer(bytes);

    Archive in;
    in.openBufferRead(bytes);
    XS_Wave r;
    ASSERT_TRUE(r.fromClipboard(in));
    EXPECT_EQ(r.name(), "Choir");
    EXPECT_EQ(r.waveEntry.content_number, w.waveEntry.content_number);
    ASSERT_EQ(r.data.keybanks.size(), 2u);
    EXPECT_EQ(r.data.keybanks[0]->audio.left, w.data.keybanks[0]->audio.left);
    EXPECT_EQ(r.data.keybanks[1]->audio.channels, 2);
    EXPECT_EQ(r.data.keybanks[1]->audio.right, w.data.keybanks[1]->audio.right);
}

TEST(XS_WaveItem, AddPatchOverwritesTheSlotOfItsNumberOrAppends)
{
    XS_Patches<XS_Wave> banks;
    for (int i = 0; i < 3; ++i) {
        XS_Wave slot;
        slot.setLocation(1, i, "Zodover3");
        banks.appendPatch(slot, "Zodover3");
    }
    XS_Wave w("New");
    w.setLocation(1, 1, "Zodover3");
    w.addKeybank(keybank(4));
    EXPECT_TRUE(banks.addPatch(w, "Zodover3"));
    // Still three items: the patch replaced the slot whose number it carries.
    EXPECT_EQ(banks[0]->items.size(), 3u);
    EXPECT_EQ(banks[0]->items[1]->name(), "New");
    EXPECT_EQ(banks[0]->items[1]->data.keybanks.size(), 1u);

    XS_Wave lib("Lib");
    lib.setLocation(4, 0, "Zodover3");
    EXPECT_TRUE(banks.addPatch(lib, "Zodover3"));
    // Only bank 1 existed before, so addPatch had to create bank 4. It is looked up by its number,
    // because the index operator takes a position in the list.
    ASSERT_NE(banks.findBank(4), nullptr);
    EXPECT_EQ(banks.findBank(4)->items[0]->name(), "Lib");
}

TEST(XS_WaveItem, SynthSamplesFollowKeybankOrderAndSkipUnplayable)
{
    CoreApp app;
    XS_Wave w("W");
    // More keybanks than the 256 the result may hold; the keys repeat after 127, which is why the
    // roots are compared modulo 128. The results must come in list order whichever worker finishes
    // first.
    for (int i = 0; i < 300; ++i)
        w.addKeybank(keybank(4, i % 128));
    SynthSamplesOwner list = w.toSynthSamples();
    ASSERT_EQ(list.size(), 256u);
    for (size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(list[i].zone.rootKey, i % 128) << i;
        EXPECT_EQ(list[i].zone.wave, -1);
    }
    // Four samples from eight bytes: the 16-bit pairs have been joined.
    EXPECT_EQ(list[5].wave.left.size(), 4u);

    XS_Wave mixed("M");
    mixed.addKeybank(keybank(4, 10));
    mixed.addKeybank(keybank(0, 11)); // no samples
    mixed.addKeybank(keybank(4, 12))->setFormat(XS_Keybank::LPC);
    mixed.addKeybank(keybank(4, 13, 2));
    list = mixed.toSynthSamples();
    // The empty keybank and the one in LPC format leave no gap; the stereo one moves up to second
    // place.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].zone.rootKey, 10);
    EXPECT_EQ(list[1].zone.rootKey, 13);
    EXPECT_EQ(list[1].wave.channels, 2);
    EXPECT_EQ(list[1].wave.right.size(), 4u);

    XS_Wave wxc("X");
    for (int i = 0; i < 3; ++i)
        wxc.addKeybank(keybank(4))->setFormat(XS_Keybank::WXC);
    EXPECT_TRUE(wxc.toSynthSamples().empty());
}

TEST(XS_WaveItem, SynthSamplesWithoutAnApplicationCoreRunInline)
{
    // Requires that the application object of an earlier test is gone again, or this test would go
    // through the pool instead of the inline path.
    ASSERT_EQ(CoreApp::instance(), nullptr);
    XS_Wave w("W");
    w.addKeybank(keybank(4, 1));
    w.addKeybank(keybank(4, 2));
    const SynthSamplesOwner list = w.toSynthSamples();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].zone.rootKey, 2);
}

TEST(XS_WaveItem, SynthSampleTaskExceptionReachesTheCaller)
{
    CoreApp app;
    // Only the keybank of key 3 fails; the others use the normal builder, so finished samples
    // exist when the exception is passed on. The swap is declared after the application object and
    // is therefore undone before that is destroyed.
    BuilderSwap swap([](const XS_Keybank& k) -> SynthSample {
        if (k.note_center == 3)
            throw std::runtime_error("out of memory");
        return XS_Wave::BuildSynthSample(k);
    });
    XS_Wave w("W");
    for (int i = 0; i < 6; ++i)
        w.addKeybank(keybank(1000, i));
    EXPECT_THROW(w.toSynthSamples(), std::runtime_error);
    // The other tasks' samples were freed (checked by the leak sanitizer).
}
