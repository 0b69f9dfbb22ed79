#pragma once
// SFZ_Document: reads an SFZ instrument (a text of headers and opcodes that
// names its sample files) into one Instrument: each region whose sample file
// can be read becomes one Keybank, each such sample file one wave.
//
// Opcodes are inherited <control> (only default_path), <global>, <master>,
// <group>, <region>, a region's own opcode winning. "#include" files are read
// relative to the SFZ file's folder, nested at most kMaxIncludeDepth deep, and
// a file already being included is skipped. Sample names resolve relative to
// the SFZ file's folder and default_path (SampleFinder). Note names use the
// SFZ numbering, in which c4 is 60.
#include "audio/InstrumentFile.h"
#include "audio/SampleFinder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sfz {
inline constexpr std::string_view sample = "sample";
inline constexpr std::string_view default_path = "default_path";
inline constexpr std::string_view loop_mode = "loop_mode";
inline constexpr std::string_view loop_type = "loop_type";
inline constexpr std::string_view offset = "offset";
inline constexpr std::string_view end = "end";
inline constexpr std::string_view loop_start = "loop_start";
inline constexpr std::string_view loop_end = "loop_end";
inline constexpr std::string_view key = "key";
inline constexpr std::string_view lokey = "lokey";
inline constexpr std::string_view hikey = "hikey";
inline constexpr std::string_view pitch_keycenter = "pitch_keycenter";
inline constexpr std::string_view lovel = "lovel";
inline constexpr std::string_view hivel = "hivel";
inline constexpr std::string_view amplitude = "amplitude";
inline constexpr std::string_view volume = "volume";
inline constexpr std::string_view pan = "pan";
inline constexpr std::string_view tune = "tune";
inline constexpr std::string_view transpose = "transpose";
} // namespace sfz

class SFZ_Document
{
public:
    using OpcodeMap = std::unordered_map<std::string, std::string>;

    static constexpr int kMaxIncludeDepth = 16;

    // Reads the file; false when its extension is not "sfz" or it holds no
    // line. True otherwise, also when no region gave a keybank.
    bool fromFile(const std::string& path);

    // Parses lines; depth counts the includes that led to them (0 for the
    // SFZ file itself).
    void addLines(const std::vector<std::string>& lines, int depth = 0);
    void readHeader(std::string_view header);
    void readOpCode(std::string_view text);
    // Completes the region being read.
    void addRegion();
    // Builds the Instrument from the completed regions.
    void generateInstrument();

    // An SFZ note: decimal digits give the number modulo 256; a note name is
    // read in the SFZ numbering (c4 = 60, c-1 = 0, g9 = 127); anything else,
    // or a note outside 0 to 127, gives 255.
    static uint8_t parseNote(std::string_view text);

    InstrumentFile file;
    std::string name;
    std::string folder;
    OpcodeMap control;
    OpcodeMap global;
    OpcodeMap master;
    OpcodeMap group;
    OpcodeMap region;
    OpcodeMap* current = nullptr;
    std::vector<OpcodeMap> regions;

private:
    void include(std::string_view line, int depth);

    SampleFinder m_finder;
    std::vector<std::string> m_includeStack; // resolved paths being read
};
