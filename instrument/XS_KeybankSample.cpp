// The sample operations of a keybank: the conversions from and to a sample
// and a zone, the length check, the clipboard form, the export and the
// editing operations on the decoded audio.
#include "instrument/XS_Keybank.h"

#include "audio/Effects.h"
#include "audio/Keybank.h"
#include "audio/Sample.h"
#include "core/Archive.h"
#include "core/Document.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/RunBoth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void showError(const std::string& message)
{
    if (Document::errorBox)
        Document::errorBox(message, "");
}

// Runs an operation on the decoded audio and encodes the result back at the
// keybank's own width.
template <class F>
void onDecoded(AudioWave& audio, F&& operation)
{
    Wave wave;
    fromAudioWave(wave, audio);
    operation(wave);
    const int rate = audio.rate;
    toAudioWave(audio, wave);
    audio.rate = rate;
}

// Puts n zero bytes before the data. Where the buffer has no room for them
// the data moves into a buffer of exactly the new size (an insertion would
// double the capacity: twice the memory for every padded keybank).
void padFront(Buffer& data, size_t n)
{
    if (data.capacity() - data.size() >= n) {
        data.insert(data.begin(), n, 0);
        return;
    }
    Buffer padded;
    padded.reserve(static_cast<long long>(data.size() + n));
    padded.insert(padded.end(), n, 0);
    padded.insert(padded.end(), data.begin(), data.end());
    data.swap(padded);
}

} // namespace

void XS_Keybank::fromSample(Sample& sample)
{
    reset();
    if (!sample.audio.left.empty()) {
        audio.rate = sample.audio.rate;
        audio.channels = sample.audio.channels;
        audio.bits = sample.audio.bits;
        audio.left = std::move(sample.audio.left);
        audio.right = std::move(sample.audio.right);
        sample.audio.left.clear();
        sample.audio.right.clear();
    }
    format = Default16;

    const Keybank& zone = sample.zone;
    if (zone.loopMode != 0) {
        // Backward and alternating loops play forward on the instrument.
        play_mode = 0;
        loop_point = static_cast<uint32_t>(zone.loopStart);
        end_point = static_cast<uint32_t>(zone.loopEnd);
    } else {
        play_mode = 1;
    }
    start_point = static_cast<uint32_t>(zone.start);

    note_center = zone.rootKey;
    note_hi = zone.highKey;
    note_lo = zone.lowKey;
    velo_hi = zone.highVel;
    velo_lo = zone.lowVel == 0 ? 1 : zone.lowVel;

    // The level code works in steps of 0.375 dB over a 40 log10 scale.
    const double code = std::trunc((std::log10(zone.level) * 40.0 - db_min_) / db_step_);
    volume = static_cast<uint8_t>(std::isnan(code) ? 0.0 : std::clamp(code, 0.0, 255.0));
    const double panCode = std::trunc(zone.pan * 126.0 + 1.0);
    pan = static_cast<uint8_t>(std::isnan(panCode) ? 64.0 : std::clamp(panCode, 0.0, 127.0));
    xk_coarse = static_cast<uint8_t>(std::clamp(zone.coarseTune, -64, 63) + 64);
    const double fine = std::round(zone.fineTune * 64.0) + 64.0;
    xk_fine = static_cast<uint8_t>(std::isnan(fine) ? 64.0 : std::clamp(fine, 0.0, 127.0));
}

uint32_t XS_Keybank::validateLength()
{
    // Neither compressed data nor the record of sample data that was not
    // found has frames to bring the points to.
    if (isCompressed() || sampleDataMissing)
        return sample_size;
    const int bytes = audio.bits / 8;
    const uint32_t frameBytes = static_cast<uint32_t>(std::max(audio.channels, 0)) * static_cast<uint32_t>(std::max(bytes, 0));
    if (frameBytes == 0)
        return sample_size;

    const auto frameCount = [&] {
        return static_cast<uint32_t>((audio.left.size() + audio.right.size()) / frameBytes);
    };
    const uint32_t frames = frameCount();
    sample_size = frames;

    if (end_point == 0)
        end_point = frames;
    if (start_point > frames)
        start_point = frames;
    if (loop_point < start_point)
        loop_point = start_point;
    else if (loop_point > frames)
        loop_point = frames;
    if (end_point < loop_point)
        end_point = loop_point;
    else if (end_point > frames)
        end_point = frames;

    const uint32_t r = end_point % 16;
    if (r == 0)
        return frames;

    const bool stereo = audio.channels >= 2;
    if (r > start_point) {
        const uint32_t pad = 16 - r;
        const size_t padBytes = static_cast<size_t>(pad) * static_cast<size_t>(bytes);
        if (!stereo) {
            padFront(audio.left, padBytes);
        } else {
            // A long sample's channels move at once when both have the room
            // (no allocation on the second thread).
            const bool roomy = audio.left.capacity() - audio.left.size() >= padBytes &&
                               audio.right.capacity() - audio.right.size() >= padBytes;
            qv::run_both(
                roomy && audio.left.size() >= (size_t(4) << 20), [&] { padFront(audio.left, padBytes); },
                [&] { padFront(audio.right, padBytes); });
        }
        start_point += pad;
        loop_point += pad;
        end_point += pad;
    } else {
        const size_t cut = static_cast<size_t>(r) * static_cast<size_t>(bytes);
        audio.left.erase(audio.left.begin(), audio.left.begin() + static_cast<long>(std::min(cut, audio.left.size())));
        if (stereo)
            audio.right.erase(audio.right.begin(),
                              audio.right.begin() + static_cast<long>(std::min(cut, audio.right.size())));
        start_point -= r;
        loop_point -= r;
        end_point -= r;
    }
    sample_size = frameCount();
    return sample_size;
}

