#pragma once
// SysexSignal: the device's one pending request to the instrument and the
// event its reply sets. The blocking requests (identity, one parameter,
// several parameters, a bulk dump) send on an output port and wait with a
// time-out; the MIDI input thread offers every identity reply and
// system-exclusive message to the pending request (onId, onSysex), which
// takes what it waits for and wakes the requester.
//
// Threads: requests come from the GUI thread or workers, never from the MIDI
// thread. One request runs at a time per device: a second caller waits for
// its turn. The pending request is replaced, read and filled only under the
// state lock, which the reply handlers take (never the turn lock), and the
// event is set and cleared under it, so a late reply to an earlier request
// can never answer a later one.
#include "core/Event.h"
#include "midi/BulkDump.h"
#include "midi/MidiClient.h"
#include "midi/MidiParam.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

class SysexSignal : public MidiDeviceClient
{
public:
    struct NoRequest
    {
    };
    struct IdRequest
    {
        std::string portName; // the input port that must answer; empty: any
        MidiInPort* port = nullptr;
        std::string model;
    };
    struct ParamRequest
    {
        MidiParam param;
        int value = -1;
    };
    struct ParamsRequest
    {
        std::vector<MidiParam> params;
        int index = -1;
    };
    struct BulkDumpRequest
    {
        std::unique_ptr<BulkDump> dump;
    };
    using Request = std::variant<NoRequest, IdRequest, ParamRequest, ParamsRequest, BulkDumpRequest>;

    explicit SysexSignal(MidiDevice* device);
    ~SysexSignal() override;
    SysexSignal(const SysexSignal&) = delete;
    SysexSignal& operator=(const SysexSignal&) = delete;

    // The model the instrument reports for an identity request sent on
    // `outPort` (the device's main output port when null); empty when nobody
    // answers within the parameter time-out, or when the device has a device
    // number whose test parameter is not answered. When `inPortName` is given
    // and an input port is named like the output port, only that input port
    // may answer, and `inPortName` receives the answering port's name.
    std::string idRequest(MidiOutPort* outPort, std::string* inPortName);
    // The parameter's value, or `defaultValue` when it cannot be sent or no
    // answer comes within the device's parameter time-out.
    int paramRequest(const MidiParam& param, int defaultValue);
    // The position of the first parameter the instrument answers within
    // three parameter time-outs; -1 when any request cannot be sent (then
    // without waiting) or nothing answers.
    int paramsRequest(std::span<const MidiParam> params);
    // Requests the block and, once its last part has arrived, replaces the
    // dump's messages by the reply. The time-out runs from part to part.
    // False for -1, a failed send or a time-out; the dump is then unchanged.
    bool bulkRequest(BulkDump& dump, int address);

    // MIDI thread: an identity reply whose model the device decoded.
    void onId(const std::string& model, MidiInPort& inPort);
    // MIDI thread: any other system-exclusive message.
    void onSysex(const Sysex& message, MidiInPort& inPort);

private:
    // Makes `request` the pending one and clears the event.
    void begin(Request request);
    // Back to no pending request.
    void end();
    bool send(const Sysex& message);

    std::mutex m_turn;
    std::mutex m_state;
    Request m_request;
    qv::event<bool> m_event;
};
