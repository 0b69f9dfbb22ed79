/*
 * Runs the blocking and the plain requests of a device against a fake MIDI backend and checks the
 * answers, the bytes sent and the time taken. A request leaves through the device's main output
 * and reaches the responder callback, which puts a reply on one of the fake sources. An open input
 * port leads the reply to ReplyDevice::drvReceive, and from there it goes to onId or onSysex of
 * the same SysexSignal that is waiting. Most tests answer from a Responder thread, so that replies
 * can come late, from the wrong port or not at all.
 */
#include "midi/SysexSignal.h"

#include "midi/MidiPort.h"
#include "tests/midi/DeviceTestSupport.h"
#include "tests/midi/SysexTestSupport.h"
#include "tests/support/FakeMidiBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;
using testsupport::ScopedMidiBackend;

MidiBytes bytesOf(const Sysex& s)
{
    return MidiBytes(s.bytes().begin(), s.bytes().end());
}

MidiBytes paramChange(uint32_t address, int value)
{
    Sysex s;
    s.createParamChange(MidiParam(int32_t(address), 1, false), value);
    return bytesOf(s);
}

MidiBytes identityReply()
{
    // Bytes 1, 3 and 4 (7E, 06, 02) are the ones by which drvReceive knows an identity reply.
    return {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43, 0x00, 0x44, 0x7F, 0x1C, 0x00, 0x00, 0x00, 0x01, 0xF7};
}

// A device whose input hands identity replies to onId (every one names the
// model "Zodover") and all other system-exclusive messages to onSysex.
class ReplyDevice : public TestDevice
{
public:
    // The time limits in the tests rest on this value: under 400 ms means that nothing was waited
    // for, 1100 is twice and 1650 three times this wait. Change them together.
    ReplyDevice() { paramMs = 550; }

    void drvReceive(MidiInPort& port, std::span<const uint8_t> bytes) override
    {
        // The length comes first, because the later conditions read up to byte 4.
        if (bytes.size() > 4 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x02)
            sysexSignal().onId("Zodover", port);
        else
            sysexSignal().onSysex(Sysex(bytes), port);
    }
    bool hasDeviceId() override { return deviceNumberTest; }
    std::optional<MidiParam> deviceIdTestParam() override { return MidiParam(0x000001, 1, false); }

    // Off by default, so that an identity request is complete with the identity reply alone.
    bool deviceNumberTest = false;
};

// The instrument: a thread that answers each request handed over to the
// destination with a scripted list of (pause, reply) on a source.
class Responder
{
public:
    using Script = std::function<std::vector<std::pair<std::chrono::milliseconds, MidiBytes>>(const MidiBytes&)>;

    Responder(FakeMidiBackend& backend, MidiEndpoint source, Script script)
        : m_backend(backend), m_source(source), m_script(std::move(script)), m_thread([this] { run(); })
    {
        // Runs on the side of the sender and only queues a copy of the bytes. The pauses and
        // replies belong to the thread, so the sender can go on to wait for its answer.
        backend.setResponder([this](FakeMidiBackend&, MidiEndpoint, const MidiPacketList& packets) {
            std::lock_guard lock(m_lock);
            m_requests.emplace_back(packets.bytes().begin(), packets.bytes().end());
            m_wake.notify_all();
        });
    }
    ~Responder()
    {
        // The callback goes first, since it holds a pointer to this object. Then the stop flag is
        // set under the lock, so the thread can't miss it between its test and its wait, and the
        // join keeps the members alive until run() has ended.
        m_backend.setResponder({});
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            // The condition is tested before sleeping, so a request queued before the thread got
            // here isn't lost.
            m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
            if (m_stop)
                return;
            const MidiBytes request = std::move(m_requests.front());
            m_requests.pop_front();
            // Released while replying: the pause below locks the same mutex again, and new
            // requests can be queued in the meantime.
            lock.unlock();
            for (const auto& [pause, reply] : m_script(request)) {
                std::unique_lock wait(m_lock);
                // A pause that the destructor can cut short. A new request also wakes it, but the
                // condition is still false then and the rest of the pause is waited out.
                if (m_wake.wait_for(wait, pause, [this] { return m_stop; }))
                    return;
                wait.unlock();
                m_backend.input(m_source, {reply});
            }
            lock.lock();
        }
    }

    FakeMidiBackend& m_backend;
    MidiEndpoint m_source;
    Script m_script;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<MidiBytes> m_requests;
    bool m_stop = false;
    // Must stay the last member: members are initialised in the order of declaration, and run()
    // uses the lock, the queue and the flag as soon as the thread starts.
    std::thread m_thread;
};

