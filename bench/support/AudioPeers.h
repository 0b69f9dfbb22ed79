// The libraries a user would otherwise call to read an audio file into
// memory, run as the benchmarks run them beside the program's readers, and
// the audio inputs those rows read.
#pragma once

#include "bench/support/SideBySide.h"

#include <FLAC/stream_decoder.h>
#include <sndfile.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace benchsupport {

// A stereo 44.1 kHz file of `seconds` of pink noise mixed with a 440 Hz tone
// at `bits` bits, made by sox (the format follows the name); true when made.
inline bool makeNoiseAndTone(const std::string& path, const char* bits, const char* seconds)
{
    return runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", bits, path, "synth", seconds, "pinknoise", "synth",
                    seconds, "sine", "mix", "440", "gain", "-3"});
}

// The path of the input `name` of `inputs`; "" after marking the row
// skipped with `missing` when it was not made.
inline std::string namedInput(benchmark::State& state, const std::map<std::string, std::string>& inputs,
                              const char* name, const char* missing)
{
    const auto it = inputs.find(name);
    if (it == inputs.end()) {
        state.SkipWithError(missing);
        return {};
    }
    return it->second;
}

// libsndfile: the whole file, interleaved, as T (int16_t, float or double).
template <class T>
std::vector<T> sndfileRead(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<T> out;
    if (!f)
        return out;
    out.resize(static_cast<size_t>(info.frames * info.channels));
    if constexpr (std::is_same_v<T, int16_t>)
        sf_readf_short(f, out.data(), info.frames);
    else if constexpr (std::is_same_v<T, float>)
        sf_readf_float(f, out.data(), info.frames);
    else
        sf_readf_double(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

namespace detail {

struct FlacSink
{
    std::vector<int16_t> samples;
    size_t at = 0;
    unsigned shift = 0;
};

inline FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
{
    auto& s = *static_cast<FlacSink*>(client);
    const unsigned channels = frame->header.channels, n = frame->header.blocksize;
    if (s.at + size_t(n) * channels > s.samples.size())
        s.samples.resize(s.at + size_t(n) * channels);
    int16_t* out = s.samples.data() + s.at;
    for (unsigned i = 0; i < n; ++i)
        for (unsigned c = 0; c < channels; ++c)
            *out++ = static_cast<int16_t>(buffer[c][i] >> s.shift);
    s.at += size_t(n) * channels;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

inline void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
{
    auto& s = *static_cast<FlacSink*>(client);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const auto& info = m->data.stream_info;
    s.shift = info.bits_per_sample > 16 ? info.bits_per_sample - 16 : 0;
    s.samples.resize(static_cast<size_t>(info.total_samples * info.channels));
}

inline void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

} // namespace detail

// libFLAC: interleaved 16-bit samples (the top 16 bits of wider ones),
// written straight into a buffer sized from the stream's declared length.
inline std::vector<int16_t> libflacRead16(const std::string& path)
{
    detail::FlacSink sink;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    if (FLAC__stream_decoder_init_file(d, path.c_str(), detail::flacWrite, detail::flacMetadata, detail::flacError,
                                       &sink) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    sink.samples.resize(sink.at);
    return std::move(sink.samples);
}

} // namespace benchsupport
