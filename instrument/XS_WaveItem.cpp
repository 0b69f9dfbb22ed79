// The waveform item beyond its slot: its keybank list, slices, texts,
// clipboard form and preview samples.
#include "instrument/XS_Wave.h"

#include "audio/Keybank.h"
#include "core/Archive.h"
#include "core/CoreApp.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Manages a waveform's keybank list: adding and deleting keybanks, spreading them as slices over
// single keys, joining slices into one audio wave, and copying the waveform through a clipboard
// archive. The longest path turns keybanks into preview samples. It fingerprints each playable
// keybank, moves over an earlier sample when the fingerprint still matches, and otherwise builds a
// new one, on the application's pool if there is one. Callers keep the returned samples and their
// keys together and hand both back on the next call, since they are matched by position.
const char* const kNewWaveform = "New Waveform";

// An empty DWFM or DWIM body: its count word only.
constexpr int kEmptyBodySize = 4;

} // namespace

void XS_Wave::init(const std::string&)
{
    setName(kNewWaveform);
    waveEntry.volatile_data_size = kEmptyBodySize;
    imageEntry.volatile_data_size = kEmptyBodySize;
}

// The list stores the pointer itself, and deleteKeybanks later calls delete on it, so the keybank
// must come from new and must not be freed by the caller.
XS_Keybank* XS_Wave::addKeybank(XS_Keybank* keybank)
{
    data.keybanks.push_back(keybank);
    if (name().empty())
        setName(kNewWaveform);
    return keybank;
}

void XS_Wave::deleteKeybanks(const qv::vector<int>& positions)
{
    // Positions are sorted from high to low and made unique, so that an erase does not shift the
    // positions still to come and no keybank is deleted twice. For {1, 3, 3} the loop removes 3
    // and then 1; positions outside the list are skipped.
    std::vector<int> sorted(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto& list = data.keybanks.container();
    for (const int p : sorted) {
        if (p < 0 || static_cast<size_t>(p) >= list.size())
            continue;
        delete list[static_cast<size_t>(p)];
        list.erase(list.begin() + p);
    }
}

uint64_t XS_Wave::totalSize() const
{
    uint64_t total = 0;
    for (const XS_Keybank* k : data.keybanks)
        total += static_cast<uint64_t>(k->audio.left.size()) + static_cast<uint64_t>(k->audio.right.size());
    return total;
}

// Gives the keybanks consecutive single keys, starting at root, or at the first keybank's centre
// note when root is -1. Keys wrap after 127: root 126 with three keybanks gives 126, 127 and 0.
void XS_Wave::CreateSlices(qv::ptr_vector<XS_Keybank>& keybanks, int root)
{
    if (keybanks.empty())
        return;
    int key = root == -1 ? keybanks[0]->note_center : root;
    for (XS_Keybank* k : keybanks) {
        const auto note = static_cast<uint8_t>(key & 0x7F);
        k->note_center = note;
        k->note_lo = note;
        k->note_hi = note;
        key = (key + 1) % 128;
    }
}

// Slices are at least two keybanks, each covering one key, with neighbours in the list exactly one
// key apart in either direction.
bool XS_Wave::hasSlices() const
{
    const auto& list = data.keybanks;
    if (list.size() < 2)
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->note_lo != list[i]->note_hi)
            return false;
        if (i > 0 && std::abs(int(list[i]->note_hi) - int(list[i - 1]->note_hi)) != 1)
            return false;
    }
    return true;
}

AudioWave XS_Wave::getSlices() const
{
    AudioWave result; // 44100 Hz, mono, 16 bits
    if (!hasSlices())
        return result;
    const auto& list = data.keybanks;
    // hasSlices has ensured at least two entries, so the first pair can tell the direction. Notes
    // 62, 61, 60 are appended from the back, giving the audio in the order 60, 61, 62.
    const bool reversed = list[1]->note_hi < list[0]->note_hi;
    auto append = [&](const XS_Keybank* k) {
        result.left.insert(result.left.end(), k->audio.left.begin(), k->audio.left.end());
        result.right.insert(result.right.end(), k->audio.right.begin(), k->audio.right.end());
    };
    if (reversed)
        for (size_t i = list.size(); i-- > 0;)
            append(list[i]);
    else
        for (const XS_Keybank* k : list)
            append(k);
    return result;
}

std::string XS_Wave::info(const std::string&) const
{
    return "EWFM\n" + waveEntry.toString() + "\n" + "EWIM\n" + imageEntry.toString() + "\n" + "DWFM - DWIM\n" +
           data.toString() + "\n";
}

// The model goes first because fromClipboard needs it to parse what follows. The order of the five
// parts must stay the same in both methods.
void XS_Wave::toClipboard(const std::string& model, Archive& archive) const
{
    archive.write_cstring(model);
    waveEntry.toArchive(model, archive);
    imageEntry.toArchive(model, archive);
    data.writeWFM(model, archive);
    data.writeWIM(model, archive);
}

bool XS_Wave::fromClipboard(Archive& archive)
{
    const std::string model = archive.read_cstring();
    waveEntry.fromArchive(model, archive);
    imageEntry.fromArchive(model, archive);
    // When the records can't be read, the keybank list is reset so that no half-read keybanks
    // remain; the two entries keep what was read before.
    if (!data.readWFM(model, archive)) {
        data.reset();
        return false;
    }
    data.readWIM(model, archive);
    return true;
}

