#include "platform/text/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace korvo::text {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; 0 marks the five unassigned bytes.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one UTF-8 sequence at `pos`. Returns its length (1..4) and stores the code point, or
// returns 0 when the byte at `pos` does not start a well-formed sequence (overlongs, surrogates
// and values above U+10FFFF are malformed).
std::size_t DecodeUtf8At(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t value = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  cp = value;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char EncodeCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int err) {
  throw FileError(std::string(what) + " \"" + path.string() + "\": " + ErrnoText(err));
}

// Closes a descriptor on scope exit unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  /// Closes now and reports close's own error (0 or errno).
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

mode_t CurrentUmask() {
  // umask can only be read by setting it; the planner is single-threaded where files are saved.
  const mode_t mask = ::umask(0077);
  ::umask(mask);
  return mask;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = DecodeUtf8At(bytes, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char32_t cp = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t len = DecodeUtf8At(utf8, pos, cp);
    if (len == 0) {
      out += '?';
      ++pos;
    } else {
      out += EncodeCp1252(cp);
      pos += len;
    }
  }
  return out;
}

std::vector<std::string> CharsOutsideCp1252(std::string_view utf8) {
  std::vector<std::string> found;
  char32_t cp = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t len = DecodeUtf8At(utf8, pos, cp);
    const bool outside = len == 0 || (EncodeCp1252(cp) == '?' && cp != '?');
    if (len == 0) len = 1;
    if (outside) {
      std::string ch(utf8.substr(pos, len));
      if (std::find(found.begin(), found.end(), ch) == found.end()) found.push_back(std::move(ch));
    }
    pos += len;
  }
  return found;
}

std::string CodePointName(std::string_view utf8) {
  char32_t cp = 0;
  if (utf8.empty()) return "";
  if (DecodeUtf8At(utf8, 0, cp) == 0) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%02X", static_cast<unsigned char>(utf8[0]));
    return std::string("byte ") + hex.data();
  }
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(cp));
  return text.data();
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      const char32_t cp = kCp1252High[b - 0x80];
      AppendUtf8(out, cp != 0 ? cp : kReplacementChar);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    return std::string(bytes);
  }
  return Cp1252ToUtf8(bytes);
}

void CrLfWriter::Line(std::string_view utf8Line) {
  bytes_ += Utf8ToCp1252(utf8Line);
  bytes_ += "\r\n";
}

void CrLfWriter::Raw(std::string_view utf8Text) { bytes_ += Utf8ToCp1252(utf8Text); }

std::string ReadFileBytes(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowFileError("Cannot read", path, errno);
  std::string bytes;
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Cannot read", path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string ReadTextFile(const std::filesystem::path& path) {
  return DecodeText(ReadFileBytes(path));
}

// --- Saving files -----------------------------------------------------------------------------

