// Items of the Motif XS, Motif XF and MOXF files: catalogue entries,
// waveforms with their keybanks and sample images, and voices.
#include "instrument/Yamaha_XS.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "core/ResourceBuffer.h"
#include "core/StringUtils.h"
#include "midi/MidiValue.h"

#include <algorithm>
#include <cstring>

namespace motif_xs {

namespace {

// One row of the file kind table. The three flags are what KindHasWaves, KindHasArps and
// KindHasVoices report for that kind.
struct KindInfo {
    const char* extension;
    std::string_view model;
    bool waves, arps, voices;
};

// A kind number is the index of its row here, so moving or inserting rows renumbers the kinds:
// "X6A" is 0, "X3A" is 4 and "X0A" is 11. The extensions must stay in upper case, because
// KindOfExtension raises its input before it compares.
constexpr KindInfo kKinds[] = {
    {"X6A", kMOXF, true, true, true},          {"X6V", kMOXF, true, false, true},
    {"X6W", kMOXF, true, false, false},        {"X6G", kMOXF, false, true, false},
    {"X3A", kMotifXF, true, true, true},       {"X3V", kMotifXF, true, false, true},
    {"X3W", kMotifXF, true, false, false},     {"X3G", kMotifXF, false, true, false},
    {"X2A", kS90XS, false, true, true},        {"X2V", kS90XS, false, false, true},
    {"X1E", kMotifRackXS, false, false, false}, {"X0A", kMotifXS, true, true, true},
    {"X0E", kMotifXS, false, false, false},    {"X0V", kMotifXS, true, false, true},
    {"X0W", kMotifXS, true, false, false},     {"X0G", kMotifXS, false, true, false},
};
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

// Gives null for a number outside the table, including the -1 that KindOfExtension returns for an
// unknown extension. The callers below turn that null into an empty model or false.
const KindInfo* kindInfo(int kind)
{
    return kind >= 0 && kind < kKindCount ? &kKinds[kind] : nullptr;
}

// The whole body of a length-prefixed record as its own stream: the length
// is read, then at most that many bytes (what the data holds).
std::span<const unsigned char> takeBody(Archive& archive)
{
    const unsigned int length = archive.readValue_BE(4);
    return archive.readData(static_cast<long long>(length));
}

} // namespace

// ---------------------------------------------------------------------------
// Kinds and versions
// ---------------------------------------------------------------------------

int KindOfExtension(std::string_view extension)
{
    // The extension is expected without its dot: "x3a" becomes "X3A" and gives 4, while ".x3a"
    // matches no row and gives -1.
    std::string upper(extension);
    for (char& c : upper) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return -1;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    for (int k = 0; k < kKindCount; ++k)
        if (upper == kKinds[k].extension)
            return k;
    return -1;
}

std::string ModelOfKind(int kind)
{
    const KindInfo* info = kindInfo(kind);
    return info ? std::string(info->model) : std::string();
}

// Two versions can share a model, so this is not a strict inverse of VersionOfModel: "1.0.4" gives
// the MOXF, and the MOXF gives back "1.0.3". An unknown version gives an empty string.
std::string ModelOfVersion(std::string_view version)
{
    if (version == "1.0.0" || version == "1.0.1")
        return std::string(kMotifXS);
    if (version == "1.0.2")
        return std::string(kMotifXF);
    if (version == "1.0.3" || version == "1.0.4")
        return std::string(kMOXF);
    if (version == "2.0.0")
        return std::string(kMotifRackXS);
    if (version == "3.0.0")
        return std::string(kS90XS);
    return {};
}

std::string VersionOfModel(std::string_view model)
{
    if (model == kMotifXS)
        return "1.0.0";
    if (model == kMotifXF)
        return "1.0.2";
    if (model == kMOXF)
        return "1.0.3";
    if (model == kMotifRackXS)
        return "2.0.0";
    if (model == kS90XS)
        return "3.0.0";
    return {};
}

bool KindHasWaves(int kind)
{
    const KindInfo* info = kindInfo(kind);
    return info && info->waves;
}

bool KindHasArps(int kind)
{
    const KindInfo* info = kindInfo(kind);
    return info && info->arps;
}

bool KindHasVoices(int kind)
{
    const KindInfo* info = kindInfo(kind);
    return info && info->voices;
}

// Puts a single '?' in place of each multi-byte UTF-8 character, so the two bytes of "é" in "Café"
// give "Caf?". The text ends early at a stray continuation byte (0x80 to 0xBF) found where a
// character should start.
std::string ToAscii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c < 0xC0)
            break;
        // The lead byte tells how many bytes follow it. Those are skipped without being looked at,
        // and a character cut off at the end of the text simply ends the loop.
        size_t follow = 5;
        if (c <= 0xDF)
            follow = 1;
        else if (c <= 0xEF)
            follow = 2;
        else if (c <= 0xF7)
            follow = 3;
        else if (c <= 0xFB)
            follow = 4;
        out += '?';
        i += follow;
    }
    return out;
}

