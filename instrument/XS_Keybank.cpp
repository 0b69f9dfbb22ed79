/*
 * Turns 64-byte header records and length-prefixed sample buffers into keybanks and back, for one
 * keybank and for all keybanks of a waveform. The header records come first: they set the channel
 * count and format that decide how many buffers loadWIM reads and how it treats them, so readWFM
 * must run before readWIM. Writing has the same split, and imageCount, calcSizes and both writers
 * share the Writes filter, so that counts, sizes and bytes agree. Data that no record claims is
 * kept beside the keybanks and written after them. The rest derives lengths, levels and texts from
 * the header fields.
 */
#include "instrument/XS_Keybank.h"

#include "core/Archive.h"
#include "core/BufferT.h"
#include "core/Formatter.h"
#include "core/NoteNames.h"
#include "instrument/XS_ItemReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <span>
#include <utility>

namespace {

using Record = std::array<unsigned char, XS_Keybank::RECORD_SIZE>;

// Reads two bytes with the high one first: 01 02 gives 258. The offset must leave both bytes
// inside the record, since subspan does not check it.
uint16_t be16(const Record& r, size_t at)
{
    return static_cast<uint16_t>(ReadValue_BE(std::span(r).subspan(at, 2)));
}

// Four bytes with the low one first, the order of the record's 32-bit fields. The last valid
// offset is 60.
uint32_t le32(const Record& r, size_t at)
{
    return ReadValue_LE(std::span(r).subspan(at, 4));
}

// Counterpart of be16: a field must use the same offset and byte order in LoadWFM and StoreWFM to
// survive a round trip.
void putBE16(Record& r, size_t at, uint16_t v)
{
    WriteValue_BE(std::span(r).subspan(at, 2), v);
}

void putLE32(Record& r, size_t at, uint32_t v)
{
    WriteValue_LE(std::span(r).subspan(at, 4), v);
}

} // namespace

// Rate and bits are saved first because the assignment replaces the whole object, audio included.
// The assignment also clears keptTag, so a keybank that was reset no longer counts as the one the
// file held.
void XS_Keybank::reset()
{
    const int rate = audio.rate;
    const int bits = audio.bits;
    *this = XS_Keybank();
    audio.rate = rate;
    audio.bits = bits;
}

// Fills the header fields before it checks the record, so after a false return they already hold
// the refused record's values. Sample buffers are not touched.
bool XS_Keybank::LoadWFM(XS_Keybank& k, const std::string&, Archive& archive)
{
    // Starts as zeros, so bytes that a shorter read does not supply count as 0. If byte 11 is
    // among them, the channel count is 0 and the record is refused.
    Record r{};
    const auto bytes = archive.readData(RECORD_SIZE);
    std::copy(bytes.begin(), bytes.end(), r.begin());

    k.note_lo = r[0];
    k.note_hi = r[1];
    // A low velocity of 0 is raised to 1, the lowest value that fromSample gives as well.
    k.velo_lo = r[2] <= 1 ? 1 : r[2];
    k.velo_hi = r[3];
    k.volume = r[4];
    // Only the low seven bits count: 192 becomes 64. This keeps the pan within 0 to 127, the range
    // toKeybank scales by 127.
    k.pan = r[5] & 0x7F;
    k.protect_id = r[6];
    k.dummy = r[7];
    k.note_center = r[8];
    k.xk_coarse = r[9];
    k.xk_fine = r[10];
    // Held in a local until it is checked, because the audio's channel count decides how many
    // buffers are read and written.
    const int channels = r[11];
    k.loop_tune = r[12];
    k.play_from = r[13];
    // Goes through setFormat rather than a plain assignment, so that audio.bits follows the code;
    // the frame arithmetic depends on it.
    k.setFormat(r[14]);
    k.play_mode = r[15];
    k.scramble = r[16];
    k.WXC_pitch_up_limit = r[17];
    k.nibble_hi = r[18] >> 4;
    k.wave_address_select = r[19];
    k.SWX_loop_start = be16(r, 20);
    k.WXC_z1 = be16(r, 22);
    k.WXC_z2 = be16(r, 24);
    k.WXC_z3 = be16(r, 26);
    k.WXC_coef1 = be16(r, 28);
    k.WXC_coef2 = be16(r, 30);
    k.WXC_coef3 = be16(r, 32);
    k.WXC_dummy = be16(r, 34);
    const uint32_t rate = le32(r, 36);
    k.start_point = le32(r, 40);
    // The loop point is split: its low four bits sit in the low half of byte 18, the rest at
    // offset 44. With 62 at offset 44 and 8 in the nibble it is 62 * 16 + 8 = 1000.
    k.loop_point = (le32(r, 44) << 4) | (r[18] & 0x0F);
    // The record holds the last frame, the field the frame after it: 999 is read as 1000. A stored
    // 0xFFFFFFFF wraps to 0, which is also what an end point of 0 is written as.
    k.end_point = le32(r, 48) + 1;
    k.wave_top_address = le32(r, 52);
    k.wave_id = le32(r, 56);
    k.sample_size = le32(r, 60);

    // Frame arithmetic divides by the channel count: only mono and stereo
    // records are taken.
    if (channels != 1 && channels != 2)
        return false;
    // A rate of zero, or one the signed field reads as negative, cannot be
    // played.
    if (rate == 0 || rate > 0x7FFFFFFFu)
        return false;
    // Set only once both checks have passed, so a refused record leaves the previous rate and
    // channel count in place.
    k.audio.rate = static_cast<int>(rate);
    k.audio.channels = channels;
    return true;
}

