// FLAC files through libFLAC's stream decoder.
#include "audio/wave_ex.h"

#include "core/HeapPolicy.h"
#include "core/TextConversions.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <utility>
#include <sys/stat.h>

namespace {

struct FlacTarget
{
    explicit FlacTarget(AudioWave& a) : audio(a) {}

    AudioWave& audio;
    long long fileSize = 0;
    Buffer samples;        // interleaved, storeBytes per sample (8-bit streams)
    Buffer left, right;    // 16-bit streams: the channels as they are kept
    int outChannels = 0;   // channels kept: 1 or 2
    int fileChannels = 0;  // channels of the stream
    int storeBytes = 0;    // bytes per stored sample
    long long announced = 0; // frames the stream information declares; 0 unknown
    long long frames = 0;    // frames decoded
    bool errors = false;     // the decoder met damage in the stream
    bool haveInfo = false;
    bool failed = false;
};

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& t = *static_cast<FlacTarget*>(client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || t.haveInfo)
        return;
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    t.audio.rate = static_cast<int>(info.sample_rate);
    t.audio.channels = info.channels >= 2 ? 2 : 1;
    t.audio.bits = static_cast<int>(info.bits_per_sample);
    t.outChannels = t.audio.channels;
    t.fileChannels = static_cast<int>(info.channels);
    t.announced = static_cast<long long>(std::min<FLAC__uint64>(info.total_samples, LLONG_MAX));
    // Streams of 12 or 20 bits are stored left-justified in 2 or 3 bytes.
    t.storeBytes = (t.audio.bits + 7) / 8;
    t.haveInfo = t.storeBytes >= 1 && t.storeBytes <= 4;
    if (!t.haveInfo)
        return;
    // The declared length is only a hint: it may be missing or wrong, so the
    // buffer grows as frames arrive and the reservation is bounded by what a
    // file of this size can plausibly hold.
    // Streams of two bytes a sample and more are kept as 16-bit channels.
    const int keptBytes = t.storeBytes >= 2 ? 2 : t.storeBytes;
    const unsigned long long declared =
        static_cast<unsigned long long>(info.total_samples) * unsigned(t.outChannels * keptBytes);
    const unsigned long long bound = static_cast<unsigned long long>(t.fileSize) * 8;
    try {
        const auto reserve = static_cast<long long>(std::min(declared, bound));
        if (t.storeBytes >= 2) {
            t.left.reserve(reserve / t.outChannels + AudioWave::kSpare);
            qv::map_pages_for_write(t.left.data(), t.left.capacity());
            if (t.outChannels == 2) {
                t.right.reserve(reserve / 2 + AudioWave::kSpare);
                qv::map_pages_for_write(t.right.data(), t.right.capacity());
            }
        } else {
            t.samples.reserve(reserve);
        }
    } catch (const std::bad_alloc&) {
        // Growing will tell.
    }
}

FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* client)
{
    auto& t = *static_cast<FlacTarget*>(client);
    const int frameBits = static_cast<int>(frame->header.bits_per_sample);
    if (t.failed || !t.haveInfo || static_cast<int>(frame->header.channels) < t.outChannels || frameBits < 1 ||
        frameBits > 8 * t.storeBytes) {
        t.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const unsigned shift = unsigned(8 * t.storeBytes - frameBits);
    const size_t frames = frame->header.blocksize;
    t.frames += static_cast<long long>(frames);
    if (t.storeBytes >= 2) {
        // Straight into the channels: for 16-bit data what the 16-bit copy
        // would split into them; wider data as its 16-bit conversion would
        // make it from the samples stored left-justified in their bytes
        // (the value over 2^(8 bytes - 16), toward zero).
        for (int c = 0; c < t.outChannels; ++c) {
            Buffer& to = c == 0 ? t.left : t.right;
            const size_t start = to.size();
            try {
                to.resize(static_cast<long long>(start + 2 * frames));
            } catch (const std::bad_alloc&) {
                t.failed = true;
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            unsigned char* out = to.data() + start;
            const FLAC__int32* in = buffer[c];
            auto put = [out](size_t i, int32_t v) {
                out[2 * i] = static_cast<unsigned char>(v);
                out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
            };
            if (t.storeBytes == 2) {
                for (size_t i = 0; i < frames; ++i)
                    put(i, static_cast<int32_t>(static_cast<uint32_t>(in[i]) << shift));
            } else if (t.storeBytes == 3) {
                for (size_t i = 0; i < frames; ++i)
                    put(i, static_cast<int32_t>(static_cast<uint32_t>(in[i]) << shift) / 256);
            } else {
                for (size_t i = 0; i < frames; ++i)
                    put(i, static_cast<int32_t>(static_cast<uint32_t>(in[i]) << shift) / 65536);
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    const size_t at = t.samples.size();
    try {
        t.samples.resize(static_cast<long long>(at + frames * size_t(t.outChannels * t.storeBytes)));
    } catch (const std::bad_alloc&) {
        t.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    unsigned char* out = t.samples.data() + at;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < t.outChannels; ++c) {
            const uint32_t u = static_cast<uint32_t>(buffer[c][i]) << shift;
            for (int b = 0; b < t.storeBytes; ++b)
                *out++ = static_cast<unsigned char>(u >> (8 * b));
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
{
    // Damaged frames are skipped by the decoder; the read goes on, and the
    // user hears of it.
    static_cast<FlacTarget*>(client)->errors = true;
}

} // namespace

bool wave_ex_read_flac(const std::string& path, AudioWave& audio, std::string* status)
{
    if (status)
        status->clear();
    if (wave_ex_signature(path) != "fLaC")
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder) {
        std::fclose(file);
        return false;
    }
    FlacTarget target(audio);
    struct stat st{};
    if (::fstat(fileno(file), &st) == 0)
        target.fileSize = st.st_size;

    bool ok = false;
    // From here on the decoder owns the file and closes it when it is deleted.
    if (FLAC__stream_decoder_init_FILE(decoder, file, onWrite, onMetadata, onError, &target) ==
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) && !target.failed && target.haveInfo &&
             (!target.samples.empty() || !target.left.empty());
    }
    FLAC__stream_decoder_delete(decoder);
    if (!ok) {
        if (status)
            *status = "The file is damaged: no audio could be decoded";
        return false;
    }
    if (status) {
        if (target.announced > 0 && target.frames < target.announced)
            *status = PrintPartRead("The file is damaged or cut short", target.frames, target.announced, "frame");
        else if (target.errors)
            *status = "The file is damaged: parts of it could not be decoded";
        *status = withChannelsLeftOut(std::move(*status), target.fileChannels);
    }
    if (target.storeBytes >= 2) {
        audio.bits = 16;
        audio.channels = target.outChannels;
        audio.left = std::move(target.left);
        audio.right = std::move(target.right);
        return true;
    }
    try {
        audio.bits = 8 * target.storeBytes;
        audio.channels = target.outChannels;
        audio.fromIntxx_LE(target.samples);
    } catch (const std::bad_alloc&) {
        audio.left.clear();
        audio.right.clear();
        return false;
    }
    return true;
}
