// The program's pseudo-random generator (randomize and randomBelow are in platform.h).
// Internal to the platform.
#pragma once

#include <cstdint>

namespace platform {

void seedRandom(uint64_t seed);

}  // namespace platform
