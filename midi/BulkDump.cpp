/*
 * Converts a list of system-exclusive messages to and from bytes, hex text, files and archives,
 * and spreads parameter access over the messages. The byte form is the hub: files, archives, hex
 * text and whole-dump copies all pass through toBuffer and fromBuffer, so the validity check in
 * fromBuffer applies to each of them on the way in. The data-buffer methods instead work on the
 * payloads of messages that already exist. Requests and sends go to the device, and fail when
 * there is none.
 */
#include "midi/BulkDump.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "midi/MidiDevice.h"

#include <algorithm>

BulkDump::~BulkDump() = default;

MidiParam BulkDump::noParam()
{
    return MidiParam(-1, 1, false);
}

// ---- bytes and forms --------------------------------------------------------

void BulkDump::fromBuffer(std::span<const uint8_t> bytes)
{
    // The old messages go first, so the bytes must not belong to this dump; callers here pass a
    // separate buffer.
    clear();
    std::ptrdiff_t start = -1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0xF0) {
            // A new F0 discards an unfinished message: F0 01 F0 02 F7 yields only F0 02 F7.
            start = std::ptrdiff_t(i);
        } else if (bytes[i] == 0xF7 && start >= 0) {
            // Both ends are included: F0 at 2 and F7 at 4 give 3 bytes.
            Sysex message(bytes.subspan(std::size_t(start), i - std::size_t(start) + 1));
            if (message.isValidBulk())
                push_back(std::move(message));
            start = -1;
        }
    }
}

void BulkDump::toBuffer(Buffer& buffer) const
{
    buffer.clear();
    // A first pass adds up the sizes so that the buffer is reserved once.
    std::size_t total = 0;
    for (const Sysex& message : *this)
        total += message.bytes().size();
    buffer.reserve(static_cast<long long>(total));
    for (const Sysex& message : *this)
        buffer.insert(buffer.end(), message.bytes().begin(), message.bytes().end());
}

void BulkDump::fromArchive(Archive& archive)
{
    Buffer bytes;
    archive.readBuffer_LE(bytes);
    if (!bytes.empty())
        fromBuffer(bytes);
}

void BulkDump::toArchive(Archive& archive) const
{
    Buffer bytes;
    toBuffer(bytes);
    archive.writeBuffer_LE(bytes);
}

bool BulkDump::fromFile(const std::string& path)
{
    // Cleared before the read, so that a failed read cannot leave the old messages behind.
    clear();
    Buffer bytes;
    if (!qv::file_to_buffer(path, bytes))
        return false;
    fromBuffer(bytes);
    return true;
}

bool BulkDump::toFile(const std::string& path) const
{
    Buffer bytes;
    toBuffer(bytes);
    return qv::buffer_to_file(bytes, path);
}

void BulkDump::fromString(std::string_view text)
{
    Buffer bytes;
    // An estimate from two digits and a separator per byte; the last byte may lack the separator.
    bytes.reserve(static_cast<long long>(text.size() / 3 + 1));
    qx<char>::for_each_token_impl(text, std::string_view(" \n"), [&bytes](std::string_view token) {
        uint8_t value = 0;
        // "1F" runs 0, 1, 1 * 16 + 15 = 31. With a third digit the cast drops the oldest: "123"
        // gives 0x23.
        for (const char c : token)
            value = static_cast<uint8_t>(value * 16 + qv::detail::hex_values[static_cast<unsigned char>(c)]);
        bytes.push_back(value);
    });
    fromBuffer(bytes);
}

std::string BulkDump::toString(int limit) const
{
    Buffer bytes;
    toBuffer(bytes);
    std::string text = PrintBufferWithLimit(bytes, limit);
    // fromString splits at line breaks as well as blanks, so these breaks do not disturb reading
    // the text back.
    qx<char>::replace(text, "F7 ", "F7\n");
    return text;
}

BulkDump& BulkDump::copyBulkDump(const BulkDump& other)
{
    if (&other == this)
        return *this;
    // The detour through bytes filters the copy: messages that are not valid bulk messages are
    // left out, unlike in copyDumpPart.
    Buffer bytes;
    other.toBuffer(bytes);
    fromBuffer(bytes);
    return *this;
}

void BulkDump::copyDumpPart(const BulkDump& other, int first, int last)
{
    // Must come before clear(), which would empty the source as well.
    if (&other == this)
        return;
    clear();
    // The range is clamped: -2 to 99 on three messages copies 0 to 2. An empty source or a
    // reversed range leaves this dump empty.
    const int from = std::max(first, 0);
    const int to = std::min(last, static_cast<int>(other.size()) - 1);
    for (int i = from; i <= to; ++i)
        push_back(Sysex::createCopy(other[std::size_t(i)]));
}

