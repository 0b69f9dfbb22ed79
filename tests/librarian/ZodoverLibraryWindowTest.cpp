// The instrument's library in a real list under Xvfb: a plain list view that
// forwards its columns, texts and cell drawing to the library shows the
// performance headers and the smart-morph picture in the Morph cell.
#include "core/CoreApp.h"
#include "midi/zodover/Zodover.h"
#include "librarian/ZodoverLibrary.h"
#include "tests/librarian/ZodoverMakers.h"
#include "midi/zodover/Zodover_Dump.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "tests/midi/ZodoverTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Image.h"
#include "ui/NListView.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A list showing one library node.
class LibraryList : public NListView
{
public:
    // Only a reference to the library is kept, so the library must outlive the list.
    LibraryList(ui::Window& window, Library& library) : NListView(window), library(library) {}
    int rows() const override { return library.itemCount(); }
    int columns() const override { return library.columns(); }
    std::string headerText(int column) const override { return library.headerText(column); }
    std::string itemText(int row, int column) const override { return library.itemText(row, column); }
    int modelColumnWidth(int column) const override
    {
        // The cast drops the fraction after scaling. The test computes its expected widths with
        // the same cast, so the two must change together.
        return static_cast<int>(library.headerWidth(column) * scaleUIX());
    }
    void onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column) override
    {
        // The library is asked first and returns true when it has drawn the cell. Otherwise the
        // base class draws it, which keeps the ordinary text cells working.
        if (!library.onDrawItem(painter, rect, row, column))
            NListView::onDrawItem(painter, rect, row, column);
    }

    Library& library;
};

std::vector<uint8_t> redSquarePng()
{
    // The square is 16 pixels wide and high; the pixel checks at the end of the test depend on
    // that size.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    // Cairo hands over the PNG in chunks of its own choosing, so the callback appends each one to
    // the vector passed as the closure. Any status but success would stop the writing.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// The picture as the instrument keeps it: 4 leading bytes, then groups of
// one byte of top bits and seven bytes of low bits.
std::vector<uint8_t> packMorph(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out = {0, 1, 2, 3};
    // Each seven bytes become eight. Eight input bytes make two groups, so with the four leading
    // bytes the result is 4 + 16 = 20 bytes long.
    for (std::size_t g = 0; g < bytes.size(); g += 7) {
        uint8_t top = 0;
        std::vector<uint8_t> low;
        for (std::size_t j = 0; j < 7; ++j) {
            // The last group is filled up with zeros, so the unpacked data can be up to six bytes
            // longer than the PNG.
            const uint8_t b = g + j < bytes.size() ? bytes[g + j] : 0;
            // The first byte of a group puts its top bit into bit 6, the seventh into bit 0. A PNG
            // starts with 0x89 and then six bytes below 0x80, so its first group has 0x40 as top
            // byte and 0x09 as first low byte.
            top |= uint8_t((b >> 7) << (6 - j));
            low.push_back(b & 0x7F);
        }
        out.push_back(top);
        out.insert(out.end(), low.begin(), low.end());
    }
    return out;
}

void setPerformance(PatchDump& dump, const std::string& name, const std::vector<uint8_t>& morph)
{
    dump.clear();
    std::vector<uint8_t> common(64, 0);
    // There is no length check here, so the name must fit into the 64 bytes of the block.
    std::copy(name.begin(), name.end(), common.begin());
    Sysex s;
    s.createBulkDump(0x304000, common);
    dump.push_back(s);
    std::vector<uint8_t> part(64, 0);
    // One active part is enough to make the Parts cell read Single, which the test checks at its
    // end.
    part[0x16] = 1;
    s.createBulkDump(0x310000, part);
    dump.push_back(s);
    // The morph data goes into a block of its own at 0x307100, unchanged, so the caller has to
    // pack it beforehand.
    s.createBulkDump(0x307100, morph);
    dump.push_back(s);
}

bool isRed(unsigned pixel)
{
    // The shift binds tighter than the mask, so this picks red, green and blue from bits 16, 8 and
    // 0. The limits leave some room for rounding: 0xFF0000 passes, white fails on green.
    return (pixel >> 16 & 0xFF) > 220 && (pixel >> 8 & 0xFF) < 40 && (pixel & 0xFF) < 40;
}

class ZodoverLibraryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.emplace();
        // Each setter returns the backend it replaces. The three are kept for TearDown, and empty
        // ones stand in until the real ones are installed.
        painter = ui::SetPainterBackend({});
        text = ui::SetTextMeasureBackend({});
        images = ui::SetImageBackend({});
        // GoogleTest runs TearDown even after a skip in SetUp, so everything that TearDown puts
        // back has to be saved before this point.
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        ui::InstallPainterBackends();
    }
    void TearDown() override
    {
        // Pending tasks run while the backends of the test are still installed; afterwards they
        // would meet the earlier ones.
        CoreApp::runPendingTasks();
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        saved.reset();
    }

    // Optional, so that saving and restoring happen in SetUp and TearDown instead of when the
    // fixture is built and destroyed.
    std::optional<uitest::SavedBackends> saved;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    librariantest::ScopedZodoverMakers makers;
    zodovertest::ScopedResources resources;
};

} // namespace

