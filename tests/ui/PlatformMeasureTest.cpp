// Geometry and fonts through the platform layer: pixels of filled rects on
// the cairo painter, and real text measurement with the bundled UI face.
#include "platform/CairoPainter.h"
#include "platform/Fonts.h"
#include "tests/support/TempDir.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/UIX.h"

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

Color red()
{
    Color c;
    c.setRgb(255, 0, 0).setAlpha(255);
    return c;
}

// A 16 x 16 transparent ARGB32 surface filled with the rect by the platform painter.
class FilledSurface
{
public:
    explicit FilledSurface(ui::Rect r)
    {
        // The painter's backends for this object only.
        const ui::PainterBackend painter = ui::SetPainterBackend({});
        const ui::TextMeasureBackend text = ui::SetTextMeasureBackend({});
        const ui::ImageBackend images = ui::SetImageBackend({});
        ui::InstallPainterBackends();
        // A new cairo image surface starts fully transparent, so any alpha found later comes from
        // the rect.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
        cairo_t* cr = cairo_create(surface);
        {
            ui::ScopedDrawContext context(cr);
            ui::Painter p;
            p.beginDraw();
            p.fillRect(r, red());
            p.endDraw();
        }
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly from memory.
        cairo_surface_flush(surface);
        // Put back inside the constructor already: the finished surface is plain memory and
        // reading it needs no backend.
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
    }
    ~FilledSurface() { cairo_surface_destroy(surface); }

    int alpha(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The stride is in bytes, so the row is found on the byte pointer and only then read as
        // 32-bit pixels. In ARGB32 the alpha is the top eight bits of each.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        return static_cast<int>(row[x] >> 24);
    }

    cairo_surface_t* surface;
};

} // namespace

TEST(PixelTest, PixelizedRectCoversWholePixels)
{
    // The rect spans 0.5 to 10.5 in both directions and so touches pixels 0 to 10. Pixelizing
    // widens it to all eleven of them, with no partly covered edge; pixel 11 stays empty.
    const FilledSurface s(ui::Rect{0.5f, 0.5f, 10, 10}.pixelized());
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(s.alpha(i, 0), 255) << i;
        EXPECT_EQ(s.alpha(0, i), 255) << i;
        EXPECT_EQ(s.alpha(i, 10), 255) << i;
        EXPECT_EQ(s.alpha(10, i), 255) << i;
    }
    EXPECT_EQ(s.alpha(11, 5), 0);
    EXPECT_EQ(s.alpha(5, 11), 0);
    EXPECT_EQ(s.alpha(11, 11), 0);
}

TEST(PixelTest, UnpixelizedRectHasHalfCoveredEdges)
{
    // The same rect as it is: it covers half of pixel 0 and half of pixel 10, and half of 255 is
    // about 128. The tolerance of 2 allows for rounding in the rasterizer.
    const FilledSurface s(ui::Rect{0.5f, 0.5f, 10, 10});
    EXPECT_NEAR(s.alpha(0, 5), 128, 2);
    EXPECT_NEAR(s.alpha(5, 0), 128, 2);
    EXPECT_NEAR(s.alpha(10, 5), 128, 2);
    EXPECT_NEAR(s.alpha(5, 10), 128, 2);
    EXPECT_EQ(s.alpha(5, 5), 255);
    EXPECT_EQ(s.alpha(11, 5), 0);
}

namespace {

// The bundled UI face registered and made the default face for one test.
class BundledFace : public testing::Test
{
protected:
    // The three old values are taken before the body changes anything. The text backend is read by
    // replacing it with an empty one, which the body then fills.
    BundledFace() : m_oldFace(ui::Font::defaultFace()), m_oldText(ui::SetTextMeasureBackend({})), m_oldBase(BaseSizeUIX())
    {
        ui::InstallTextMeasureBackend();
        const std::string path =
            std::string(std::getenv("FERROWIN_BINARY_DIR")) + "/resources/Inter-VariableFont_slnt,wght.ttf";
        const auto bytes = testsupport::readFile(path);
        family = ui::RegisterFontData(bytes);
        // If the font could not be registered the default face is left alone, and the test stops
        // at its first check.
        if (!family.empty())
            ui::Font::setDefaultFace(family);
    }
    ~BundledFace() override
    {
        ui::Font::setDefaultFace(m_oldFace);
        ui::SetTextMeasureBackend(m_oldText);
        // InitUIX(), called in the test, changes this value for the whole process, so it is
        // restored along with the face and the backend.
        SetBaseSizeUIX(m_oldBase);
    }

    std::string family;

private:
    std::string m_oldFace;
    ui::TextMeasureBackend m_oldText;
    ui::Size m_oldBase;
};

} // namespace

TEST_F(BundledFace, LineHeightAndSampleWidthFollowTheSize)
{
    ASSERT_FALSE(family.empty());
    EXPECT_EQ(family, "Inter");
    // 72 dpi: one point is one pixel (at 96 dpi the height would be about 19).
    const int height = GetFontHeight(1, ui::Font());
    EXPECT_GE(height, 13);
    EXPECT_LE(height, 16);

    const ui::Size small = GetSizeUIX(ui::Font(family, 12));
    const ui::Size large = GetSizeUIX(ui::Font(family, 24));
    // Doubling the size has to double the width. The small tolerance is needed because the widths
    // are rounded up to whole pixels, as the next check shows.
    EXPECT_NEAR(large.width / small.width, 2.0, 0.04);
    EXPECT_EQ(small.width, std::ceil(GetTextWidthF(1, ui::Font(family, 12), SampleTextUIX())));

    for (const char* text : {"Cancel", "Import Waveforms...", "W"}) {
        const float f = GetTextWidthF(1, ui::Font(), text);
        EXPECT_GT(f, 0) << text;
        // The integer width is the exact width rounded up, so a box of that width is never
        // narrower than its text.
        EXPECT_EQ(GetTextWidth(1, ui::Font(), text), static_cast<int>(std::ceil(f))) << text;
    }

    // Sets the base size from the current default font, which the fixture has made the bundled
    // face.
    InitUIX();
    EXPECT_EQ(BaseSizeUIX(), GetSizeUIX(ui::Font()));
    EXPECT_GT(BaseSizeUIX().width, 300);
}
