#pragma once
// MIDI values: the controller/velocity value type and the multi-byte number
// encodings used inside system-exclusive data (7-bit digits and 4-bit
// nibbles, most significant first). Nothing here locks or allocates, so any
// thread may use it.
#include "core/StrongType.h"

#include <cstdint>
#include <span>

// A controller or velocity value from 0 to 1; negative means no value. On the
// wire it becomes int(value * 127 + 0.5).
using MidiValue = qv::strong_type<double, qv__strong_MidiValue>;

// The bytes as base-128 digits, most significant first (bytes not masked; an
// empty span reads 0).
int ReadMidiValue(std::span<const uint8_t> bytes);
// Writes the value into every byte of the span as base-128 digits, most
// significant first; high digits that do not fit are dropped, a negative
// value keeps its sign bits (-1 gives 7F 7F ...).
void WriteMidiValue(std::span<uint8_t> bytes, int value);
// The same with base-16 digits, one per byte.
int ReadMidiValueNibbles(std::span<const uint8_t> bytes);
void WriteMidiValueNibbles(std::span<uint8_t> bytes, int value);

// A fixed constant of the MIDI layer (2); nothing calls it.
int MidiTimer();

// The 7-bit wire value of a MidiValue: int(value * 127 + 0.5).
inline int MidiValueToByte(MidiValue v)
{
    return static_cast<int>(v.get() * 127.0 + 0.5);
}
