#pragma once
// What the template writers share: their command line (one argument, the
// folder the files go to) and the writing of each file, whole, with its name
// and size on the standard output.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace template_files {

struct File
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// 0 when every file was written; 1 when one could not be; 2 for a wrong
// command line.
inline int writeAll(int argc, char** argv, const std::vector<File>& files)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const File& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), file.bytes.size());
    }
    return 0;
}

} // namespace template_files
