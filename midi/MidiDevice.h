#pragma once
// MidiDevice: the base class of an instrument model. One object stands for
// one instrument: its six ports and settings, its channels and device number,
// its description (INI and XML resources), its banks and value tables with
// the user's name files, its requests to the instrument, its connection
// state and the two paths of MIDI traffic (receive on the MIDI thread,
// delivery on the GUI thread; guarded sends on any thread).
#include "core/Signal.h"
#include "midi/MidiClient.h"
#include "midi/MidiParam.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class BankPatchGroup;
class BulkDump;
class DeviceBank;
class Iter;
class Library;
class DeviceTable;
class IniFile;
class PatchDump;
class XmlDocument;
class SysexSignal;

class MidiDevice : public MidiClient
{
public:
    MidiDevice(const std::string& maker, const std::string& model);
    ~MidiDevice() override;
    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;

    // Channels 0-15, or -1: the receive channel falls back to the send
    // channel.
    void setInChannel(int channel) { m_inChannel = static_cast<int8_t>(channel); }
    void setOutChannel(int channel) { m_outChannel = static_cast<int8_t>(channel); }
    int inChannel() const { return m_inChannel; }
    int outChannel() const { return m_outChannel; }

    // `channel` when it is not -1, else the receive channel, else the send
    // channel.
    int effectiveInChannel(int channel) const;
    // `channel`, or the send channel when it is -1.
    int effectiveOutChannel(int channel) const override;

    // The address of an indexed parameter (a base address and an index), -1
    // when the model has none.
    virtual int getIndexedAddress(unsigned base, int index);

    const std::string& maker() const { return m_maker; }
    const std::string& model() const { return m_model; }
    // The model, or "MIDI Device" when the device has none.
    std::string modelName() const;
    // The folder of the user's files of this device ("CMidiDevice/<model>"
    // in the configuration folder); empty without an application core, and
    // then no user file is read or written.
    const std::string& userFolder() const { return m_userFolder; }

    // ---- the instrument's answers (defaults of a generic device) -----------
    virtual bool isUserBank(uint16_t bank);
    virtual bool isPresetBank(uint16_t bank);
    // A patch name that stands for no name.
    virtual bool isNameIgnored(const std::string& name);
    // Re-addresses the messages of a dump to the block at `address`.
    virtual bool setBulkAddress(BulkDump& dump, unsigned address);
    // The block address of a patch, -1 when none.
    virtual int getPatchAddress(Patch patch);
    // The edit-buffer address of a kind of patch, -1 when none.
    virtual int getEditBuffer(int type);
    virtual bool hasDeviceId();
    // A parameter that only the instrument with the right device number
    // answers.
    virtual std::optional<MidiParam> deviceIdTestParam();
    // Milliseconds to wait for a parameter and for each part of a bulk.
    virtual int paramTimeout() const;
    virtual int bulkTimeout() const;
    // An empty dump of that kind of patch, none by default.
    virtual std::unique_ptr<PatchDump> createPatchDump(int type);
    // Whether a bulk message from that input port belongs to the pending
    // request.
    virtual bool acceptBulkFromPort(const Sysex& message, MidiInPort& port);
    // "%s/%04X.ini" of the user folder and the bank number.
    virtual std::string getUserBankFile(uint16_t bank);

    // ---- description, banks and tables (GUI thread) ---------------------------
    // The device's INI resources: bank lists, banks and tables.
    IniFile& ini() const;
    // The device's bank of that number; a new one (named `name`, `total`
    // programs) when it has none.
    DeviceBank* createBank(const std::string& name, uint16_t bank, int total);
    // Removes and destroys the bank; false when there was none.
    bool deleteBank(uint16_t bank);
    DeviceBank* getBank(uint16_t bank) const;
    // The bank's name without the model name, or "%03d/%03d" of MSB and LSB.
    std::string printBank(uint16_t bank) const;
    // The device's table of that name, made on first use.
    DeviceTable* createTable(const std::string& name);
    DeviceTable* getTable(const std::string& name) const;
    // The name of the first entry of the table with that value; empty when
    // none.
    std::string printData(int value, const std::string& table);
    // The value of the first entry named exactly `text`; -1 when none.
    int getPrintedData(const std::string& text, const std::string& table);
    // "%s/%s.ini" of the user folder and the table name made a valid file
    // name; empty without a user folder.
    std::string getUserTableFile(const std::string& name) const;

