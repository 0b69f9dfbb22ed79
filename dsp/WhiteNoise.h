// White noise from a 32-bit linear congruential generator: each sample
// advances the state (× 1103515245 + 12345, wrapping) and reads it as a signed
// number scaled by 1 / 2147483647, so the output lies in [−1.0000000005, 1].
#pragma once

#include <cstdint>
#include <span>

struct WhiteNoise
{
    double tick() noexcept
    {
        state = state * 1103515245u + 12345u;
        return static_cast<double>(static_cast<std::int32_t>(state)) / 2147483647.0;
    }

    void process(std::span<double> out) noexcept
    {
        for (double& x : out)
            x = tick();
    }

    std::uint32_t state = 0;
};
