#pragma once
#include <array>
#include <cstddef>

namespace second_unit {

using SharedAddresses = std::array<const void*, 17>;

// The addresses of the shared objects as this unit sees them, in the order
// of StaticTables.h and then EnvelopeTables.h.
SharedAddresses addresses();

// What a static of the second unit read during static initialisation.
double earlySine();
double earlyLevel();
std::size_t earlySineSize();
int earlyBuildCount();

} // namespace second_unit
