/*
 * Blocks a requester until the instrument's reply arrives or the time-out runs out. A request
 * method takes the turn lock, stores what it waits for in m_request through begin(), sends its
 * message and waits on m_event; onId and onSysex fill that pending request and set the event. The
 * method then reads the result under the state lock, and a scope guard calls end() on every way
 * out. The request has to be pending before anything is sent, or a quick reply would find
 * NoRequest and be dropped.
 */
#include "midi/SysexSignal.h"

#include "core/ScopeGuard.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"

#include <algorithm>
#include <chrono>

namespace {

// Inherits the call operators of several lambdas, so that std::visit in onSysex picks one by the
// type of the pending request; an alternative without a lambda does not compile.
template <class... F>
struct overloaded : F...
{
    using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

} // namespace

SysexSignal::SysexSignal(MidiDevice* device) : MidiDeviceClient(device) {}

SysexSignal::~SysexSignal() = default;

void SysexSignal::begin(Request request)
{
    std::lock_guard<std::mutex> lock(m_state);
    m_request = std::move(request);
    m_event.reset();
}

void SysexSignal::end()
{
    std::lock_guard<std::mutex> lock(m_state);
    m_request = NoRequest{};
}

bool SysexSignal::send(const Sysex& message)
{
    // paramsRequest leaves the message of a parameter without an address empty, so that it counts
    // as a failed send here.
    return !message.empty() && device()->sendSysexMain(message, SendNormal);
}

std::string SysexSignal::idRequest(MidiOutPort* outPort, std::string* inPortName)
{
    MidiOutPort& out = outPort != nullptr ? *outPort : device()->mainOutPort();
    std::lock_guard<std::mutex> turn(m_turn);
    std::string portName;
    // Without an input of the same name portName stays empty, and onId then accepts an answer from
    // any port.
    if (inPortName != nullptr) {
        const MidiPortList inputs = MidiInPorts();
        if (std::any_of(inputs.begin(), inputs.end(), [&out](const MidiPortInfo& p) { return p.name == out.name; }))
            portName = out.name;
    }
    begin(IdRequest{portName, nullptr, {}});
    // Declared after the turn lock, so it runs first on return: the request is withdrawn before
    // the next caller gets its turn.
    const qv::scope_guard done([this] { end(); });
    const auto timeout = std::chrono::milliseconds(device()->paramTimeout());
    if (!out.idRequest() || !m_event.wait_for(timeout))
        return {};
    // The model is copied out because the second begin() below destroys the IdRequest that holds
    // it.
    std::string model;
    {
        std::lock_guard<std::mutex> lock(m_state);
        const IdRequest& answer = std::get<IdRequest>(m_request);
        model = answer.model;
        if (inPortName != nullptr && answer.port != nullptr)
            *inPortName = answer.port->name;
    }
    if (model.empty() || !device()->hasDeviceId())
        return model;
    const std::optional<MidiParam> test = device()->deviceIdTestParam();
    if (!test)
        return model;
    // Only the instrument set to our device number answers this one.
    begin(ParamRequest{*test, -1});
    Sysex message;
    if (test->hasAddress())
        message.createParamRequest(*test);
    if (message.empty() || !out.sendSysex(message, SendNormal) || !m_event.wait_for(timeout))
        return {};
    return model;
}

int SysexSignal::paramRequest(const MidiParam& param, int defaultValue)
{
    std::lock_guard<std::mutex> turn(m_turn);
    begin(ParamRequest{param, -1});
    const qv::scope_guard done([this] { end(); });
    if (!param.hasAddress())
        return defaultValue;
    Sysex message;
    message.createParamRequest(param);
    if (!send(message) || !m_event.wait_for(std::chrono::milliseconds(device()->paramTimeout())))
        return defaultValue;
    // Destroyed before the guard above, so that end() can lock the non-recursive mutex again.
    // std::get finds its alternative, since only the holder of the turn replaces the request.
    std::lock_guard<std::mutex> lock(m_state);
    return std::get<ParamRequest>(m_request).value;
}

int SysexSignal::paramsRequest(std::span<const MidiParam> params)
{
    std::lock_guard<std::mutex> turn(m_turn);
    begin(ParamsRequest{std::vector<MidiParam>(params.begin(), params.end()), -1});
    const qv::scope_guard done([this] { end(); });
    bool failed = false;
    // The requests all go out before the single wait, and a failed send does not stop the rest; an
    // answer may already arrive while the loop runs.
    for (const MidiParam& param : params) {
        Sysex message;
        if (param.hasAddress())
            message.createParamRequest(param);
        if (!send(message))
            failed = true;
    }
    if (failed || !m_event.wait_for(std::chrono::milliseconds(3 * device()->paramTimeout())))
        return -1;
    std::lock_guard<std::mutex> lock(m_state);
    return std::get<ParamsRequest>(m_request).index;
}

bool SysexSignal::bulkRequest(BulkDump& dump, int address)
{
    std::lock_guard<std::mutex> turn(m_turn);
    begin(BulkDumpRequest{std::make_unique<BulkDump>(device())});
    const qv::scope_guard done([this] { end(); });
    if (address == -1)
        return false;
    Sysex message;
    message.createBulkRequest(static_cast<uint32_t>(address));
    if (!send(message))
        return false;
    // onSysex sets the event for each accepted part, with true only for the footer. A part
    // therefore ends one wait and starts a new time-out, and the footer ends the loop.
    for (;;) {
        if (!m_event.wait_for(std::chrono::milliseconds(device()->bulkTimeout())))
            return false;
        if (m_event.value())
            break;
    }
    // The collected parts are serialized under the state lock, as the MIDI thread may still
    // append; the caller's dump is filled after the lock is released.
    Buffer bytes;
    {
        std::lock_guard<std::mutex> lock(m_state);
        const BulkDump* collected = std::get<BulkDumpRequest>(m_request).dump.get();
        if (collected == &dump)
            return true;
        collected->toBuffer(bytes);
    }
    dump.fromBuffer(bytes);
    return true;
}

void SysexSignal::onId(const std::string& model, MidiInPort& inPort)
{
    std::lock_guard<std::mutex> lock(m_state);
    IdRequest* request = std::get_if<IdRequest>(&m_request);
    if (request == nullptr)
        return;
    if (!request->portName.empty() && request->portName != inPort.name)
        return;
    request->model = model;
    request->port = &inPort;
    m_event.set(true);
}

void SysexSignal::onSysex(const Sysex& message, MidiInPort& inPort)
{
    std::lock_guard<std::mutex> lock(m_state);
    std::visit(overloaded{
                   [](NoRequest&) {},
                   [](IdRequest&) {},
                   [&](ParamRequest& request) {
                       if (message.dataSize() <= 0 || message.address() == -1 ||
                           message.address() != request.param.lookupAddress())
                           return;
                       // A message with the right address that does not hold the whole value is
                       // ignored, and the requester goes on waiting.
                       const int value = message.getParameterData(request.param);
                       if (value == -1)
                           return;
                       request.value = value;
                       m_event.set(true);
                   },
                   [&](ParamsRequest& request) {
                       if (request.index != -1)
                           return; // only the first answer counts
                       const int address = message.address();
                       for (std::size_t k = 0; k < request.params.size(); ++k) {
                           const MidiParam& param = request.params[k];
                           if (address != -1 ? param.lookupAddress() == address : !param.hasAddress()) {
                               request.index = static_cast<int>(k);
                               m_event.set(true);
                               return;
                           }
                       }
                   },
                   [&](BulkDumpRequest& request) {
                       if (!message.isValidBulk() || !device()->acceptBulkFromPort(message, inPort))
                           return;
                       request.dump->push_back(Sysex::createCopy(message));
                       m_event.set(message.isLastOfBulk());
                   },
               },
               m_request);
}
