#pragma once
// Zodover: the instrument model of the Zodover, MODX and Zodover M
// synthesizers. It answers the device questions of the generic MIDI layer
// (identity, firmware version, bank kinds, patch and bulk addresses, timing),
// makes the instrument's dumps and carries its own commands: part, element
// and operator solo and mute, live-set slots, and the initial edit buffers.
#include "midi/MidiDevice.h"
#include "midi/MidiParam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

// Set once the firmware version of the connected instrument has been
// compared with the lowest one the program accepts (once per run; tests
// clear it).
extern std::atomic<bool> g_version_checked;

// The lowest firmware version the program accepts for a model.
std::array<int, 4> MinVersion(const std::string& model);
// "%d.%d%d.%d" of the four numbers.
std::string PrintVersion(const std::array<int, 4>& version);

class Zodover : public MidiDevice
{
public:
    enum PartType : int
    {
        AWM2 = 0,
        FMX = 1,
        Drums = 2,
    };
    // Kinds of patch: the dump types of createPatchDump, bankType and
    // getEditBuffer.
    enum DumpType : int
    {
        PerformanceType = 0,
        PartDumpType = 1,
        LiveSetType = 2,
    };
    static constexpr uint16_t kLiveSetBank = 0x7F70;
    static constexpr int kPerformanceEditBuffer = 0x2500;
    static constexpr int kLiveSetEditBuffer = 0x5100;

    Zodover();
    ~Zodover() override;

    // ---- the device's answers -------------------------------------------------
    bool validModel(const std::string& model) override;
    bool isUserBank(uint16_t bank) override;
    bool isPresetBank(uint16_t bank) override;
    bool isNameIgnored(const std::string& name) override;
    bool setBulkAddress(BulkDump& dump, unsigned location) override;
    int getPatchAddress(Patch patch) override;
    int getEditBuffer(int type) override;
    bool hasDeviceId() override;
    std::optional<MidiParam> deviceIdTestParam() override;
    std::unique_ptr<PatchDump> createPatchDump(int type) override;
    bool acceptBulkFromPort(const Sysex& message, MidiInPort& port) override;
    std::string getUserBankFile(uint16_t bank) override;
    int getIndexedAddress(unsigned address, int index) override;
    std::string printBankMidi(uint16_t bank) override;
    std::string printPatchMidi(Patch patch) override;
    std::string printProgram(Patch patch) override;
    bool hasSecondaryPorts() override;
    bool hasKeyboard() override;
    bool hasRec8() override;
    int bulkRequestDelay() const override;
    std::string checkId(std::span<const uint8_t> reply) override;
    std::string checkVersion(std::span<const uint8_t> reply) override;
    std::string syncReadVersion() override;
    void onDeviceConnect(bool first) override;
    void onDeviceDisconnect() override;
    void waitSysex(std::span<const uint8_t> bytes) override;
    using MidiDevice::canSend;
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override;

    void patchChangeByType(int type, int program) override;
    int getMode() override;
    int bankType(uint16_t bank) override;
    std::string bankTypeName(int type) override;
    void storeAllPatches() override;
    void storePatch(Patch patch) override;
    void storeGlobal() override;
    // The librarian: 0 the whole instrument, 1 the performance library.
    Library* createLibrary(int kind) override;
    // Performance banks and the live-set bank get their own columns.
    BankPatchGroup* createBankPatchGroup(uint16_t bank) override;
    // The libraries and the groups of those banks are the librarian's: it
    // installs these makers. Until then the device has no library and its
    // banks get the default group.
    using LibraryMaker = Library* (*)(Zodover* device, int kind);
    using GroupMaker = BankPatchGroup* (*)(Zodover* device, uint16_t bank);
    static LibraryMaker libraryMaker;
    static GroupMaker groupMaker;

    // ---- solo and mute ------------------------------------------------------------
    // `what` is "part", "elm" or "op"; the iterator holds the part (its last
    // index for "part"; first index for "elm"/"op", the element or operator
    // second). Commands without a valid part (0-15) or unit (0-7) are
    // ignored.
    void cancelSoloMute(const std::string& what, const Iter& iter) override;
    void mutePart(const std::string& what, const Iter& iter, bool on) override;
    void soloPart(const std::string& what, const Iter& iter, bool on) override;
    void onSoloMuteChanged(const std::string& what, const Iter& iter) override;

    // ---- the device's own commands --------------------------------------------------
    // The type of a part of the performance edit buffer (AWM2, FM-X, drums),
    // -1 when the instrument answers none of the probes.
    int getPartType(int part);
    static std::string getTypeName(int type);
    // Sends the initial performance (live set) to its edit buffer.
    bool initPerformance(PartType type);
    bool initLiveSet();
    static bool isUserOrLibraryBank(uint16_t bank);
    static bool isVoiceBank(uint16_t bank);
    static bool isPerformanceBank(uint16_t bank);
    static bool isLiveSetBank(uint16_t bank);
    // Puts a performance into a slot (page 0-15, slot 0-15) of the live-set
    // edit buffer, then selects the slot.
    void changeLiveSetSlot(int page, int slot, Patch patch);
    void selectLiveSetSlot(int page, int slot);
    void storeLiveSets();

    // The instrument's values of 0x17, 0x19 and 0x30 at the first
    // connection (-1: none).
    int savedConnectionValue(int index) const;

    // Waits while keeping the user interface alive (the instrument needs
    // time after a program change or a store). Tests shorten it.
    virtual void pause(int milliseconds);

private:
    struct SoloMute
    {
        int saved = -1;
        bool solo = false;
        bool mute = false;
    };
    // The part and unit a command names; false when it names none.
    static bool unitOf(const std::string& what, const Iter& iter, int& part, int& unit);
    void sendPartMutes();
    void send(unsigned address, int value);
    int read(unsigned address);

    std::unordered_map<uint16_t, uint32_t> m_bankAddress;
    std::array<int, 3> m_connectionValues{-1, -1, -1};
    std::array<SoloMute, 16> m_parts{};
    std::array<SoloMute, 128> m_elements{};
    std::array<SoloMute, 128> m_operators{};
};
