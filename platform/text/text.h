#pragma once
// Text encodings and file writing. Strings inside the program are UTF-8; files the observatory
// side reads (plans, flat plans, reports, hand-over files, tips) are Windows-1252 with CR LF.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::text {

/// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

/// UTF-8 to Windows-1252; every character outside the code page becomes '?'.
/// Malformed UTF-8 bytes are taken as one '?' each.
std::string Utf8ToCp1252(std::string_view utf8);

/// The characters of `utf8` that Windows-1252 cannot hold (Utf8ToCp1252 writes them as '?'),
/// each once, in order of first appearance, as UTF-8 texts. A malformed byte counts as itself.
std::vector<std::string> CharsOutsideCp1252(std::string_view utf8);

/// "U+03A9": the code point of the first character of `utf8`, for messages.
std::string CodePointName(std::string_view utf8);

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
  FileError(const std::string& message, std::size_t fileIndex)
      : std::runtime_error(message), fileIndex_(fileIndex) {}
  /// Which file of an AtomicFileSet failed, counted from 0 in the order added.
  std::size_t FileIndex() const noexcept { return fileIndex_; }

 private:
  std::size_t fileIndex_ = 0;
};

/// Reads a whole file's bytes. Throws FileError.
std::string ReadFileBytes(const std::filesystem::path& path);

/// Reads a text file and decodes it with DecodeText. Throws FileError.
std::string ReadTextFile(const std::filesystem::path& path);

struct WriteOptions {
  bool ownerOnly = false;  ///< create the file with mode 0600 (it holds a secret)
};

/// Files saved together: every file is written to an unnamed temporary file in its target's
/// folder and flushed to disk (Add), then all are put in place (Commit). The rules for every
/// file the program writes:
/// - only a regular file, or a name that does not exist yet, is replaced. A symbolic link is
///   followed and the file it leads to is replaced (the link stays; a dangling link gets its
///   file). A folder, device, named pipe or socket is refused, and so is a read-only file (no
///   write permission for its owner, whoever runs the program) or one the user may not write
///   (another user's file: "not writable");
/// - a file size limit (ulimit -f) is a failure like any other: SIGXFSZ is ignored (unless the
///   program handles it) and the message names the limit;
/// - a failure before or during Commit leaves every target as it was: files already put in
///   place get their old content back (or are removed when they were new);
/// - a crash leaves no target damaged; it may leave a hidden temporary file
///   (".NAME.korvo-tmp-PID-XXXXXX") of a process that no longer runs, which the next save of
///   that target removes.
class AtomicFileSet {
 public:
  AtomicFileSet();
  /// Discards whatever was not committed.
  ~AtomicFileSet();
  AtomicFileSet(const AtomicFileSet&) = delete;
  AtomicFileSet& operator=(const AtomicFileSet&) = delete;

  /// Checks the target and writes `bytes` beside it, invisibly. Throws FileError (its FileIndex
  /// is this file's) and leaves nothing behind. Two names for one file are refused.
  void Add(const std::filesystem::path& path, std::string_view bytes,
           const WriteOptions& options = {});

  /// Puts the files in place in the order added. Throws FileError naming the file that failed
  /// (FileIndex) after putting the earlier ones back; the message says when one could not be.
  void Commit();

 private:
  struct Pending;
  std::vector<std::unique_ptr<Pending>> files_;
};

/// One file saved alone through AtomicFileSet: the old file stays whole on any failure.
/// Throws FileError.
void AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes,
                     const WriteOptions& options = {});

/// True when saving to `a` would write the file that `b` names (either way round): the same
/// device and inode once symbolic links are followed, or, for names that do not exist yet, the
/// same place.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

namespace testing {
/// A test seam: called before each step of a save with the step's name ("tmpfile", "write",
/// "commit", "exchange", "restore") and the target as given. A non-zero errno value makes the
/// step fail with that error. Null (the default) injects nothing.
using FaultHook = int (*)(std::string_view step, const std::filesystem::path& target);
void SetFaultHook(FaultHook hook) noexcept;
}  // namespace testing

}  // namespace korvo::text
