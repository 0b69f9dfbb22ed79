// Tests never touch the user's real configuration: the suite runs with a
// configuration folder inside the build tree.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(TestEnvironment, ConfigFolderIsInsideTheBuildTree)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* bin = std::getenv("FERROWIN_BINARY_DIR");
    ASSERT_NE(config, nullptr);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(std::string(config).rfind(bin, 0), 0u) << config;
}
