#pragma once
// XS_Keybank: one mono or stereo sample of a waveform with its key and
// velocity zone and its playback settings, stored in a file as one 64-byte
// header record per channel (DWFM item) and the sample bytes (DWIM item).
// XS_DWFIM: the keybanks of one waveform with the word the DWFM item carries
// beside them, and both item bodies.
//
// The record is little-endian except for its eight 16-bit words, which are
// big-endian like the rest of the container; item sizes, counts and buffer
// lengths are big-endian too, except the DWFM record count and pitch offset.
#include "audio/AudioWave.h"
#include "core/BufferT.h"
#include "core/Vector.h"
#include "instrument/XS_KeptTag.h"

#include <cstdint>
#include <string>

class Archive;
class Sample;
struct Keybank;

class XS_Keybank
{
public:
    // Audio format code (record byte 14); any other code is kept as it is.
    enum XS_Format : uint8_t {
        Linear16 = 0,
        Linear12 = 1,
        Linear8 = 2,
        LPC = 3,
        WXC = 4,
        Default16 = 5, // every keybank this program makes
        Signed8 = 6,
    };

    // Scale of the level code, in decibels.
    static constexpr double db_min_ = -95.625;
    static constexpr double db_step_ = 0.375;
    static constexpr int RECORD_SIZE = 64;

    XS_Keybank() = default;

    // 44100 Hz, mono, 16 bits, no samples by default.
    AudioWave audio;

    uint8_t note_lo = 0;
    uint8_t note_hi = 127;
    uint8_t velo_lo = 1;
    uint8_t velo_hi = 127;
    uint8_t volume = 255;
    uint8_t pan = 64;
    uint8_t protect_id = 0;
    uint8_t dummy = 255;
    uint8_t note_center = 60;
    uint8_t xk_coarse = 64;
    uint8_t xk_fine = 64;
    uint8_t loop_tune = 0;
    uint8_t play_from = 2;
    uint8_t play_mode = 1;
    uint8_t scramble = 0;
    uint8_t WXC_pitch_up_limit = 0;
    uint8_t nibble_hi = 0;
    uint8_t wave_address_select = 1;
    uint16_t SWX_loop_start = 0;
    uint16_t WXC_z1 = 0, WXC_z2 = 0, WXC_z3 = 0;
    uint16_t WXC_coef1 = 0, WXC_coef2 = 0, WXC_coef3 = 0;
    uint16_t WXC_dummy = 255;
    uint32_t start_point = 0;
    uint32_t loop_point = 0;
    uint32_t end_point = 0;
    uint32_t wave_top_address = 0;
    uint32_t wave_id = 0;
    uint32_t sample_size = 0;
    XS_Format format = Default16;
    // The file gave this keybank's record but none of its sample data (its
    // image item was not found, or its buffers are empty although the
    // record gives it frames). It has no frames to draw, play or edit; its
    // record, length and points included, is written back as it was read,
    // so that the data can still be put back with it.
    bool sampleDataMissing = false;
    // Which keybank of a damaged file this is (0 for none).
    XS_KeptTag keptTag;

    // Header fields to their defaults, mono, no samples; rate and bits stay.
    void reset();

    // ---- Records -------------------------------------------------------------
    // Reads one 64-byte record over every header field, the channel count,
    // the sample rate and the format. False, with the record consumed, when
    // the record's channel count is neither 1 nor 2.
    static bool LoadWFM(XS_Keybank& keybank, const std::string& model, Archive& archive);
    // Writes one record; `second` for the second record of a stereo keybank.
    static void StoreWFM(const XS_Keybank& keybank, const std::string& model, Archive& archive, bool second);
    // The one or two records of this keybank (the second read wins).
    bool loadWFM(const std::string& model, Archive& archive);
    void storeWFM(const std::string& model, Archive& archive) const;
    // The left buffer and, for stereo, the right one: each a 4-byte
    // big-endian length and its bytes (cut to the data left); the shorter
    // channel of a stereo keybank that is not compressed is made up with
    // silence to the other's length (compressed bytes are carried as they
    // are). False when the data ends before a buffer's stated length; the
    // points of such a keybank are then brought within the frames read,
    // unless it holds no sample data at all (sampleDataMissing).
    bool loadWIM(const std::string& model, Archive& archive);
    // A file stream may take the audio from where it lies up to its next
    // sync(), close() or open: the keybank must not change until then.
    void storeWIM(const std::string& model, Archive& archive) const;

    // ---- Format ----------------------------------------------------------------
    void setFormat(int code);
    int getFormat() const { return format; }
    // Sets the bits per sample; 16 also sets the format 5.
    void setKeybankBits(int bits);
    // The bits per sample of a format code.
    static int BitsOfFormat(int code);
    bool isCompressed() const { return format == LPC || format == WXC; }
    // Compressed audio, and a keybank without its sample data, are not
    // edited.
    bool isEditable() const { return !isCompressed() && !sampleDataMissing; }
    bool isProtected() const { return protect_id != 0; }
    bool isStereo() const { return audio.channels >= 2; }