// ---------------------------------------------------------------------------
// XS_Entry
// ---------------------------------------------------------------------------

void XS_Entry::fromArchive(const std::string& model, Archive& archive)
{
    // The record gets a stream of its own so that the loop over the trailing names can stop at the
    // end of this record and not run into the next one. Fields that the model lacks keep the value
    // they had.
    Archive record;
    record.openBufferRead(takeBody(archive));
    const bool moxf = model == kMOXF;
    if (!moxf)
        owner = record.readValue_BE(4);
    volatile_data_size = record.readValue_BE(4);
    if (!moxf)
        time = record.readValue_BE(4);
    volatile_data_offset = record.readValue_BE(4);
    // From here on the layout depends on the model: the Motif XF alone has the filter byte, and
    // the MOXF has neither the favorite byte nor a filename.
    content_number = record.readValue_BE(4);
    if (model == kMotifXF)
        filter = record.readBYTE();
    if (!moxf)
        favorite = record.readBYTE();
    content_name = record.read_cstring();
    if (moxf)
        return;
    filename = record.read_cstring();
    // The names have no count in front; they fill whatever is left of the record. They are
    // appended to the list, so the entry should start out empty.
    while (record.pos() < record.size())
        rel_filenames.push_back(record.read_cstring());
}

void XS_Entry::toArchive(const std::string& model, Archive& archive) const
{
    const bool moxf = model == kMOXF;
    // Opens the length field that fromArchive reads through takeBody. Its value is known only
    // after the names, which vary in length, are written, so putSizeBE fills it in at the end. The
    // order of fields must match fromArchive.
    archive.willPutSize();
    if (!moxf)
        archive.writeValue_BE(owner, 4);
    archive.writeValue_BE(volatile_data_size, 4);
    if (!moxf)
        archive.writeValue_BE(time, 4);
    archive.writeValue_BE(volatile_data_offset, 4);
    archive.writeValue_BE(content_number, 4);
    if (model == kMotifXF)
        archive.writeBYTE(filter);
    if (!moxf)
        archive.writeBYTE(favorite);
    archive.write_cstring(content_name);
    if (!moxf)
        archive.write_cstring(filename);
    for (const std::string& name : rel_filenames)
        archive.write_cstring(name);
    archive.putSizeBE(true);
}

std::string XS_Entry::toString() const
{
    std::string s;
    s += qv::sprintf("owner: %08X\n", owner);
    s += qv::sprintf("volatile_data_size: %d\n", static_cast<int>(volatile_data_size));
    s += qv::sprintf("time: %08X\n", time);
    s += qv::sprintf("volatile_data_offset: %08X = %d\n", volatile_data_offset, static_cast<int>(volatile_data_offset));
    s += qv::sprintf("content_number: %d (%06X)\n", static_cast<int>(content_number), content_number);
    s += qv::sprintf("filter: %b\n", filter != 0);
    s += qv::sprintf("favorite: %b\n", favorite != 0);
    s += qv::sprintf("content_name: %s\n", content_name);
    s += qv::sprintf("filename: %s\n", filename);
    s += qv::sprintf("rel_filenames: %s\n", qx<char>::join(rel_filenames, ","));
    return s;
}

XS_Patch::~XS_Patch() = default;

// ---------------------------------------------------------------------------
// XS_Keybank
// ---------------------------------------------------------------------------

int XS_Keybank::BitsOfFormat(int code)
{
    // The sample width is not stored in the record; it follows from the format code, and codes
    // without a case of their own count as 16 bits.
    switch (code) {
    case 1:
        return 12;
    case 2:
    case 3:
    case 4:
    case 6:
        return 8;
    default:
        return 16;
    }
}

// Must agree with what readRecord consumes and writeRecord produces, since readWFM and calcSizes
// multiply by it. The 68 bytes are 20 raw bytes, 12 for params and nine 32-bit values. The MOXF
// adds two gaps of 2 bytes and has 12 bytes in place of the last two values: 68 + 4 - 8 + 12 = 76.
int XS_Keybank::RecordSize(std::string_view model)
{
    return model == kMOXF ? 76 : 68;
}

