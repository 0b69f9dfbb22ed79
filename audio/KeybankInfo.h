#pragma once
// KeybankInfo: what one audio file's name says about the keybank made from
// it: the instrument name, the root key and the velocity range. The sample
// import dialog fills one per imported file from a file-name pattern.
#include <string>

struct Keybank;

struct KeybankInfo
{
    std::string name;
    int rootKey = -1;      // MIDI note; -1 none found
    int velocityLow = 1;   // 1 .. 127
    int velocityHigh = -1; // the velocity limit; -1 none found

    bool operator==(const KeybankInfo&) const = default;
};

// The name with the zone's root key and velocity range.
KeybankInfo get_keybank_info(const std::string& name, const Keybank& zone);
