#include "audio/ADSRSource.h"

#include "core/EnvelopeTables.h"

ADSRSource::ADSRSource() : envelope(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve) {}

void ADSRSource::prepareSource(Rate sampleRate, int)
{
    envelope.setSampleRate(sampleRate.get());
}

void ADSRSource::onNoteOn(MidiValue v)
{
    if (shouldRetrig())
        envelope.keyOn(v.get());
}

void ADSRSource::onNoteOff(MidiValue v)
{
    envelope.keyOff(v.get());
}

void ADSRSource::onPedalOn()
{
    envelope.pedalOn();
}

void ADSRSource::onPedalOff()
{
    envelope.pedalOff();
}

void ADSRSource::onStop()
{
    envelope.level = envelope.attack.from;
}
