#pragma once
// Note names of MIDI notes 0 to 127, with octave numbers in which middle C
// (note 60) is "C3", and VarPointer, an int view of a 1, 2 or 4-byte variable.
#include <array>
#include <string>

namespace qv::detail {

inline std::array<std::string, 128> make_note_names(const char* const (&pitches)[12])
{
    std::array<std::string, 128> names;
    for (int n = 0; n < 128; ++n) names[static_cast<std::size_t>(n)] = pitches[n % 12] + std::to_string(n / 12 - 2);
    return names;
}

inline constexpr const char* kSharpPitches[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
inline constexpr const char* kFlatPitches[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

} // namespace qv::detail

// Names with sharps: NOTENAMES[0] is "C-2", [60] "C3", [127] "G8".
inline const std::array<std::string, 128> NOTENAMES = qv::detail::make_note_names(qv::detail::kSharpPitches);
// Names with flats: NOTENAMES2[1] is "Db-2", [70] "Bb3".
inline const std::array<std::string, 128> NOTENAMES2 = qv::detail::make_note_names(qv::detail::kFlatPitches);

// The name of a note, or the empty text outside 0 to 127.
std::string PrintNote(int note);
// Reads a note name: blanks anywhere are ignored, the first letter may be
// lower case, sharps "#" and flats "b" are read, and so are the spellings
// Cb, Fb, B# and E#. Gives the note 0 to 127, or -1.
int ParseNote(std::string text);
// "C#3 (61)" for a note, "### 200" outside 0 to 127.
std::string DumpNote(int note);
// The note played by a key of the computer keyboard (an upper-case letter,
// digit or punctuation code), laid out like a piano over four rows: Z to /
// and the row above play C1 (36) to E2 (52), Q to ] and the digits F2 (53) to
// C4 (72). Every other code gives -1.
int KeyToNote(int key);

// Reads and writes an integer variable of 1 byte (unsigned), 2 bytes
// (unsigned) or 4 bytes (signed; width 4 or -1) through one int interface.
// A null pointer or another width reads -1 and ignores writes.
struct VarPointer
{
    void* pointer = nullptr;
    int width = 0;

    operator int() const;
    // Stores the value truncated to the variable's width.
    VarPointer& operator=(int value);
};
