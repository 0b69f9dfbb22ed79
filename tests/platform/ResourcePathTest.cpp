#include "platform/ResourcePath.h"

#include "core/OSServices.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(ResourcePathTest, LooksInFolderBesideProgram)
{
    SetResourceFolder("");
    const auto beside = std::filesystem::path(GetExecutableFileName()).parent_path() / "resources";
    if (!std::filesystem::exists(beside / "probe.txt")) {
        EXPECT_EQ(Mac_GetResourcePath("probe.txt"), "");
    }
    testsupport::TempDir dir;
    const std::string font = dir.write("res/Inter-VariableFont_slnt,wght.ttf", "font");
    std::filesystem::create_directories(dir.file("res/folder.png"));
    SetResourceFolder(dir.file("res"));
    EXPECT_EQ(Mac_GetResourcePath("Inter-VariableFont_slnt,wght.ttf"), font);
    EXPECT_EQ(Mac_GetResourcePath("missing.png"), "");
    EXPECT_EQ(Mac_GetResourcePath("folder.png"), "");
    EXPECT_EQ(Mac_GetResourcePath(""), "");
    SetResourceFolder("");
}
