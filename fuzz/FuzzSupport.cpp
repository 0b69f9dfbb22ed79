#include "fuzz/FuzzSupport.h"

#include "core/Document.h"
#include "core/MessageBoxes.h"
#include "instrument/X7_Document.h"
#include "instrument/Yamaha_XS.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fuzz {

namespace {

class SilentBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind, std::string_view, std::string_view, WindowId__*) override {}
};

void silentWarning(std::string_view, std::string_view) {}

// Where inputs are written: a folder in memory (/dev/shm) where there is
// one, so that writing and opening an input costs no disk work.
std::filesystem::path baseFolder()
{
    struct stat st{};
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

struct Folder
{
    std::string path;
    Folder()
    {
        std::string pattern = (baseFolder() / "ferrowin-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
        static SilentBoxes boxes;
        qv::SetMessageBoxes(&boxes);
        motif_xs::X0V_Document::warningBox = &silentWarning;
        X7_Document::warningBox = &silentWarning;
        Document::errorBox = &silentWarning;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

const std::string& folder()
{
    static Folder f;
    return f.path;
}

std::string writeInput(const uint8_t* data, size_t size, std::string_view name)
{
    std::string path = folder();
    path += '/';
    path += name;
    // The same file each time: truncated and written in place, no stream
    // buffers.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd >= 0) {
        writeAll(fd, data, size);
        ::close(fd);
    }
    return path;
}

size_t takeChoice(const uint8_t*& data, size_t& size, size_t count)
{
    if (size == 0 || count == 0)
        return 0;
    const size_t choice = data[0] % count;
    ++data;
    --size;
    return choice;
}

} // namespace fuzz
