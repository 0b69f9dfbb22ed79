#pragma once
// A temporary folder of its own for one test, removed with everything in it
// when the object goes out of scope.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Full path of a name inside the folder (the file is not created).
    std::string file(std::string_view name) const;
    // Writes bytes or text to a file inside the folder and returns its path.
    std::string write(std::string_view name, const std::vector<unsigned char>& bytes) const;
    std::string write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path m_path;
};

// Reads a whole file; empty when it cannot be read.
std::vector<unsigned char> readFile(const std::filesystem::path& path);
// The same, as text.
std::string readText(const std::filesystem::path& path);

} // namespace testsupport