void BulkDump::toDataBuffer(Buffer& buffer) const
{
    buffer.clear();
    Buffer data;
    for (const Sysex& message : *this) {
        message.toDataBuffer(data);
        buffer.insert(buffer.end(), data.begin(), data.end());
    }
}

void BulkDump::fromDataBuffer(std::span<const uint8_t> bytes)
{
    std::size_t pos = 0;
    for (Sysex& message : *this) {
        if (pos >= bytes.size())
            break;
        const std::size_t rest = bytes.size() - pos;
        const int wanted = message.dataSize();
        // With sizes 4 and 6 and 7 bytes given, the first message gets 4 bytes and the second the
        // remaining 3.
        const std::size_t n = wanted < 0 ? rest : std::min(rest, std::size_t(wanted));
        message.fromDataBuffer(bytes.subspan(pos, n));
        pos += n;
    }
}

int BulkDump::dataSize() const
{
    int total = 0;
    for (const Sysex& message : *this)
        total += message.dataSize();
    return total;
}

std::string BulkDump::dumpInfo() const
{
    std::string text;
    // No key is -1, so the first message always starts a run of 1.
    int previousKey = -2;
    int run = 0;
    long long totalSize = 0;
    long long totalData = 0;
    for (const Sysex& message : *this) {
        const int address = message.address();
        // Compares only bits 8 to 14 of the address; a message without address counts as 127. The
        // run grows while this key rises by exactly one, and any other step starts it again.
        const int key = address == -1 ? 127 : (address >> 8) & 0x7F;
        run = key == previousKey + 1 ? run + 1 : 1;
        previousKey = key;
        // In a run of 14 messages, ten are printed, the eleventh adds the dots and the last three
        // add nothing. All of them still count in the totals.
        if (run <= 10)
            text += PrintBufferWithLimit(message.bytes(), 24) + "\n";
        else if (run == 11)
            text += "...\n";
        totalSize += message.size();
        totalData += message.dataSize();
    }
    text += "\n";
    text += qv::sprintf("total size: %d, data size: %d\n", totalSize, totalData);
    return text;
}

// ---- parameters -----------------------------------------------------------------

int BulkDump::getParameterData(const MidiParam& param) const
{
    if (!param.hasAddress())
        return -1;
    for (const Sysex& message : *this) {
        const int value = message.getParameterData(param);
        // -1 is the mark for "not held here", so the search goes on to the next message.
        if (value != -1)
            return value;
    }
    return -1;
}

void BulkDump::setParameterData(const MidiParam& param, int value)
{
    if (!param.hasAddress())
        return;
    // No stop at the first hit, unlike the reads: each message is offered the value.
    for (Sysex& message : *this)
        message.setParameterData(param, value);
}

Patch BulkDump::getParameterPatch(const MidiParam& param) const
{
    if (!param.hasAddress())
        return Patch();
    for (const Sysex& message : *this) {
        const Patch patch = message.getParameterPatch(param);
        // An incomplete patch is treated as not found, and the search continues.
        if (patch.isComplete())
            return patch;
    }
    return Patch();
}

void BulkDump::setParameterPatch(const MidiParam& param, Patch patch)
{
    if (!param.hasAddress())
        return;
    for (Sysex& message : *this)
        message.setParameterPatch(param, patch);
}

std::string BulkDump::getParameterString(const MidiParam& param) const
{
    if (!param.hasAddress())
        return {};
    for (const Sysex& message : *this) {
        std::string text = message.getParameterString(param);
        if (!text.empty())
            return text;
    }
    return {};
}

void BulkDump::setParameterString(const MidiParam& param, const std::string& text)
{
    if (!param.hasAddress())
        return;
    for (Sysex& message : *this)
        message.setParameterString(param, text);
}

// ---- the instrument -----------------------------------------------------------

bool BulkDump::receiveFrom(int address)
{
    // The device check comes first, so a dump made without a device reports failure here and in
    // the two methods below.
    return device() != nullptr && device()->syncBulkRequest(*this, address);
}

bool BulkDump::transmitTo(int address)
{
    return device() != nullptr && device()->bulkTransmit(*this, address);
}

bool BulkDump::transmit()
{
    return device() != nullptr && device()->bulkTransmit(*this);
}