namespace {

constexpr const char* kCannotWrite = "Cannot write";
// Marks our temporary files: "." + target name + kTempMark + pid + "-" + 6 characters.
constexpr std::string_view kTempMark = ".korvo-tmp-";
// Keeps the temporary name within the 255-byte limit for the longest target names.
constexpr std::size_t kTempBaseMax = 200;
constexpr int kMaxLinkHops = 40;

testing::FaultHook g_faultHook = nullptr;

int Fault(std::string_view step, const std::filesystem::path& target) {
  return g_faultHook != nullptr ? g_faultHook(step, target) : 0;
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string CannotWrite(const std::filesystem::path& path, std::string_view why) {
  return std::string(kCannotWrite) + " " + Quoted(path) + ": " + std::string(why);
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

/// Follows a chain of symbolic links by their texts to the name at its end, which need not
/// exist. Relative link texts count from the link's own folder.
std::filesystem::path FollowLinks(const std::filesystem::path& link) {
  std::filesystem::path at = link;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
    if (ec) return at;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at;  // a loop: opening it reports ELOOP
}

/// Where a save of `requested` lands.
struct Target {
  std::filesystem::path path;  ///< links followed
  bool exists = false;
  struct stat st {};
};

Target ResolveTarget(const std::filesystem::path& requested, std::size_t index) {
  if (requested.empty() || !requested.has_filename()) {
    throw FileError(CannotWrite(requested, ErrnoText(EISDIR)), index);
  }
  Target t;
  if (::stat(requested.c_str(), &t.st) != 0) {
    const int err = errno;
    if (err != ENOENT) throw FileError(CannotWrite(requested, ErrnoText(err)), index);
    // Nothing there yet; a dangling link gets its file at the place it names.
    t.path = FollowLinks(requested);
    return t;
  }
  t.exists = true;
  struct stat link {};
  const bool isLink = ::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  t.path = requested;
  if (isLink) {
    // realpath also sees through /proc/self/fd links, whose texts are not always paths.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(requested.c_str(), nullptr),
                                                     &std::free);
    t.path = real ? std::filesystem::path(real.get()) : std::filesystem::path();
  }
  if (!S_ISREG(t.st.st_mode)) {
    const std::string kind = KindOf(t.st.st_mode);
    throw FileError(CannotWrite(requested, isLink && !t.path.empty() && t.path != requested
                                               ? "it leads to " + Quoted(t.path) + ", " + kind +
                                                     ", not a regular file"
                                               : "it is " + kind + ", not a regular file"),
                    index);
  }
  struct stat at {};
  if (t.path.empty() || ::stat(t.path.c_str(), &at) != 0 || at.st_dev != t.st.st_dev ||
      at.st_ino != t.st.st_ino) {
    throw FileError(CannotWrite(requested, "the file the link leads to cannot be found by name"),
                    index);
  }
  // Root may write anything, so the owner's write bit decides whether the file is read-only;
  // others are also refused what they may not write (another user's file, say), which is not
  // the same thing.
  const char* refusal = nullptr;
  if ((t.st.st_mode & S_IWUSR) == 0) {
    refusal = "read-only";
  } else if (::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    refusal = "not writable";
  }
  if (refusal != nullptr) {
    throw FileError(CannotWrite(requested, isLink ? "the file it leads to, " + Quoted(t.path) +
                                                        ", is " + refusal
                                                  : std::string("the file is ") + refusal),
                    index);
  }
  return t;
}

/// A file size limit (ulimit -f) would end the process with SIGXFSZ at the first write past it;
/// ignored, the write fails with EFBIG and the save says why. A handler the program set stays.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
  });
}

/// The reason of a failed write step, in words for the user.
std::string WriteFailure(int err) {
  if (err == EFBIG)
    return "it would be larger than the file size limit of this session (ulimit -f)";
  return ErrnoText(err);
}

std::string TempPrefix(const std::string& name) {
  return "." + name.substr(0, kTempBaseMax) + std::string(kTempMark);
}

std::string FreshTempName(const std::string& name) {
  static std::mt19937 random(std::random_device{}());
  constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[random() % kChars.size()];
  return TempPrefix(name) + std::to_string(::getpid()) + "-" + suffix;
}

/// Removes the temporary files that earlier saves of `name` left in the folder, when the process
/// that made them no longer runs. A save still running in another process keeps its own.
void RemoveStaleTemporaries(int dirFd, const std::string& name) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  const std::string prefix = TempPrefix(name);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = entryName.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) continue;
    long long pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (ec != std::errc() || end != rest.data() + dash || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.emplace_back(entryName);
  }
  ::closedir(dir);
  // Best effort: a leftover that cannot be removed harms no save, and the next one tries again.
  for (const std::string& s : stale) ::unlinkat(dirFd, s.c_str(), 0);
}

}  // namespace

struct AtomicFileSet::Pending {
  std::filesystem::path requested;  ///< the name the caller gave, for messages
  Target target;
  std::string name;  ///< the target's name in its folder
  int dirFd = -1;
  int fd = -1;                 ///< the temporary file's content
  std::string tempName;        ///< its name in the folder; empty while it has none (O_TMPFILE)
  std::string oldHolder;       ///< after the swap: the name that holds the old content
  bool createdTarget = false;  ///< the commit made the target (there was none)
  bool keepOld = false;        ///< the old content could not be put back: oldHolder stays

