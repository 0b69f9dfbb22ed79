#pragma once
// What the fuzz targets share: each target hands its input to a reader
// through the file path the program would use, so the input is written to a
// file of this process's own temporary folder first. Message boxes and
// warnings are silenced: a reader's complaint is an answer, not a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// This process's temporary folder (created on first use, removed at exit).
const std::string& folder();
// Writes the bytes to `name` in the folder and returns the file's path.
std::string writeInput(const uint8_t* data, size_t size, std::string_view name);
// The first byte chooses one of `count` variants (0 without input); the
// data and size then describe the rest.
size_t takeChoice(const uint8_t*& data, size_t& size, size_t count);

} // namespace fuzz
