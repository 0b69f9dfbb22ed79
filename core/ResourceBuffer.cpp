/*
 * Reads whole resource files by plain name. LoadResourceString builds on LoadResourceBuffer, which
 * checks the name and then lets resourcePath choose between the override folder and the asset
 * lookup. The override is shared by all callers and guarded by folder_mutex.
 */
#include "core/ResourceBuffer.h"

#include "core/Compress.h"
#include "core/Startup.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex folder_mutex;
std::string folder_override;

std::string resourcePath(std::string_view name)
{
    std::string folder;
    {
        // Held only for the copy, so the asset lookup runs without the lock.
        std::lock_guard<std::mutex> lock(folder_mutex);
        folder = folder_override;
    }
    if (folder.empty())
        return GetAssetPath(name);
    return folder + "/" + std::string(name);
}

} // namespace

bool IsPlainResourceName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A NUL would end the path early at c_str(): "a\0b" would open "a".
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Buffer LoadResourceBuffer(std::string_view name)
{
    Buffer out;
    if (!IsPlainResourceName(name))
        return out;
    const std::string path = resourcePath(name);
    if (path.empty())
        return out;
    struct stat st;
    // Opening a directory may succeed and opening a FIFO may block, so only regular files go on.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return out;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

std::string LoadResourceString(std::string_view name)
{
    const Buffer bytes = LoadResourceBuffer(name);
    if (bytes.empty())
        return {};
    return StringDecompress(std::span<const unsigned char>(bytes.data(), bytes.size()));
}

void SetResourceBufferFolder(std::string folder)
{
    std::lock_guard<std::mutex> lock(folder_mutex);
    folder_override = std::move(folder);
}
