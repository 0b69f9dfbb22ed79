// Cursors, the named shortcut, image formats and the image cache.
#include "core/ResourceBuffer.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/TempDir.h"
#include "ui/Image.h"
#include "ui/ImageCache.h"
#include "ui/Shortcut.h"
#include "ui/WaitCursor.h"
#include "ui/Widget.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records what the cursor code, the shortcut table and the image cache do when their outside parts
// are replaced by fakes. The cursor tests install a backend that appends each cursor code to a
// list, act, and compare the codes in order. The cache tests install a decoder that accepts bytes
// starting with "IMG" and point the resource folder at a temporary directory, so a test decides
// which files exist. Each helper keeps the previous backend and puts it back in its destructor, so
// a helper has to live as long as the code it observes.
class CursorLog
{
public:
    // The lambda holds this, so the log must stay where it was built until the destructor puts the
    // old backend back.
    CursorLog() { m_old = WaitCursor::setBackend({[this](int c) { set.push_back(c); }}); }
    ~CursorLog() { WaitCursor::setBackend(std::move(m_old)); }
    std::vector<int> set;

private:
    WaitCursor::Backend m_old;
};

class CursorWidget : public ui::Widget
{
public:
    using ui::Widget::Widget;
    bool hasCursor() const override { return true; }
};

} // namespace

TEST(CursorTest, SizeAndBusyCursors)
{
    CursorLog log;
    SetSizeCursor(ui::Horizontal);
    SetSizeCursor(ui::Vertical);
    EXPECT_EQ(log.set, (std::vector<int>{3, 4}));

    log.set.clear();
    {
        WaitCursor busy(true);
        EXPECT_EQ(log.set, std::vector<int>{1});
    }
    EXPECT_EQ(log.set, (std::vector<int>{1, 0}));

    log.set.clear();
    {
        WaitCursor busy(true);
        busy.close();
        // The second close and the destructor must add nothing: the list stays {1, 0}, one arrow
        // for one busy cursor.
        busy.close();
    }
    EXPECT_EQ(log.set, (std::vector<int>{1, 0}));

    log.set.clear();
    {
        WaitCursor quiet(false);
        quiet.close();
    }
    EXPECT_TRUE(log.set.empty());
}

TEST(CursorTest, LeavingAWidgetWithItsOwnCursorRestoresTheArrow)
{
    CursorLog log;
    testsupport::HeadlessWindows natives;
    ui::Window window;
    ui::Widget plain(window);
    CursorWidget own(window);
    plain.onMouseLeave();
    EXPECT_TRUE(log.set.empty());
    // Only this widget answers hasCursor with true, so only its leaving sends code 0.
    own.onMouseLeave();
    EXPECT_EQ(log.set, std::vector<int>{0});
}

TEST(ShortcutTest, OnlyTheFirstHasText)
{
    EXPECT_EQ(GetShortcut(CloseWindowShortcut), "Ctrl+W");
    EXPECT_EQ(GetShortcut(CloseWindowShortcut).size(), 6u);
    EXPECT_EQ(GetShortcut(static_cast<Shortcut>(1)), "");
    EXPECT_EQ(GetShortcut(static_cast<Shortcut>(-1)), "");
}

TEST(ImageFormatsTest, TenExtensionsInOrder)
{
    EXPECT_EQ(ImageFormats(), (qv::vector<std::string>{"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff",
                                                       "ico", "icns"}));
}

namespace {

// Image bytes that the fake decoder reads: "IMG" and anything.
const char* const kImage = "IMG!";

class ImageCacheLoadTest : public testing::Test
{
protected:
    ImageCacheLoadTest()
    {
        ui::ImageBackend fake;
        fake.decode = [this](std::span<const unsigned char> bytes, ui::Bitmap& out) {
            // Counted before the check, so a rejected file would show as a decode too.
            ++decoded;
            // The size is tested first, which keeps the three indexed reads inside the span.
            if (bytes.size() < 3 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G')
                return false;
            out.width = 2;
            out.height = 1;
            out.pixels.assign(2, 0xFF000000u);
            return true;
        };
        m_oldBackend = ui::SetImageBackend(std::move(fake));
        // Without this, an image cached under the same name by an earlier test could answer in
        // place of this folder's file.
        ClearImageCache();
        SetResourceBufferFolder(dir.path().string());
    }
    ~ImageCacheLoadTest() override
    {
        ClearImageCache();
        SetResourceBufferFolder({});
        ui::SetImageBackend(std::move(m_oldBackend));
    }
    testsupport::TempDir dir;
    int decoded = 0;
    ui::ImageBackend m_oldBackend;
};

} // namespace

TEST_F(ImageCacheLoadTest, LoadsOnceAndKeepsMisses)
{
    dir.write("icon.png", kImage);
    ui::Image* first = CacheImage("icon.png");
    ASSERT_FALSE(first->isEmpty());
    // With the file gone, a second load would find nothing, so the same filled image can only come
    // from the cache.
    std::filesystem::remove(dir.file("icon.png"));
    EXPECT_EQ(CacheImage("icon.png"), first); // not loaded again
    EXPECT_FALSE(first->isEmpty());
    EXPECT_EQ(decoded, 1);

    ui::Image* missing = CacheImage("gone.png");
    EXPECT_TRUE(missing->isEmpty());
    dir.write("gone.png", kImage);
    EXPECT_EQ(CacheImage("gone.png"), missing);
    EXPECT_TRUE(missing->isEmpty()); // looked up once

    int observed = 0;
    const auto old = SetClearImageCacheBackend([&] { ++observed; });
    // The hook counts this clear once; the image pointers taken above are not used after it.
    ClearImageCache();
    SetClearImageCacheBackend(old);
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(CacheImage("gone.png")->isEmpty()); // a new image, loaded now
}

TEST_F(ImageCacheLoadTest, CountryAndSystemIcons)
{
    dir.write("de.png", kImage);
    dir.write("linux5.png", kImage);
    EXPECT_EQ(CountryIcon("de"), CacheImage("de.png"));
    EXPECT_FALSE(CountryIcon("de")->isEmpty());
    EXPECT_EQ(OSIcon("linux"), CacheImage("linux5.png"));
    EXPECT_FALSE(OSIcon("linux")->isEmpty());
}