// Replaceable hook that makes one sample from a keybank; null falls back to BuildSynthSample. It
// may run on several pool threads at once, so a replacement must not touch unguarded shared state.
XS_Wave::SynthSampleBuilder XS_Wave::synthSampleBuilder = &XS_Wave::BuildSynthSample;

SynthSample XS_Wave::BuildSynthSample(const XS_Keybank& keybank)
{
    SynthSample sample;
    fromAudioWave(sample.wave, keybank.audio);
    sample.zone.wave = -1;
    keybank.toKeybank(sample.zone);
    return sample;
}

SynthSamplesOwner XS_Wave::toSynthSamples() const
{
    SynthSampleKeys keys;
    return toSynthSamples(SynthSamplesOwner(), keys);
}

namespace {

// 64-bit mixing over words, for fingerprints.
struct Mixer
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void add(uint64_t v)
    {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
    }
    void add(const Buffer& bytes)
    {
        const unsigned char* p = bytes.data();
        const size_t n = bytes.size();
        // Hashing the length first tells apart buffers that differ only by trailing zero bytes, as
        // the tail is padded with zeros. With 11 bytes, one 8-byte word is mixed in and the last 3
        // go into the padded tail.
        add(n);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 0x100000001B3ull;
        }
        uint64_t tail = 0;
        if (i < n)
            std::memcpy(&tail, p + i, n - i);
        add(tail);
    }
};

} // namespace

// A sample is reused when this value is unchanged, so a keybank field that the builder comes to
// depend on must be added here, or edits to it would leave the old sample in use.
uint64_t XS_Wave::SynthFingerprint(const XS_Keybank& k)
{
    Mixer m;
    for (uint64_t v : {uint64_t(k.note_lo), uint64_t(k.note_hi), uint64_t(k.velo_lo), uint64_t(k.velo_hi),
                       uint64_t(k.volume), uint64_t(k.pan), uint64_t(k.note_center), uint64_t(k.xk_coarse),
                       uint64_t(k.xk_fine), uint64_t(k.play_mode), uint64_t(k.start_point), uint64_t(k.loop_point),
                       uint64_t(k.end_point), uint64_t(k.format), uint64_t(k.audio.rate), uint64_t(k.audio.channels),
                       uint64_t(k.audio.bits)})
        m.add(v);
    m.add(k.audio.left);
    m.add(k.audio.right);
    return m.h;
}

SynthSamplesOwner XS_Wave::toSynthSamples(SynthSamplesOwner&& previous, SynthSampleKeys& keys) const
{
    // The limit counts keybanks before the unplayable ones are skipped, so the result can be
    // shorter than count.
    const size_t count = std::min<size_t>(data.keybanks.size(), kMaxSynthSamples);
    // The tasks only read their keybank, which does not change meanwhile.
    const SynthSampleBuilder builder = synthSampleBuilder ? synthSampleBuilder : &BuildSynthSample;
    auto build = [builder](const XS_Keybank* k) { return builder(*k); };

    // The samples that can be taken over, by keybank.
    std::unordered_map<const XS_Keybank*, std::pair<uint64_t, size_t>> reusable;
    // keys[i] describes previous[i]. The stored keybank pointers are only compared, not
    // dereferenced, so a key may outlive its keybank; a new keybank at the same address is told
    // apart by its fingerprint.
    for (size_t i = 0; i < keys.size() && i < previous.size(); ++i)
        reusable.emplace(keys[i].keybank, std::make_pair(keys[i].fingerprint, i));
    SynthSampleKeys newKeys;
    // Cleared before samples are moved out of previous, so that after an exception the caller
    // holds no keys for samples that are gone.
    keys.clear();

    CoreApp* app = CoreApp::instance();
    // Per playable keybank: the sample taken over, or the task that builds it.
    struct Slot
    {
        std::optional<SynthSample> kept;
        std::future<SynthSample> task;
    };
    std::vector<Slot> slots;
    slots.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const XS_Keybank* k = data.keybanks[i];
        if (k->isCompressed() || k->audio.left.empty())
            continue;
        const uint64_t fingerprint = SynthFingerprint(*k);
        newKeys.push_back({k, fingerprint});
        Slot slot;
        const auto old = reusable.find(k);
        if (old != reusable.end() && old->second.first == fingerprint) {
            slot.kept.emplace(std::move(previous[old->second.second]));
            // Erased because the sample has been moved from; a second occurrence of the same
            // keybank must build its own.
            reusable.erase(old);
        } else if (app) {
            slot.task = app->pool.submit_task([k, build] { return build(k); });
        } else {
            // Without an application the sample is built right here, but its result or exception
            // is still stored in a future, so the collecting loop treats both cases alike.
            std::promise<SynthSample> done;
            try {
                done.set_value(build(k));
            } catch (...) {
                done.set_exception(std::current_exception());
            }
            slot.task = done.get_future();
        }
        slots.push_back(std::move(slot));
    }
    // In keybank order; a failing task throws here, after the tasks behind
    // it have been waited for so that none still reads a keybank.
    SynthSamplesOwner result;
    std::exception_ptr failure;
    for (Slot& slot : slots) {
        if (slot.kept) {
            if (!failure)
                result.push_back(std::move(*slot.kept));
            continue;
        }
        try {
            SynthSample sample = slot.task.get();
            if (!failure)
                result.push_back(std::move(sample));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    keys = std::move(newKeys);
    return result;
}
