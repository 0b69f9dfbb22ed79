#include "fuzz/FuzzSupport.h"

#include "core/MessageBoxes.h"
#include "instrument/Yamaha_XS.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fuzz {

namespace {

class SilentBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind, std::string_view, std::string_view, WindowId__*) override {}
};

void silentWarning(std::string_view, std::string_view) {}

struct Folder
{
    std::string path;
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrowin-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
        static SilentBoxes boxes;
        qv::SetMessageBoxes(&boxes);
        motif_xs::X0V_Document::warningBox = &silentWarning;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& folder()
{
    static Folder f;
    return f.path;
}

std::string writeInput(const uint8_t* data, size_t size, std::string_view name)
{
    const std::string path = folder() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
