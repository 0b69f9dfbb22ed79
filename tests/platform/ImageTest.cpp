// Images: loading by kind, icon sets, stock icons, grey and recoloured
// pixels, symbols and SVG documents drawn through the painter.
#include "tests/platform/PaintFixture.h"

#include "core/ResourceBuffer.h"
#include "ui/Image.h"
#include "ui/SVG_Document.h"
#include "tests/support/TempDir.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using painttest::Canvas;
using painttest::rgb;

namespace {

// The tests load images from bytes, files, resource folders and symbol names, then check sizes,
// stored pixels and what the painter leaves on a canvas. SVG input ends up in FakeSVG, because the
// fixture's SetUp installs a factory that makes it; the fake logs loads and renders in one static
// list, which SetUp clears. Its green rasters reach the image through the base class's raster
// call. TearDown puts the earlier factory back and resets the resource folder, since both settings
// outlive a single test.
std::vector<unsigned char> pngBytes(int w, int h, const char* dpi = nullptr)
{
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(pb, 0x3366ccff);
    gchar* data = nullptr;
    gsize size = 0;
    // The argument after the "png" type is the GError slot, not the end of the list. The option
    // pairs start behind it and stop at the first null key, so both calls need their last nullptr.
    if (dpi)
        gdk_pixbuf_save_to_buffer(pb, &data, &size, "png", nullptr, "x-dpi", dpi, "y-dpi", dpi, nullptr);
    else
        gdk_pixbuf_save_to_buffer(pb, &data, &size, "png", nullptr, nullptr);
    // The encoder allocates the buffer with GLib and leaves it to the caller, so the bytes are
    // copied out before g_free.
    std::vector<unsigned char> out(reinterpret_cast<unsigned char*>(data), reinterpret_cast<unsigned char*>(data) + size);
    g_free(data);
    g_object_unref(pb);
    return out;
}

struct NoScale : ui::Scaler
{
    float scaleUIX() const override { return 1; }
    float scaleDPI() const override { return 1; }
};

// Records what the image asks of its document; rasters are solid green.
struct FakeSVG : SVG_Document
{
    // Static, because the image creates its document through the factory and the tests never hold
    // the instance.
    static inline std::vector<std::string> calls;
    using SVG_Document::SVG_Document;
    bool loaded = false;
    bool loadFile(const std::string& path) override
    {
        // Keeps the name after the last slash, as the temporary folder differs from run to run.
        // Without a slash, npos + 1 wraps to 0 and the whole path is logged.
        calls.push_back("file " + path.substr(path.rfind('/') + 1));
        return rasterise(8, 4);
    }
    bool loadBuffer(std::span<const unsigned char>) override
    {
        calls.push_back("buffer");
        return rasterise(8, 4);
    }
    void unload() override { loaded = false; }
    bool isNull() const override { return !loaded; }
    // Ignores the size asked for: {0, 0, 64, 64} yields a 20x20 raster and the rectangle {10, 10,
    // 20, 20}. A painter that drew into its own rectangle instead of the returned one would be
    // noticed.
    ui::Rect render(ui::Rect r) override
    {
        calls.push_back("render");
        rasterise(20, 20);
        return {r.x + 10, r.y + 10, 20, 20};
    }
    bool rasterise(int w, int h)
    {
        std::vector<unsigned char> rgba(size_t(w * h * 4));
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i + 1] = 255;
            rgba[i + 3] = 255;
        }
        // Set before the callback runs, so isNull already answers false while the image takes the
        // pixels.
        loaded = true;
        raster(w, h, rgba);
        return true;
    }
};

class ImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        painttest::installBackends();
        previous = SVG_Document::setFactory(
            [](SVG_Document::RasterCallback cb) { return std::make_unique<FakeSVG>(std::move(cb)); });
        FakeSVG::calls.clear();
    }
    void TearDown() override
    {
        SVG_Document::setFactory(previous);
        SetResourceBufferFolder("");
    }
    SVG_Document::Factory previous;
    testsupport::TempDir dir;
};

} // namespace

