// The engine folders build without the desktop toolkit: none of their files
// may include GTK, GDK or the platform layer.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Layering, EngineFoldersIncludeNoToolkit)
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::regex forbidden(R"(^\s*#\s*include\s*[<"](gtk/|gdk/|glib|platform/))");
    int scanned = 0;
    for (const char* folder : {"core", "dsp", "audio", "instrument", "midi"}) {
        const fs::path dir = fs::path(root) / folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".c")
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                EXPECT_FALSE(std::regex_search(line, forbidden)) << entry.path() << ":" << n << ": " << line;
            }
        }
    }
    SUCCEED() << scanned << " files scanned";
}

// The engine libraries form no loop: each folder includes only the headers of
// the folders it links (core at the bottom, then dsp, audio on both, and
// instrument on top).
TEST(Layering, EngineFoldersIncludeNothingAboveThem)
{
    const char* root = std::getenv("FERROWIN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const struct
    {
        const char* folder;
        const char* above;
    } rows[] = {
        {"core", "dsp|audio|instrument|midi"},
        {"dsp", "audio|instrument|midi"},
        {"audio", "instrument"},
    };
    for (const auto& row : rows) {
        const std::regex forbidden(std::string(R"(^\s*#\s*include\s*"()") + row.above + ")/");
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / row.folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".c")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                EXPECT_FALSE(std::regex_search(line, forbidden)) << entry.path() << ":" << n << ": " << line;
            }
        }
    }
}
