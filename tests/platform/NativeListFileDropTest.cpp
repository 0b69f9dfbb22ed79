// Files dragged from another program onto a list and its window under
// Xvfb, with real X drags (xdotool): each drop brings the files of its own
// drag, fetched from the source once per drag, whether the drag crossed the
// window, the list or both, and whatever earlier drags were cancelled over
// the list. The ThreadSanitizer run takes these tests too.
#include "platform/DragDrop.h"
#include "platform/NListViewGtk.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/NListView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A list of four rows in one column that turns each file drop into one string: "list" followed by
// a space and each path. A drop of two files gives one entry, "list /tmp/new0.wav /tmp/two0.wav",
// so two files in one drop can be told from two drops.
class FileList : public NListView
{
public:
    explicit FileList(ui::Window& w) : NListView(w) {}
    int rows() const override { return 4; }
    int columns() const override { return 1; }
    std::string headerText(int) const override { return "Name"; }
    std::string itemText(int row, int) const override { return "row " + std::to_string(row); }
    void onDropFiles(qv::vector<std::string>&& files) override
    {
        std::string text = "list";
        for (const std::string& f : files)
            text += " " + f;
        drops.push_back(text);
    }
    std::vector<std::string> drops;
};

std::string uriList(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& p : paths)
        out += "file://" + p + "\r\n";
    return out;
}

// Counts the source's answers for the file list.
struct FileRequests
{
    explicit FileRequests(GtkWidget* source) : m_source(source)
    {
        // The handler gets the address of count, so the object must stay where it was built while
        // it is connected. It only counts; the answer itself comes from the source's own handler.
        m_id = g_signal_connect(source, "drag-data-get",
                                G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                                               gpointer p) {
                                    // gdk_atom_name returns a new string, hence the g_free below.
                                    // Requests for other targets are ignored, so count holds
                                    // fetches of the file list alone.
                                    gchar* name = gdk_atom_name(gtk_selection_data_get_target(data));
                                    if (std::string(name) == "text/uri-list")
                                        ++*static_cast<int*>(p);
                                    g_free(name);
                                }),
                                &count);
    }
    // Without this a later request would write through a pointer to a dead object. The source
    // widget must therefore outlive the counter, which is why the test declares the source first.
    ~FileRequests() { g_signal_handler_disconnect(m_source, m_id); }
    int count = 0;

private:
    GtkWidget* m_source;
    gulong m_id = 0;
};

// The files the window was given.
std::vector<std::string> opened(const pt::RecordingWindow& w)
{
    std::vector<std::string> out;
    // The log also holds other events, such as keys and pointer moves; rfind with position 0 is a
    // starts-with test that keeps the "open " entries.
    for (const std::string& entry : w.log)
        if (entry.rfind("open ", 0) == 0)
            out.push_back(entry);
    return out;
}

} // namespace