// Mirrors LoadWFM offset by offset; a change to one needs the same change in the other. Both
// records of a stereo keybank carry the same fields except for the wave id, which is one higher in
// the second.
void XS_Keybank::StoreWFM(const XS_Keybank& k, const std::string&, Archive& archive, bool second)
{
    Record r{};
    r[0] = k.note_lo;
    r[1] = k.note_hi;
    r[2] = k.velo_lo;
    r[3] = k.velo_hi;
    r[4] = k.volume;
    r[5] = k.pan;
    r[6] = k.protect_id;
    r[7] = k.dummy;
    r[8] = k.note_center;
    r[9] = k.xk_coarse;
    r[10] = k.xk_fine;
    r[11] = static_cast<unsigned char>(k.audio.channels);
    r[12] = k.loop_tune;
    r[13] = k.play_from;
    r[14] = k.format;
    r[15] = k.play_mode;
    r[16] = k.scramble;
    r[17] = k.WXC_pitch_up_limit;
    // Byte 18 is shared: nibble_hi fills the upper half and the loop point's low four bits the
    // lower. For a loop point of 1000 the nibble is 8, and 62 goes to offset 44.
    r[18] = static_cast<unsigned char>((k.nibble_hi << 4) | (k.loop_point & 0x0F));
    r[19] = k.wave_address_select;
    putBE16(r, 20, k.SWX_loop_start);
    putBE16(r, 22, k.WXC_z1);
    putBE16(r, 24, k.WXC_z2);
    putBE16(r, 26, k.WXC_z3);
    putBE16(r, 28, k.WXC_coef1);
    putBE16(r, 30, k.WXC_coef2);
    putBE16(r, 32, k.WXC_coef3);
    putBE16(r, 34, k.WXC_dummy);
    putLE32(r, 36, static_cast<uint32_t>(k.audio.rate));
    putLE32(r, 40, k.start_point);
    putLE32(r, 44, k.loop_point >> 4);
    putLE32(r, 48, k.end_point - 1);
    putLE32(r, 52, k.wave_top_address);
    putLE32(r, 56, second ? k.wave_id + 1 : k.wave_id);
    putLE32(r, 60, k.sample_size);
    archive.writeData(r);
}

// The first record's channel count decides whether a second one is read. The second goes over the
// same fields, and if it is refused the whole load fails.
bool XS_Keybank::loadWFM(const std::string& model, Archive& archive)
{
    if (!LoadWFM(*this, model, archive))
        return false;
    if (audio.channels >= 2)
        return LoadWFM(*this, model, archive);
    return true;
}