// Reads the record to its end even when the result is false, so the archive then stands at the
// next record.
bool XS_Keybank::readRecord(std::string_view model, Archive& archive)
{
    const bool moxf = model == kMOXF;
    for (uint8_t& b : bytes)
        b = archive.readBYTE();
    // The value is limited to 127 in the stored bytes themselves, so writeRecord puts out the
    // limited value too.
    if (bytes[5] > 127)
        bytes[5] = 127;
    // Channels and format are now held both here and in bytes. The fields are the ones that count:
    // writeRecord puts them back over bytes 11 and 14.
    wave.channels = bytes[11];
    format = bytes[14];
    wave.bits = BitsOfFormat(format);
    if (moxf)
        archive.readData(2);
    for (uint16_t& p : params)
        p = static_cast<uint16_t>(archive.readValue_BE(2));
    // The 32-bit values are big-endian on the MOXF and little-endian on the other models, whereas
    // params above are big-endian on all of them.
    auto value = [&archive, moxf]() { return moxf ? archive.readValue_BE(4) : archive.readValue_LE(4); };
    if (moxf)
        archive.readData(2);
    const uint32_t rate = value();
    // The top bit is dropped so that the signed rate cannot be negative, but the result is judged
    // on the raw value: 0x8000AC44 stores 44100 and still returns false.
    wave.rate = static_cast<int>(rate & 0x7FFFFFFFu);
    start = value();
    loopStart = value();
    loopEnd = value();
    end = value();
    leftAddress = value();
    rightAddress = value();
    if (moxf) {
        // These 12 bytes stand where other models keep leftNumber and rightNumber. They are not
        // kept, and writeRecord writes zeros for them.
        archive.readData(12);
    } else {
        leftNumber = value();
        rightNumber = value();
    }
    // A rate of zero, or one the signed field reads as negative, cannot be
    // played.
    return rate != 0 && rate <= 0x7FFFFFFFu;
}

// Mirrors readRecord field by field, and the two must change together. The bits are not written
// because readRecord derives them from the format.
void XS_Keybank::writeRecord(std::string_view model, Archive& archive) const
{
    const bool moxf = model == kMOXF;
    // A copy is patched because the method is const. Changes made to wave.channels or format since
    // reading reach the file through these two bytes.
    std::array<uint8_t, 20> out = bytes;
    out[11] = static_cast<uint8_t>(wave.channels);
    out[14] = static_cast<uint8_t>(format);
    archive.writeData(out);
    if (moxf)
        archive.writeValue_BE(0, 2);
    for (const uint16_t p : params)
        archive.writeValue_BE(p, 2);
    if (moxf)
        archive.writeValue_BE(0, 2);
    auto value = [&archive, moxf](uint32_t v) { moxf ? archive.writeValue_BE(v, 4) : archive.writeValue_LE(v, 4); };
    for (const uint32_t v : {static_cast<uint32_t>(wave.rate), start, loopStart, loopEnd, end, leftAddress, rightAddress})
        value(v);
    if (moxf) {
        for (int k = 0; k < 3; ++k)
            archive.writeValue_BE(0, 4);
    } else {
        value(leftNumber);
        value(rightNumber);
    }
}

// Adds the bytes of both sides and divides by the bytes of one frame: 16-bit stereo with 1000
// bytes on each side gives 2000 / (2 * 2) = 500. Zero channels or fewer than 8 bits give 0 and
// avoid a division by zero.
uint32_t XS_Keybank::frames() const
{
    const long long perFrame = static_cast<long long>(wave.bits / 8) * wave.channels;
    if (perFrame <= 0)
        return 0;
    return static_cast<uint32_t>(static_cast<long long>(wave.left.size() + wave.right.size()) / perFrame);
}

// ---------------------------------------------------------------------------
// XS_DWFIM
// ---------------------------------------------------------------------------

XS_DWFIM& XS_DWFIM::operator=(const XS_DWFIM& other)
{
    // Assignment takes the references as well; copy alone leaves those of the target in place.
    if (this != &other) {
        copy(other);
        references = other.references;
    }
    return *this;
}

// Makes a deep copy: each keybank is duplicated, so later edits on one side do not show on the
// other. The references are left alone, which TakeContent for waveforms relies on.
void XS_DWFIM::copy(const XS_DWFIM& other)
{
    if (this == &other)
        return;
    // The new list is complete before the old one is replaced, so a failed allocation leaves the
    // keybanks as they were.
    std::vector<std::unique_ptr<XS_Keybank>> copies;
    copies.reserve(other.keybanks.size());
    for (const auto& kb : other.keybanks)
        copies.push_back(std::make_unique<XS_Keybank>(*kb));
    keybanks = std::move(copies);
    pitch_offset = other.pitch_offset;
}

