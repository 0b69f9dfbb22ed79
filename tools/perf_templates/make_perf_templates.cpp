// Writes the eight performance templates into a folder (the repository's
// resources/ folder):
//
//   cmake -S tools/perf_templates -B build/perf_templates
//   cmake --build build/perf_templates
//   build/perf_templates/make_perf_templates resources
//
// The layout and every non-zero byte are described in PerfTemplateBuilder.h.
#include "PerfTemplateBuilder.h"
#include "../TemplateFiles.h"

int main(int argc, char** argv)
{
    std::vector<template_files::File> files;
    for (const auto& v : perf_templates::kVersions)
        for (const bool drum : {false, true})
            files.push_back({perf_templates::fileName(drum, v.version), perf_templates::build(drum, v.version)});
    return template_files::writeAll(argc, argv, files);
}
