/*
 * Makes a uniquely named folder for a test and deletes it with the object; text writes and reads
 * go through the byte versions, so contents pass unchanged.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrowin-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // With ec given, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(std::string_view name) const
{
    return (m_path / std::string(name)).string();
}

std::string TempDir::write(std::string_view name, const std::vector<unsigned char>& bytes) const
{
    std::string p = file(name);
    // A name may hold subfolders: "a/b.txt" first creates "a".
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::write(std::string_view name, std::string_view text) const
{
    return write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Stream-buffer iterators keep whitespace, which formatted reads would skip.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace testsupport
