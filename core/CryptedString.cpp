/*
 * Enciphers a short text by XOR with a keystream and deciphers it by running the same stream again
 * from its start. The stream is seeded from a key made once per process and a random word kept in
 * each string, so a copy carries what it needs to decipher, and equal texts normally give
 * different bytes.
 */
#include "core/CryptedString.h"

#include <cstring>
#include <random>
#include <sys/random.h>

namespace qv {
namespace {

// A failed or short getrandom is not retried: random_device then supplies two 32-bit halves.
uint64_t randomWord()
{
    uint64_t word = 0;
    if (::getrandom(&word, sizeof word, 0) == ssize_t(sizeof word))
        return word;
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
}

// The process key, made once on first use.
uint64_t processKey()
{
    // Setting the lowest bit keeps the key from being zero.
    static const uint64_t key = randomWord() | 1;
    return key;
}

// SplitMix64 over the process key and the string's own key word: one
// keystream byte per text byte.
class KeyStream
{
public:
    explicit KeyStream(uint64_t word) : m_state(processKey() ^ (word * 0x9E3779B97F4A7C15ull)) {}
    uint8_t next()
    {
        // Each 64-bit block serves eight bytes, lowest byte first.
        if (m_left == 0) {
            uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            m_block = z ^ (z >> 31);
            m_left = 8;
        }
        const uint8_t b = uint8_t(m_block);
        m_block >>= 8;
        --m_left;
        return b;
    }

private:
    uint64_t m_state;
    uint64_t m_block = 0;
    int m_left = 0;
};

} // namespace

crypted_string::crypted_string() : crypted_string(std::string_view()) {}

crypted_string::crypted_string(std::string_view text) : m_key(randomWord())
{
    // The length is cut to 127 first, then at the first NUL: "ab\0cd" keeps 2 bytes.
    size_t n = std::min(text.size(), capacity);
    if (n > 0)
        if (const void* nul = std::memchr(text.data(), '\0', n))
            n = size_t(static_cast<const char*>(nul) - text.data());
    KeyStream stream(m_key);
    // The padding is enciphered too, so the last of the 128 bytes always deciphers to the NUL that
    // ends the text.
    for (size_t i = 0; i < m_text.size(); ++i)
        m_text[i] = char(uint8_t(i < n ? text[i] : '\0') ^ stream.next());
}

crypted_string::~crypted_string()
{
    ::explicit_bzero(m_text.data(), m_text.size());
}

bool crypted_string::empty() const
{
    KeyStream stream(m_key);
    return (uint8_t(m_text[0]) ^ stream.next()) == 0;
}

void crypted_string::reveal(std::string& out) const
{
    KeyStream stream(m_key);
    for (char c : m_text) {
        const char plain = char(uint8_t(c) ^ stream.next());
        if (plain == '\0')
            break;
        out.push_back(plain);
    }
}

void wipe(std::string& text)
{
    // The bytes go before clear(), after which size() is 0 and nothing would be overwritten.
    if (!text.empty())
        ::explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace qv

QvDebug operator<<(QvDebug stream, const qv::crypted_string&)
{
    stream.text() += "********";
    return stream;
}
