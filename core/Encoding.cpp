/*
 * Runs bytes through Crypto++ filter chains that append to a local string. Each SpanSource is a
 * temporary that pumps everything in its constructor, so the string is complete by the next
 * statement.
 */
#include "core/Encoding.h"

#include <crypto++/base64.h>

std::string EncodeBase64(std::span<const unsigned char> bytes, int lineLength)
{
    std::string out;
    if (bytes.empty())
        return out; // no line, so no line feed either
    const bool lines = lineLength > 0;
    // The 72 has no effect, since line breaks are off whenever it is passed.
    SpanSource<unsigned char>(bytes,
        new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), lines, lines ? lineLength : 72));
    return out;
}

std::string EncodeBase64(std::string_view text, int lineLength)
{
    return EncodeBase64(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                        lineLength);
}

std::string DecodeBase64(std::string_view text)
{
    std::string out;
    SpanSource<char>(std::span<const char>(text.data(), text.size()),
                     new CryptoPP::Base64Decoder(new CryptoPP::StringSink(out)));
    return out;
}
