// Writes the three voice templates into a folder (the repository's
// resources/ folder):
//
//   cmake -S tools/voice_templates -B build/voice_templates
//   cmake --build build/voice_templates
//   build/voice_templates/make_voice_templates resources
//
// The layout and every non-zero byte are described in VoiceTemplateBuilder.h.
#include "VoiceTemplateBuilder.h"
#include "../TemplateFiles.h"

int main(int argc, char** argv)
{
    std::vector<template_files::File> files;
    for (const auto& m : voice_templates::kModels)
        files.push_back({m.file, voice_templates::build(m.model)});
    return template_files::writeAll(argc, argv, files);
}
