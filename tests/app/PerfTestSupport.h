#pragma once
// Documents for the tests of the performance list and the file operations:
// waveforms with made-up samples and performances built from the checked-in
// templates, plus a device with known tables and program texts.
#include "core/Formatter.h"
#include "core/ResourceBuffer.h"
#include "instrument/X7_Document.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/MessageBox.h"

#include <string>
#include <vector>

namespace perftest {

// The templates are read from the source tree's resources while it lives.
struct ResourceFolder
{
    ResourceFolder() { SetResourceBufferFolder(std::string(FERROWIN_SOURCE_DIR) + "/resources"); }
    ~ResourceFolder() { SetResourceBufferFolder(""); }
};

// A mono keybank of `frames` 16-bit frames whose bytes depend on the seed.
inline XS_Keybank* keybank(int frames, int key, int seed = 0)
{
    auto* k = new XS_Keybank;
    for (int i = 0; i < frames; ++i) {
        k->audio.left.push_back(static_cast<unsigned char>(i + seed));
        k->audio.left.push_back(static_cast<unsigned char>(key));
    }
    k->note_center = static_cast<uint8_t>(key);
    k->end_point = static_cast<uint32_t>(frames);
    return k;
}

// Names the waveform and gives it keybanks; frames sets the size.
inline XS_Wave* fillWave(XS_Wave* wave, const std::string& name, int keybanks = 1, int frames = 4, int seed = 0)
{
    wave->setName(name);
    for (int i = 0; i < keybanks; ++i)
        wave->addKeybank(keybank(frames, 60 + i, seed));
    return wave;
}

inline XS_Wave* waveAt(X7_Document& doc, int bank, int position)
{
    return doc.waves.createBank(bank)->items[static_cast<std::size_t>(position)];
}

inline XS_Perf* perfAt(X7_Document& doc, int bank, int position)
{
    return doc.perfs.createBank(bank)->items[static_cast<std::size_t>(position)];
}

// A drum-kit performance (the template with the most element records)
// named `name` whose key records from 12 on play the waveform ids.
inline XS_Perf* makePerf(X7_Document& doc, int bank, int position, const std::string& name,
                         const std::vector<int>& waves)
{
    XS_Perf* perf = perfAt(doc, bank, position);
    perf->initDrum(doc.version);
    perf->setName(name, doc.model);
    for (std::size_t i = 0; i < waves.size(); ++i)
        perf->setElementWaveform(0, 12 + static_cast<int>(i), waves[i], doc.model);
    perf->updateWaveformInfo(doc.model);
    return perf;
}

// A device whose program text is "P<msb>-<lsb>-<program>" and whose tables
// name a few categories.
class FakeDevice : public testsupport::FakeMidiDevice
{
public:
    FakeDevice()
    {
        setTable("CATEGORIES_FULL", {TableData(0, "--", ""), TableData(128, "Pf:--", ""),
                                     TableData(129, "Pf:Acoustic", ""), TableData(1920, "Dr:--", "")});
        setTable("CATEGORIES", {TableData(0, "No Assign", ""), TableData(1, "Piano", ""),
                                TableData(15, "Drum/Perc", "")});
        setTable("ARP_CATEGORIES", {TableData(0, "---", ""), TableData(1, "ApKb", ""),
                                   TableData(2, "ApSt", "")});
    }
    std::string printPatch(Patch patch) override
    {
        return qv::sprintf("P%d-%d-%d", patch.msb(), patch.lsb(), patch.program());
    }
};

// Answers message boxes from a script and records what they asked.
struct ScriptedBoxes
{
    ScriptedBoxes()
    {
        previous = SetMessageBoxBackend([this](const MessageBoxRequest& request, MessageCompletion done) {
            asked.push_back(request.message);
            titles.push_back(request.title);
            int answer = 1;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            } else if (!request.buttons.empty()) {
                answer = request.buttons.front().id;
            }
            if (done)
                done(answer);
            return answer;
        });
    }
    ~ScriptedBoxes() { SetMessageBoxBackend(previous); }

    std::vector<int> answers;
    std::vector<std::string> asked;
    std::vector<std::string> titles;
    MessageBoxShow previous;
};

} // namespace perftest
