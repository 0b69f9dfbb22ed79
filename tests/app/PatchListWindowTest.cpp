// The performance list of a document view in a real window under Xvfb: the
// favourite star, the smart-morph picture and the waveform links are
// painted through the native list's cells, and a click on a waveform number
// brings the waveform on screen in the waveform list.
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/RealWindowFixture.h"
#include "tests/app/XViewFixtures.h"
#include "tests/support/EventLimit.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class PatchListWindow : public apptest::RealWindowFixture
{
protected:
    perftest::ResourceFolder resources;
};

// A square PNG of one colour.
Buffer solidPng(int side, guint32 rgba)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* bytes = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
    Buffer out(reinterpret_cast<unsigned char*>(bytes), reinterpret_cast<unsigned char*>(bytes) + size);
    g_free(bytes);
    g_object_unref(pixbuf);
    return out;
}

// How many pixels of the rectangle lie within the tolerance of the colour.
int countNear(GtkWidget* toplevel, GdkRectangle r, unsigned colour, int tolerance)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const unsigned p = pt::pixelAt(toplevel, x, y);
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
            n += near ? 1 : 0;
        }
    return n;
}

} // namespace

TEST_F(PatchListWindow, PaintsStarPictureAndLinksAndAClickShowsTheWaveform)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    viewtest::TestApp midi;
    auto view = std::make_unique<viewtest::TestView>();
    view->newView(1);
    X7_Document* doc = view->xdoc();
    XS_Wave* pad = perftest::fillWave(perftest::waveAt(*doc, 1, 4), "Pad");
    XS_Perf* perf = perftest::makePerf(*doc, 1, 0, "Linked", {0x10005, 0x20007});
    perf->entry.fav_flag = 1;
    XS_Morph* morph = doc->morphs.createBank(1)->items[0];
    ASSERT_EQ(morph->contentNumber(), perf->contentNumber());
    morph->data = Buffer(4, 1);
    morph->data2 = solidPng(16, 0x0000FFFF);
    view->refresh();
    ASSERT_NE(view->perfList, nullptr);
    ASSERT_TRUE(pt::showAt(*view, {40, 40, 1100, 700}));
    view->pageTabs->selectTabId(3);
    PatchListView* list = view->perfList->native();
    ASSERT_EQ(list->bank(), doc->perfs.findBank(1));
    GtkWidget* toplevel = pt::toplevelOf(*view);
    ASSERT_TRUE(pt::pumpUntil([&] { return list->links().count(0) == 1; }, 5s));
    pt::pump(200ms);
    pt::screenshot(toplevel, "performance-list");

    const GdkRectangle waves = pt::listCellOnToplevel(*list, toplevel, 0, 6);
    EXPECT_GT(countNear(toplevel, waves, 0x008000, 40), 5);
    EXPECT_GT(countNear(toplevel, waves, 0xC00000, 40), 5);
    const GdkRectangle picture = pt::listCellOnToplevel(*list, toplevel, 0, 4);
    EXPECT_GT(countNear(toplevel, picture, 0x0000FF, 10), 50);
    const GdkRectangle star = pt::listCellOnToplevel(*list, toplevel, 0, 0);
    const unsigned background = pt::pixelAt(toplevel, star.x + 1, star.y + 1);
    EXPECT_TRUE(pt::inkIn(toplevel, star, background));
    const GdkRectangle plain = pt::listCellOnToplevel(*list, toplevel, 1, 0);
    EXPECT_FALSE(pt::inkIn(toplevel, plain, pt::pixelAt(toplevel, plain.x + 1, plain.y + 1)));

    // A click on the green number selects the waveform on the Waveforms page.
    const auto links = list->links().at(0);
    ASSERT_EQ(links.size(), 2u);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    ASSERT_TRUE(clickAt(ox + waves.x + links[0].x + links[0].width / 2, oy + waves.y + waves.height / 2));
    EXPECT_TRUE(pt::pumpUntil(
        [&] {
            const int tab = view->pageTabs->selectedTab();
            return tab >= 0 && view->pageTabs->tab(tab).id == 0 && view->waves()->curSel() == 4;
        },
        testsupport::kEventLimit));
    EXPECT_EQ(view->selectedWaveform(), pad);
    view.reset();
}