// Counts one buffer for a mono keybank and two for a keybank of two or more channels. writeWIM
// stores this number and readWIM refuses a body that states another, so the rule must match the
// loops in both.
long long XS_DWFIM::buffersNeeded() const
{
    long long n = 0;
    for (const auto& kb : keybanks)
        n += kb->wave.channels >= 2 ? 2 : 1;
    return n;
}

// Gives the sizes of the bodies that writeWFM and writeWIM produce, without the length field in
// front of them. The leading 4 is the count and pitch offset in one and the buffer count in the
// other: three Motif XF keybanks need 4 + 3 * 68 = 208 bytes of records.
XS_DWFIM::Sizes XS_DWFIM::calcSizes(const XS_Wave& wave, std::string_view model) const
{
    Sizes s;
    s.records = static_cast<uint32_t>(4 + static_cast<size_t>(XS_Keybank::RecordSize(model)) * keybanks.size());
    if (!wave.hasImages()) {
        s.images = static_cast<uint32_t>(4 + 4 * references.size());
        return s;
    }
    // Each image costs its bytes plus 4 for its own length field. The sum is kept in 64 bits and
    // narrowed at the end.
    uint64_t images = 4;
    for (const auto& kb : keybanks) {
        images += kb->wave.left.size() + 4;
        if (kb->wave.channels >= 2)
            images += kb->wave.right.size() + 4;
    }
    s.images = static_cast<uint32_t>(images);
    return s;
}

void XS_DWFIM::writeWFM(std::string_view model, Archive& archive) const
{
    const bool moxf = model == kMOXF;
    // The count field holds 16 bits; records beyond it are not written.
    const size_t count = std::min<size_t>(keybanks.size(), 0xFFFF);
    archive.willPutSize();
    // Masking to 16 bits keeps a negative offset in two's complement: -5 is written as 0xFFFB, and
    // readWFM gets -5 back through its cast to int16_t.
    for (const unsigned v : {static_cast<unsigned>(count), static_cast<unsigned>(pitch_offset) & 0xFFFF})
        moxf ? archive.writeValue_BE(v, 2) : archive.writeValue_LE(v, 2);
    for (size_t k = 0; k < count; ++k)
        keybanks[k]->writeRecord(model, archive);
    archive.putSizeBE(true);
}

namespace {

// Writes one image as a buffer; a MOXF image of format code 0 to 2 goes out
// with its samples big-endian again (the reader's be_to_le undone).
void writeImage(Archive& archive, const XS_Keybank& kb, const Buffer& image, bool moxf)
{
    // Samples narrower than 16 bits have no byte order to turn, and the other models and formats
    // are stored just as they are held in memory.
    if (!moxf || kb.format < 0 || kb.format > 2 || kb.wave.bits < 16) {
        archive.writeBuffer_BE(image);
        return;
    }
    // Turning the bytes twice restores them, so be_to_le serves for writing as well. The temporary
    // wave needs nothing but the bits, from which the sample width comes, and channel 0 puts the
    // result in its left side even for a right image.
    AudioWave swapped;
    swapped.bits = kb.wave.bits;
    be_to_le(swapped, 0, image);
    archive.writeBuffer_BE(swapped.left);
}

} // namespace

// The body takes one of two forms, chosen by wave.hasImages(): a list of 32-bit references, or the
// images themselves. Nothing in the body marks which one it is, so readWIM makes the same test.
void XS_DWFIM::writeWIM(std::string_view model, Archive& archive, const XS_Wave& wave) const
{
    archive.willPutSize();
    if (!wave.hasImages()) {
        archive.writeValue_BE(static_cast<unsigned>(references.size()), 4);
        for (const int32_t r : references)
            archive.writeValue_BE(static_cast<unsigned>(r), 4);
    } else {
        const bool moxf = model == kMOXF;
        archive.writeValue_BE(static_cast<unsigned>(buffersNeeded()), 4);
        // The order is keybank by keybank, left before right, just as readWIM takes the buffers.
        for (const auto& kb : keybanks) {
            writeImage(archive, *kb, kb->wave.left, moxf);
            if (kb->wave.channels >= 2)
                writeImage(archive, *kb, kb->wave.right, moxf);
        }
    }
    archive.putSizeBE(true);
}

