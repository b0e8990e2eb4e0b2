// libFuzzer target: any bytes as a FITS file through the whole open path of the reader (the
// axis check, cfitsio's open and HDU walk, the header's WCS through wcslib) and the answers of
// a solved plate. Nothing may crash; a file either reads or is refused with AutomationError.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/fits/fits_plate.h"

namespace {

/// One in-memory file, rewritten for every input; opened by its /proc name like any path.
int MemoryFile() {
  static const int fd = memfd_create("fuzz.fts", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  korvo::fits::FitsPlate plate;
  try {
    plate.AttachNoImage("/proc/self/fd/" + std::to_string(fd));
  } catch (const korvo::AutomationError&) {
    if (plate.Solved()) std::abort();
    return 0;
  }
  (void)plate.TargetName();
  if (plate.Solved()) {
    const double ra = plate.RightAscension();
    if (!(ra >= 0 && ra < 24) || !std::isfinite(plate.Declination())) std::abort();
    (void)plate.RollAngle();
    (void)plate.ArcsecPerPixelVert();
  }
  return 0;
}
