// Only the platform folder talks to GTK; the toolkit, editor, application and
// librarian reach the desktop through it.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Layering, OnlyPlatformIncludesGtk)
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::regex gtk(R"(^\s*#\s*include\s*[<"](gtk/|gdk/))");
    for (const char* folder : {"ui", "editor", "app", "librarian"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                EXPECT_FALSE(std::regex_search(line, gtk)) << entry.path() << ": " << line;
        }
    }
}