// ---------------------------------------------------------------------------
// XS_Wave
// ---------------------------------------------------------------------------

int XS_Wave::BankOf(uint32_t number, std::string_view model)
{
    // Waveform numbers run on across the banks: on the Motif XF bank 1 holds 128 numbers, and
    // banks 2 and 3 hold 2048 each. XS_Voice::elementWaveform adds the matching 128 and 2176, so
    // the two must agree. A result of 0 means no bank.
    if (model == kMotifXF) {
        if (number >= 1 && number <= 128)
            return 1;
        if (number >= 129 && number <= 2176)
            return 2;
        if (number >= 2177 && number <= 4224)
            return 3;
        return 0;
    }
    if (model == kMOXF)
        return number >= 1 && number <= 2048 ? 1 : 0;
    if (model == kMotifXS)
        return number >= 1 && number <= 1024 ? 1 : 0;
    return 0;
}

// A name alone does not count as data. A waveform fresh from init does count, because its two
// sizes are 4.
bool XS_Wave::hasData() const
{
    return wfm.volatile_data_size != 0 || wfm.volatile_data_offset != 0 || wim.volatile_data_size != 0 ||
           wim.volatile_data_offset != 0 || !dwfim.keybanks.empty();
}

// Follows the same rule as XS_DWFIM::buffersNeeded: a keybank with two or more channels counts as
// two samples.
int XS_Wave::sampleCount() const
{
    int n = 0;
    for (const auto& kb : dwfim.keybanks)
        n += kb->wave.channels >= 2 ? 2 : 1;
    return n;
}

std::string XS_Wave::info() const
{
    const XS_DWFIM::Sizes sizes = dwfim.calcSizes(*this);
    std::string s = "EWFM\n" + wfm.toString() + "\nEWIM\n" + wim.toString() + "\nDWFM - DWIM\n";
    s += qv::sprintf("pitch_offset: %d\n", dwfim.pitch_offset);
    s += qv::sprintf("keybank_count: %d\n", static_cast<int>(dwfim.keybanks.size()));
    s += qv::sprintf("sample_count: %d\n", sampleCount());
    s += qv::sprintf("DWFM size: %d\n", static_cast<int>(sizes.records));
    s += qv::sprintf("DWIM size: %d\n", static_cast<int>(sizes.images));
    s += "\n";
    return s;
}

void XS_Wave::init()
{
    setName("New Waveform");
    // 4 is the size of a body without keybanks or references, as calcSizes works it out. Being
    // nonzero, it also makes hasData true.
    wfm.volatile_data_size = 4;
    wim.volatile_data_size = 4;
}

// Drops a leading number and its colon, then trims the rest: "123:Piano" gives "Piano", while
// "Pad:1" stays whole because "Pad" is not made of digits.
std::string XS_Wave::name() const
{
    std::string text = wfm.content_name;
    const size_t colon = text.find(':');
    // The test for colon > 0 is needed because all_of is true for an empty range; without it
    // ":Piano" would lose its colon.
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](char c) { return c >= '0' && c <= '9'; }))
        text.erase(0, colon + 1);
    qx<char>::trim(text);
    return text;
}

// The name is held in both catalogue entries, and both are set so that they stay alike. name()
// reads the one in wfm.
void XS_Wave::setName(std::string_view text)
{
    const std::string ascii = ToAscii(text);
    wfm.content_name = ascii;
    wim.content_name = ascii;
}

// Waveforms have no category here: the getter gives a fixed placeholder and the setter below
// ignores its text.
std::string XS_Wave::categoryNameFull(const DeviceTables*, const std::string&) const
{
    return "??";
}

void XS_Wave::setCategoryNameFull(std::string_view, const DeviceTables*, const std::string&) {}

// Clears the names and everything hasData looks at, so hasData is false afterwards. Other entry
// fields, such as content_number, keep their values.
void XS_Wave::deleteData()
{
    wfm.content_name.clear();
    wim.content_name.clear();
    wfm.volatile_data_size = wfm.volatile_data_offset = 0;
    wim.volatile_data_size = wim.volatile_data_offset = 0;
    dwfim.keybanks.clear();
    dwfim.pitch_offset = 0;
    dwfim.references.clear();
}

