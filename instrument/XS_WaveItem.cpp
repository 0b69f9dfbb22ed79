// The waveform item beyond its slot: its keybank list, slices, texts,
// clipboard form and preview samples.
#include "instrument/XS_Wave.h"

#include "audio/Keybank.h"
#include "core/Archive.h"
#include "core/CoreApp.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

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

XS_Keybank* XS_Wave::addKeybank(XS_Keybank* keybank)
{
    data.keybanks.push_back(keybank);
    if (name().empty())
        setName(kNewWaveform);
    return keybank;
}

void XS_Wave::deleteKeybanks(const qv::vector<int>& positions)
{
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
    if (!data.readWFM(model, archive)) {
        data.reset();
        return false;
    }
    data.readWIM(model, archive);
    return true;
}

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
    const size_t count = std::min<size_t>(data.keybanks.size(), kMaxSynthSamples);
    // The tasks only read their keybank, which does not change meanwhile.
    const SynthSampleBuilder builder = synthSampleBuilder ? synthSampleBuilder : &BuildSynthSample;
    auto build = [builder](const XS_Keybank* k) { return builder(*k); };

    SynthSamplesOwner result;
    CoreApp* app = CoreApp::instance();
    std::vector<std::future<SynthSample>> tasks;
    tasks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const XS_Keybank* k = data.keybanks[i];
        if (k->isCompressed() || k->audio.left.empty())
            continue;
        if (app) {
            tasks.push_back(app->pool.submit_task([k, build] { return build(k); }));
        } else {
            std::promise<SynthSample> done;
            try {
                done.set_value(build(k));
            } catch (...) {
                done.set_exception(std::current_exception());
            }
            tasks.push_back(done.get_future());
        }
    }
    // In submission order; a failing task throws here, after the tasks
    // behind it have been waited for so that none still reads a keybank.
    std::exception_ptr failure;
    for (auto& task : tasks) {
        try {
            SynthSample sample = task.get();
            if (!failure)
                result.push_back(std::move(sample));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}