    // Bytes of both channels, and the length in frames.
    uint32_t sampleSize() const;
    uint32_t sampleLength() const;
    // The linear amplitude of the level code.
    double amplitude() const;
    static double Amplitude(int volume);

    // ---- Texts -------------------------------------------------------------------
    std::string printFormat() const;
    std::string printPlayMode() const;
    std::string printType() const;
    std::string info() const;

    // ==== Sample operations (XS_KeybankSample.cpp) ============================
    // Which channel the conversion to mono keeps.
    enum StereoToMono { MixBoth = 0, LeftOnly = 1, RightOnly = 2 };

    // Takes over the sample's audio (the sample gives it up) and sets every
    // header field from its zone.
    void fromSample(Sample& sample);
    // Recomputes sample_size and brings the points into range, shifting the
    // audio so that end_point is a multiple of 16 frames; returns the frame
    // count. A compressed keybank, one without its sample data, or one whose
    // frame width is 0, is left alone (its sample_size is returned).
    uint32_t validateLength();
    // The most bytes of silence validateLength puts before a channel's audio
    // (15 frames of 32-bit samples).
    static constexpr size_t kMaxFrontPad = 15 * 4;
    bool isFormatSupported() const { return audio.bits == 16; }

    // The clipboard form: the model name, the records and the buffers.
    void toClipboard(const std::string& model, Archive& archive) const;
    // Reads a clipboard form into this keybank, which starts from the
    // defaults; false for a record whose channel count is neither 1 nor 2.
    bool fromClipboard(Archive& archive);

    // The zone of the header fields; its wave index stays.
    void toKeybank(Keybank& zone) const;
    // The audio as 16-bit data (empty for a compressed keybank) and the zone.
    void toSample(Sample& sample) const;
    // Writes the keybank as a WAV file from its start point on (loop points
    // moved with it); false, after an error box that says why, when the
    // file cannot be written or the keybank is compressed.
    bool exportKeybank(const std::string& path) const;

    // The operations on the decoded audio. Each refuses (false, keybank
    // unchanged) a keybank that is not editable.
    bool trim();
    bool normalize(double level);
    bool crossfade(double amount);
    bool stereoToMono(int mode);
    void transpose(int semitones);
    void stereoInvert();
};

class XS_DWFIM
{
public:
    XS_DWFIM() = default;
    XS_DWFIM(const XS_DWFIM&) = delete;
    XS_DWFIM& operator=(const XS_DWFIM&) = delete;
    ~XS_DWFIM() = default;

    int pitchOffset = 0;
    qv::ptr_vector<XS_Keybank> keybanks;
    // The part of the DWIM item that no keybank took (the buffers of records
    // that were not found), and the number of buffers its count field gives
    // them (modulo 2^32, as the field holds it): written back after the
    // keybanks' own buffers as they were read.
    Buffer unclaimedImages;
    uint32_t unclaimedImageCount = 0;
    // The load found none of this waveform's keybank records, though its
    // entries give it some or its sample data counts buffers that no record
    // takes: its entry is written back as it was read.
    bool recordsMissing = false;

    // Reads a DWFM item body into new keybanks (the unclaimed images stay).
    // Whole records are read up to the item's end (its size field, bounded
    // by the data there is); the archive is left at that end. False when a
    // record's channel count is neither 1 nor 2.
    bool readWFM(const std::string& model, Archive& archive);
    // Reads a DWIM item body into the keybanks readWFM made, and keeps what
    // follows their buffers up to the item's end (its size field, bounded by
    // the data and by `limit` when that is not negative) as the unclaimed
    // images; returns how many keybanks the data cuts short or gives no
    // sample data.
    int readWIM(const std::string& model, Archive& archive, long long limit = -1);
    // With `whole`, the waveform is written as far as it holds its data:
    // without the keybanks whose sample data the load did not find and
    // without the unclaimed images.
    void writeWFM(const std::string& model, Archive& archive, bool whole = false) const;
    void writeWIM(const std::string& model, Archive& archive, bool whole = false) const;
    // Body sizes after the size fields of the two items.
    void calcSizes(int& wfmSize, int& wimSize, bool whole = false) const;
    // Records (and buffers) of the keybanks: 1 per mono, 2 per stereo one.
    int imageCount(bool whole = false) const;
    // Whether the waveform written `whole` writes the keybank.
    static bool Writes(const XS_Keybank& keybank, bool whole) { return !whole || !keybank.sampleDataMissing; }
    // Deep copy of another waveform's data (the unclaimed images too);
    // nothing onto itself.
    void copy(const XS_DWFIM& other);
    // Takes over the whole of another waveform's data (the unclaimed images
    // too), leaving it empty; what this one held is deleted.
    void take(XS_DWFIM& other) noexcept;
    void reset();
    std::string toString() const;
};
