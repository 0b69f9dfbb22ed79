#include "midi/MidiPort.h"

#include "core/Formatter.h"
#include "core/NaturalSorter.h"
#include "core/StringUtils.h"
#include "midi/MidiBackend.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

struct PortLists
{
    std::mutex lock;
    MidiPortList inputs;
    MidiPortList outputs;
};

PortLists& lists()
{
    static PortLists l;
    return l;
}

// The name under which an endpoint is listed: its model first when the name
// does not already hold it.
std::string displayName(MidiBackend& backend, MidiEndpoint endpoint)
{
    std::string name = backend.endpointName(endpoint);
    const std::string model = backend.endpointModel(endpoint);
    if (!model.empty() && name.empty())
        return model;
    if (!model.empty() && qv::l_ifind(name, model) < 0)
        return qv::sprintf("%s %s", model, name);
    return name;
}

template <typename Count, typename Get>
MidiPortList listEndpoints(MidiBackend& backend, Count count, Get get)
{
    MidiPortList list;
    const int n = (backend.*count)();
    for (int i = 0; i < n; ++i)
        list.push_back(MidiPortInfo{i, displayName(backend, (backend.*get)(i))});
    AdjustPorts(list);
    return list;
}

} // namespace

void AdjustPorts(MidiPortList& ports)
{
    std::unordered_map<std::string, int> seen;
    for (MidiPortInfo& info : ports) {
        const int k = ++seen[info.name];
        if (k >= 2)
            info.name += qv::sprintf(" (%d)", k);
    }
    // The natural order of NaturalSorter, with the keys made here: its memo
    // serves the GUI thread only, and the lists are also rebuilt by workers.
    std::vector<std::pair<std::string, MidiPortInfo>> keyed;
    keyed.reserve(ports.size());
    for (MidiPortInfo& info : ports)
        keyed.emplace_back(to_iansi(info.name), std::move(info));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.empty())
            return false;
        if (b.first.empty())
            return true;
        return strcmp_ansi_natural(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        ports[i] = std::move(keyed[i].second);
}

bool InitMidiPorts()
{
    MidiBackend& backend = GetMidiBackend();
    PortLists& l = lists();
    // One rebuild at a time, so that the counts and the indexes read from
    // the backend belong together.
    std::lock_guard lock(l.lock);
    l.inputs = listEndpoints(backend, &MidiBackend::sourceCount, &MidiBackend::source);
    l.outputs = listEndpoints(backend, &MidiBackend::destinationCount, &MidiBackend::destination);
    return !l.outputs.empty();
}

MidiPortList MidiInPorts()
{
    std::lock_guard lock(lists().lock);
    return lists().inputs;
}

MidiPortList MidiOutPorts()
{
    std::lock_guard lock(lists().lock);
    return lists().outputs;
}

int MidiPort::id() const
{
    for (const MidiPortInfo& info : ports())
        if (info.name == name)
            return info.index;
    return -1;
}
