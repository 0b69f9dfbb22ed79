#pragma once
// IAudioSource: anything that makes sound. The output (or the mixer it plays)
// prepares a source with the stream's rate and block size, then asks it on the
// audio thread for one block at a time; the source adds its sound into the
// buffer it is handed, which the output zeroed before the first source.
#include "core/StrongType.h"
#include "dsp/AudioBuffer.h"

class IAudioSource
{
public:
    using Rate = qv::strong_type<double, qv__strong_Frequency>;

    virtual ~IAudioSource() = default;
    // Before the source plays and whenever rate or block size change; the
    // source sizes its buffers here (never on the audio thread).
    virtual void prepareSource(Rate sampleRate, int blockSize) = 0;
    // Audio thread, once per block; `buffer.frames` is at most the prepared
    // block size.
    virtual void getNextBlock(AudioBufferRef<double> buffer) = 0;
};
