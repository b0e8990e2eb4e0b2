// The optional host export sn_GetFOVIndicators, in a library of its own so that a test host
// can offer it or not: loaded globally before the plug-in, it is found by name in the process.

#include <cstdint>

extern "C" std::int32_t lumiskhost_FovIndicators(std::uint8_t* entries, std::int32_t capacity);

extern "C" __attribute__((visibility("default"))) std::int32_t sn_GetFOVIndicators(
    std::uint8_t* entries, std::int32_t capacity) {
  return lumiskhost_FovIndicators(entries, capacity);
}
