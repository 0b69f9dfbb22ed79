// Copy and paste between main windows through the shared item clipboards,
// the Paste commands' states, performances made from waveforms and the
// chromatic split, each carried out through the main window's commands.
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "core/MessageBoxes.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/ViewListFixture.h"
#include "tests/app/XViewFixtures.h"
#include "ui/Command.h"
#include "ui/NComposite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

class FerrowinCopyPaste : public FerrowinFixture
{
protected:
    void SetUp() override
    {
        FerrowinFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(Ferrowin::m_wave_clipboard.count, 0) << "an earlier test left a clipboard filled";
        ASSERT_EQ(Ferrowin::m_perf_clipboard.count, 0);
    }

    // A main window on a user file holding one waveform per name.
    std::unique_ptr<Ferrowin> openWindow(const std::string& file, const std::vector<std::string>& names)
    {
        const std::filesystem::path path = home().path() / file;
        if (ferrotest::makeUserFile(path, names).empty())
            return nullptr;
        return ferrotest::showFileWindow(path);
    }

    static void select(NListView* list, int current, const qv::vector<int>& extra = {})
    {
        list->setCurSel(current, extra);
        list->flushSelectionChanged();
    }

    static std::vector<std::string> waveNames(Ferrowin& w, int rows)
    {
        std::vector<std::string> out;
        for (int r = 0; r < rows; ++r) {
            const XS_Wave* wave = w.waveList->native()->itemAt(r);
            out.push_back(wave && wave->hasData() ? wave->name() : "");
        }
        return out;
    }

    ferrotest::ClipboardsEmptied m_emptied;
};

} // namespace

TEST_F(FerrowinCopyPaste, WaveformsCopiedInOneWindowPasteIntoAnother)
{
    auto a = openWindow("a.X7U", {"Kick", "Pad"});
    auto b = openWindow("b.X7U", {"Loop"});
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->command(68)->isEnabled());
    EXPECT_FALSE(b->command(68)->isEnabled());

    select(a->waveList->native(), 0, {1});
    a->onCommand(67);
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 2);
    EXPECT_TRUE(a->command(68)->isEnabled());
    EXPECT_TRUE(b->command(68)->isEnabled()) << "every window's Paste follows the shared clipboard";

    // Ctrl+V in B's list posts its Paste number, disabled or not.
    select(b->waveList->native(), 3);
    app().postCommand(*b, 68);
    ASSERT_TRUE(pumpUntil([&] { return waveNames(*b, 5)[3] == "Kick"; }, 5s));
    EXPECT_EQ(waveNames(*b, 6), (std::vector<std::string>{"Loop", "", "", "Kick", "Pad", ""}));
    EXPECT_TRUE(b->command(68)->isEnabled());
    EXPECT_TRUE(b->isDocumentModified());
    EXPECT_EQ(waveNames(*a, 3), (std::vector<std::string>{"Kick", "Pad", ""})) << "the source is unchanged";

    // Pasting again pastes the same waveforms again; Paste stays enabled.
    select(b->waveList->native(), 6);
    b->onCommand(68);
    EXPECT_EQ(waveNames(*b, 9), (std::vector<std::string>{"Loop", "", "", "Kick", "Pad", "", "Kick", "Pad", ""}));
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 2);
    EXPECT_TRUE(b->command(68)->isEnabled());

    // Copying an empty slot empties the clipboard and disables Paste.
    select(b->waveList->native(), 1);
    b->onCommand(67);
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 0);
    EXPECT_FALSE(b->command(68)->isEnabled());
    EXPECT_FALSE(a->command(68)->isEnabled());

    b->setDocumentModified(false);
    ferrotest::closeWindow(b);
    ferrotest::closeWindow(a);
}

