// Performances created from a waveform in the main window over a used
// performance slot, the overwrite question answered on the box as a user
// answers it: No or Cancel creates nothing, and a command that changed
// nothing leaves the document as it was, unmarked and without an undo step.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/PatchListView.h"
#include "ui/NComposite.h"
#include "app/WaveListView.h"
#include "instrument/X7_Document.h"
#include "platform/NativeMenu.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/Command.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;

namespace {

// Runs the create-performance menu commands in a full window on a file whose first performance
// slot is occupied. The file is prepared once; each case then opens it in a window of its own,
// selects a waveform with the mouse, picks the command from the menu bar and has one key pressed
// in the question box. Selection, current slot and the unmodified state are asserted before the
// command, so a difference found afterwards comes from the command itself.
class PerfCreationWindow : public FerrowinFixture
{
};

} // namespace

TEST_F(PerfCreationWindow, NoOrCancelOverAUsedSlotLeavesTheDocumentAsItWas)
{
    const struct
    {
        const char* name;
        const char* entry;
        // The key pressed in the question box: n answers No, Escape cancels.
        const char* key;
    } cases[] = {
        {"AWM2 performances, No", "Create AWM2 Performances", "n"},
        {"AWM2 performances, Cancel", "Create AWM2 Performances", "Escape"},
        {"drum kit, No", "Create Drum Kit Performance", "n"},
    };
    const std::filesystem::path path = home().path() / "Used.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(path, {"Kick"}).empty());
    {
        // Must exist before makePerf, which builds the performance from a template; its destructor
        // resets the folder when the block ends.
        const perftest::ResourceFolder templates;
        X7_Document doc;
        ASSERT_TRUE(doc.fromFile(path.string()));
        // Bank 1, position 0 is the slot that is current in the performance list later on, so
        // creation runs into it.
        ASSERT_TRUE(perftest::makePerf(doc, 1, 0, "Occupied", {})->hasData());
        ASSERT_TRUE(doc.toFile(path.string()));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = ferrotest::showFileWindow(path);
        ASSERT_TRUE(w);
        w->setWindowRect({0, 0, 900, 700});
        xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
        xdotool({"key", "alt+1"});
        WaveListView& waves = *w->waveList->native();
        // The cell's screen position is needed for the click, so the list has to be mapped first.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(ListTreeViewOf(waves))); }, 5s));
        const auto [x, y] = ferrotest::cellCentre(waves, 0, 1);
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        // Exactly one selected waveform means at most one slot to ask about, which the single box
        // expected below relies on.
        ASSERT_TRUE(
            pumpUntil([&] { return waves.curSel() == 0 && waves.selectedRowsCount() == 1; }, testsupport::kEventLimit));
        ASSERT_EQ(w->perfList->native()->curSel(), 0) << "the performance list's current slot";
        ASSERT_FALSE(w->isDocumentModified());
        ASSERT_FALSE(w->command(Cmd::Undo)->isEnabled());

        // Set up before the menu choice, so that it is in place when the command asks.
        ferrotest::AnsweredBoxes boxes({}, c.key);
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Waveform", c.entry},
                                                 true, &miss))
            << miss;
        ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 10s))
            << "no question";
        // The command ends once its box has gone.
        EXPECT_TRUE(pumpUntil([&] { return app().activeDialogId() == nullptr; }, 5s));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].heading, "Create Performance");
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(boxes.shown[0].body.rfind("Overwrite Performance ", 0), 0u) << boxes.shown[0].body;
        EXPECT_NE(boxes.shown[0].body.find("Occupied"), std::string::npos) << boxes.shown[0].body;

        const XS_Bank<XS_Perf>* perfs = w->xdoc()->perfs.findBank(1);
        EXPECT_EQ(perfs->items[0]->name(), "Occupied");
        // A count of one also rules out a performance created in some other slot of the bank.
        EXPECT_EQ(perfs->nonEmptyCount(), 1);
        EXPECT_FALSE(w->isDocumentModified());
        EXPECT_FALSE(w->canUndo()) << "an undo step for nothing";
        // A failed EXPECT above does not end the round, so the mark may be set here; it is cleared
        // before the window closes.
        w->setDocumentModified(false);
        ferrotest::closeWindow(w);
    }
}