void XS_Keybank::storeWFM(const std::string& model, Archive& archive) const
{
    StoreWFM(*this, model, archive, false);
    if (audio.channels >= 2)
        StoreWFM(*this, model, archive, true);
}

namespace {

// Reads a buffer; false when the data ends before its stated length.
bool readWholeBuffer(Archive& archive, Buffer& out)
{
    // The length is read ahead and the position put back, because readBuffer_BE reads the length
    // itself. The sum is done in 64 bits, so a huge length cannot wrap: at position 100, a stated
    // length of 50 needs 154 bytes, and an archive of 140 gives false.
    const long long at = archive.pos();
    const long long stated = archive.readValue_BE(4);
    archive.seek(at);
    archive.readBuffer_BE(out);
    return at + 4 + stated <= archive.size();
}

} // namespace

// Needs the channel count and format from loadWFM. The steps build on each other: both buffers are
// read, then evened out, then tested for being empty, and only then are the points limited.
bool XS_Keybank::loadWIM(const std::string&, Archive& archive)
{
    bool whole = readWholeBuffer(archive, audio.left);
    if (audio.channels >= 2) {
        // The call stands before the && so that the right buffer is read even when the left one
        // was cut short; otherwise the archive would stay in front of it.
        whole = readWholeBuffer(archive, audio.right) && whole;
        // Every reader of a stereo keybank takes its frames from both
        // channels at once: a channel that the data cuts short (or that a
        // damaged length lets run into what follows) is made up with silence
        // to the length of the other, so that the audio read stays. No
        // reader takes frames of compressed data, whose two channels may
        // differ in length: its bytes stay as they are.
        if (!isCompressed()) {
            // With 800 bytes on the left and 600 on the right, the right channel gains 200 zero
            // bytes and both hold 800.
            const size_t bytes = std::max(audio.left.size(), audio.right.size());
            audio.left.resize(bytes, 0);
            audio.right.resize(bytes, 0);
        }
    } else {
        // Drops a right channel left from earlier contents, which sampleSize would otherwise count
        // as part of the mono audio.
        audio.right.clear();
    }
    // A record whose sample data is not there at all keeps its length and
    // points, to be written back with it.
    sampleDataMissing = sample_size > 0 && audio.left.empty() && audio.right.empty();
    // The points of a keybank cut short lie in audio that is not there.
    if (!whole && !isCompressed() && !sampleDataMissing) {
        // Counted after the channels were evened out, so the added silence is part of the length.
        // With 500 frames, an end point of 800 becomes 500 and a start point of 20 stays.
        const uint32_t frames = sampleLength();
        for (uint32_t* point : {&start_point, &loop_point, &end_point})
            *point = std::min(*point, frames);
    }
    return whole;
}

void XS_Keybank::storeWIM(const std::string&, Archive& archive) const
{
    // A file stream takes the audio from where it lies: every store closes or
    // syncs its stream before the keybank can change.
    archive.writeBufferByReference_BE(audio.left);
    if (audio.channels >= 2)
        archive.writeBufferByReference_BE(audio.right);
}

// Codes without a case of their own, both 16-bit ones and unknown ones included, give 16. The
// compressed formats give 8, though their bytes are not samples.
int XS_Keybank::BitsOfFormat(int code)
{
    switch (code) {
    case Linear12:
        return 12;
    case Linear8:
    case LPC:
    case WXC:
    case Signed8:
        return 8;
    default:
        return 16;
    }
}

// The cast keeps unknown codes as they are, since the enum's fixed 8-bit type can hold them; they
// are then written back unchanged.
void XS_Keybank::setFormat(int code)
{
    format = static_cast<XS_Format>(code);
    audio.bits = BitsOfFormat(code);
}

void XS_Keybank::setKeybankBits(int bits)
{
    audio.bits = bits;
    if (bits == 16)
        format = Default16;
}

uint32_t XS_Keybank::sampleSize() const
{
    return static_cast<uint32_t>(audio.left.size() + audio.right.size());
}

