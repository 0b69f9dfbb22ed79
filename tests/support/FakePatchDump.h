#pragma once
// A kind of patch for the librarian's tests, made of real bulk messages: one
// message at 0x300000 holding the name (8 bytes at 0x00), an optional main
// and sub category (0x10, 0x11) and two referenced patches (0x20, 0x23,
// three bytes each: MSB, LSB, program).
#include "midi/PatchDump.h"
#include "midi/Sysex.h"
#include "tests/support/FakeMidiDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakePatchDump : public PatchDump
{
public:
    static constexpr uint32_t kBlock = 0x300000;
    static constexpr int kDataSize = 0x30;

    FakePatchDump(MidiDevice* device, int kind, bool hasCategory = true)
        : PatchDump(device), m_kind(kind), m_hasCategory(hasCategory)
    {
    }

    void initAs(const std::string&) override
    {
        clear();
        std::vector<uint8_t> data(kDataSize, 0);
        const std::string init = "Init";
        std::copy(init.begin(), init.end(), data.begin());
        for (int part = 0; part < 2; ++part)
            std::fill_n(data.begin() + 0x20 + 3 * part, 3, uint8_t(0x7F));
        Sysex message;
        message.createBulkDump(kBlock, data);
        push_back(message);
    }
    int type() const override { return m_kind; }
    MidiParam paramName() const override { return MidiParam(kBlock, 8, false); }
    MidiParam paramCategory(bool sub) const override
    {
        return m_hasCategory ? MidiParam(kBlock + (sub ? 0x11 : 0x10), 1, false) : MidiParam(-1, 1, false);
    }
    MidiParam paramPatch(int part) const override { return MidiParam(kBlock + 0x20 + 3 * part, 1, false); }
    int partCount() const override { return 2; }

private:
    int m_kind;
    bool m_hasCategory;
};

// Makes the device create FakePatchDumps of any type (with a category).
inline void useFakePatches(FakeMidiDevice& device, bool hasCategory = true)
{
    device.makePatchDump = [hasCategory](MidiDevice* owner, int kind) -> std::unique_ptr<PatchDump> {
        return std::make_unique<FakePatchDump>(owner, kind, hasCategory);
    };
}

// A patch of the device named `name`.
inline std::unique_ptr<PatchDump> namedPatch(FakeMidiDevice& device, int kind, const std::string& name)
{
    std::unique_ptr<PatchDump> patch = device.createPatchDump(kind);
    patch->init();
    patch->setName(name);
    return patch;
}

} // namespace testsupport
