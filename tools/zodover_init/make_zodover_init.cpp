// Writes the instrument's six initial dumps into a folder (the repository's
// resources/ folder); their layout is described in ZodoverInitBuilder.h.
#include "ZodoverInitBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    for (const char* name : zodover_init::kNames) {
        const std::string path = std::string(argv[1]) + "/" + name;
        const zodover_init::Bytes bytes = zodover_init::build(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    }
    return 0;
}
