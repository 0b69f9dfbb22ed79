#pragma once
// MidiDevice: the base class of an instrument model. This is its core so
// far: the receive and send channels and the address lookup that parameter
// templates use; ports, settings, banks and requests build on it.
#include "midi/MidiClient.h"

#include <string>

class MidiDevice : public MidiClient
{
public:
    MidiDevice(const std::string& maker, const std::string& model);
    ~MidiDevice() override;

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

private:
    int8_t m_inChannel = -1;
    int8_t m_outChannel = 0;
    std::string m_maker;
    std::string m_model;
};