void XS_Keybank::toClipboard(const std::string& model, Archive& archive) const
{
    archive.write_cstring(model);
    storeWFM(model, archive);
    storeWIM(model, archive);
}

bool XS_Keybank::fromClipboard(Archive& archive)
{
    *this = XS_Keybank();
    const std::string model = archive.read_cstring();
    if (!loadWFM(model, archive)) {
        *this = XS_Keybank();
        return false;
    }
    loadWIM(model, archive);
    return true;
}

void XS_Keybank::toKeybank(Keybank& zone) const
{
    zone.rootKey = note_center;
    zone.highKey = note_hi;
    zone.lowKey = note_lo;
    zone.highVel = velo_hi;
    zone.lowVel = velo_lo;
    zone.start = static_cast<int>(start_point);
    zone.loopStart = static_cast<int>(loop_point);
    zone.loopEnd = static_cast<int>(end_point);
    switch (play_mode) {
    case 0:
        zone.loopMode = 1;
        break;
    case 1:
        zone.loopMode = 0;
        break;
    case 2:
        zone.loopMode = 2;
        break;
    default:
        break;
    }
    zone.level = Amplitude(volume);
    zone.pan = std::min(pan / 127.0, 1.0);
    zone.coarseTune = xk_coarse - 64;
    zone.fineTune = (xk_fine - 64) * 0.015625;
}

void XS_Keybank::toSample(Sample& sample) const
{
    if (isCompressed()) {
        sample.audio = AudioWave();
    } else {
        sample.audio = audio;
        sample.audio.to16bit();
    }
    toKeybank(sample.zone);
}

bool XS_Keybank::exportKeybank(const std::string& path) const
{
    if (isCompressed()) {
        // Its bytes are not samples: a WAV of them would be noise or empty.
        showError(qv::sprintf("A compressed Keybank cannot be exported\n\n%s", path));
        return false;
    }
    Sample sample;
    toSample(sample);
    // The file begins where the instrument starts playing: the frames before
    // the start point are never heard, and a keybank made from an audio file
    // keeps there the silence that aligns its end to 16 frames.
    const int width = sample.audio.bits / 8;
    const size_t frames = width > 0 ? sample.audio.left.size() / static_cast<size_t>(width) : 0;
    const size_t skipped = std::min(static_cast<size_t>(std::max(sample.zone.start, 0)), frames);
    if (skipped > 0) {
        const auto bytes = static_cast<long>(skipped * static_cast<size_t>(width));
        sample.audio.left.erase(sample.audio.left.begin(), sample.audio.left.begin() + bytes);
        if (!sample.audio.right.empty())
            sample.audio.right.erase(sample.audio.right.begin(),
                                     sample.audio.right.begin() + std::min<long>(bytes, long(sample.audio.right.size())));
        const int shift = static_cast<int>(skipped);
        sample.zone.start = 0;
        sample.zone.loopStart = std::max(sample.zone.loopStart - shift, 0);
        sample.zone.loopEnd = std::max(sample.zone.loopEnd - shift, 0);
    }
    if (!std::move(sample).toFile(path)) {
        showError(qv::cannot_save_text(path, sample.status));
        return false;
    }
    return true;
}

bool XS_Keybank::trim()
{
    if (!isEditable())
        return false;
    validateLength();
    int start = static_cast<int>(start_point);
    int loop = static_cast<int>(loop_point);
    int end = static_cast<int>(end_point);
    onDecoded(audio, [&](Wave& wave) { Effects::trim(wave, start, loop, end); });
    start_point = static_cast<uint32_t>(start);
    loop_point = static_cast<uint32_t>(loop);
    end_point = static_cast<uint32_t>(end);
    validateLength();
    return true;
}

bool XS_Keybank::normalize(double level)
{
    if (!isEditable())
        return false;
    onDecoded(audio, [&](Wave& wave) { Effects::normalize(wave, level); });
    return true;
}

bool XS_Keybank::crossfade(double amount)
{
    if (!isEditable())
        return false;
    if (play_mode != 0 || end_point <= loop_point)
        return true;
    onDecoded(audio, [&](Wave& wave) {
        Effects::crossfade(wave, 0, amount, static_cast<int>(loop_point), static_cast<int>(end_point));
    });
    return true;
}

bool XS_Keybank::stereoToMono(int mode)
{
    if (audio.channels < 2)
        return true;
    if (!isEditable())
        return false;
    if (mode == MixBoth) {
        onDecoded(audio, [](Wave& wave) { Effects::mix_channels(wave); });
    } else if (mode == RightOnly) {
        audio.left = std::move(audio.right);
    }
    audio.channels = 1;
    audio.right.clear();
    validateLength();
    return true;
}

void XS_Keybank::transpose(int semitones)
{
    auto shift = [semitones](uint8_t& key) { key = static_cast<uint8_t>(std::clamp(key + semitones, 0, 127)); };
    shift(note_center);
    shift(note_lo);
    shift(note_hi);
}

void XS_Keybank::stereoInvert()
{
    if (audio.channels < 2)
        return;
    std::swap(audio.left, audio.right);
}
