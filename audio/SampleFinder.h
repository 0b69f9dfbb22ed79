#pragma once
// SampleFinder: turns a file name taken from an instrument file (an SFZ
// text, an Akai or XML program) into the path of a regular file, or refuses
// it. Opening the files an instrument names is the job, so relative names may
// climb out of the instrument's folder ("../Samples/x.wav" is common), but
// the result is always a regular file: never a device, a FIFO or a folder.
//
// - "\" is read as "/" (names written on other systems);
// - a name holding a NUL byte is refused, and so is a plain name (Akai and
//   XML programs store file names, not paths) holding "/" or "\";
// - a relative name is joined to the given folder, an absolute one is kept;
// - when no file of the exact name exists, each path component may match
//   one folder entry that equals it ignoring ASCII letter case, if exactly
//   one does (sampler disks store "BASS C1.WAV", programs say "BASS C1.wav");
// - the result is resolved (links, "." and "..") and accepted only when it is
//   a regular file that opens without blocking.
// The path returned is a finding, not a promise: the file may be swapped
// before it is read, so every reader opens it again without blocking and
// checks the kind on its own descriptor (Archive, readRegularFile).
//
// One finder serves one import: it caches the folder listings it reads.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SampleFinder
{
public:
    enum class Names { Paths, Plain };

    // The resolved path of the regular file the name stands for, or "".
    std::string find(const std::string& folder, std::string_view name, Names kind);

    // The resolved path when `path` is a regular file that opens without
    // blocking, else "".
    static std::string regularFile(const std::string& path);
    // Reads a whole regular file (see regularFile) into text; false, with
    // the text emptied, when the path is no such file or cannot be read.
    static bool readRegularFile(const std::string& path, std::string& text);

private:
    // Entries of a folder, read once per finder.
    const std::vector<std::string>& listing(const std::string& folder);
    // The path with each missing component replaced by the one entry of its
    // folder that matches ignoring case; "" when a component has none or
    // several.
    std::string matchIgnoringCase(const std::string& base, std::string_view relative);

    std::unordered_map<std::string, std::vector<std::string>> m_listings;
};