// Divides the bytes of both channels by the size of one frame across all channels: 16-bit stereo
// has 4-byte frames, so 400 bytes on each side make 800 / 4 = 200 frames. A frame size of 0 gives
// 0 instead of a division by zero.
uint32_t XS_Keybank::sampleLength() const
{
    const int frame = audio.bits / 8 * audio.channels;
    return frame > 0 ? sampleSize() / static_cast<uint32_t>(frame) : 0;
}

// Each step is 0.375 dB on a scale where 40 dB is a factor of ten. Code 255 gives 0 dB and so 1.0;
// code 223 lies 12 dB lower and gives about 0.5. fromSample applies the inverse, so both must use
// the same constants.
double XS_Keybank::Amplitude(int v)
{
    return std::pow(10.0, (v * db_step_ + db_min_) / 40.0);
}

double XS_Keybank::amplitude() const
{
    return Amplitude(volume);
}

std::string XS_Keybank::printFormat() const
{
    switch (format) {
    case Linear16:
    case Default16:
        return "16bit";
    case Linear12:
        return "12bit";
    case Linear8:
    case Signed8:
        return "8bit";
    case LPC:
        return "LPC";
    case WXC:
        return "WXC";
    }
    // Reached for codes outside the enum, which are shown as their number.
    return std::to_string(int(format));
}

std::string XS_Keybank::printPlayMode() const
{
    switch (play_mode) {
    case 0:
        return "loop";
    case 1:
        return "one shot";
    case 2:
        return "reverse";
    default:
        return std::to_string(int(play_mode));
    }
}

std::string XS_Keybank::printType() const
{
    const int ch = audio.channels;
    const std::string channels = ch == 1 ? "mono" : ch == 2 ? "stereo" : qv::sprintf("%dch", ch);
    return qv::sprintf("%dHz  %s  %s", audio.rate, printFormat(), channels);
}

// Lists the fields in record order, with the channel count at its place as sample_blocks.
// Amplitude and the final frame count are derived, not stored.
std::string XS_Keybank::info() const
{
    std::string s;
    s += qv::sprintf("audio type: %s\n", printType());
    s += qv::sprintf("audio frame_size: %d\n", audio.bits / 8 * audio.channels);
    s += qv::sprintf("audio L size: %d (%s)\n", int(audio.left.size()), PrintBufferWithLimit(audio.left, 8));
    s += qv::sprintf("audio R size: %d (%s)\n", int(audio.right.size()), PrintBufferWithLimit(audio.right, 8));
    s += qv::sprintf("note_lo: %d\n", note_lo);
    s += qv::sprintf("note_hi: %d\n", note_hi);
    s += qv::sprintf("velo_lo: %d\n", velo_lo);
    s += qv::sprintf("velo_hi: %d\n", velo_hi);
    s += qv::sprintf("volume: %d\n", volume);
    s += qv::sprintf("amplitude: %s\n", amplitude());
    s += qv::sprintf("pan: %d\n", pan);
    s += qv::sprintf("protect_id: %d\n", protect_id);
    s += qv::sprintf("dummy: %d\n", dummy);
    s += qv::sprintf("note_center: %d %s\n", note_center, PrintNote(note_center));
    s += qv::sprintf("xk_coarse: %d\n", xk_coarse);
    s += qv::sprintf("xk_fine: %d\n", xk_fine);
    s += qv::sprintf("sample_blocks: %d\n", audio.channels);
    s += qv::sprintf("loop_tune: %d\n", loop_tune);
    s += qv::sprintf("play_from: %d\n", play_from);
    s += qv::sprintf("format: %d\n", int(format));
    s += qv::sprintf("play_mode: %d\n", play_mode);
    s += qv::sprintf("scramble: %d\n", scramble);
    s += qv::sprintf("WXC_pitch_up_limit: %d\n", WXC_pitch_up_limit);
    s += qv::sprintf("wave_address_select: %d\n", wave_address_select);
    s += qv::sprintf("SWX_loop_start: %d\n", SWX_loop_start);
    s += qv::sprintf("WXC_z1: %d\n", WXC_z1);
    s += qv::sprintf("WXC_z2: %d\n", WXC_z2);
    s += qv::sprintf("WXC_z3: %d\n", WXC_z3);
    s += qv::sprintf("WXC_coef1: %d\n", WXC_coef1);
    s += qv::sprintf("WXC_coef2: %d\n", WXC_coef2);
    s += qv::sprintf("WXC_coef3: %d\n", WXC_coef3);
    s += qv::sprintf("WXC_dummy: %d\n", WXC_dummy);
    s += qv::sprintf("sample_rate: %d\n", audio.rate);
    s += qv::sprintf("start_point: %d\n", start_point);
    s += qv::sprintf("loop_point: %d\n", loop_point);
    s += qv::sprintf("end_point: %d\n", end_point);
    s += qv::sprintf("wave_top_address: %d\n", wave_top_address);
    s += qv::sprintf("wave_id: %d (%08X)\n", wave_id, wave_id);
    s += qv::sprintf("sample_size: %d\n", sample_size);
    s += qv::sprintf("#sampleLength(): %d\n", sampleLength());
    return s;
}

