// Fuzzes one clipboard format's reader (chosen at build time): no crash, no exception, and
// every record it gives is a finite position with a name.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "planner/files/clipboard_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvo::files::ClipboardFormat;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const korvo::files::ParsedText parsed =
      korvo::files::ParseClipboardText(ClipboardFormat::KORVO_CLIPBOARD_FORMAT, text);
  // A text that reads gives at least one record; one that does not gives none.
  if (parsed.Ok() == parsed.Records.empty()) std::abort();
  for (const korvo::files::ImportRecord& r : parsed.Records) {
    if (!std::isfinite(r.RA) || !std::isfinite(r.Dec) || r.Name.empty()) std::abort();
  }
  return 0;
}
