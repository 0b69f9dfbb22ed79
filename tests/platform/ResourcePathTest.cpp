/*
 * Tests how a resource name becomes a path, first in the "resources" folder beside the running
 * program, then in a folder set by the test, where missing names and folders must not be found.
 */
#include "platform/ResourcePath.h"

#include "core/OSServices.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ResourcePathTest, LooksInFolderBesideProgram)
{
    // Without a folder set, the lookup is the "resources" folder beside
    // this program: a file put there is found, one not there is not.
    SetResourceFolder("");
    const fs::path beside = fs::path(GetExecutableFileName()).parent_path() / "resources";
    // Remembered so that the cleanup removes the folder just when this test made it.
    const bool made = !fs::exists(beside);
    fs::create_directories(beside);
    // The process id keeps the probe apart from real resources and from a second run at the same
    // time.
    const std::string name = "probe-" + std::to_string(getpid()) + ".txt";
    std::ofstream(beside / name) << "probe";
    const std::string found = Mac_GetResourcePath(name);
    const std::string absent = Mac_GetResourcePath("absent-" + name);
    fs::remove(beside / name);
    if (made)
        fs::remove(beside);
    EXPECT_EQ(found, (beside / name).string());
    EXPECT_EQ(absent, "");

    testsupport::TempDir dir;
    const std::string font = dir.write("res/Inter-VariableFont_slnt,wght.ttf", "font");
    // A folder named like an image: existing is not enough to be found.
    fs::create_directories(dir.file("res/folder.png"));
    SetResourceFolder(dir.file("res"));
    EXPECT_EQ(Mac_GetResourcePath("Inter-VariableFont_slnt,wght.ttf"), font);
    EXPECT_EQ(Mac_GetResourcePath("missing.png"), "");
    EXPECT_EQ(Mac_GetResourcePath("folder.png"), "");
    EXPECT_EQ(Mac_GetResourcePath(""), "");
    SetResourceFolder("");
}