// The address of a parameter request (bytes 6-8), -1 for anything else.
int requestedParam(const MidiBytes& request)
{
    // The mask drops the low four bits of byte 2, so any device number matches. Bytes 30 01 04
    // give 0x300104.
    if (request.size() == 10 && request[1] == 0x43 && (request[2] & 0x70) == 0x30)
        return request[6] << 16 | request[7] << 8 | request[8];
    return -1;
}

class SysexSignalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        destination = backend->addDestination("Synth");
        source = backend->addSource("Synth");
        // A second source under another name, for replies that come from a port other than the one
        // asked.
        other = backend->addSource("Other");
        InitMidiPorts();
        device.mainOutPort().name = "Synth";
        ASSERT_TRUE(device.mainOutPort().open());
        input.name = "Synth";
        ASSERT_TRUE(input.open());
        otherInput.name = "Other";
        ASSERT_TRUE(otherInput.open());
    }
    void TearDown() override
    {
        // A Responder is a local of its test body, so its thread has been joined before the ports
        // close here.
        input.close();
        otherInput.close();
        device.mainOutPort().close();
    }

    static double msSince(Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Declared first and so destroyed last, after the device and the ports that work on it.
    ScopedMidiBackend<FakeMidiBackend> backend;
    MidiEndpoint destination = 0;
    MidiEndpoint source = 0;
    MidiEndpoint other = 0;
    ReplyDevice device;
    // Both inputs hold the address of the device and must come after it.
    MidiInPort input{&device};
    MidiInPort otherInput{&device};
};

} // namespace

TEST_F(SysexSignalTest, ParameterWithoutAddressGivesTheDefaultAtOnce)
{
    const auto start = Clock::now();
    EXPECT_EQ(device.sysexSignal().paramRequest(BulkDump::noParam(), 42), 42);
    // Less than the 550 ms wait, so the request returned without waiting for a reply.
    EXPECT_LT(msSince(start), 400);
    EXPECT_TRUE(backend->bytes(destination).empty());
    EXPECT_FALSE(device.paramRequest(BulkDump::noParam()));
    EXPECT_TRUE(backend->bytes(destination).empty());
}

TEST_F(SysexSignalTest, AnsweredParameterGivesItsValue)
{
    Responder responder(*backend, source, [](const MidiBytes& request) {
        std::vector<std::pair<std::chrono::milliseconds, MidiBytes>> replies;
        const int address = requestedParam(request);
        // Only parameter requests are answered, each with a change of the very address asked for.
        if (address != -1)
            replies.push_back({0ms, paramChange(uint32_t(address), 0x21)});
        return replies;
    });
    const MidiParam param(0x300104, 1, false);
    // The default of -1 can't be mistaken for the answer 0x21.
    EXPECT_EQ(device.sysexSignal().paramRequest(param, -1), 0x21);
    Sysex expected;
    expected.createParamRequest(param);
    EXPECT_EQ(backend->bytes(destination), bytesOf(expected));
}

TEST_F(SysexSignalTest, ChangeOfAnotherParameterIsIgnoredUntilTheTimeOut)
{
    // The reply comes at once but for the next address, so it may neither supply its value 9 nor
    // end the wait.
    Responder responder(*backend, source, [](const MidiBytes&) {
        return std::vector<std::pair<std::chrono::milliseconds, MidiBytes>>{{0ms, paramChange(0x300105, 9)}};
    });
    const auto start = Clock::now();
    EXPECT_EQ(device.sysexSignal().paramRequest(MidiParam(0x300104, 1, false), 77), 77);
    EXPECT_GE(msSince(start), 550);
}

TEST_F(SysexSignalTest, SeveralParametersGiveThePositionOfTheAnsweredOne)
{
    // Only the second is answered, so the result must be its position, 1. The inner block ends the
    // Responder, which leaves the last request of this test without any answer.
    const std::vector<MidiParam> params = {MidiParam(0x300100, 1, false), MidiParam(0x300200, 1, false)};
    {
        Responder responder(*backend, source, [](const MidiBytes& request) {
            std::vector<std::pair<std::chrono::milliseconds, MidiBytes>> replies;
            if (requestedParam(request) == 0x300200)
                replies.push_back({0ms, paramChange(0x300200, 1)});
            return replies;
        });
        EXPECT_EQ(device.sysexSignal().paramsRequest(params), 1);
        EXPECT_EQ(backend->packets(destination).size(), 2u);
    }

    // One entry without an address makes the whole request fail at once, although the other entry
    // is valid.
    const std::vector<MidiParam> withNone = {MidiParam(0x300100, 1, false), BulkDump::noParam()};
    auto start = Clock::now();
    EXPECT_EQ(device.sysexSignal().paramsRequest(withNone), -1);
    EXPECT_LT(msSince(start), 400);

    start = Clock::now();
    EXPECT_EQ(device.sysexSignal().paramsRequest(params), -1);
    // Nobody answers the two parameters, and the wait is at least three times 550 ms.
    EXPECT_GE(msSince(start), 1650);
}

