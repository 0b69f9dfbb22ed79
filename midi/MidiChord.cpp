/*
 * Turns chord numbers into text and keeps root and bass consistent; notes are reduced to pitch
 * classes before they are stored, so the setters accept any note number.
 */
#include "midi/MidiChord.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 12> NoteNames = {"C", "Db", "D", "Eb", "E", "F",
                                                        "F#", "G", "Ab", "A", "Bb", "B"};

constexpr std::array<std::string_view, 34> ChordNames = {
    "",     "6",    "M7",    "M7#11", "add9", "M79",  "69",  "aug", "m",   "m6",    "m7",   "m7b5",
    "madd9", "m79", "m711",  "mM7",   "mM79", "dim",  "dim7", "7",  "7sus4", "7b5", "79",   "7#11",
    "713",  "7b9",  "7b13",  "7#9",   "M7aug", "7aug", "18",  "15",  "sus4", "sus2"};

std::string_view noteName(int note)
{
    return note >= 0 && note < 12 ? NoteNames[size_t(note)] : std::string_view();
}

std::string_view chordName(int type)
{
    return type >= 0 && type < int(ChordNames.size()) ? ChordNames[size_t(type)] : std::string_view();
}

int8_t pitchClass(int note)
{
    const int r = note % 12;
    // C++ keeps the sign of the dividend: -1 % 12 is -1, which becomes 11 (B).
    return int8_t(r < 0 ? r + 12 : r);
}

} // namespace

void MidiChord::setRoot(int note)
{
    root = bass = pitchClass(note);
}

void MidiChord::setBass(int note)
{
    bass = pitchClass(note);
    if (type == 35 || type == 36) {
        // Type 30 prints the bass alone.
        type = 30;
        root = bass;
    } else if (type == 30) {
        root = bass;
    }
}

std::string MidiChord::toString() const
{
    switch (type) {
    case 30: return "--/" + std::string(noteName(bass));
    case 35: return "--";
    case 36: return {};
    default: break;
    }
    // Type 10, root 9 and bass 7 give "A", "m7" and "/G"; numbers outside the name tables add
    // empty text instead of reading past them.
    std::string text(noteName(root));
    text += chordName(type);
    if (root != bass) {
        text += '/';
        text += noteName(bass);
    }
    return text;
}
