// Repeated additions of one step, x += step, as closed forms. While the sums
// stay in the binade [2^E, 2^(E+1)) of x, each rounds to the previous one plus
// the same whole number of the binade's spacing u = 2^(E−52) (the multiple of
// u nearest to the step), unless the step lies halfway between two multiples
// of u, when the rounding depends on the sum's last bit. So n additions from x
// reach x + n·increment·u exactly, and runs of additions become products.
#pragma once

#include <bit>
#include <cstdint>

struct BinadeStep
{
    double spacing = 0.0;    // u
    double perSpacing = 0.0; // 1 / u
    double increment = 0.0;  // whole spacings each addition adds
    double binadeEnd = 0.0;  // 2^(E+1)

    // False where the closed form does not hold or is not taken here: x not
    // within [2^-900, 2^900), a step that is not positive, a tie, or a step
    // of 2^52 spacings or more.
    bool set(double x, double step)
    {
        if (!(x >= 0x1p-900 && x < 0x1p900 && step > 0.0))
            return false;
        // The powers of two come straight from x's exponent field.
        const std::uint64_t exponent = std::bit_cast<std::uint64_t>(x) & 0x7FF0000000000000u;
        spacing = std::bit_cast<double>(exponent - (std::uint64_t(52) << 52));
        perSpacing = std::bit_cast<double>((std::uint64_t(2 * 1023 + 52) << 52) - exponent);
        binadeEnd = std::bit_cast<double>(exponent + (std::uint64_t(1) << 52));
        const double q = step * perSpacing; // exact: a power of two
        if (!(q < 0x1p52))
            return false;
        const double whole = static_cast<double>(static_cast<std::int64_t>(q)); // ⌊q⌋, q in (0, 2^52)
        const double fraction = q - whole;
        if (fraction == 0.5)
            return false;
        increment = fraction > 0.5 ? whole + 1.0 : whole;
        return true;
    }
};