TEST_F(ZodoverLibraryWindowTest, PerformanceBankShowsItsHeadersAndTheMorphPicture)
{
    Zodover device;
    std::unique_ptr<Library> all(device.createLibrary(0));
    auto* bank = static_cast<PatchGroup*>(all->getBankPatchGroup(0x4020));
    ASSERT_NE(bank, nullptr);
    setPerformance(*bank->patchDumpAt(0), "Red", packMorph(redSquarePng()));
    // Row 1 gets the four leading bytes and no picture data, the counterpart to the red square in
    // row 0.
    setPerformance(*bank->patchDumpAt(1), "Plain", {0, 1, 2, 3});

    pt::RecordingWindow window;
    ASSERT_TRUE(pt::showAt(window, {40, 40, 820, 260}));
    // Declared after the bank and the window it refers to, so it is destroyed before both.
    LibraryList list(window, *bank);
    list.setRect({10, 10, 800, 230});
    list.updateContents(true, true);
    // GTK lays out and draws from its main loop, so the loop has to run before widths and pixels
    // mean anything.
    pt::pump(std::chrono::milliseconds(150));

    GtkTreeView* tree = ListTreeViewOf(list);
    ASSERT_NE(tree, nullptr);
    const char* const titles[] = {"Name", "Number", "Category", "Parts", "Morph", "Waveforms", "Comments"};
    // There are six widths for seven columns: Comments has a header width of 0, so no fixed size
    // is expected of it.
    const int widths[] = {196, 68, 119, 74, 54, 119};
    ASSERT_EQ(list.columnCount(), 7);
    for (int c = 0; c < 7; ++c) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, c);
        ASSERT_NE(column, nullptr);
        // The list puts a space in front of each title, which the expected text has to include.
        EXPECT_EQ(std::string(gtk_tree_view_column_get_title(column)), std::string(" ") + titles[c]);
        if (c < 6) {
            EXPECT_EQ(list.columnWidth(c), static_cast<int>(widths[c] * list.scaleUIX())) << titles[c];
            // At that width the header is whole.
            int least = 0, natural = 0;
            gtk_widget_get_preferred_width(gtk_tree_view_column_get_button(column), &least, &natural);
            EXPECT_GE(list.columnWidth(c), natural) << "header \"" << titles[c] << "\" is cut";
        }
    }

    GtkWidget* top = pt::toplevelOf(window);
    pt::pump(std::chrono::milliseconds(150));
    pt::screenshot(top, "performance-bank");
    // The centre of the Morph cell of a row, in the toplevel's coordinates.
    auto centre = [&](int row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        GdkRectangle cell{};
        // The cell area is given in the coordinates of the tree's inner window, which exclude the
        // header row. Two conversions follow, to the tree widget and then to the toplevel whose
        // pixels are read.
        gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, 4), &cell);
        gtk_tree_path_free(path);
        int wx = 0, wy = 0;
        gtk_tree_view_convert_bin_window_to_widget_coords(tree, cell.x + cell.width / 2, cell.y + cell.height / 2,
                                                          &wx, &wy);
        int tx = 0, ty = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(tree), top, wx, wy, &tx, &ty);
        return std::make_pair(tx, ty);
    };
    // A centred square of 16 pixels reaches 8 to each side. The point 6 away must be red, and the
    // one 12 to the left must lie outside.
    const auto [x0, y0] = centre(0);
    EXPECT_TRUE(isRed(pt::pixelAt(top, x0, y0)));
    EXPECT_TRUE(isRed(pt::pixelAt(top, x0 - 6, y0 - 6)));
    EXPECT_FALSE(isRed(pt::pixelAt(top, x0 - 12, y0))) << "the square is 16 pixels wide";
    const auto [x1, y1] = centre(1);
    EXPECT_FALSE(isRed(pt::pixelAt(top, x1, y1))) << "a four-byte block draws nothing";
    EXPECT_EQ(list.itemText(0, 0), "Red");
    EXPECT_EQ(list.itemText(0, 3), "Single");
}
