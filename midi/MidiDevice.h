#pragma once
// MidiDevice: the base class of an instrument model. This is its core so
// far: the receive and send channels and the address lookup that parameter
// templates use; its description (INI resources), its banks and value tables
// with the user's name files, and its requests to the instrument; ports and
// settings build on it.
#include "midi/MidiClient.h"
#include "midi/MidiParam.h"

#include <memory>
#include <optional>
#include <string>

class BulkDump;
class DeviceBank;
class DeviceTable;
class IniFile;
class PatchDump;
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

    int8_t m_inChannel = -1;
    int8_t m_outChannel = 0;
    std::string m_maker;
    std::string m_model;
    std::string m_userFolder;
    std::unique_ptr<impl> m_impl;
};
