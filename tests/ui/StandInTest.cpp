// The headless stand-ins of the busy cursor, the image cache and the error box.
#include "ui/ImageCache.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(WaitCursorTest, ShowsAndRestoresOnce)
{
    std::vector<std::string> calls;
    // The lambdas hold `calls` by reference, so the backend returned here has to be put back
    // before `calls` goes out of scope.
    const auto old = WaitCursor::setBackend({[&] { calls.push_back("show"); }, [&] { calls.push_back("restore"); }});
    {
        WaitCursor busy(true);
        EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
        busy.close();
        // The second close and then the destructor find nothing left to restore, so this block
        // logs a single "restore".
        busy.close();
    }
    {
        WaitCursor busy(true);
    }
    {
        // Built with false it shows nothing, so close has nothing to undo and the log stays at
        // four entries.
        WaitCursor quiet(false);
        quiet.close();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "restore", "show", "restore"}));
    WaitCursor::setBackend(old);
    WaitCursor headless(true); // the default does nothing
}

TEST(MessageBoxTest, ErrorGoesToBackend)
{
    std::string seen;
    const auto old = SetErrorBoxBackend(
        [&](std::string_view message, std::string_view title, WindowId__*) { seen = std::string(title) + ":" + std::string(message); });
    error("File not found!\n\nx.wav", "Open");
    EXPECT_EQ(seen, "Open:File not found!\n\nx.wav");
    SetErrorBoxBackend(old);
    // With the earlier backend in place again, the error is written to stderr as title, colon,
    // message and newline.
    testing::internal::CaptureStderr();
    error("text", "Title");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: text\n");
}

TEST(ImageCacheTest, ClearGoesToBackend)
{
    int cleared = 0;
    const auto old = SetClearImageCacheBackend([&] { ++cleared; });
    ClearImageCache();
    EXPECT_EQ(cleared, 1);
    SetClearImageCacheBackend(old);
    ClearImageCache();
    EXPECT_EQ(cleared, 1);
}
