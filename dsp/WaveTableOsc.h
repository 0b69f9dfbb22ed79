// A band-limited wavetable oscillator: one cycle becomes ten tables of 2048
// samples, table k holding the harmonics 1 … 2^(10 − k) − 1 (1023 for table 0,
// the fundamental alone for table 9), and the oscillator reads the table whose
// harmonics stay below the Nyquist frequency at its current step.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "core/AlignedAllocator.h"
#include "core/StrongType.h"
#include "dsp/SplitComplex.h"

class FFT;

// The rates of a wavetable oscillator and its choice of table. The owner
// writes the fields and calls onStepUpdated() after every change of step.
class WaveTableStepper {
public:
    double sampleRate = 22050.0;
    double invSampleRate = 1.0 / 22050.0;
    double frequency = 1.0; // Hz
    double step = 0.0;      // phase increment per sample, in cycles
    double invStep = 0.0;   // samples per cycle
    int curTable = -1;      // 0 … 9 once a step is set

    // curTable = the first table whose largest step is at least `step`; 9
    // above the last, 0 for a step of 0, a negative step or NaN.
    void onStepUpdated();
    // curTable = i limited to 0 … 9.
    void setCurTable(int i);
};

class WaveTableOsc : public WaveTableStepper {
public:
    using Table = std::vector<double, qv::aligned_allocator<double, 64>>;

    // Builds the transform; with a function, loads its cycle; then sets the
    // frequency and step at the default 22050 Hz and chooses the table.
    WaveTableOsc(double (*fn)(double) noexcept, qv::strong_type<double, qv__strong_Frequency> freq);
    ~WaveTableOsc();

    WaveTableOsc(const WaveTableOsc&) = delete;
    WaveTableOsc& operator=(const WaveTableOsc&) = delete;

    // The cycle of fn sampled at i / 2048 for i = 0 … 2048 (the value at 1 is
    // not used).
    void loadFunction(double (*fn)(double) noexcept);
    // One cycle of any length, brought to 2048 samples by linear interpolation.
    void loadSamples(std::span<const double> samples);
    // The ideal triangle, saw or square.
    void setTri();
    void setSaw();
    void setSquare();
    // Rebuilds the ten tables from `spectrum`, cutting it table after table,
    // and scales them all by one gain so that the loudest peaks at 0.999. A
    // silent cycle (or one that is not finite) leaves ten zero tables.
    void createTables();

    // One sample, interpolated between neighbouring table points (the last
    // towards the first), and the phase advanced by step. Needs the tables.
    double tick();

    static int tableSize() { return 2048; }
    static int numTables() { return 10; }
    // The highest oscillator frequency that selects table i (0 … 9) at `rate`.
    static double tableFreq(qv::strong_type<double, qv__strong_Frequency> rate, int i);

    double startPhase = 0.0;
    double phase = 0.0; // in cycles, [0, 1)
    double width = 0.5;
    Table cycle;
    std::vector<Table> tables;
    std::unique_ptr<FFT> fft;
    split_complex<double> spectrum;
};
