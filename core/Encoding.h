#pragma once
// Base64 (through Crypto++) and hexadecimal text.
#include <crypto++/argnames.h>
#include <crypto++/filters.h>

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// A Crypto++ source over a caller's byte span (read in place, not copied).
// The constructor pumps every byte through the attached filter and ends the
// message, so the filter's sink is complete when it returns; the source owns
// and deletes the filter chain.
template <class T>
class SpanSource : public CryptoPP::SourceTemplate<CryptoPP::StringStore>
{
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned char>);

public:
    SpanSource(std::span<const T> bytes, CryptoPP::BufferedTransformation* attachment)
        : CryptoPP::SourceTemplate<CryptoPP::StringStore>(attachment)
    {
        SourceInitialize(true, CryptoPP::MakeParameters(CryptoPP::Name::InputBuffer(),
                                   CryptoPP::ConstByteArrayParameter(
                                       reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(), false)));
    }
};

// Base64 (RFC 4648 alphabet, "=" padding). With a line length above 0 the
// text is broken into lines of that many characters, every line (the last
// one included) ended by "\n"; with 0 or less it is one line without "\n".
std::string EncodeBase64(std::string_view text, int lineLength);
std::string EncodeBase64(std::span<const unsigned char> bytes, int lineLength);

// The decoded bytes; characters outside the alphabet (line feeds) are skipped.
std::string DecodeBase64(std::string_view text);

// Two upper-case hexadecimal digits per byte, high digit first, no separators.
template <class T>
std::string EncodeHex(std::span<const T> bytes)
{
    static_assert(sizeof(T) == 1);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(bytes.size() * 2);
    size_t i = 0;
    for (const T b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out[i++] = digits[v >> 4];
        out[i++] = digits[v & 15];
    }
    return out;
}
