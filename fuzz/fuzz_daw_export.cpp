// Patch-name lists for sequencers, written from outside names: the first
// byte picks the writer, the input up to the first NUL byte is the device
// table's text (its "VOICES" banks), the next line the title and the lines
// after it the names. The two XML writers must produce documents the XML
// formed whatever the names hold.
#include "core/FileAccess.h"
#include "fuzz/FuzzSupport.h"
#include "midi/MidiDevice.h"
#include "midi/zodover/DawExport.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

size_t utf8Length(unsigned char c)
{
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
}

// The lexical rules of XML 1.0 a writer of escaped text can break: only
// characters XML allows (no control bytes but tab and line ends, UTF-8
// sequences complete), "&" only as the start of a reference, "<" not
// inside an attribute value.
bool wellFormedText(const std::string& text)
{
    bool inTag = false;
    char quote = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(c);
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        if (c == '&') {
            const size_t end = text.find(';', i);
            if (end == std::string::npos || end == i + 1 || end - i > 8)
                return false;
        }
        if (quote) {
            if (c == '<')
                return false;
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
        } else if (inTag) {
            if (c == '"' || c == '\'')
                quote = static_cast<char>(c);
            else if (c == '>')
                inTag = false;
        } else if (c == '<') {
            inTag = true;
        }
        i += n;
    }
    return !inTag && !quote;
}

bool wellFormedFile(const std::string& path)
{
    return wellFormedText(qv::file_to_string(path));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t writer = fuzz::takeChoice(data, size, 4);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string_view table = input.substr(0, cut);
    std::string_view rest = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const size_t eol = rest.find('\n');
    const std::string title(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    qv::vector<std::string> names;
    for (size_t from = 0; from < rest.size() && names.size() < 512;) {
        const size_t end = std::min(rest.find('\n', from), rest.size());
        names.push_back(std::string(rest.substr(from, end - from)));
        from = end + 1;
    }

    MidiDevice device("", "Synth X");
    device.addIni(table);
    const PatchNameProvider provider = [&names](const DeviceBank*) { return names; };
    static const std::string out = fuzz::folder() + "/export";
    switch (writer) {
    case 0: generateInsFile(&device, out, provider, title); break;
    case 1: generatePatchScriptFile(&device, out, provider, title); break;
    case 2:
        if (generateMidnamFile(&device, out, provider, title) && !wellFormedFile(out))
            std::abort();
        break;
    default:
        if (generateMiddevFile(&device, out, title) && !wellFormedFile(out))
            std::abort();
        break;
    }
    return 0;
}