// ---------------------------------------------------------------------------
// XS_DWFIM
// ---------------------------------------------------------------------------

bool XS_DWFIM::readWFM(const std::string& model, Archive& archive)
{
    keybanks.deleteAll();
    pitchOffset = 0;
    // The reader's span starts here, after the size field, so the count and pitch offset are part
    // of the size.
    const unsigned int size = archive.readValue_BE(4);
    XS_ItemReader in(archive, size);
    in.readLE(2); // record count: the records themselves tell
    pitchOffset = static_cast<int>(in.readLE(2));
    // LoadWFM reads from the archive directly, and the reader measures what is left on that same
    // archive. A rest shorter than one record is passed over by finish.
    while (in.left() >= XS_Keybank::RECORD_SIZE) {
        auto* k = new XS_Keybank();
        // Added to the list before its record is read, so the list already owns it if the load
        // fails; the refused keybank then stays in the list.
        keybanks.push_back(k);
        if (!XS_Keybank::LoadWFM(*k, model, archive)) {
            in.finish();
            return false;
        }
        // A second record is read only if a whole one is left. A stereo keybank at a cut end
        // therefore keeps the fields of its first record and stays stereo.
        if (k->audio.channels == 2 && in.left() >= XS_Keybank::RECORD_SIZE &&
            !XS_Keybank::LoadWFM(*k, model, archive)) {
            in.finish();
            return false;
        }
    }
    in.finish();
    return true;
}

int XS_DWFIM::readWIM(const std::string& model, Archive& archive, long long limit)
{
    const long long start = archive.pos();
    const long long size = archive.readValue_BE(4);
    const long long count = archive.readValue_BE(4);
    // The size field does not count its own four bytes, hence the 4: an item at 1000 with size 500
    // ends at 1504, or earlier where the data or the limit ends.
    long long end = std::min(start + 4 + size, archive.size());
    if (limit >= 0)
        end = std::min(end, limit);
    // Both tests are needed: a buffer with a stated length of 0 is read whole, yet the keybank may
    // lack its sample data.
    int incomplete = 0;
    for (XS_Keybank* k : keybanks)
        if (!k->loadWIM(model, archive) || k->sampleDataMissing)
            ++incomplete;
    // What the keybanks did not take belongs to records that were not found.
    unclaimedImages.clear();
    unclaimedImageCount = 0;
    if (archive.pos() < end) {
        const auto rest = archive.readData(end - archive.pos());
        unclaimedImages.assign(rest.begin(), rest.end());
        // Unsigned on purpose, so that the sum in writeWIM gives the original count back. A count
        // of 5 with 3 buffers taken leaves 2; a count of 1 leaves 2^32 - 2, and adding 3 wraps to
        // 1 again.
        unclaimedImageCount = static_cast<uint32_t>(count) - static_cast<uint32_t>(imageCount());
    }
    return incomplete;
}

