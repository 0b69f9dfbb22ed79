// A time span held in seconds and in samples at a given sample rate.
#pragma once

// `samples` is always `seconds` × `sampleRate`, recomputed by both setters.
struct SampleTime
{
    double seconds = 0.0;
    double samples = 0.0;
    double sampleRate = 22050.0;

    SampleTime() = default;
    explicit SampleTime(double s, double rate = 22050.0) : seconds(s), samples(s * rate), sampleRate(rate) {}

    void setSeconds(double s)
    {
        seconds = s;
        samples = s * sampleRate;
    }

    void setSampleRate(double rate)
    {
        sampleRate = rate;
        samples = seconds * rate;
    }
};
