#include "midi/MidiDevice.h"

MidiDevice::MidiDevice(const std::string& maker, const std::string& model) : m_maker(maker), m_model(model) {}

MidiDevice::~MidiDevice() = default;

int MidiDevice::effectiveInChannel(int channel) const
{
    if (channel != -1)
        return channel;
    if (m_inChannel != -1)
        return m_inChannel;
    return m_outChannel;
}

int MidiDevice::effectiveOutChannel(int channel) const
{
    return channel == -1 ? m_outChannel : channel;
}

int MidiDevice::getIndexedAddress(unsigned, int)
{
    return -1;
}