    // ---- description resources ------------------------------------------------
    bool addIni(std::string_view text);
    void addXml(std::string_view text);
    XmlDocument& xml() const;

    // ---- ports and settings (GUI thread) ------------------------------------------
    MidiInPort& mainInPort() const;
    MidiInPort& secondaryInPort() const;
    MidiOutPort& secondaryOutPort() const;
    MidiInPort& auxInPort() const;
    MidiOutPort& auxOutPort() const;

    // Reads the settings (port names are taken, the ports stay closed).
    void fromRegistry();
    void toRegistry();
    // Refreshes the system port lists and opens the ports the model uses; a
    // secondary or auxiliary port naming the same system port as its main
    // port is not opened a second time.
    void openPorts();
    void closePorts();
    // Closes and renames both main ports; with both names set, also adjusts
    // the secondary ports and stores the names.
    void setPorts(const std::string& in, const std::string& out);
    std::string printAuxType() const;

    int receiveType() const { return m_receiveType; }
    void setReceiveType(int type) { m_receiveType = type; }
    int auxType() const { return m_auxType; }
    void setAuxType(int type) { m_auxType = type; }
    int bulkInterval() const { return m_bulkInterval; }
    void setBulkInterval(int index) { m_bulkInterval = index; }
    int noteChannel() const { return m_noteChannel; }
    void setNoteChannel(int channel) { m_noteChannel = static_cast<int8_t>(channel); }
    void setDeviceId(int id) { m_deviceId = static_cast<int8_t>(id); }
    bool hasNoModel() const { return m_noModel; }

    // ---- connection ------------------------------------------------------------------
    // Emitted with (connected, first connection of the process).
    qv::signal<bool, bool> connection;

    bool isConnected() const;
    std::string connectedModel() const;
    std::string version() const;
    void connectModel(const std::string& model);
    void deviceDisconnect();
    // Opens the ports and, when both main ports are open, asks the model on
    // the GUI thread up to three times (after 300, 600 and 1,000 ms).
    void deviceConnect();
    // Asks the model (twice, one second apart); disconnects and warns when
    // it is not the connected one.
    bool verifyConnection();
    std::string connectionStatus() const;
    std::string syncIdRequest(MidiOutPort* port, std::string* inPortName);
    static bool isGMBank(uint16_t bank);

    // How the device waits: the connection waits (GUI kept responsive) and
    // the pause after a system-exclusive message. Tests install their own;
    // null restores the default.
    using SleepFunction = void (*)(int milliseconds);
    static void setEventWaitFunction(SleepFunction f);
    static void setSysexSleepFunction(SleepFunction f);
    // The wait cursor while verifyConnection works; null shows nothing.
    using BusyCursorFunction = void (*)(bool show);
    static BusyCursorFunction busyCursor;
    // Forgets that the process ever connected (tests).
    static void resetFirstConnect();

    // ---- parameters ---------------------------------------------------------------------
    int syncParamRequest(const MidiParam& param, int defaultValue);
    int syncParamsRequest(std::span<const MidiParam> params);
    bool paramChange(const MidiParam& param, int value, SendMethod method);
    void setStringParam(unsigned address, int length, const std::string& text);
    std::string getStringParam(unsigned address, int length);
    void setParamBit(const MidiParam& param, int bit, bool on);
    bool bulkTransmitAltered(std::span<const Sysex> altered, unsigned address);
    bool bulkTransmitAltered(BulkDump& dump, std::span<const Sysex> altered, unsigned address);
    // False when nothing could be read or a send failed.
    bool transmitFile(const std::string& path, unsigned address);
    bool transmitString(std::string_view hex, unsigned address);
    virtual void setLocalControl(int channel, bool on);
    // Bank MSB 0 in every sent and received patch.
    void initBankMsb();
    Patch sentPatch(int channel) const;
    Patch receivedPatch(int channel) const;
    void storePatchName(Patch patch, const std::string& name);
    std::string getMacroFile() const;

