// The shared item clipboards: usable by static objects of any unit while
// statics are being built, and gone with their files when the process
// ends after the framework has shut down.
#include "app/Ferrowin.h"
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Built while this unit's statics are: the clipboards of the header come
// first, whatever order the units are linked in.
struct EarlyReader
{
    int waveCount = -1;
    bool liveHasItsPerformances = false;
    EarlyReader()
    {
        waveCount = Ferrowin::m_wave_clipboard.count;
        // A call through the object's virtual table needs it built.
        Document& doc = Ferrowin::m_live_clipboard.perfs;
        liveHasItsPerformances = doc.checkHeader("");
    }
};
EarlyReader g_early;

} // namespace

TEST(FerrowinClipboards, StaticObjectsOfOtherUnitsReadThemWhileStaticsAreBuilt)
{
    EXPECT_EQ(g_early.waveCount, 0);
    EXPECT_TRUE(g_early.liveHasItsPerformances);
}

TEST(FerrowinClipboards, GoWithTheirFilesAfterTheFrameworkShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir temp;
    std::string oldTmp;
    if (const char* v = std::getenv("TMPDIR"))
        oldTmp = v;
    setenv("TMPDIR", temp.path().c_str(), 1);
    // The child, with no application core (its files go to TMPDIR), fills a
    // clipboard of each kind it can without a document, shuts the framework
    // down and leaves through exit: the clipboards are destroyed among the
    // statics and take their files with them.
    EXPECT_EXIT(
        {
            XS_Wave wave;
            XS_Keybank keybank;
            XS_Arp arp;
            XS_Curve curve;
            const bool written = Ferrowin::m_wave_clipboard.toClipboard("1.0.0", {&wave})
                                 && Ferrowin::m_keybank_clipboard.toClipboard("Zodover3", {&keybank})
                                 && Ferrowin::m_arp_clipboard.toClipboard("1.0.0", {&arp})
                                 && Ferrowin::m_curve_clipboard.toClipboard("1.0.0", {&curve});
            if (!written || !std::filesystem::exists(Ferrowin::m_curve_clipboard.archive.tempFileName()))
                std::exit(3);
            qv_shutdown();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::Not(::testing::HasSubstr("runtime error")),
                         ::testing::Not(::testing::HasSubstr("Sanitizer"))));
    int left = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp.path()))
        left += e.path().extension() == ".tmp";
    EXPECT_EQ(left, 0);
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}