TEST(NativeListFileDropThreads, EachDropBringsTheFilesOfItsOwnDrag)
{
    if (!pt::setUp())
        GTEST_SKIP() << "no X display";
    // A sleep of 0 seconds has no effect, so this only finds out whether xdotool can be run.
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {500, 40, 400, 400}));
    w.setDragDropEnabled(true);
    // The window takes both kinds and the list only wav. A wav drag therefore interests both of
    // them on its way, while an X7U drag can end only with the window.
    w.setDragAcceptsExtensions({"X7U", "wav"});
    auto list = std::make_unique<FileList>(w);
    list->setRect({10, 10, 380, 200});
    list->setDragAcceptsExtensions({"wav"});
    list->updateContents(true, true);
    pt::pump(60ms);

    pt::ForeignSource source(true, "", "not this");
    ASSERT_TRUE(pt::pumpUntil([&] { return source.placed(); }, 10s));
    GtkWidget* tree = GTK_WIDGET(ListTreeViewOf(*list));
    // Hooks see the list's answers and motions, which its handlers stop.
    struct Seen
    {
        GtkWidget* tree;
        int received = 0;
        int motions = 0;
    } seen{tree};
    // An emission hook sees the signal on any widget, so the callbacks compare the emitting
    // instance, values[0], with the table. Returning TRUE keeps a hook installed after its first
    // call.
    const guint receivedSignal = g_signal_lookup("drag-data-received", GTK_TYPE_WIDGET);
    const gulong receivedHook = g_signal_add_emission_hook(
        receivedSignal, 0,
        +[](GSignalInvocationHint*, guint n, const GValue* values, gpointer p) -> gboolean {
            auto* s = static_cast<Seen*>(p);
            if (n >= 1 && g_value_get_object(&values[0]) == s->tree)
                ++s->received;
            return TRUE;
        },
        &seen, nullptr);
    const guint motionSignal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
    const gulong motionHook = g_signal_add_emission_hook(
        motionSignal, 0,
        +[](GSignalInvocationHint*, guint n, const GValue* values, gpointer p) -> gboolean {
            auto* s = static_cast<Seen*>(p);
            if (n >= 1 && g_value_get_object(&values[0]) == s->tree)
                ++s->motions;
            return TRUE;
        },
        &seen, nullptr);
    int& received = seen.received;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(tree), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(tree, &a);
    const int listX = ox + a.x + a.width / 2;
    const int listY = oy + a.y + 40;
    // The window below the list.
    const ui::Point below = w.toScreen(ui::Point{200, 320});
    // The list ends at y 10 + 200 = 210 in a window 400 high, so y 320 is inside the window and
    // clear of the list.
    const int windowX = int(below.x);
    const int windowY = int(below.y);

    FileRequests requests(source.box);
    // The round number goes into the file names, so a file left over from an earlier round would
    // show up in the comparison.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string r = std::to_string(round);
        // A drag over the list whose files are fetched, then cancelled.
        source.uris = uriList({"/tmp/old" + r + ".wav"});
        {
            // received runs on through all rounds, so the wait needs the count from just before
            // this drag.
            const int before = received;
            pt::XdoDrag drag(source.box);
            ASSERT_TRUE(drag.begin(200, 550));
            ASSERT_TRUE(drag.moveTo(listX, listY, true));
            ASSERT_TRUE(pt::pumpUntil([&] { return received > before; }, testsupport::kEventLimit))
                << "the list never asked for the files";
            ASSERT_TRUE(drag.cancel());
            // Time for a late delivery of the cancelled drag to arrive before the list is checked
            // for drops.
            pt::pump(300ms);
        }
        EXPECT_TRUE(list->drops.empty());

        // The next drag crosses the window first, then moves on inside it
        // onto the list and drops there.
        source.uris = uriList({"/tmp/new" + r + ".wav", "/tmp/two" + r + ".wav"});
        // Reset here so that the count below belongs to this drag alone.
        requests.count = 0;
        {
            pt::XdoDrag drag(source.box);
            ASSERT_TRUE(drag.begin(200, 550));
            ASSERT_TRUE(drag.moveTo(windowX, windowY, true));
            ASSERT_TRUE(pt::pumpUntil([&] { return requests.count > 0; }, testsupport::kEventLimit))
                << "the window never asked";
            // Taken after the window has asked for the files and before the pointer goes up to the
            // list. The two moves lie 20 pixels apart, so the list gets a fresh motion to answer.
            const int motions = seen.motions;
            ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(listX), std::to_string(listY + 20), "sleep", "0.1",
                                     "mousemove", std::to_string(listX), std::to_string(listY)}));
            ASSERT_TRUE(pt::pumpUntil([&] { return seen.motions > motions; }, testsupport::kEventLimit))
                << "no motion over the list";
            pt::pump(100ms);
            ASSERT_TRUE(drag.release());
            ASSERT_TRUE(pt::pumpUntil([&] { return !list->drops.empty(); }, testsupport::kEventLimit));
        }
        EXPECT_EQ(list->drops, (std::vector<std::string>{"list /tmp/new" + r + ".wav /tmp/two" + r + ".wav"}));
        // The window asked first and the list then received the same files, still with a single
        // request to the source.
        EXPECT_EQ(requests.count, 1) << "the files are fetched once per drag";
        list->drops.clear();

        // A drag dropped on the window: its own files, fetched once.
        source.uris = uriList({"/tmp/file" + r + ".X7U"});
        requests.count = 0;
        w.log.clear();
        {
            pt::XdoDrag drag(source.box);
            ASSERT_TRUE(drag.begin(200, 550));
            ASSERT_TRUE(drag.moveTo(windowX, windowY, true));
            ASSERT_TRUE(drag.release());
            ASSERT_TRUE(pt::pumpUntil([&] { return !opened(w).empty(); }, testsupport::kEventLimit));
        }
        EXPECT_EQ(opened(w), (std::vector<std::string>{"open /tmp/file" + r + ".X7U"}));
        EXPECT_EQ(requests.count, 1) << "the files are fetched once per drag";
        w.log.clear();
        EXPECT_TRUE(list->drops.empty());
    }
    // Both hooks hold the address of the local seen, so they must go before the function returns.
    g_signal_remove_emission_hook(receivedSignal, receivedHook);
    g_signal_remove_emission_hook(motionSignal, motionHook);
}