  ~Pending() {
    if (fd >= 0) ::close(fd);
    if (dirFd >= 0) {
      if (!tempName.empty()) ::unlinkat(dirFd, tempName.c_str(), 0);
      if (!oldHolder.empty() && !keepOld) ::unlinkat(dirFd, oldHolder.c_str(), 0);
      ::close(dirFd);
    }
  }

  /// Gives the unnamed temporary file the name `as` in the folder; 0 or errno.
  int LinkTemp(const std::string& as) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, as.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err == ENOENT) {  // no /proc: the direct way needs CAP_DAC_READ_SEARCH
      if (::linkat(fd, "", dirFd, as.c_str(), AT_EMPTY_PATH) == 0) return 0;
      err = errno;
    }
    return err;
  }

  /// Names the unnamed temporary file with a fresh temporary name; 0 or errno.
  int NameTemp() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string candidate = FreshTempName(name);
      const int err = LinkTemp(candidate);
      if (err == 0) tempName = candidate;
      if (err != EEXIST) return err;
    }
    return EEXIST;
  }

  /// Keeps the old content under a fresh temporary name (a hard link, else a copy); 0 or errno.
  int KeepOld() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string candidate = FreshTempName(name);
      if (::linkat(dirFd, name.c_str(), dirFd, candidate.c_str(), 0) == 0) {
        oldHolder = candidate;
        return 0;
      }
      if (errno == EEXIST) continue;
      // No hard links here: copy the old bytes.
      std::string bytes;
      try {
        bytes = ReadFileBytes(target.path);
      } catch (const FileError&) {
        return EIO;
      }
      Fd copy(::openat(dirFd, candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                       target.st.st_mode & 07777));
      if (copy.Get() < 0) {
        if (errno == EEXIST) continue;
        return errno;
      }
      oldHolder = candidate;
      const char* data = bytes.data();
      for (std::size_t left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(copy.Get(), data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        left -= static_cast<std::size_t>(n);
      }
      if (::fsync(copy.Get()) != 0) return errno;
      return copy.Close();
    }
    return EEXIST;
  }

  /// Puts the new content in place; 0 or errno. Afterwards Undo() can put the old state back.
  int Put() {
    if (const int err = Fault("commit", requested)) return err;
    if (!target.exists) {
      // A new file appears complete under its name, or not at all; an unnamed temporary file is
      // linked straight to it.
      if (tempName.empty()) {
        if (const int err = LinkTemp(name)) return err;
      } else {
        int rc = ::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
          rc = ::renameat(dirFd, tempName.c_str(), dirFd, name.c_str());
        }
        if (rc != 0) return errno;
        tempName.clear();
      }
      createdTarget = true;
      return 0;
    }
    // The file checked when it was added must still be the one there.
    struct stat now {};
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (now.st_dev != target.st.st_dev || now.st_ino != target.st.st_ino) return ESTALE;
    if (tempName.empty()) {
      if (const int err = NameTemp()) return err;
    }
    // Swapping keeps the old file under the temporary name, ready to be put back.
    int err = Fault("exchange", requested);
    if (err == 0 &&
        ::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) != 0) {
      err = errno;
    }
    if (err == 0) {
      oldHolder = std::move(tempName);
      tempName.clear();
      return 0;
    }
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // No swapping on this file system: keep the old file aside first, then rename over it.
    if ((err = KeepOld()) != 0) return err;
    if (::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) return errno;
    tempName.clear();
    return 0;
  }

  /// Puts the old state back after Put; 0 or errno.
  int Undo() {
    if (const int err = Fault("restore", requested)) return err;
    if (createdTarget) {
      if (::unlinkat(dirFd, name.c_str(), 0) != 0) return errno;
      createdTarget = false;
    } else if (!oldHolder.empty()) {
      if (::renameat(dirFd, oldHolder.c_str(), dirFd, name.c_str()) != 0) return errno;
      oldHolder.clear();
    }
    return 0;
  }
};

AtomicFileSet::AtomicFileSet() = default;
AtomicFileSet::~AtomicFileSet() = default;