// Replaces the keybanks and must run before readWIM, which depends on them. It returns false if
// the stated records do not fit in the body or if one has an unusable rate.
bool XS_Wave::readWFM(const std::string& model, Archive& archive)
{
    Archive body;
    body.openBufferRead(takeBody(archive));
    dwfim.keybanks.clear();
    dwfim.references.clear();
    dwfim.pitch_offset = 0;
    const bool moxf = model == kMOXF;
    const unsigned count = moxf ? body.readValue_BE(2) : body.readValue_LE(2);
    const unsigned pitch = moxf ? body.readValue_BE(2) : body.readValue_LE(2);
    dwfim.pitch_offset = static_cast<int16_t>(pitch);
    const long long recordSize = XS_Keybank::RecordSize(model);
    // Checked before any record is read, so the loop stays inside the body: a count of 3 on a
    // Motif XF needs 204 bytes after the head.
    if (static_cast<long long>(count) * recordSize > body.size() - body.pos())
        return false;
    dwfim.keybanks.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        auto kb = std::make_unique<XS_Keybank>();
        const bool playable = kb->readRecord(model, body);
        // The keybank is stored before the test, so after a failure the list ends with the record
        // that failed.
        dwfim.keybanks.push_back(std::move(kb));
        if (!playable)
            return false;
    }
    return true;
}

// Needs the keybanks from readWFM: their channels tell how many buffers to expect, and their
// format and bits tell how to treat the bytes.
bool XS_Wave::readWIM(const std::string& model, Archive& archive)
{
    Archive body;
    body.openBufferRead(takeBody(archive));
    dwfim.references.clear();
    const unsigned count = body.readValue_BE(4);
    if (!hasImages()) {
        // The count is a 32-bit value from the file. Widening it keeps the product from
        // overflowing, and testing it first keeps reserve from asking for more than the body can
        // fill.
        if (static_cast<long long>(count) * 4 > body.size() - body.pos())
            return false;
        dwfim.references.reserve(count);
        for (unsigned k = 0; k < count; ++k)
            dwfim.references.push_back(static_cast<int32_t>(body.readValue_BE(4)));
        return true;
    }
    // Returns before any image is touched if the buffers do not pair up with the keybanks.
    if (static_cast<long long>(count) != dwfim.buffersNeeded())
        return false;
    const bool moxf = model == kMOXF;
    for (const auto& kb : dwfim.keybanks) {
        const bool stereo = kb->wave.channels >= 2;
        const auto left = takeBody(body);
        std::span<const unsigned char> rightRead;
        if (stereo)
            rightRead = takeBody(body);
        // A right image of another length than the left is cut or padded
        // with zero bytes to the left's length.
        Buffer right;
        if (stereo) {
            right.assign(rightRead.begin(), rightRead.end());
            right.resize(static_cast<long long>(left.size()), 0);
        }
        // These MOXF images are big-endian in the file and are held little-endian in memory;
        // writeImage tests the same format codes to turn them back.
        if (moxf && kb->format >= 0 && kb->format <= 2) {
            be_to_le(kb->wave, 0, left);
            if (stereo)
                be_to_le(kb->wave, 1, right);
            else
                kb->wave.right.clear();
        } else {
            // A mono keybank has its right side emptied, since frames() adds both sides and
            // leftover bytes would raise its result.
            kb->wave.left.assign(left.begin(), left.end());
            if (stereo)
                kb->wave.right = std::move(right);
            else
                kb->wave.right.clear();
        }
    }
    return true;
}

// Copies the bytes into the chosen channel and reverses each sample in place, so 01 02 03 04 at 16
// bits becomes 02 01 04 03. wave.bits must be set beforehand. The bytes must not be a view of the
// channel being filled, because assign overwrites it.
void be_to_le(AudioWave& wave, int channel, std::span<const unsigned char> bytes)
{
    Buffer& out = channel == 0 ? wave.left : wave.right;
    out.assign(bytes.begin(), bytes.end());
    const size_t width = wave.bits > 0 ? static_cast<size_t>(wave.bits / 8) : 0;
    if (width < 2)
        return;
    // Rounds down to whole samples: of 5 bytes at 16 bits the first 4 are turned and the last
    // stays as it was copied.
    const size_t whole = bytes.size() / width * width;
    for (size_t k = 0; k < whole; k += width)
        std::reverse(out.begin() + static_cast<long>(k), out.begin() + static_cast<long>(k + width));
}

// ---------------------------------------------------------------------------
// XS_Voice
// ---------------------------------------------------------------------------

XS_Voice::XS_Voice(std::string voiceModel) : model(std::move(voiceModel)) {}

// On the MOXF the size of the data decides: 1740 is 444 + 8 * 162, the head and eight elements. On
// the other models byte 28 decides, and data too short to have it counts as normal.
bool XS_Voice::isNormal() const
{
    if (isMOXF())
        return data.size() == 1740;
    return data.size() <= 28 || data[28] == 0;
}

