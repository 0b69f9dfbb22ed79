// Messages per second through an input port's packet parsing and through an
// output port's short sends, over a backend that drops what it is given.
#include "midi/MidiPort.h"

#include "tests/support/FakeMidiBackend.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Counts callbacks of both overloads alike, so the total is the number of deliveries whatever form
// a message arrives in.
class CountingReceiver : public IMidiReceiver
{
public:
    void drvReceive(MidiInPort&, MidiMessage) override { ++count; }
    void drvReceive(MidiInPort&, std::span<const uint8_t>) override { ++count; }
    long count = 0;
};

// A packet of 64 notes: 192 bytes.
std::vector<uint8_t> notesPacket()
{
    std::vector<uint8_t> bytes;
    // Each pass adds a note-on and a note-off of three bytes, every one with its own status byte:
    // 32 passes of 6 bytes make 192, for keys 36 to 67.
    for (int i = 0; i < 32; ++i)
        bytes.insert(bytes.end(), {0x90, uint8_t(36 + i), 100, 0x80, uint8_t(36 + i), 64});
    return bytes;
}

void BM_InputParsingNotes(benchmark::State& state)
{
    // Declared before the port so that it is destroyed after it; the port is opened and closed
    // down while this backend still exists.
    testsupport::ScopedMidiBackend<testsupport::NullMidiBackend> backend;
    CountingReceiver receiver;
    MidiInPort port(&receiver);
    port.name = "Null In";
    port.open();
    const std::vector<uint8_t> bytes = notesPacket();
    const MidiPacket packet(bytes);
    for (auto _ : state)
        backend->input(backend->lastInputPort(), std::span<const MidiPacket>(&packet, 1));
    // Items are the receiver's calls, not the loop's passes, so the rate is per delivered message
    // although each pass feeds in a whole packet.
    state.SetItemsProcessed(receiver.count);
}
BENCHMARK(BM_InputParsingNotes);

void BM_InputParsingSysex(benchmark::State& state)
{
    testsupport::ScopedMidiBackend<testsupport::NullMidiBackend> backend;
    CountingReceiver receiver;
    MidiInPort port(&receiver);
    port.name = "Null In";
    port.open();
    // The filler 0x11 is below 0x80, so it counts as data and cannot end the message early; only
    // the first and last bytes are replaced by the SysEx start and end.
    std::vector<uint8_t> bytes(state.range(0), 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    const MidiPacket packet(bytes);
    for (auto _ : state)
        backend->input(backend->lastInputPort(), std::span<const MidiPacket>(&packet, 1));
    state.SetItemsProcessed(receiver.count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// The sizes include the two framing bytes, so 16 means 14 data bytes and 16392 means 16390.
BENCHMARK(BM_InputParsingSysex)->Arg(16)->Arg(1024)->Arg(16392);

void BM_ShortSends(benchmark::State& state)
{
    testsupport::ScopedMidiBackend<testsupport::NullMidiBackend> backend;
    MidiOutPort port(nullptr);
    port.name = "Null Out";
    port.open();
    // The result is handed to DoNotOptimize so that the compiler cannot discard it as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(port.sendNoteOn(60, MidiValue(1.0), 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortSends);

void BM_RawSends256(benchmark::State& state)
{
    testsupport::ScopedMidiBackend<testsupport::NullMidiBackend> backend;
    MidiOutPort port(nullptr);
    port.name = "Null Out";
    port.open();
    // One complete SysEx message of 254 data bytes between its start and end bytes, built once so
    // that the loop times the send alone.
    std::vector<uint8_t> bytes(256, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    for (auto _ : state)
        benchmark::DoNotOptimize(port.drvSend(std::span<const uint8_t>(bytes)));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * 256);
}
BENCHMARK(BM_RawSends256);

} // namespace
