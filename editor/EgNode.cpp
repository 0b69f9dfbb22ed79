/*
 * Parses the text of envelope nodes and formats their values for display. EgNode::fromString
 * splits a node at semicolons and hands the time and level pieces to EgValue::parseItAddress,
 * which applies its key=value pieces in order. Later pieces can override what earlier ones set, so
 * their order in the text matters.
 */
#include "editor/EgNode.h"

#include "audio/SynthDevice.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "midi/MidiApp.h"

#include <cstdint>

namespace {

bool allDigits(std::string_view s)
{
    // Empty text passes, so the number readers below turn it into 0 without reporting an error.
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Optional "-" then digits; anything else reads 0 (ok false).
int64_t signedNumber(std::string_view s, bool& ok)
{
    ok = true;
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (!allDigits(s)) {
        ok = false;
        return 0;
    }
    int64_t v = 0;
    // The mask keeps the low 32 bits at each step, so long input wraps instead of overflowing:
    // 4294967297 reads as 1.
    for (char c : s)
        v = (v * 10 + (c - '0')) & 0xFFFFFFFFLL;
    return negative ? -v : v;
}

int64_t unsignedNumber(std::string_view s)
{
    // A minus sign is not a digit, so "-5" reads as 0.
    if (!allDigits(s))
        return 0;
    int64_t v = 0;
    for (char c : s)
        v = (v * 10 + (c - '0')) & 0xFFFFFFFFLL;
    return v;
}

// "0x" then hexadecimal (other characters count as 0), else unsigned decimal.
int64_t rangeNumber(std::string_view s)
{
    // The prefix must be a lowercase x: "0x7F" gives 127, but "0X7F" goes to the decimal reader
    // and gives 0.
    if (s.starts_with("0x")) {
        int64_t v = 0;
        for (char c : s.substr(2)) {
            int d = 0;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            v = (v * 16 + d) & 0xFFFFFFFFLL;
        }
        return v;
    }
    return unsignedNumber(s);
}

} // namespace

EgValue::EgValue()
{
    param.size = 1;
}

void EgValue::parseItAddress(const std::string& text, const Iter& iter)
{
    // Resets the binding state but not the range, offset, default, size or inverted flag, which
    // keep earlier values unless the text names them.
    adjustable = false;
    link = 0;
    param.address = -1;
    for (const std::string& piece : qx<char>::split(text, ' ')) {
        const qv::vector<std::string> kv = qx<char>::split(piece, '=');
        // Pieces without exactly one equals sign are skipped.
        if (kv.size() != 2)
            continue;
        const std::string& key = kv[0];
        const std::string& v = kv[1];
        bool ok = true;
        if (key == "address") {
            param.addressTemplate = v;
            if (!v.empty())
                param.address = iter.parseAddress(v);
            adjustable = true;
            link = 0;
        } else if (key == "nrpn") {
            param.nrpn = static_cast<int16_t>(signedNumber(v, ok));
            adjustable = true;
            link = 0;
        } else if (key == "param") {
            SynthApp* app = dynamic_cast<SynthApp*>(theMidiApp());
            // Without a synthesizer application the piece is ignored entirely, so it does not make
            // the value adjustable.
            if (app == nullptr)
                continue;
            if (!v.empty() && app->SynthDeviceOwner::device)
                if (const AtomicParam* p = app->SynthDeviceOwner::device->paramNamed(v)) {
                    param.synthParam = p->index;
                    // The parameter's own default applies unless a later "default" or negative
                    // "offset" piece replaces it.
                    defaultValue = p->defaultValue;
                }
            adjustable = true;
            link = 0;
        } else if (key == "size") {
            param.size = static_cast<uint8_t>(signedNumber(v, ok));
        } else if (key == "min") {
            minimum = static_cast<int32_t>(rangeNumber(v));
        } else if (key == "max") {
            maximum = static_cast<int32_t>(rangeNumber(v));
        } else if (key == "offset") {
            const int32_t n = static_cast<int32_t>(signedNumber(v, ok));
            offset = n;
            if (ok && n < 0)
                defaultValue = minimum - n;
        } else if (key == "default") {
            defaultValue = static_cast<int32_t>(signedNumber(v, ok));
            link = 0;
        } else if (key == "adjust") {
            adjustable = unsignedNumber(v) != 0;
            link = 0;
        } else if (key == "watch") {
            // The address, nrpn, param, default and adjust pieces clear the link, so "watch" has
            // to follow them to take effect.
            link = static_cast<int32_t>(signedNumber(v, ok));
        } else if (key == "inv") {
            inverted = unsignedNumber(v) != 0;
        }
    }
}

void EgValue::copyCommon(const EgValue& other)
{
    param.size = other.param.size;
    minimum = other.minimum;
    maximum = other.maximum;
    offset = other.offset;
    defaultValue = other.defaultValue;
    inverted = other.inverted;
}

std::string EgValue::toString() const
{
    // The value -1 means unset and is tested before the offset is added.
    if (!adjustable || value == -1)
        return "--";
    const int shown = value + offset;
    std::string text = qv::itos(shown);
    // With offset -64, 74 shows as "+10" and 54 as "-10".
    if (offset < 0 && shown > 0)
        text = "+" + text;
    return text;
}

void EgNode::fromString(std::string_view text, const Iter& iter)
{
    id.clear();
    label.clear();
    int place = 0;
    for (std::string piece : qx<char>::split(text, ';')) {
        qx<char>::trim(piece);
        // The place is counted before the empty check, so an empty piece still holds its position.
        // An empty time or level piece leaves that value as it was.
        const int at = place++;
        if (piece.empty())
            continue;
        switch (at) {
        case 0:
            id = piece;
            break;
        case 1:
            label = piece;
            break;
        case 2:
            time.parseItAddress(piece, iter);
            break;
        case 3:
            level.parseItAddress(piece, iter);
            break;
        default:
            break;
        }
    }
}
