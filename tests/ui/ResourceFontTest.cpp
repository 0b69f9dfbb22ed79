// The UI font is installed into resources/ beside the program at build time.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(Resources, UiFontIsBesideTheProgram)
{
    const char* bin = std::getenv("FERROWIN_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const auto font = std::filesystem::path(bin) / "resources" / "Inter-VariableFont_slnt,wght.ttf";
    const auto bytes = testsupport::readFile(font);
    ASSERT_GE(bytes.size(), 4u) << font;
    // TrueType outlines start with the version 0x00010000.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
}