TEST_F(ImageTest, SymbolsAndMissingResources)
{
    // Names a folder to which nothing is written, so missing.png cannot be found, while the symbol
    // must load without a file.
    SetResourceBufferFolder(dir.file("none"));
    ui::Image image;
    EXPECT_TRUE(image.loadResource("symbol:x"));
    EXPECT_EQ(image.imageSize(), (ui::Size{32767, 32767}));
    // The failed load follows a successful one on the same image, so it also has to clear the
    // symbol's size.
    EXPECT_FALSE(image.loadResource("missing.png"));
    EXPECT_EQ(image.imageSize(), (ui::Size{0, 0}));
    EXPECT_TRUE(image.isEmpty());
}

TEST_F(ImageTest, SvgByContentOrExtension)
{
    const std::string text = "<?xml version=\"1.0\"?><svg width=\"8\" height=\"4\"></svg>";
    ui::Image image;
    ASSERT_TRUE(image.loadBuffer(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())));
    EXPECT_EQ(image.imageSize(), (ui::Size{8, 4}));
    const std::string path = dir.write("a.SVG", text);
    ASSERT_TRUE(image.loadFile(path));
    // The log tells the two routes apart: bytes go to loadBuffer, while a path is handed on as a
    // file, also with an upper-case extension.
    EXPECT_EQ(FakeSVG::calls, (std::vector<std::string>{"buffer", "file a.SVG"}));
}

TEST_F(ImageTest, SvgRendersForItsRectangle)
{
    const std::string text = "<svg/>";
    ui::Image image;
    ASSERT_TRUE(image.loadBuffer(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())));
    Canvas c;
    c->drawImage({0, 0, 64, 64}, image, 1);
    EXPECT_EQ(FakeSVG::calls.back(), "render");
    EXPECT_EQ(image.imageSize(), (ui::Size{20, 20})) << "the new raster replaced the bitmap";
    // 20 x 20 pixels of ink make 400. With the origin at 10, pixel 29 is the last one inside on
    // each axis.
    EXPECT_EQ(c.inkIn(0, 0, 64, 64), 400) << "drawn into the returned rectangle only";
    EXPECT_TRUE(c.at(10, 10).near(rgb(0, 255, 0)));
    EXPECT_TRUE(c.at(29, 29).near(rgb(0, 255, 0)));
}

