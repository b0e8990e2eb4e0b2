// libFuzzer: reading RTML text without a schema and under the built-in schema. Any input must
// end in a filled tree or an AutomationError, never a crash, leak or hang.
// Seeds: rtml/tests/data; dictionary: rtml/tests/fuzz_attach.dict.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtml/rtml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string_view schema : {std::string_view("included"), std::string_view()}) {
    korvo::rtml::RTML rtml;
    try {
      rtml.AttachXMLText(text, schema);
      // What was read must write again (or fail cleanly).
      (void)rtml.XML("included", false);
    } catch (const korvo::AutomationError&) {
    }
  }
  return 0;
}
