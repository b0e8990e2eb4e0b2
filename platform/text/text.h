#pragma once
// Text encodings and file writing. Strings inside the program are UTF-8; files the observatory
// side reads (plans, flat plans, reports, hand-over files, tips) are Windows-1252 with CR LF.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvo::text {

/// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

/// UTF-8 to Windows-1252; every character outside the code page becomes '?'.
/// Malformed UTF-8 bytes are taken as one '?' each.
std::string Utf8ToCp1252(std::string_view utf8);

/// Windows-1252 to UTF-8. The five unassigned bytes (0x81 0x8D 0x8F 0x90 0x9D) map to U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

/// File bytes to UTF-8: taken as UTF-8 when valid (a leading BOM is dropped), else as 1252.
std::string DecodeText(std::string_view bytes);

/// Builds 8-bit text a line at a time: each line is encoded to Windows-1252 and ended by CR LF.
class CrLfWriter {
 public:
  /// Appends `utf8Line` and CR LF.
  void Line(std::string_view utf8Line);
  /// Appends text with no line end (a piece that carries its own CR LF pairs).
  void Raw(std::string_view utf8Text);
  const std::string& Bytes() const noexcept { return bytes_; }

 private:
  std::string bytes_;
};

/// A file that could not be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads a whole file's bytes. Throws FileError.
std::string ReadFileBytes(const std::filesystem::path& path);

/// Reads a text file and decodes it with DecodeText. Throws FileError.
std::string ReadTextFile(const std::filesystem::path& path);

struct WriteOptions {
  bool ownerOnly = false;  ///< create the file with mode 0600 (it holds a secret)
};

/// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and renames it
/// over `path`. On any failure (missing or read-only folder, full disk) throws FileError and
/// leaves an existing file at `path` untouched; no temporary file is left behind.
void AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes,
                     const WriteOptions& options = {});

}  // namespace korvo::text