void AtomicFileSet::Add(const std::filesystem::path& requested, std::string_view bytes,
                        const WriteOptions& options) {
  const std::size_t index = files_.size();
  auto p = std::make_unique<Pending>();
  p->requested = requested;
  p->target = ResolveTarget(requested, index);
  const std::filesystem::path& path = p->target.path;
  auto fail = [&](int err) { throw FileError(CannotWrite(requested, WriteFailure(err)), index); };
  IgnoreFileSizeSignal();

  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  p->name = path.filename().string();
  p->dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (p->dirFd < 0) fail(errno);

  struct stat folderSt {};
  if (::fstat(p->dirFd, &folderSt) != 0) fail(errno);
  for (const auto& q : files_) {
    struct stat qFolder {};
    const bool sameFile = p->target.exists && q->target.exists &&
                          p->target.st.st_dev == q->target.st.st_dev &&
                          p->target.st.st_ino == q->target.st.st_ino;
    const bool samePlace = ::fstat(q->dirFd, &qFolder) == 0 && qFolder.st_dev == folderSt.st_dev &&
                           qFolder.st_ino == folderSt.st_ino && q->name == p->name;
    if (sameFile || samePlace) {
      throw FileError(CannotWrite(requested, "it is the same file as " + Quoted(q->requested)),
                      index);
    }
  }

  RemoveStaleTemporaries(p->dirFd, p->name);

  // An unnamed temporary file: a crash before the commit leaves nothing in the folder.
  int err = Fault("tmpfile", requested);
  if (err == 0) {
    p->fd = ::openat(p->dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (p->fd < 0) err = errno;
  }
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    // The file system has no unnamed files: a named one, which the next save removes should
    // this process die before it is done.
    for (int attempt = 0; attempt < 100 && p->fd < 0; ++attempt) {
      const std::string candidate = FreshTempName(p->name);
      p->fd = ::openat(p->dirFd, candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (p->fd >= 0) p->tempName = candidate;
      if (p->fd < 0 && errno != EEXIST) fail(errno);
    }
    if (p->fd < 0) fail(EEXIST);
  } else if (err != 0) {
    fail(err);
  }

  mode_t mode = 0600;
  if (!options.ownerOnly) {
    mode = p->target.exists ? (p->target.st.st_mode & 0777) : (0666 & ~CurrentUmask());
  }
  if (::fchmod(p->fd, mode) != 0) fail(errno);

  if ((err = Fault("write", requested)) != 0) fail(err);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(p->fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(p->fd) != 0) fail(errno);
  files_.push_back(std::move(p));
}

void AtomicFileSet::Commit() {
  std::size_t done = 0;
  // Puts back the files before `done` and throws for file `index`.
  auto fail = [&](std::size_t index, const std::string& why) {
    std::string message = CannotWrite(files_[index]->requested, why);
    while (done > 0) {
      Pending& p = *files_[--done];
      if (const int err = p.Undo()) {
        message += "; " + Quoted(p.requested) + " could not be put back as it was (" +
                   ErrnoText(err) + ")";
        if (!p.oldHolder.empty()) {
          p.keepOld = true;
          message += ", its old content is in " + Quoted(p.oldHolder);
        }
      }
    }
    files_.clear();  // removes the temporary files
    throw FileError(message, index);
  };
  for (; done < files_.size(); ++done) {
    if (const int err = files_[done]->Put()) {
      fail(done, err == ESTALE ? "the file changed while it was being saved" : WriteFailure(err));
    }
  }
  // Make the renames durable before the old contents go. Some file systems cannot sync a folder
  // (EINVAL); the new contents are in place either way.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (::fsync(files_[i]->dirFd) != 0 && errno != EINVAL && errno != EROFS) {
      fail(i, ErrnoText(errno));
    }
  }
  files_.clear();  // removes the old contents kept for putting back
}

void AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes,
                     const WriteOptions& options) {
  AtomicFileSet set;
  set.Add(path, bytes, options);
  set.Commit();
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(FollowLinks(a), ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(FollowLinks(b), eb);
  if (ea || eb)
    return std::filesystem::absolute(a).lexically_normal() ==
           std::filesystem::absolute(b).lexically_normal();
  return pa == pb;
}

namespace testing {
void SetFaultHook(FaultHook hook) noexcept { g_faultHook = hook; }
}  // namespace testing

}  // namespace korvo::text
