#pragma once
// The instrument's four kinds of patch as bulk dumps: a performance, one part
// of a performance, a live set and one page of a live set. Zodover_Dump knows
// the instrument's memory map (block names, which blocks belong to which
// part) and turns data of one model into data of another.
//
// Locations (the mm ll of a bulk's header 0E mm ll and footer 0F mm ll): a
// stored performance at bank LSB x 256 + program, the performance edit
// buffer 0x2500, the live-set edit buffer 0x5100, part p of the performance
// edit buffer 0x5200 + p, its common block 0x5300, page p of the live-set
// edit buffer 0x5400 + p.
#include "core/BufferT.h"
#include "midi/PatchDump.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

class Zodover;

class Zodover_Dump : public PatchDump
{
public:
    explicit Zodover_Dump(MidiDevice* device) : PatchDump(device) {}

    int iconIndex() const override { return 3; }
    int partCount() const override { return 0; }
    // Takes the source's messages and rebuilds every bulk message for this
    // model (model byte, byte count and checksum); always ends the
    // translation.
    bool beforeTranslation(PatchDump& source, const std::string& from, const std::string& to) override;

    // The name of the block at that address ("VOICE_ELEMENT1 3 2": part, then
    // element), "%08X" of the address when it names no block.
    static std::string printAddress(uint32_t address);
    // Whether the address is a block of that part.
    static bool isPartAddress(uint32_t address, int part);
    // The same block of another part; any other address unchanged.
    static uint32_t changePartAddress(uint32_t address, int part);

    // The first message at that address, or null.
    const Sysex* findMessage(int address) const;
    Sysex* findMessage(int address);

protected:
    // The device as the instrument model (null for another device).
    Zodover* zodover() const;
    // Replaces the messages by the initial dump of the resource formed from
    // the pattern and the model family; empty when it is missing.
    void loadInitial(const char* pattern);
    // Sends a patch as bank select and program change on the main output.
    bool selectPatch(Patch patch);
    // Pauses through the device (user interface kept alive).
    void pause(int milliseconds) const;
};

class Part_Dump;

class Performance_Dump : public Zodover_Dump
{
public:
    explicit Performance_Dump(MidiDevice* device) : Zodover_Dump(device) {}

    void initAs(const std::string& model) override;
    int type() const override { return 0; }
    MidiParam paramName() const override { return MidiParam(0x304000, 20, false); }
    MidiParam paramCategory(bool sub) const override { return MidiParam(0x310014, sub ? 2 : 1, false); }
    int partCount() const override { return 16; }
    // Selects the performance on the instrument; with `whole` receives the
    // edit buffer (emptied when it holds an initial performance), else reads
    // only the name and category.
    bool fromPatch(Patch patch, bool whole) override;
    bool toPatch(Patch patch) override;
    // Receives the edit buffer and keeps only the active parts.
    bool fromEditBuffer(bool flag) override;
    bool toEditBuffer() override;
    std::string dumpInfo() const override;

    // The initial performance (the part type does not change it).
    void init(int partType);
    bool fromEditBufferCommon();
    bool toEditBufferCommon();
    // Builds the name and category messages from the instrument's edit
    // buffer, one parameter at a time; false at the first read unanswered.
    bool readName();
    // Removes the blocks of the parts that are not active.
    void shrink();
    bool isPartActive(int part) const;
    int activeParts() const;
    // How many switched-on elements (drum keys) of the active parts play a
    // user and a library waveform.
    std::pair<int, int> waveformInfo() const;
    // [0]: an active part is AWM2 or drums; [1]: an active part is FM-X only.
    std::pair<bool, bool> typeInfo() const;
    MidiParam tempoParam() const { return MidiParam(0x30402C, 2, false); }
    int tempo() const;
    int volume() const;
    // Moves the part's blocks in: a block of the same address is replaced,
    // the others go before the footer.
    void setPartDump(Part_Dump&& part);
};

class Part_Dump : public Zodover_Dump
{
public:
    explicit Part_Dump(MidiDevice* device) : Zodover_Dump(device) {}

