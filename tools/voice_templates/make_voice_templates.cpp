// Writes the three voice templates into a folder (the repository's
// resources/ folder):
//
//   cmake -S tools/voice_templates -B build/voice_templates
//   cmake --build build/voice_templates
//   build/voice_templates/make_voice_templates resources
//
// The layout and every non-zero byte are described in VoiceTemplateBuilder.h.
#include "VoiceTemplateBuilder.h"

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
    for (const auto& m : voice_templates::kModels) {
        const std::string path = folder + "/" + m.file;
        const auto bytes = voice_templates::build(m.model);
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
