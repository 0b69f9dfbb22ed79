/*
 * Turns an SFZ text file into one Instrument with decoded waves. The text is split into lines and
 * then into tokens; a header token chooses the opcode map that `current` points to, and the
 * opcodes after it go into that map. A region is closed when the next header arrives or the text
 * ends, and only then takes over what it did not set itself from the group, master, global and
 * control maps. Once the whole text is read, the stored regions are turned into keybanks, their
 * sample files found and decoded. A region without usable audio is left out.
 */
#include "audio/SFZ_Document.h"

#include "audio/Sample.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace {

constexpr std::string_view kSeparators = " \t\n\v\f\r";

// The lines of a text, split at line feeds (carriage returns stay and are
// separators for the tokenizer), without a leading UTF-8 byte-order mark.
std::vector<std::string> splitLines(std::string text)
{
    std::vector<std::string> lines;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    if (text.empty())
        return lines;
    // The piece after the last line feed is a line too, so "a\nb\n" gives "a", "b" and an empty
    // string, which addLines skips.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The pointer leads into the map itself: it must not be kept beyond a change to the entry. Null
// means the opcode was not set at any level.
const std::string* lookup(const SFZ_Document::OpcodeMap& map, std::string_view key)
{
    const auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

int readInt(const std::string& text)
{
    return static_cast<int>(qv::stoi(text));
}

// The exclusive end of a range whose last frame is given (kept at the
// largest int, and for a negative frame).
int afterLastFrame(int last)
{
    // A last frame of 999 gives 1000. Adding one to INT_MAX would be signed overflow, which is
    // undefined.
    return last >= 0 && last < INT_MAX ? last + 1 : last;
}

// Keeps the low eight bits: 300 becomes 44.
uint8_t readByte(const std::string& text)
{
    return static_cast<uint8_t>(qv::stoi(text) & 0xFF);
}

// try_emplace leaves an opcode that is already set as it is, so the map merged first wins over
// those merged later.
void insertAll(SFZ_Document::OpcodeMap& into, const SFZ_Document::OpcodeMap& from)
{
    for (const auto& [name, value] : from)
        into.try_emplace(name, value);
}

} // namespace

// Reads a key given as a number or as a note name; 255 stands for a name that can't be read. For
// "c4" the octave 4 is lowered to 3, and "c3" goes to ParseNote.
uint8_t SFZ_Document::parseNote(std::string_view text)
{
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned value = 0;
        // Masking at each digit keeps the sum small, however long the number is.
        for (char c : text)
            value = (value * 10 + unsigned(c - '0')) & 0xFF;
        return static_cast<uint8_t>(value);
    }
    std::string name;
    for (char c : text)
        if (kSeparators.find(c) == std::string_view::npos)
            name += c;
    // The octave number at the end; the SFZ octave is one above the
    // program's own (c4 here is C3 there).
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // With one or two digits guaranteed here, the std::stoi below can neither fail nor overflow.
    if (digits == name.size() || name.size() - digits > 2)
        return 255;
    int octave = std::stoi(name.substr(digits));
    size_t pitchEnd = digits;
    // A minus sign before the digits belongs to the octave: "c-1" is passed on as "c-2".
    if (pitchEnd > 0 && name[pitchEnd - 1] == '-') {
        octave = -octave;
        --pitchEnd;
    }
    // Text such as "-1" has an octave but no pitch letter, so it gives 255.
    if (pitchEnd == 0)
        return 255;
    const int note = ParseNote(name.substr(0, pitchEnd) + std::to_string(octave - 1));
    return note >= 0 && note <= 127 ? static_cast<uint8_t>(note) : 255;
}

// A path with another extension is refused before anything is reset, so the earlier contents stay;
// later failures leave the document emptied. True means the text was read, not that any region
// gave a keybank.
bool SFZ_Document::fromFile(const std::string& path)
{
    if (!MatchesExtensions(path, {"sfz"}))
        return false;
    file.reset();
    control.clear();
    global.clear();
    master.clear();
    group.clear();
    region.clear();
    regions.clear();
    // Opcodes ahead of the first header have no map to go to and are dropped.
    current = nullptr;
    m_includeStack.clear();
    name = GetNiceFileTitle(path);
    try {
        folder = GetParentPath(path);
    } catch (const std::exception&) {
        return false;
    }

    std::string text;
    if (!SampleFinder::readRegularFile(path, text))
        return false;
    const std::vector<std::string> lines = splitLines(std::move(text));
    if (lines.empty())
        return false;

    // The main file counts as open too, so an include that leads back to it is refused.
    m_includeStack.push_back(SampleFinder::regularFile(path));
    addLines(lines, 0);
    m_includeStack.clear();
    // No header follows the last region, so it has to be closed here, before the instrument is
    // built.
    addRegion();
    generateInstrument();
    return true;
}