// Gives the place of an element without checking that it exists; elementCount does that. On a
// Motif XF element 2 starts at 408 + 2 * 148 = 704. MOXF data of neither known size gives 0 for
// every element.
int XS_Voice::elementOffset(int e) const
{
    if (isMOXF()) {
        if (isNormal())
            return 444 + 162 * e;
        if (data.size() == 3758)
            return 400 + 46 * e;
        return 0;
    }
    const int stride = (model == kS90XS || model == kMotifXF) ? 148 : 144;
    return 408 + stride * e;
}

// Must match the step used in elementOffset wherever elements lie one after another.
int XS_Voice::elementSize() const
{
    if (isMOXF()) {
        if (isNormal())
            return 162;
        if (data.size() == 3758)
            return 46;
        return 4;   // switch, bank and the two bytes of the number
    }
    return (model == kS90XS || model == kMotifXF) ? 148 : 144;
}

// The MOXF gets a fixed count for each kind of voice. The other models hold a big-endian count in
// the 4 bytes before the first element, at 404.
int XS_Voice::statedElementCount() const
{
    if (isMOXF())
        return isNormal() ? 8 : 49;
    const long long at = elementOffset(0) - 4;
    if (at < 0 || at + 4 > static_cast<long long>(data.size()))
        return 0;
    const unsigned count = ReadValue_BE(std::span(data).subspan(static_cast<size_t>(at), 4));
    // A normal voice has at most 8 elements, so a larger count is taken as invalid and gives 0.
    if (isNormal() && count > 8)
        return 0;
    return static_cast<int>(std::min<unsigned>(count, 0x7FFFFFFF));
}

// Returns -1 for a voice without data, as distinct from 0 for one whose elements are missing.
int XS_Voice::elementCount() const
{
    if (!hasData())
        return -1;
    const int stated = statedElementCount();
    // Only the elements whose bytes lie inside the data count.
    const long long size = static_cast<long long>(data.size());
    if (isMOXF() && !isNormal() && data.size() != 3758)
        return size >= elementSize() ? stated : 0;   // every element shares the same bytes
    // A Motif XS voice of 840 bytes that states 4 elements gives 3: the third ends at 408 + 3 *
    // 144 = 840, and a fourth would need 984.
    int fitting = 0;
    while (fitting < stated && elementOffset(fitting) + static_cast<long long>(elementSize()) <= size)
        ++fitting;
    return fitting;
}

// Returns the waveform number in the running count of XS_Wave::BankOf, or 0 if the element is
// absent, switched off or uses a bank not handled here.
int XS_Voice::elementWaveform(int e) const
{
    if (!hasData() || e < 0 || e >= elementCount())
        return 0;
    const size_t off = static_cast<size_t>(elementOffset(e));
    const size_t switchAt = static_cast<size_t>(elementSwitchOffset(e));
    if (data[switchAt] == 0)
        return 0;
    if (isMOXF()) {
        const uint8_t bank = data[off + 1];
        if (bank != 1)
            return 0;
        return ReadMidiValue(std::span<const uint8_t>(data.data() + off + 2, 2));
    }
    const uint8_t bank = data[off + 5];
    const bool xf = model == kMotifXF;
    // The number is read from the same distance before the end of the element in both layouts: 148
    // - 144 and 144 - 140 are both 4.
    const size_t numberAt = off + ((model == kS90XS || xf) ? 144 : 140);
    const int stored = static_cast<int>(ReadValue_LE(std::span<const unsigned char>(data.data() + numberAt, 2)));
    // The stored number starts again in each bank, so the size of the banks before it is added: 5
    // in bank 3 of a Motif XF gives 5 + 2176 = 2181, which BankOf places in bank 3 again.
    if (bank == 1 && (xf || model == kMotifXS))
        return stored;
    if (xf && bank == 2)
        return stored + 128;
    if (xf && bank == 3)
        return stored + 2176;
    return 0;
}

std::string XS_Voice::name() const
{
    if (!hasData())
        return {};
    const size_t from = static_cast<size_t>(nameOffset());
    if (from >= data.size())
        return {};
    // The name field is 20 bytes; data that ends inside it gives a shorter name.
    const size_t n = std::min<size_t>(20, data.size() - from);
    return ReadText(std::span<const unsigned char>(data.data() + from, n));
}