TEST_F(ImageTest, PngSizeIsItsPixelsWhateverTheResolution)
{
    ui::Image image;
    // At 144 dpi a loader that converted to 72 dpi units would report 16x16 here; the pixel count
    // has to win.
    const auto bytes = pngBytes(32, 32, "144");
    ASSERT_TRUE(image.loadBuffer(bytes));
    EXPECT_EQ(image.imageSize(), (ui::Size{32, 32}));
    const std::string path = dir.write("p.png", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(image.loadFile(path));
    EXPECT_EQ(image.imageSize(), (ui::Size{32, 32}));
    EXPECT_FALSE(image.loadBuffer(std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(image.isEmpty());
}

TEST_F(ImageTest, IconSetsKeepTheSizesThatFit)
{
    for (int s : {16, 32, 64}) {
        const auto bytes = pngBytes(s, s);
        dir.write("icons/app_" + std::to_string(s) + ".png", std::string(bytes.begin(), bytes.end()));
    }
    SetResourceBufferFolder(dir.file("icons"));
    NoScale scale;
    ui::Image image;
    // Files of 16, 32 and 64 pixels exist. A limit of 32 keeps the first two in ascending order,
    // and imageSize reports the first, 16x16. With a limit of 8 none fits, so the load fails and
    // empties the image.
    ASSERT_TRUE(image.loadResourceIcon(scale, "app.icns", 32));
    ASSERT_EQ(image.priv().bitmaps.size(), 2u);
    EXPECT_EQ(image.priv().bitmaps[0].width, 16);
    EXPECT_EQ(image.priv().bitmaps[1].width, 32);
    EXPECT_EQ(image.imageSize(), (ui::Size{16, 16}));
    EXPECT_FALSE(image.loadResourceIcon(scale, "app.icns", 8));
    EXPECT_TRUE(image.isEmpty());
}

TEST_F(ImageTest, StockIcons)
{
    NoScale scale;
    ui::Image image;
    EXPECT_FALSE(image.loadStockIcon(scale, ui::Image::Stock(2), 16));
}

TEST_F(ImageTest, RecolourAndGrey)
{
    // Opaque black, half-transparent black, opaque white, opaque blue.
    const unsigned char px[] = {0, 0, 0, 255, 0, 0, 0, 128, 255, 255, 255, 255, 0, 0, 255, 255};
    ui::ImagePrivate d;
    ASSERT_TRUE(d.loadRGBA(4, 1, px));
    const ui::Bitmap& src = d.bitmaps[0];

    // Pixels are ARGB words with premultiplied colour. Black at alpha 128 turns into red 255 * 128
    // / 255 = 128, while white and blue differ from the source colour and stay as they are.
    const ui::Bitmap red = ui::RecolorBitmap(src, rgb(0, 0, 0), rgb(255, 0, 0));
    EXPECT_EQ(red.pixels[0], 0xffff0000u);
    EXPECT_EQ(red.pixels[1] >> 24, 128u) << "alpha kept";
    EXPECT_EQ((red.pixels[1] >> 16) & 0xff, 128u) << "red, premultiplied";
    EXPECT_EQ(red.pixels[2], src.pixels[2]);
    EXPECT_EQ(red.pixels[3], src.pixels[3]);

    const ui::Bitmap same = ui::RecolorBitmap(src, rgb(0, 0, 0, 128), rgb(255, 0, 0));
    EXPECT_EQ(same.pixels, src.pixels) << "a half-transparent colour changes nothing";

    const ui::Bitmap grey = ui::GrayscaleBitmap(src);
    EXPECT_EQ(grey.pixels[2] & 0xff, 255u);
    // Blue weighs 0.114 in the luma sum: 255 * 0.114 = 29.07, stored as 29 in each channel looked
    // at.
    EXPECT_EQ(grey.pixels[3] & 0xff, 29u);
    EXPECT_EQ((grey.pixels[3] >> 8) & 0xff, 29u);

    Canvas c(4, 1);
    ui::Image image;
    ASSERT_TRUE(image.priv().loadRGBA(4, 1, px));
    c->drawImageAltered({0, 0, 4, 1}, image, 1, rgb(0, 0, 0), rgb(0, 255, 0));
    EXPECT_TRUE(c.at(0, 0).near(rgb(0, 255, 0)));
    EXPECT_TRUE(c.at(2, 0).near(rgb(255, 255, 255)));
}

namespace {
// Records the disc of the "record" symbol.
struct RecordingPainter : ui::Painter
{
    std::vector<ui::Rect> circles;
    std::vector<Color> colours;
    // Replaces the drawing, so no surface is needed. The brush can hold something other than a
    // plain colour; such a disc adds to circles but not to colours, which is why the test checks
    // both counts.
    void fillCircle(ui::Rect r) override
    {
        circles.push_back(r);
        if (const Color* c = std::get_if<Color>(&brush()))
            colours.push_back(*c);
    }
};
} // namespace

TEST_F(ImageTest, SymbolsAreInsetAndColoured)
{
    ui::Image image;
    ASSERT_TRUE(image.loadSymbol("symbol:record"));
    RecordingPainter p;
    p.drawImage({0, 0, 40, 20}, image, 0.5f);
    ASSERT_EQ(p.circles.size(), 1u);
    // Inset by 5 to (5, 5, 30, 10), then squared about its centre.
    EXPECT_EQ(p.circles[0], (ui::Rect{15, 5, 10, 10}));
    // Half of 255 is 127.5, so the expected 128 needs rounding up rather than truncation.
    ASSERT_EQ(p.colours.size(), 1u);
    EXPECT_EQ(p.colours[0].alpha(), 128) << "opacity scales alpha";

    p.drawImageAltered({0, 0, 40, 20}, image, 1, rgb(0, 0, 0), rgb(1, 2, 3));
    EXPECT_EQ(p.colours.back(), rgb(1, 2, 3)) << "a symbol is drawn in the target colour";
    // The function is set after the symbol was loaded and drawn, and the next drawImage must
    // already use its colour.
    image.setDrawColor([] { return rgb(9, 8, 7); });
    p.drawImage({0, 0, 40, 20}, image, 1);
    EXPECT_EQ(p.colours.back(), rgb(9, 8, 7));
}
