#include "midi/MidiApp.h"

#include <algorithm>

namespace {
MidiApp* g_midiApp = nullptr;
}

MidiApp::MidiApp() : m_previous(g_midiApp)
{
    g_midiApp = this;
}

MidiApp::~MidiApp()
{
    if (g_midiApp == this)
        g_midiApp = m_previous;
}

void MidiApp::addPanel(SynthClient* panel)
{
    if (panel && std::find(m_panels.begin(), m_panels.end(), panel) == m_panels.end())
        m_panels.push_back(panel);
}

void MidiApp::removePanel(SynthClient* panel)
{
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
}

MidiApp* theMidiApp()
{
    return g_midiApp;
}