// Feeds the lines to readHeader and readOpCode. `current` outlives the call, so a header in an
// included file still holds for the lines after the include.
void SFZ_Document::addLines(const std::vector<std::string>& lines, int depth)
{
    for (const std::string& whole : lines) {
        if (whole.empty())
            continue;
        std::string_view line = whole;
        if (const size_t comment = line.find("//"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        if (line.size() >= 8 && line.starts_with("#include")) {
            include(line, depth);
            continue;
        }
        // An opcode waits here until the next header, the next token with "=" or the end of the
        // line, because values may contain spaces: "sample=Grand Piano.wav key=60" gives
        // "sample=Grand Piano.wav" and "key=60". A run of separators inside a value becomes one
        // space.
        std::string pending;
        size_t pos = 0;
        while (pos < line.size()) {
            const size_t start = line.find_first_not_of(kSeparators, pos);
            if (start == std::string_view::npos)
                break;
            size_t end = line.find_first_of(kSeparators, start);
            if (end == std::string_view::npos)
                end = line.size();
            const std::string_view token = line.substr(start, end - start);
            pos = end;
            if (token.front() == '<' && token.back() == '>') {
                readOpCode(pending);
                pending.clear();
                readHeader(token);
            } else if (token.find('=') != std::string_view::npos) {
                readOpCode(pending);
                pending = token;
            } else if (!pending.empty()) {
                pending += ' ';
                pending += token;
            }
        }
        readOpCode(pending);
    }
}

void SFZ_Document::include(std::string_view line, int depth)
{
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    // One condition covers a lone quote (last equals first) and an empty name (last is first + 1).
    if (first == std::string_view::npos || last <= first + 1)
        return;
    if (depth + 1 > kMaxIncludeDepth)
        return;
    // Names are looked up from the main file's folder, also for an include inside an included
    // file.
    const std::string path = m_finder.find(folder, line.substr(first + 1, last - first - 1), SampleFinder::Names::Paths);
    // The stack holds only the files being read at the moment: a file can't include itself,
    // directly or through others, but may be included several times in a row.
    if (path.empty() || std::find(m_includeStack.begin(), m_includeStack.end(), path) != m_includeStack.end())
        return;
    std::string text;
    if (!SampleFinder::readRegularFile(path, text))
        return;
    m_includeStack.push_back(path);
    addLines(splitLines(std::move(text)), depth + 1);
    m_includeStack.pop_back();
}

void SFZ_Document::readHeader(std::string_view header)
{
    // Must come before the maps are cleared: the region being closed still inherits from them.
    addRegion();
    // A header empties its own level and the narrower ones, so a new master does not keep the old
    // group's opcodes. The control map stays until the next control header.
    if (header == "<global>") {
        group.clear();
        master.clear();
        global.clear();
        current = &global;
    } else if (header == "<master>") {
        group.clear();
        master.clear();
        current = &master;
    } else if (header == "<group>") {
        group.clear();
        current = &group;
    } else if (header == "<region>") {
        current = &region;
    } else if (header == "<control>") {
        control.clear();
        current = &control;
    } else {
        // The opcodes under an unknown header are ignored until a known one follows.
        current = nullptr;
    }
}

void SFZ_Document::readOpCode(std::string_view text)
{
    if (text.empty() || !current)
        return;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    std::string opcode(text.substr(0, equals));
    // One spelling per opcode lets a region's "loopstart" take precedence over a group's
    // "loop_start", and lets generateInstrument look up a single name.
    if (opcode == "loopstart")
        opcode = "loop_start";
    else if (opcode == "loopend")
        opcode = "loop_end";
    else if (opcode == "loopmode")
        opcode = "loop_mode";
    // Of the control header only the sample folder counts.
    if (current == &control && opcode != sfz::default_path)
        return;
    current->try_emplace(std::move(opcode), text.substr(equals + 1));
}

void SFZ_Document::addRegion()
{
    if (current != &region)
        return;
    // Nearest level first, since insertAll never replaces: with volume -6 in the group and 0 in
    // the global map, the region gets -6. A region without opcodes of its own is still stored if
    // it inherits any.
    insertAll(region, group);
    insertAll(region, master);
    insertAll(region, global);
    insertAll(region, control);
    if (!region.empty())
        regions.push_back(std::move(region));
    // A moved-from map has no guaranteed content, so it is emptied for the next region.
    region.clear();
}

void SFZ_Document::generateInstrument()
{
    Instrument instrument;
    instrument.name = name;
    for (const OpcodeMap& opcodes : regions) {
        Keybank zone;
        const std::string* sampleName = lookup(opcodes, sfz::sample);
        if (!sampleName)
            continue;

        std::string sampleFolder = folder;
        if (const std::string* path = lookup(opcodes, sfz::default_path)) {
            std::string relative = *path;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            if (relative.starts_with('/'))
                sampleFolder = relative;
            else
                sampleFolder = folder + "/" + relative;
        }
        const std::string samplePath = m_finder.find(sampleFolder, *sampleName, SampleFinder::Names::Paths);
        if (samplePath.empty())
            continue;
        Sample sample;
        sample.fromFile(samplePath);
        // The sample file's own zone supplies the starting values; the opcodes below replace only
        // what they name.
        zone = sample.zone;
        zone.wave = -1;
        if (sample.audio.left.empty())
            continue;

        if (const std::string* mode = lookup(opcodes, sfz::loop_mode)) {
            if (*mode == "loop_continuous" || *mode == "loop_sustain") {
                zone.loopMode = 1;
                if (const std::string* type = lookup(opcodes, sfz::loop_type)) {
                    if (*type == "backward")
                        zone.loopMode = 2;
                    else if (*type == "alternate")
                        zone.loopMode = 3;
                }
            } else if (*mode == "no_loop" || *mode == "one_shot") {
                zone.loopMode = 0;
            }
        }
        if (const std::string* v = lookup(opcodes, sfz::offset))
            zone.start = readInt(*v);
        // end and loop_end name the last frame played; the zone keeps the
        // frame after it, as every other reader does.
        if (const std::string* v = lookup(opcodes, sfz::end))
            zone.loopEnd = afterLastFrame(readInt(*v));
        if (const std::string* v = lookup(opcodes, sfz::loop_start))
            zone.loopStart = readInt(*v);
        // Read after end, as both set loopEnd: with end=999 and loop_end=499 the zone keeps 500.
        if (const std::string* v = lookup(opcodes, sfz::loop_end))
            zone.loopEnd = afterLastFrame(readInt(*v));
        if (const std::string* v = lookup(opcodes, sfz::key)) {
            zone.rootKey = zone.lowKey = zone.highKey = parseNote(*v);
        } else {
            if (const std::string* lo = lookup(opcodes, sfz::lokey))
                zone.lowKey = parseNote(*lo);
            if (const std::string* hi = lookup(opcodes, sfz::hikey))
                zone.highKey = parseNote(*hi);
            if (const std::string* root = lookup(opcodes, sfz::pitch_keycenter))
                zone.rootKey = parseNote(*root);
        }
        if (const std::string* v = lookup(opcodes, sfz::lovel))
            zone.lowVel = readByte(*v);
        if (const std::string* v = lookup(opcodes, sfz::hivel))
            zone.highVel = readByte(*v);
        // A percentage: 50 gives a level of 0.5.
        if (const std::string* v = lookup(opcodes, sfz::amplitude))
            zone.level = qv::stod(*v, 0.0) / 100.0;
        // Decibels to a linear factor: 0 gives 1.0, -20 gives 0.1.
        if (const std::string* v = lookup(opcodes, sfz::volume))
            zone.level = std::pow(10.0, qv::stod(*v, 0.0) / 20.0);
        // Maps -100 to 100 onto 0 to 1: -50 gives 0.25, the centre 0.5.
        if (const std::string* v = lookup(opcodes, sfz::pan))
            zone.pan = (qv::stod(*v, 0.0) + 100.0) / 200.0;
        // Cents to semitones: -50 gives -0.5.
        if (const std::string* v = lookup(opcodes, sfz::tune))
            zone.fineTune = readInt(*v) / 100.0;
        if (const std::string* v = lookup(opcodes, sfz::transpose))
            zone.coarseTune = readInt(*v);

        // The wave is stored only once the region is sure to be kept, so skipped regions leave no
        // unused waves and the last index is this zone's.
        file.waves.push_back(std::move(sample.audio));
        zone.wave = static_cast<int>(file.waves.size() - 1);
        instrument.keybanks.push_back(zone);
    }
    file.instruments.push_back(std::move(instrument));
}