TEST_F(SysexSignalTest, BulkInPartsWaitsFromPartToPart)
{
    const std::vector<Sysex> parts = {bulkMessage(0x0E3000, {}), bulkMessage(0x300000, {1, 2, 3}),
                                      bulkMessage(0x0F3000, {})};
    // Each part comes well inside the bulk wait, the whole dump well after
    // it: the wait starts again at every part.
    Responder responder(*backend, source, [&parts](const MidiBytes&) {
        std::vector<std::pair<std::chrono::milliseconds, MidiBytes>> replies;
        // The parts arrive about 700, 1400 and 2100 ms after the request. A single wait of 1100 ms
        // would end after the first.
        for (const Sysex& part : parts)
            replies.push_back({700ms, bytesOf(part)});
        return replies;
    });
    BulkDump dump(&device);
    // Old content that a successful receive must replace: the size afterwards is 3, not 4.
    dump.push_back(bulkMessage(0x310000, {9}));
    ASSERT_TRUE(dump.receiveFrom(0x3000));
    ASSERT_EQ(dump.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(hexOf(dump[k]), hexOf(parts[k]));
    Sysex request;
    request.createBulkRequest(0x3000);
    EXPECT_EQ(backend->bytes(destination), bytesOf(request));
}

TEST_F(SysexSignalTest, BulkWithoutItsLastPartFailsAndKeepsTheDump)
{
    const Sysex header = bulkMessage(0x0E3000, {});
    Responder responder(*backend, source, [&header](const MidiBytes&) {
        // The opening part arrives after 100 ms and nothing follows, so the dump stays incomplete.
        return std::vector<std::pair<std::chrono::milliseconds, MidiBytes>>{{100ms, bytesOf(header)}};
    });
    BulkDump dump(&device);
    dump.push_back(bulkMessage(0x310000, {9}));
    const std::string before = dump.toString(-1);
    const auto start = Clock::now();
    EXPECT_FALSE(device.syncBulkRequest(dump, 0x3000));
    const double elapsed = msSince(start);
    // The wait of 1100 ms starts again when the first part arrives. The upper limit leaves a
    // second for a slow machine and is still below two further waits.
    EXPECT_GE(elapsed, 100 + 1100);
    EXPECT_LT(elapsed, 100 + 1100 + 1000);
    EXPECT_EQ(dump.toString(-1), before);
    EXPECT_FALSE(device.syncBulkRequest(dump, -1));
}

TEST_F(SysexSignalTest, IdentityFromTheNamedPortOnly)
{
    // Answers every message, but from "Other", while the request goes out on "Synth".
    Responder fromOther(*backend, other, [](const MidiBytes&) {
        return std::vector<std::pair<std::chrono::milliseconds, MidiBytes>>{{0ms, identityReply()}};
    });
    // Shortened because the first request has to run into its time-out.
    device.paramMs = 200;
    std::string inPort = "unchanged";
    // Passing inPort asks for a reply from the port with the output's name. The foreign reply is
    // dropped, and the string is left as it was.
    EXPECT_EQ(device.sysexSignal().idRequest(&device.mainOutPort(), &inPort), "");
    EXPECT_EQ(inPort, "unchanged");
    // Without a port name to match, any port may answer.
    EXPECT_EQ(device.sysexSignal().idRequest(&device.mainOutPort(), nullptr), "Zodover");
}

TEST_F(SysexSignalTest, IdentityAnsweredByTheNamedPort)
{
    Responder responder(*backend, source, [](const MidiBytes& request) {
        std::vector<std::pair<std::chrono::milliseconds, MidiBytes>> replies;
        // Identity requests only; the ten-byte parameter request that checks the device number
        // gets no answer from this script.
        if (request.size() == 6 && request[1] == 0x7E)
            replies.push_back({0ms, identityReply()});
        return replies;
    });
    std::string inPort;
    EXPECT_EQ(device.sysexSignal().idRequest(nullptr, &inPort), "Zodover");
    EXPECT_EQ(inPort, "Synth");

    // The device number is checked by a parameter that nobody answers here.
    device.deviceNumberTest = true;
    device.paramMs = 200;
    EXPECT_EQ(device.sysexSignal().idRequest(nullptr, nullptr), "");
}

TEST_F(SysexSignalTest, LateIdentityReplyDoesNotAnswerTheNextRequest)
{
    device.paramMs = 150;
    // Atomic, as the Responder thread counts and the test thread reads.
    std::atomic<int> asked{0};
    Responder responder(*backend, source, [&asked](const MidiBytes& request) {
        std::vector<std::pair<std::chrono::milliseconds, MidiBytes>> replies;
        // The counter is reached only for identity requests, so at the end it must stand at 2, one
        // for each call.
        if (request.size() == 6 && request[1] == 0x7E && asked++ == 0)
            replies.push_back({300ms, identityReply()}); // only the first, and too late
        return replies;
    });
    EXPECT_EQ(device.sysexSignal().idRequest(nullptr, nullptr), "");
    // The first request gives up after 150 ms and its reply is due at 300 ms. This sleep lasts
    // until about 550 ms, well after it.
    std::this_thread::sleep_for(400ms); // the late reply arrives between the requests
    backend->waitIdle();
    const auto start = Clock::now();
    EXPECT_EQ(device.sysexSignal().idRequest(nullptr, nullptr), "");
    // A full wait shows that the stale reply was not kept and taken for the answer.
    EXPECT_GE(msSince(start), 150);
    EXPECT_EQ(asked, 2);
}

TEST_F(SysexSignalTest, ConcurrentRequestersEachGetTheirOwnAnswers)
{
    // Answers at once, on the sending thread: the value is the address's low
    // byte.
    backend->setResponder([this](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& packets) {
        const MidiBytes request(packets.bytes().begin(), packets.bytes().end());
        const int address = requestedParam(request);
        if (address != -1)
            b.input(source, {paramChange(uint32_t(address), address & 0x7F)});
    });
    backend->setRecording(true);
    // Wrong answers are counted in a variable of each thread, which needs no lock because it is
    // read only after the join.
    auto worker = [this](uint32_t base, int& wrong) {
        for (int k = 0; k < 1000; ++k) {
            const uint32_t address = base + uint32_t(k % 100);
            if (device.sysexSignal().paramRequest(MidiParam(int32_t(address), 1, false), -1) != int(address & 0x7F))
                ++wrong;
        }
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a(worker, 0x300000u, std::ref(wrongA));
    // The low bytes run from 00 to 63 (hex) in one thread and from 10 to 73 in the other. All are
    // below 80, so the mask loses nothing, and an answer meant for the other thread nearly always
    // has a different value.
    std::thread b(worker, 0x310000u + 0x10, std::ref(wrongB));
    a.join();
    b.join();
    backend->setResponder({});
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST_F(SysexSignalTest, TransfersSendEveryValidBulkMessage)
{
    BulkDump dump(&device);
    dump.push_back(bulkMessage(0x0E3000, {}));
    dump.push_back(bulkMessage(0x300000, {1, 2, 3}));
    dump.push_back(bulkMessage(0x0F3000, {}));
    MidiBytes expected;
    // Collected before the parameter change is added, so it holds just the three bulk messages in
    // their order.
    for (const Sysex& message : dump)
        expected.insert(expected.end(), message.bytes().begin(), message.bytes().end());
    dump.push_back(Sysex(paramChange(0x300104, 5))); // not a bulk message: never sent
    EXPECT_TRUE(dump.transmitTo(0x3000));
    EXPECT_EQ(backend->bytes(destination), expected);

    backend->clearSent();
    EXPECT_TRUE(device.bulkRequest(0x3000));
    // Fails without sending: the bytes compared below are those of the two valid requests alone.
    EXPECT_FALSE(device.bulkRequest(-1));
    EXPECT_TRUE(device.paramRequest(MidiParam(0x300104, 1, false)));
    Sysex bulkRequest;
    bulkRequest.createBulkRequest(0x3000);
    Sysex paramRequest;
    paramRequest.createParamRequest(MidiParam(0x300104, 1, false));
    MidiBytes requests = bytesOf(bulkRequest);
    const MidiBytes second = bytesOf(paramRequest);
    requests.insert(requests.end(), second.begin(), second.end());
    EXPECT_EQ(backend->bytes(destination), requests);

    // With the output closed, sending reports failure instead of waiting. TearDown then closes the
    // port a second time.
    device.mainOutPort().close();
    EXPECT_FALSE(dump.transmit());
    EXPECT_FALSE(device.paramRequest(MidiParam(0x300104, 1, false)));
}
