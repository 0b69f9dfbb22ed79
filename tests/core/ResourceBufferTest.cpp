// Resource files by name: whole contents, missing resources, and names that
// would leave the resource folder.
#include "core/ResourceBuffer.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ResourceBuffer, ReadsOnlyPlainNamesInsideTheFolder)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("res");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/sub");
    // The zero byte in the middle shows that the contents are read by size and not as text.
    dir.write("res/a.bin", std::vector<unsigned char>{1, 2, 0, 3});
    dir.write("res/sub/b.bin", std::vector<unsigned char>{9});
    dir.write("outside.bin", std::vector<unsigned char>{7});
    // The folder is a setting shared by later callers, so the test sets it back at the end.
    SetResourceBufferFolder(folder);

    EXPECT_EQ(LoadResourceBuffer("a.bin"), Buffer({1, 2, 0, 3}));
    // sub/b.bin and ../outside.bin do exist, so their empty results come from the name being
    // refused, not from a missing file.
    for (const char* name : {"", ".", "..", "missing.bin", "sub", "sub/b.bin", "../outside.bin", "/etc/passwd",
                             "..%2Foutside.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LoadResourceBuffer(name).empty());
    }
    // The view includes the NUL and the "x"; cut at the NUL, it would name the existing a.bin.
    EXPECT_TRUE(LoadResourceBuffer(std::string_view("a.bin\0x", 7)).empty());
    EXPECT_FALSE(IsPlainResourceName("a/b"));
    EXPECT_TRUE(IsPlainResourceName("xs_perf_awm2_4.0.4.bin"));
    SetResourceBufferFolder("");
}
