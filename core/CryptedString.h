#pragma once
// qv::crypted_string: a short text (at most 127 bytes) held enciphered in
// memory and deciphered only for the moment it is used. The key is made at
// random once per process, so no key and no clear text are part of the
// program. The formatter writes the clear text for an exact "%s" (and nothing
// for any other conversion); the debug stream never shows it.
#include "core/QvDebug.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class crypted_string
{
public:
    static constexpr size_t capacity = 127;

    crypted_string();
    // Enciphers `text`; bytes past `capacity` and from a NUL on are dropped.
    explicit crypted_string(std::string_view text);
    crypted_string(const crypted_string&) = default;
    crypted_string& operator=(const crypted_string&) = default;
    ~crypted_string();

    // Whether the clear text is empty.
    bool empty() const;
    // Appends the clear text to `out`. The caller wipes what it no longer
    // needs (`qv::wipe`).
    void reveal(std::string& out) const;

private:
    std::array<char, capacity + 1> m_text{};
    uint64_t m_key = 0;
};

template <>
struct is_secret<crypted_string> : std::true_type {};

// Overwrites the string's bytes with zeros (the compiler may not drop it) and
// empties it.
void wipe(std::string& text);

} // namespace qv

// The debug stream shows a fixed mark in place of the text.
QvDebug operator<<(QvDebug stream, const qv::crypted_string& text);
