// Writes the eight performance templates into a folder (the repository's
// resources/ folder):
//
//   cmake -S tools/perf_templates -B build/perf_templates
//   cmake --build build/perf_templates
//   build/perf_templates/make_perf_templates resources
//
// The layout and every non-zero byte are described in PerfTemplateBuilder.h.
#include "PerfTemplateBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto& v : perf_templates::kVersions) {
        for (const bool drum : {false, true}) {
            const std::string path = folder + "/" + perf_templates::fileName(drum, v.version);
            const auto bytes = perf_templates::build(drum, v.version);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
        }
    }
    return 0;
}
