// The program's pseudo-random generator: PCG32 (a 64-bit linear congruential state
// with a permuted 32-bit output), seeded from what the host gives (the time of day).
#include "platform/calls/random.h"

#include "platform/calls/call_step.h"
#include "platform/host/host_services.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct Generator {
  uint64_t state = 0x853c49e6748fea9bull;
};

Generator generator;

constexpr uint64_t multiplier = 6364136223846793005ull;
constexpr uint64_t increment = 1442695040888963407ull;

uint32_t nextRandom() {
  uint64_t old = generator.state;
  generator.state = old * multiplier + increment;
  uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

}  // namespace

void seedRandom(uint64_t seed) {
  generator.state = 0;
  nextRandom();
  generator.state += seed;
  nextRandom();
}

void randomize() {
  beginCall();
  seedRandom(host::hostServices().randomSeed());
}

uint32_t randomBelow(uint32_t range) {
  if (range == 0) return 0;
  // Draws below the largest multiple of range are uniform modulo range; the few
  // above it are drawn again.
  uint32_t threshold = static_cast<uint32_t>(-range) % range;
  for (;;) {
    uint32_t value = nextRandom();
    if (value >= threshold) return value % range;
  }
}

}  // namespace platform