void XS_Voice::setName(std::string_view text)
{
    if (!hasData())
        return;
    // Converting first means that the cut to 20 cannot split a multi-byte character. Shorter names
    // are padded with zero bytes, which wipes the rest of the old name.
    std::string field = ToAscii(text);
    field.resize(20, '\0');
    const size_t from = static_cast<size_t>(nameOffset());
    // Writes within the existing bytes and does not extend the data, whose size tells the kinds of
    // MOXF voice apart.
    for (size_t k = 0; k < 20 && from + k < data.size(); ++k)
        data[from + k] = static_cast<unsigned char>(field[k]);
}

std::string XS_Voice::categoryNameFull(const DeviceTables* tables, const std::string&) const
{
    if (!hasData() || !tables)
        return {};
    const size_t at = static_cast<size_t>(categoryOffset());
    const int first = at < data.size() ? data[at] : 0;
    const int second = at + 1 < data.size() ? data[at + 1] : 0;
    // The two bytes form one key: 3 and 5 give 128 * 3 + 5 = 389. If the full table has no text
    // for it, the first byte alone is looked up among the main categories.
    std::string text = tables->printData("CATEGORIES_FULL", 128 * first + second);
    if (text.empty())
        text = tables->printData("CATEGORIES", first);
    return text;
}

void XS_Voice::setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string&)
{
    if (!hasData() || !tables)
        return;
    // The text must be one from CATEGORIES_FULL; otherwise the voice stays unchanged. The key is
    // split the opposite way from the getter: 389 gives 389 / 128 = 3 and 389 % 128 = 5.
    const int key = tables->getPrintedData("CATEGORIES_FULL", text);
    if (key == -1)
        return;
    const size_t at = static_cast<size_t>(categoryOffset());
    if (at < data.size())
        data[at] = static_cast<unsigned char>(key / 128 % 128);
    if (at + 1 < data.size())
        data[at + 1] = static_cast<unsigned char>(key % 128);
}

// Loads starting data according to the model and entry.content_number, so both must be set first.
// Models without a prefix and other number ranges leave the data as it is.
void XS_Voice::init()
{
    // Dropping the low 12 bits leaves the range that tells a normal voice from a drum kit:
    // 0x3F2005 becomes 0x3F2000 and loads the drum kit.
    const uint32_t kindBits = entry.content_number & 0xFFF000;
    const char* prefix = nullptr;
    if (model == kMotifXF)
        prefix = "x3v";
    else if (model == kMOXF)
        prefix = "x6v";
    else if (model == kMotifXS)
        prefix = "x0v";
    if (!prefix)
        return;
    if (kindBits == 0x3F0000)
        data = LoadResourceBuffer(std::string(prefix) + "_voice.bin");
    else if (kindBits == 0x3F2000)
        data = LoadResourceBuffer(std::string(prefix) + "_drumkit.bin");
}

std::string XS_Voice::info() const
{
    return model + "\n\n" + entry.toString() + qv::sprintf("\ndvce size = %d", static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// Banks
// ---------------------------------------------------------------------------

int BankOfPatch(const XS_Wave& wave, const std::string& model)
{
    return XS_Wave::BankOf(wave.number(), model);
}

int BankOfPatch(const XS_Voice& voice, const std::string&)
{
    // The bank is bits 8 to 23 of the number, and the low byte is the place within it: 0x3F0105
    // gives bank 0x3F01.
    return static_cast<int>((voice.number() >> 8) & 0xFFFF);
}

int BankOfPatch(const XS_Arp&, const std::string&)
{
    return 0;
}

// Takes both entries, the keybanks and the pitch offset. The target keeps its own references,
// because this goes through copy and not through assignment.
void TakeContent(XS_Wave& to, const XS_Wave& from)
{
    to.wfm = from.wfm;
    to.wim = from.wim;
    to.dwfim.copy(from.dwfim);
}

void TakeContent(XS_Voice& to, const XS_Voice& from)
{
    to.entry = from.entry;
    to.data = from.data;
    // The model must go along with the data, since the element offsets and sizes are worked out
    // from it.
    to.model = from.model;
}

void TakeContent(XS_Arp& to, const XS_Arp& from)
{
    to = from;
}

void EmptyContent(XS_Wave& item)
{
    item.deleteData();
}

// Clears just the voice bytes; the catalogue entry and the model stay.
void EmptyContent(XS_Voice& item)
{
    item.data.clear();
}

void EmptyContent(XS_Arp& item)
{
    item.entry.volatile_data_size = 0;
    item.entry.volatile_data_offset = 0;
    item.dataSize = 0;
}

} // namespace motif_xs
