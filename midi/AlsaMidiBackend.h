#pragma once
// The MIDI backend over the ALSA sequencer: one sequencer client of the
// process, whose ports are joined to the system's ports. Sources are the
// ports others can read from (READ and SUBS_READ), destinations the ports
// others can write to (WRITE and SUBS_WRITE), in client and port order,
// without our own client, the system client and ports that are not
// exported. An endpoint's name is its port name, its model the client name.
//
// alsa-lib is not thread-safe on one handle: one lock guards every call on
// it. One reader thread (the MIDI thread) waits for input outside the lock,
// reads events inside it and delivers outside it.
#include "midi/MidiBackend.h"

#include <memory>

class AlsaMidiBackend final : public MidiBackend
{
public:
    AlsaMidiBackend();
    ~AlsaMidiBackend() override;

    bool createClient(const std::string& name) override;
    void disposeClient() override;

    int sourceCount() override;
    MidiEndpoint source(int index) override;
    int destinationCount() override;
    MidiEndpoint destination(int index) override;
    std::string endpointName(MidiEndpoint endpoint) override;
    std::string endpointModel(MidiEndpoint endpoint) override;

    MidiPortRef createInputPort(const std::string& name, MidiPacketReceiver& receiver) override;
    bool connectSource(MidiPortRef port, MidiEndpoint source) override;
    void disconnectSource(MidiPortRef port, MidiEndpoint source) override;

    MidiPortRef createOutputPort(const std::string& name) override;
    bool connectDestination(MidiPortRef port, MidiEndpoint destination) override;
    void send(MidiPortRef port, MidiEndpoint destination, const MidiPacketList& packets) override;

    void disposePort(MidiPortRef port) override;

private:
    struct Sequencer;
    void readLoop();
    std::unique_ptr<Sequencer> m_seq;
};
