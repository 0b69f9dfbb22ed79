#include "midi/SysexSignal.h"

#include "core/ScopeGuard.h"
#include "midi/MidiDevice.h"

#include <chrono>

namespace {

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
    return !message.empty() && device()->sendSysexMain(message, SendNormal);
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
    std::lock_guard<std::mutex> lock(m_state);
    return std::get<ParamRequest>(m_request).value;
}

int SysexSignal::paramsRequest(std::span<const MidiParam> params)
{
    std::lock_guard<std::mutex> turn(m_turn);
    begin(ParamsRequest{std::vector<MidiParam>(params.begin(), params.end()), -1});
    const qv::scope_guard done([this] { end(); });
    bool failed = false;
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
    for (;;) {
        if (!m_event.wait_for(std::chrono::milliseconds(device()->bulkTimeout())))
            return false;
        if (m_event.value())
            break;
    }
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
