#pragma once
// Parameter addresses.
//
// Iter holds the indices of nested loops of the device description (which
// part, which element ...) and expands address and title templates with them.
// Address templates are hexadecimal text with placeholders "xx"/"x" (level
// 0), "yy"/"y" (1), "zz"/"z" (2), "mm"/"m" (3), "nn"/"n" (4), and may hold
// alternatives separated by "|", chosen by the innermost index.
//
// MidiParam says where a device parameter lives in the instrument's
// system-exclusive address space, how its bytes are coded and on which
// channel it travels.
#include "core/Vector.h"

#include <cstdint>
#include <string>
#include <string_view>

class MidiDevice;

class Iter
{
public:
    Iter() = default;
    // One level with that index and offset 0.
    explicit Iter(int index);
    // A copy of `other` with one more, innermost, level (offset 0).
    Iter(const Iter& other, int index);
    // The same, then the offsets become `offsets`, cut or padded with zeros to
    // the number of levels.
    Iter(const Iter& other, int index, const qv::vector<int>& offsets);
    Iter(const Iter&) = default;
    Iter& operator=(const Iter&) = default;

    // Sets the innermost index; appends a level when there is none.
    void setTail(int index);
    // The index of a level; -1 when the level does not exist.
    int iterValue(int level) const;
    // Index + offset of a level; -1 when it does not exist or its index is -1.
    int sysexValue(int level) const;
    // The indices joined by ",".
    std::string toString() const;
    // Replaces "xx", "yy", "zz", "mm", "nn" in the title by index + 1 of each
    // level that has an index; true when something was replaced.
    bool parseTitle(std::string& title) const;
    // The address that the template gives for these indices; -1 when it
    // gives none.
    int parseAddress(std::string_view addressTemplate) const;

    qv::vector<int> indices;
    qv::vector<int> offsets;
};

enum class MidiDirection : int
{
    Receive = 0,
    Send = 1,
};

class MidiParam
{
public:
    // A parameter at a fixed address.
    MidiParam(int32_t address, uint8_t size, bool nibbles);
    // A parameter whose address comes from a template (-1 when the template
    // is empty or gives none).
    MidiParam(std::string addressTemplate, const Iter& iter, uint8_t size, bool nibbles);

    // Recomputes the address from the stored template with another iterator.
    int parseItAddress(const Iter& iter);
    // Without an address yet, and with neither base nor index -1, takes the
    // address the device gives for them.
    void parseIndexedAddress(MidiDevice& device, unsigned base, int index);
    // Whether the parameter's effective channel in that direction is `channel`.
    bool matchesChannel(int channel, const MidiDevice& device, MidiDirection direction) const;

    // The address the parameter is looked up at: address + addressOffset; -1
    // means none.
    int64_t lookupAddress() const { return int64_t(address) + addressOffset; }
    bool hasAddress() const { return lookupAddress() != -1; }

    int32_t address = -1;
    uint8_t size = 0;
    uint8_t addressOffset = 0;
    bool nibbles = false;
    int8_t channel = -1;
    int8_t controller = -1;
    int16_t nrpn = -1;
    bool reverse = false;
    std::string addressTemplate;
};
