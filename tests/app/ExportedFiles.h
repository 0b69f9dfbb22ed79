// What an export wrote into the folder it was given.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

// The files an export wrote below `made`, the folder it made in `chosen`
// ("" when it made none): each relative to `made`, without its last space
// and what follows it, sorted. Fails the test when `chosen` holds anything
// but `made`, or `made` holds an empty folder.
inline std::vector<std::string> exportedFiles(const std::filesystem::path& chosen, const std::string& made)
{
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(chosen))
        entries.push_back(e.path().string());
    EXPECT_EQ(entries, made.empty() ? std::vector<std::string>() : std::vector<std::string>{made});
    std::vector<std::string> written;
    if (!made.empty() && std::filesystem::is_directory(made))
        for (const auto& e : std::filesystem::recursive_directory_iterator(made)) {
            const std::string relative = std::filesystem::relative(e.path(), made).string();
            if (e.is_directory())
                EXPECT_FALSE(std::filesystem::is_empty(e.path())) << "an empty folder: " << relative;
            else
                written.push_back(relative.substr(0, relative.rfind(' ')));
        }
    std::sort(written.begin(), written.end());
    return written;
}

} // namespace apptest
