#pragma once
// BulkDump: the ordered system-exclusive messages that together carry one
// block of instrument memory (a patch, a performance, a live set, a page).
// It reads and writes raw bytes, files, archives and hex text, gives typed
// access to the parameters held in its messages, and is requested from and
// sent to the instrument through its device.
//
// Raw bytes are the messages one after the other; the archive form is a
// 32-bit little-endian byte count and the raw bytes; the hex text prints
// every byte as two upper-case digits separated by blanks, with a line break
// in place of the blank after each F7.
#include "core/BufferT.h"
#include "core/Vector.h"
#include "midi/MidiClient.h"
#include "midi/MidiParam.h"
#include "midi/Sysex.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Archive;

class BulkDump : public MidiDeviceClient, public qv::vector<Sysex>
{
public:
    explicit BulkDump(MidiDevice* device) : MidiDeviceClient(device) {}
    BulkDump(const BulkDump&) = default;
    BulkDump& operator=(const BulkDump&) = default;
    ~BulkDump() override;

    // The listing shown for a dump: the messages (at most ten of a run of
    // consecutive addresses), an empty line and the totals.
    virtual std::string dumpInfo() const;
    // Replaces the messages by the valid bulk messages found in the bytes:
    // any F0 starts a message, an F7 inside one ends it; everything else
    // outside a message and an unterminated message at the end are dropped.
    virtual void fromBuffer(std::span<const uint8_t> bytes);
    // The raw bytes of all messages.
    virtual void toBuffer(Buffer& buffer) const;

    // The archive form; an empty buffer in the archive leaves the dump as
    // it was.
    void fromArchive(Archive& archive);
    void toArchive(Archive& archive) const;
    // The raw bytes of a whole file. A failed read leaves the dump empty and
    // gives false; a failed write keeps any old file and gives false.
    bool fromFile(const std::string& path);
    bool toFile(const std::string& path) const;
    // The hex text. Each token between blanks and line breaks is one byte
    // (digits read left to right, a character that is no hex digit counts
    // as 0, low 8 bits kept; an empty token is 0).
    void fromString(std::string_view text);
    // At most `limit` bytes and "..." when there are more; all bytes when
    // `limit` is negative.
    std::string toString(int limit) const;

    // Copies of the other dump's bulk messages (through the byte form).
    // Copying a dump onto itself changes nothing.
    BulkDump& copyBulkDump(const BulkDump& other);
    // Copies of the other dump's messages first to last, both included.
    void copyDumpPart(const BulkDump& other, int first, int last);

    // The data bytes of all messages, message after message.
    void toDataBuffer(Buffer& buffer) const;
    // Each message in turn takes the next dataSize() bytes of the buffer
    // (a size of -1 takes the rest). A short buffer fills what it holds; the
    // remaining messages keep their data.
    void fromDataBuffer(std::span<const uint8_t> bytes);
    // Total of the messages' data sizes.
    int dataSize() const;

    // Parameter access over the messages in order. Reads give the first value
    // a message holds (-1, no patch or an empty text when none does or the
    // parameter has no address); writes go into every message that holds the
    // parameter.
    int getParameterData(const MidiParam& param) const;
    void setParameterData(const MidiParam& param, int value);
    // The first complete patch a message holds.
    Patch getParameterPatch(const MidiParam& param) const;
    void setParameterPatch(const MidiParam& param, Patch patch);
    // The first non-empty text a message holds.
    std::string getParameterString(const MidiParam& param) const;
    void setParameterString(const MidiParam& param, const std::string& text);

    // Requests the block at the address from the instrument and takes the
    // reply; false for an address of -1, a failed send or no reply in time.
    bool receiveFrom(int address);
    // Re-addresses the messages to the block and sends them; false for an
    // address of -1, a refused re-addressing or a failed send.
    bool transmitTo(int address);
    // Sends the messages as they are.
    bool transmit();

    // A parameter without address (address -1, size 1).
    static MidiParam noParam();
};