TEST_F(FerrowinCopyPaste, PerformanceAndLiveSetClipboardsStayApart)
{
    auto w = openWindow("p.X7U", {"Kick"});
    ASSERT_TRUE(w);
    X7_Document& doc = *w->xdoc();
    listtest::givePerfData(*doc.perfs.findBank(1)->items[0], "Perf A");
    listtest::givePerfData(*doc.perfs.findBank(1)->items[1], "Perf B");
    XS_Live& live = *doc.lives.findBank(1)->items[0];
    live.initLiveSet(0, 8);
    live.setName("Live A");
    live.data.pages[0].slots[0].used = true;
    live.data.pages[0].slots[0].perf = int(XS_Perf::PatchAtLocation(1, 0, doc.model).value);
    w->updateView(true);
    PatchListView* perfs = w->perfList->native();
    LiveListView* lives = w->liveList->native();

    select(lives, 0);
    w->onCommand(161);
    ASSERT_EQ(Ferrowin::m_live_clipboard.count, 1);
    const int innerPerfs = Ferrowin::m_live_clipboard.perfs.count;
    EXPECT_EQ(innerPerfs, 1) << "the live set's performance goes with it";
    EXPECT_TRUE(w->command(162)->isEnabled());
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 0) << "copying live sets leaves the performance clipboard";
    EXPECT_FALSE(w->command(44)->isEnabled());

    select(perfs, 0, {1});
    w->onCommand(43);
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 2);
    EXPECT_TRUE(w->command(44)->isEnabled());
    EXPECT_EQ(Ferrowin::m_live_clipboard.count, 1);
    EXPECT_EQ(Ferrowin::m_live_clipboard.perfs.count, innerPerfs);

    // Only empty slots: the clipboard empties and Paste is disabled.
    select(perfs, 5, {6});
    w->onCommand(43);
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 0);
    EXPECT_FALSE(w->command(44)->isEnabled());
    EXPECT_EQ(Ferrowin::m_live_clipboard.count, 1);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, CtrlCInTheKeybankListCopiesTheSelectedKeybanks)
{
    auto w = openWindow("k.X7U", {"Kick"});
    ASSERT_TRUE(w);
    XS_Wave& wave = *w->xdoc()->waves.findBank(1)->items[0];
    wave.addKeybank(viewtest::makeKeybank(70, 80, 75));
    w->updateView(true);
    select(w->waveList->native(), 0);
    KeybankListView* keybanks = w->keybankList->native();
    ASSERT_EQ(keybanks->rows(), 2);
    select(keybanks, 0, {1});
    EXPECT_FALSE(w->command(101)->isEnabled());
    {
        viewtest::Keys ctrl(1);
        KeyEvent c;
        c.key = 67;
        keybanks->onKeyDown(c);
        EXPECT_TRUE(c.handled);
    }
    ASSERT_TRUE(pumpUntil([] { return Ferrowin::m_keybank_clipboard.count == 2; }, 5s));
    EXPECT_TRUE(w->command(101)->isEnabled());
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, PerformancesFromWaveformsNeedACurrentSlot)
{
    perftest::ResourceFolder resources;
    perftest::ScriptedBoxes boxes;
    auto w = openWindow("c.X7U", {"Kick", "Pad"});
    ASSERT_TRUE(w);
    select(w->waveList->native(), 0, {1});
    PatchListView* perfs = w->perfList->native();
    perfs->setCurSel(-1, {});
    perfs->flushSelectionChanged();
    ASSERT_EQ(perfs->curSel(), -1);
    w->onCommand(64);
    EXPECT_EQ(boxes.asked, std::vector<std::string>{"Please select a Performance in Performances List!"});
    EXPECT_EQ(w->xdoc()->perfs.findBank(1)->nonEmptyCount(), 0);
    EXPECT_FALSE(w->isDocumentModified());
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, ChromaticSplitCountsUpFromTheFirstRoot)
{
    auto w = openWindow("s.X7U", {"Kick"});
    ASSERT_TRUE(w);
    XS_Wave& wave = *w->xdoc()->waves.findBank(1)->items[0];
    wave.addKeybank(viewtest::makeKeybank(0, 127, 64));
    wave.addKeybank(viewtest::makeKeybank(0, 127, 64));
    w->updateView(true);
    select(w->waveList->native(), 0);
    KeybankListView* keybanks = w->keybankList->native();
    ASSERT_EQ(keybanks->rows(), 3);
    for (const auto& [root, keys] : std::vector<std::pair<int, std::vector<int>>>{{60, {60, 61, 62}},
                                                                                 {126, {126, 127, 0}}}) {
        SCOPED_TRACE(root);
        select(keybanks, 0, {1, 2});
        keybanks->keybankAt(0)->note_center = uint8_t(root);
        w->onCommand(109);
        std::vector<int> low, high;
        for (int r = 0; r < 3; ++r) {
            const XS_Keybank* k = wave.data.keybanks[size_t(r)];
            low.push_back(k->note_lo);
            high.push_back(k->note_hi);
        }
        EXPECT_EQ(low, keys);
        EXPECT_EQ(high, keys) << "one key each";
    }
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}
