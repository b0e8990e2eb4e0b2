// Header cards from the fuzzer through the WCS interpretation the reader uses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/fits/fits_plate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string header(reinterpret_cast<const char*>(data), size - size % 80);
  const int cards = static_cast<int>(header.size() / 80);
  try {
    (void)korvo::fits::InterpretHeader(header, cards, 1024, 768, "fuzz.fts");
  } catch (const korvo::AutomationError&) {
  }
  return 0;
}