    // ---- processors ------------------------------------------------------------------------
    void addMidiProcessor(IMidiProcessor* processor);
    // Returns when no call into the processor runs any more.
    void removeMidiProcessor(IMidiProcessor* processor);

    // ---- printing --------------------------------------------------------------------------
    enum ProgramNumberType : int
    {
        ProgramNumber = 0,
        ProgramNumber2 = 1,
        ProgramNumber3 = 2,
        ProgramLetter = 3,
        ProgramNumberLetter = 4,
        ProgramLetterOctal = 5,
        ProgramNumberLetterOctal = 6,
    };
    enum LedState : int
    {
        LedOff = 0,
        LedOn = 1,
        LedBlink = 2,
    };
    static std::string PrintProgram(Patch patch, int type);
    virtual std::string printBankMidi(uint16_t bank);
    virtual std::string printPatchMidi(Patch patch);
    virtual std::string printProgram(Patch patch);
    virtual std::string printPatch(Patch patch);

    // ---- receive and send paths ---------------------------------------------------------
    void drvReceive(MidiInPort& port, MidiMessage message) override;
    void drvReceive(MidiInPort& port, std::span<const uint8_t> bytes) override;
    void onReceive(MidiInPort& port, MidiMessage message) override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, Patch patch, int channel) override;
    void onReceive(MidiInPort& port, NrpnMessage message, int channel) override;
    void waitSysex(std::span<const uint8_t> bytes) override;
    bool canSend(MidiOutPort& port, MidiMessage& message, SendMethod method) override;
    bool canSend(MidiOutPort& port, Sysex& message, SendMethod method) override;
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override;
    bool canSend(MidiOutPort& port, NrpnMessage message, int channel, SendMethod method) override;
    void onSend(MidiOutPort& port, MidiMessage message) override;
    void onSend(MidiOutPort& port, const Sysex& message) override;
    void onSend(MidiOutPort& port, Patch patch, int channel) override;
    void onSend(MidiOutPort& port, NrpnMessage message, int channel) override;
    int deviceId() const override { return m_deviceId; }

    // ---- more of the instrument's answers ------------------------------------------------
    virtual bool validModel(const std::string& model);
    virtual bool hasSecondaryPorts();
    virtual bool hasKeyboard();
    virtual bool isToneGenerator();
    virtual bool hasRec8();
    virtual void setSecondaryPorts();
    virtual int bulkRequestDelay() const;
    // The model's request text for the patch being edited; empty when the
    // model has none (a patch change is then not followed by a read).
    virtual std::string patchRequestText() const;
    // The model an identity reply names when it is this instrument's; empty
    // otherwise.
    virtual std::string checkId(std::span<const uint8_t> reply);
    virtual std::string checkVersion(std::span<const uint8_t> reply);
    virtual std::string syncReadVersion();
    virtual void onDeviceConnect(bool first);
    virtual void onDeviceDisconnect();

    // ---- modes, bank kinds, parts, storing and the instrument's surface ---------------
    // A program change of a kind of patch (a model's own numbering).
    virtual void patchChangeByType(int type, int program);
    // The instrument's current mode; -1 when the model has none.
    virtual int getMode();
    virtual void setMode(int mode);
    // The mode that a kind of dump or a bank belongs to; -1 when none.
    virtual int getDumpTypeMode(int type);
    virtual int getBankMode(uint16_t bank);
    virtual std::string printMode(int mode);
    // The kind of patch a bank holds (a dump type), -1 when unknown.
    virtual int bankType(uint16_t bank);
    virtual std::string bankTypeName(int type);
    // Solo and mute of the parts named by a description item.
    virtual void cancelSoloMute(const std::string& what, const Iter& iter);
    virtual void mutePart(const std::string& what, const Iter& iter, bool on);
    virtual void soloPart(const std::string& what, const Iter& iter, bool on);
    virtual void onSoloMuteChanged(const std::string& what, const Iter& iter);
    // The root of a new librarian tree of that kind, owned by the caller;
    // null when the model has none (the default).
    virtual Library* createLibrary(int kind);
    // A new librarian group of one bank, owned by the caller: by default
    // what `bankPatchGroupFactory` makes (null until the librarian is
    // installed).
    virtual BankPatchGroup* createBankPatchGroup(uint16_t bank);
    using BankPatchGroupFactory = BankPatchGroup* (*)(MidiDevice* device, uint16_t bank);
    static BankPatchGroupFactory bankPatchGroupFactory;
    // Asks the instrument to store its patches, one patch, its global data.
    virtual void storeAllPatches();
    virtual void storePatch(Patch patch);
    virtual void storeGlobal();
    // The instrument's remote surface: display text, meters and lights.
    virtual void enableRemote(bool on);
    virtual void clearText();
    virtual void writeText(int row, int column, int length, std::string_view text);
    virtual void setVU(int meter, int value);
    virtual void setLed(int led, LedState state);

    // ---- bank lists ----------------------------------------------------------------------
    // Creates the device's banks named by a bank-list section of the
    // description.
    void loadBankSet(const std::string& name);
    // Removes the banks named by the bank-list section.
    void deleteBankSet(const std::string& name);

    // ---- instrument-definition files (a device without a model) -----------------------------
    // A sequencer's ".ins" file gives such a device its bank list: the
    // chosen instrument's Patch[n] keys become the "VOICES" bank list and
    // their patch-name sections are copied into the description.
    // Asks for a file and loads it (no-model devices only).
    void loadInsFile();
    // Reads the file and loads the instrument `model` (chosen by the user
    // when empty); then stores the file and the instrument in the settings.
    // An unreadable file changes nothing.
    void loadInsFile(const std::string& path, std::string model);
    // The same from the file's text, without touching the settings.
    void loadInsString(std::string_view text, std::string model);
    // Loads the instrument `model` of a parsed file; with an empty `model`
    // the only instrument, or the user's choice, which `model` then holds.
    void loadIns(IniFile& file, std::string& model);
    // How the loader asks the user: a file to open (empty: cancelled), and
    // one item of a list (empty: cancelled). Installed by the application;
    // the defaults choose nothing.
    using PromptFileOpenFunction = std::string (*)(std::string_view title, std::string_view filter,
                                                   std::string_view extension);
    using PromptItemFunction = std::string (*)(std::string_view title, std::string_view label,
                                               std::span<const std::string> items);
    static PromptFileOpenFunction promptFileOpen;
    static PromptItemFunction promptItem;

    // ---- requests ---------------------------------------------------------------
    // The pending request that replies on the MIDI thread are offered to.
    SysexSignal& sysexSignal() const;
    // Sends a parameter request and returns without waiting; false when the
    // parameter has no address or the send fails.
    bool paramRequest(const MidiParam& param);
    // Sends a bulk request and returns without waiting.
    bool bulkRequest(int address);
    // Requests the block at `address` and fills the dump with the reply
    // (waits for it); false for -1, a failed send or no reply in time.
    bool syncBulkRequest(BulkDump& dump, int address);
    // Re-addresses the dump's messages to `address`, then sends every valid
    // bulk message; false for -1, a refused re-addressing or the first
    // failed send.
    bool bulkTransmit(BulkDump& dump, int address);
    // Sends the messages as they are.
    bool bulkTransmit(const BulkDump& dump);
    // Sends one system-exclusive message on the main output port.
    bool sendSysexMain(const Sysex& message, SendMethod method);
    // The port on which everything is sent to the instrument; the device is
    // its sender.
    MidiOutPort& mainOutPort() const;

protected:
    void setUserFolder(std::string folder) { m_userFolder = std::move(folder); }

private:
    struct impl;

    int8_t m_deviceId = 0;
    bool m_noModel = false;
    int8_t m_inChannel = -1;
    int8_t m_outChannel = 0;
    int8_t m_noteChannel = -1;
    // Read on the MIDI thread and by senders.
    std::atomic<int> m_receiveType{0};
    std::atomic<int> m_auxType{0};
    std::atomic<int> m_bulkInterval{0};
    std::string m_maker;
    std::string m_model;
    std::string m_userFolder;
    std::unique_ptr<impl> m_impl;
};