    void initAs(const std::string&) override {}
    int type() const override { return 1; }
    int iconIndex() const override { return 4; }
    MidiParam paramName() const override { return MidiParam(0x310000 + part * 0x100, 20, false); }
    MidiParam paramCategory(bool sub) const override
    {
        return MidiParam(0x310014 + part * 0x100, sub ? 2 : 1, false);
    }

    // Part 0 and the initial part of that type (0 AWM2, 1 FM-X, 2 drums).
    void init(int partType);
    void setPart(int number);
    // Frames the dump for its part's location and moves its blocks there.
    void updatePart();
    bool fromPart(int number);
    bool toPart(int number);
    bool isActive() const;
    // 0 AWM2, 1 FM-X, 2 drums, -1 when the dump holds none of their blocks.
    int getType() const;

    int32_t part = 0;
};

class SlotContainer_Dump : public Zodover_Dump
{
public:
    explicit SlotContainer_Dump(MidiDevice* device) : Zodover_Dump(device) {}
};

class LiveSet_Dump : public SlotContainer_Dump
{
public:
    explicit LiveSet_Dump(MidiDevice* device) : SlotContainer_Dump(device) {}

    void initAs(const std::string& model) override;
    int type() const override { return 2; }
    int iconIndex() const override { return 5; }
    MidiParam paramName() const override { return MidiParam(0x020000, 20, false); }
    // The performance of slot `index` (page index / 16, slot index % 16):
    // bank MSB, LSB and program; a parameter without address when the slot
    // holds none.
    MidiParam paramPatch(int index) const override;
    int partCount() const override { return 256; }
    bool fromPatch(Patch patch, bool whole) override;
    // Selects the live set, sends the dump and has the instrument store it.
    bool toPatch(Patch patch) override;
    bool fromEditBuffer(bool flag) override;
    bool toEditBuffer() override;
};

class Page_Dump : public SlotContainer_Dump
{
public:
    explicit Page_Dump(MidiDevice* device) : SlotContainer_Dump(device) {}

    void initAs(const std::string& model) override;
    int type() const override { return 3; }
    int iconIndex() const override { return 5; }
    MidiParam paramName() const override { return MidiParam(0x030000 + page * 0x100, 20, false); }

    bool fromPage(int number);
    bool toPage(int number);
    void updatePage();
    static uint32_t changePageAddress(uint32_t address, int page);
    static bool isPageAddress(uint32_t address, int page);

    int32_t page = 0;
};

// "User", "Library" or "User, Library" after the waveforms the performance
// plays; empty when it plays neither.
std::string print_waveforms(const Performance_Dump& dump);

// The smart-morph picture's image bytes: the data of the block 30 71 00
// after its first 4 bytes, unpacked from groups of 8 bytes (the first byte
// of a group holds the top bits of the next seven) into 7 bytes per group.
// Empty without the block or when it holds no group.
std::vector<uint8_t> UnpackMorph(std::span<const uint8_t> blockData);
std::vector<uint8_t> morph_picture(const Performance_Dump& dump);

// Draws the smart-morph picture as a square of 16 x the painter's UI scale
// centred in the cell (offsets truncated to whole pixels). Nothing when the
// dump has no picture or the image does not load. Instantiated by the
// toolkit's callers with its painter, image and rectangle types.
template <class Image, class Painter, class Rect>
void draw_morph(Painter& painter, Rect cell, const Performance_Dump& dump)
{
    const std::vector<uint8_t> bytes = morph_picture(dump);
    if (bytes.empty())
        return;
    Image image;
    if (!image.loadBuffer(std::span<const unsigned char>(bytes.data(), bytes.size())))
        return;
    const float side = std::trunc(16 * painter.scaleUIX());
    Rect target = cell;
    target.x = cell.x + std::trunc((cell.width - side) / 2);
    target.y = cell.y + std::trunc((cell.height - side) / 2);
    target.width = side;
    target.height = side;
    painter.drawImage(target, image, 1.0f);
}