void XS_DWFIM::writeWFM(const std::string& model, Archive& archive, bool whole) const
{
    archive.willPutSize();
    archive.writeValue_LE(static_cast<unsigned int>(imageCount(whole)), 2);
    archive.writeValue_LE(static_cast<unsigned int>(pitchOffset), 2);
    for (const XS_Keybank* k : keybanks)
        if (Writes(*k, whole))
            k->storeWFM(model, archive);
    archive.putSizeBE(true);
}

void XS_DWFIM::writeWIM(const std::string& model, Archive& archive, bool whole) const
{
    archive.willPutSize();
    archive.writeValue_BE(static_cast<uint32_t>(imageCount(whole)) + (whole ? 0 : unclaimedImageCount), 4);
    for (const XS_Keybank* k : keybanks)
        if (Writes(*k, whole))
            k->storeWIM(model, archive);
    if (!whole && !unclaimedImages.empty())
        archive.writeData(unclaimedImages);
    archive.putSizeBE(true);
}

// Must match what the two writers put out. The leading 4 is count plus pitch offset in one item
// and the count alone in the other. A mono keybank of 1000 bytes and a stereo one of 500 per side
// give 4 + 3 * 64 = 196 and 4 + 1004 + 2 * 504 = 2016.
void XS_DWFIM::calcSizes(int& wfmSize, int& wimSize, bool whole) const
{
    wfmSize = 4 + XS_Keybank::RECORD_SIZE * imageCount(whole);
    long long wim = 4 + (whole ? 0 : static_cast<long long>(unclaimedImages.size()));
    for (const XS_Keybank* k : keybanks) {
        if (!Writes(*k, whole))
            continue;
        wim += 4 + static_cast<long long>(k->audio.left.size());
        if (k->isStereo())
            wim += 4 + static_cast<long long>(k->audio.right.size());
    }
    wimSize = static_cast<int>(wim);
}

int XS_DWFIM::imageCount(bool whole) const
{
    int n = 0;
    for (const XS_Keybank* k : keybanks)
        if (Writes(*k, whole))
            n += k->isStereo() ? 2 : 1;
    return n;
}

void XS_DWFIM::copy(const XS_DWFIM& other)
{
    // Without this check the next step would delete the keybanks about to be copied.
    if (&other == this)
        return;
    keybanks.deleteAll();
    pitchOffset = other.pitchOffset;
    // The copies start with a kept tag of 0, because copying a tag never passes its number on.
    for (const XS_Keybank* k : other.keybanks)
        keybanks.push_back(new XS_Keybank(*k));
    unclaimedImages = other.unclaimedImages;
    unclaimedImageCount = other.unclaimedImageCount;
    recordsMissing = other.recordsMissing;
}

// The keybank objects change owner without being copied, so pointers to them and their kept tags
// stay valid.
void XS_DWFIM::take(XS_DWFIM& other) noexcept
{
    if (&other == this)
        return;
    pitchOffset = std::exchange(other.pitchOffset, 0);
    keybanks = std::move(other.keybanks);
    unclaimedImages = std::move(other.unclaimedImages);
    // Makes sure that the source ends up empty whatever the move left in it. On the same object
    // this would wipe the images, which the check at the top prevents.
    other.unclaimedImages.clear();
    unclaimedImageCount = std::exchange(other.unclaimedImageCount, 0);
    recordsMissing = std::exchange(other.recordsMissing, false);
}

void XS_DWFIM::reset()
{
    keybanks.deleteAll();
    pitchOffset = 0;
    unclaimedImages.clear();
    unclaimedImageCount = 0;
    recordsMissing = false;
}

std::string XS_DWFIM::toString() const
{
    int wfm = 0, wim = 0;
    calcSizes(wfm, wim);
    std::string s;
    s += qv::sprintf("DWFM size: %d\n", wfm);
    s += qv::sprintf("DWIM size: %d\n", wim);
    s += qv::sprintf("image_count: %d\n", imageCount());
    s += qv::sprintf("pitch_offset: %d\n", pitchOffset);
    s += qv::sprintf("keybank_count: %d\n", int(keybanks.size()));
    return s;
}
