#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace korvo::text {
namespace {

namespace fs = std::filesystem;

TEST(TextCp1252, EncodesAndDecodesTheCodePage) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } const cases[] = {
      {"abc", "abc"},           {"\xE2\x82\xAC", "\x80"},  // euro sign
      {"\xC3\xA9", "\xE9"},                                // e acute
      {"\xC2\xA0", "\xA0"},                                // no-break space
      {"\xC3\xBF", "\xFF"},                                // y diaeresis
      {"\xE2\x80\x9C", "\x93"},                            // left double quotation mark
      {"\xE2\x84\xA2", "\x99"},                            // trade mark sign
      {"\xC5\xB8", "\x9F"},                                // Y diaeresis
      {"\xC5\x92", "\x8C"},                                // OE ligature
      {"\xC6\x92", "\x83"},                                // f with hook
      {"x\r\ny", "x\r\ny"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
  }
}

TEST(TextCp1252, EveryByteSurvivesARoundTripExceptTheUnassigned) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(byte);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if (unassigned) {
      EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
      EXPECT_EQ(Utf8ToCp1252(utf8), "?") << b;
    } else {
      EXPECT_EQ(Utf8ToCp1252(utf8), byte) << b;
    }
  }
}

TEST(TextCp1252, CharactersOutsideTheCodePageAndMalformedBytesBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  } const cases[] = {
      {"\xE6\x98\x9F", "?"},  // CJK "star"
      {"M\xF0\x9F\x94\xAD"
       "42",
       "M?42"},           // telescope emoji, 4 bytes
      {"\xC2\x81", "?"},  // U+0081 is not in the code page
      {"a\xFF"
       "b",
       "a?b"},                  // never valid in UTF-8
      {"\xE2\x82", "??"},       // truncated sequence: one '?' per byte
      {"\xC0\xAF", "??"},       // overlong '/'
      {"\xED\xA0\x80", "???"},  // surrogate
      {"\xE9t\xE9", "?t?"},     // 1252 bytes are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(TextUtf8, ValidityRejectsOverlongsSurrogatesAndTruncation) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xE2\x82\xAC \xF0\x9F\x94\xAD \xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
                          "\xF0\x9F\x94", "\xE9"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

TEST(TextDecode, ValidUtf8IsKeptAndOtherBytesAreTakenAs1252) {
  EXPECT_EQ(DecodeText("Caf\xC3\xA9"), "Caf\xC3\xA9");
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF; plan"), "; plan");
  EXPECT_EQ(DecodeText("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(DecodeText(""), "");
}

TEST(TextCrLfWriter, EncodesEachLineAndEndsItWithCrLf) {
  CrLfWriter w;
  w.Line("; Plan for M31 \xE2\x80\x93 caf\xC3\xA9");
  w.Line("");
  w.Raw("#count 3\r\n#filter \xE6\x98\x9F\r\n");
  w.Line("#shutdown");
  EXPECT_EQ(w.Bytes(), "; Plan for M31 \x96 caf\xE9\r\n\r\n#count 3\r\n#filter ?\r\n#shutdown\r\n");
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "korvo-text-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  fs::path dir_;
};

using TextAtomicWrite = TempFolder;
using TextReadFile = TempFolder;

TEST_F(TextAtomicWrite, CreatesAndOverwritesLeavingNoTemporaryFiles) {
  const fs::path target = dir_ / "plan.txt";
  const std::string bytes("a\0b\r\n\xFF", 6);
  AtomicWriteFile(target, bytes);
  EXPECT_EQ(ReadFileBytes(target), bytes);
  AtomicWriteFile(target, "second");
  EXPECT_EQ(ReadFileBytes(target), "second");
  AtomicWriteFile(target, "");
  EXPECT_EQ(ReadFileBytes(target), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.txt"});

  // The temporary name must stay within the file-name limit even for the longest target name.
  const std::string longName(255, 'n');
  AtomicWriteFile(dir_ / longName, "long");
  EXPECT_EQ(ReadFileBytes(dir_ / longName), "long");
}

TEST_F(TextAtomicWrite, OwnerOnlyGivesMode0600AndOthersFollowTheUmask) {
  const mode_t old = ::umask(022);
  AtomicWriteFile(dir_ / "open.xml", "x");
  AtomicWriteFile(dir_ / "secret.xml", "x", WriteOptions{.ownerOnly = true});
  ::umask(old);
  EXPECT_EQ(Mode(dir_ / "open.xml"), 0644u);
  EXPECT_EQ(Mode(dir_ / "secret.xml"), 0600u);

  // A file that already holds a secret becomes owner-only even when it was open before.
  AtomicWriteFile(dir_ / "open.xml", "now secret", WriteOptions{.ownerOnly = true});
  EXPECT_EQ(Mode(dir_ / "open.xml"), 0600u);
}

TEST_F(TextAtomicWrite, OverwriteKeepsTheModeOfTheExistingFile) {
  const fs::path target = dir_ / "tips.txt";
  Put(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  AtomicWriteFile(target, "new");
  EXPECT_EQ(Mode(target), 0640u);
}

TEST_F(TextAtomicWrite, WritingThroughASymlinkReplacesTheFileItPointsTo) {
  const fs::path real = dir_ / "real.txt";
  Put(real, "old");
  fs::create_symlink(real, dir_ / "link.txt");
  AtomicWriteFile(dir_ / "link.txt", "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadFileBytes(real), "new");
}

TEST_F(TextAtomicWrite, FailuresThrowNameThePathAndLeaveNothingBehind) {
  const fs::path existing = dir_ / "keep.txt";
  Put(existing, "old content");
  fs::create_directory(dir_ / "folder");
  struct Case {
    fs::path target;
    const char* reason;
  } const cases[] = {
      {dir_ / "missing" / "plan.txt", "No such file or directory"},
      {existing / "plan.txt", "Not a directory"},  // parent is a regular file
      {dir_ / "folder", "it is a folder, not a regular file"},
  };
  for (const auto& c : cases) {
    try {
      AtomicWriteFile(c.target, "new");
      ADD_FAILURE() << "no error for " << c.target;
    } catch (const FileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.target.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
  EXPECT_EQ(ReadFileBytes(existing), "old content");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "keep.txt"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(TextAtomicWrite, AWriteThatFailsMidwayKeepsTheOldFile) {
  // A file-size limit makes write() fail part way, as a full disk would.
  const fs::path target = dir_ / "plan.txt";
  Put(target, "old");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    AtomicWriteFile(target, std::string(4096, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("file size limit of this session (ulimit -f)"),
              std::string::npos)
        << e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.txt"});
}

TEST_F(TextAtomicWrite, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const fs::path target = dir_ / "plan.txt";
  Put(target, "old");
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  EXPECT_THROW(AtomicWriteFile(target, "new"), FileError);
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.txt"});
}

// Each kind of save target gives the new bytes in the right file, or its message and no change.
TEST_F(TextAtomicWrite, SaveTargetsOfEveryKind) {
  Put(dir_ / "real.txt", "old");
  fs::create_symlink("real.txt", dir_ / "link.txt");
  fs::create_symlink("sub/made.txt", dir_ / "dangling.txt");
  fs::create_directory(dir_ / "sub");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir_ / "null-link");
  fs::create_directory(dir_ / "folder");
  Put(dir_ / "readonly.txt", "keep");
  ASSERT_EQ(::chmod((dir_ / "readonly.txt").c_str(), 0444), 0);
  fs::create_symlink("readonly.txt", dir_ / "readonly-link");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir_ / "sock").string();
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const std::string pipeLink = "/proc/self/fd/" + std::to_string(pipeFds[1]);

  struct Case {
    fs::path target;
    std::string message;  // empty: written
    fs::path written;     // where the new bytes land
  } const cases[] = {
      {dir_ / "new.txt", "", dir_ / "new.txt"},
      {dir_ / "real.txt", "", dir_ / "real.txt"},
      {dir_ / "link.txt", "", dir_ / "real.txt"},
      {dir_ / "dangling.txt", "", dir_ / "sub" / "made.txt"},
      {dir_ / "fifo", "it is a named pipe (FIFO), not a regular file", {}},
      {"/dev/null", "it is a character device, not a regular file", {}},
      {dir_ / "null-link", "it leads to \"/dev/null\", a character device, not a regular file", {}},
      {pipeLink, "it is a named pipe (FIFO), not a regular file", {}},
      {dir_ / "sock", "it is a socket, not a regular file", {}},
      {dir_ / "folder", "it is a folder, not a regular file", {}},
      {dir_ / "readonly.txt", "the file is read-only", {}},
      {dir_ / "readonly-link",
       "the file it leads to, \"" + (dir_ / "readonly.txt").string() + "\", is read-only",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    if (c.message.empty()) {
      AtomicWriteFile(c.target, "new");
      EXPECT_EQ(ReadFileBytes(c.written), "new");
      continue;
    }
    try {
      AtomicWriteFile(c.target, "new");
      ADD_FAILURE() << "written";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write \"" + c.target.string() + "\": " + c.message);
    }
  }
  ::close(sock);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);

  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.txt"));
  EXPECT_EQ(ReadFileBytes(dir_ / "dangling.txt"), "new");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_socket(dir_ / "sock"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(ReadFileBytes(dir_ / "readonly.txt"), "keep");
  EXPECT_EQ(Mode(dir_ / "readonly.txt"), 0444u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.txt", "fifo", "folder", "link.txt",
                                               "new.txt", "null-link", "readonly-link",
                                               "readonly.txt", "real.txt", "sock", "sub"}));
}

/// In a child process: `setUp`, then the save of `bytes` to `target`; exits 0 after printing
/// the save's message, 1 when it saved, 2 when the set-up failed.
[[noreturn]] void SaveInChild(bool (*setUp)(), const fs::path& target, const std::string& bytes) {
  if (!setUp()) std::_Exit(2);
  try {
    AtomicWriteFile(target, bytes);
  } catch (const FileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(0);
  }
  std::_Exit(1);
}

TEST_F(TextAtomicWrite, AnotherUsersFileIsNotWritableNotReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root, the save runs as nobody";
  fs::permissions(dir_, fs::perms(0755));
  const fs::path theirs = dir_ / "theirs.txt";
  std::ofstream(theirs) << "keep";
  fs::permissions(theirs, fs::perms(0644));  // writable for its owner, root
  const auto asNobody = [] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; };
  EXPECT_EXIT(SaveInChild(asNobody, theirs, "new"), ::testing::ExitedWithCode(0),
              "Cannot write \".*theirs.txt\": the file is not writable\n");
  EXPECT_EQ(ReadFileBytes(theirs), "keep");
}

TEST_F(TextAtomicWrite, AFileSizeLimitEndsTheSaveWithAMessageNotASignal) {
  const fs::path target = dir_ / "plan.txt";
  std::ofstream(target) << "old";
  const auto limited = [] {
    const rlimit limit{4096, 4096};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  EXPECT_EXIT(SaveInChild(limited, target, std::string(100000, 'x')), ::testing::ExitedWithCode(0),
              "Cannot write \".*plan.txt\": it would be larger than the file size limit of this "
              "session \\(ulimit -f\\)");
  EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST(TextSameFile, FollowsLinksAndComparesPlacesOfNewFiles) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("korvo-same-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "b.txt") << "a";
  fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
  fs::create_symlink(dir / "a.txt", dir / "soft.txt");
  fs::create_symlink("sub/new.txt", dir / "to-new.txt");
  EXPECT_TRUE(SameFile(dir / "a.txt", dir / "hard.txt"));
  EXPECT_TRUE(SameFile(dir / "soft.txt", dir / "a.txt"));
  EXPECT_TRUE(SameFile(dir / "sub" / ".." / "a.txt", dir / "a.txt"));
  EXPECT_FALSE(SameFile(dir / "a.txt", dir / "b.txt"));  // same bytes, another file
  EXPECT_TRUE(SameFile(dir / "sub" / "new.txt", dir / "sub" / "." / "new.txt"));
  EXPECT_TRUE(SameFile(dir / "to-new.txt", dir / "sub" / "new.txt"));
  EXPECT_FALSE(SameFile(dir / "new.txt", dir / "sub" / "new.txt"));
  EXPECT_FALSE(SameFile(dir / "a.txt", dir / "sub" / "a.txt"));
  fs::remove_all(dir);
}

// Two files saved together: every injected failure leaves both old files (or neither new one),
// never one old and one new, and no temporary file.
class TextFileSet : public TempFolder {
 protected:
  static int Hook(std::string_view step, const fs::path& target) {
    return step == failStep && target.filename() == failTarget ? failErrno : 0;
  }
  void SetUp() override {
    TempFolder::SetUp();
    testing::SetFaultHook(&Hook);
  }
  void TearDown() override {
    testing::SetFaultHook(nullptr);
    failStep = "";
    TempFolder::TearDown();
  }
  /// Saves "flats.txt" then "plan.txt" with `tag`; the error text, or "" when saved.
  std::string SavePair(const std::string& tag) {
    try {
      AtomicFileSet set;
      set.Add(dir_ / "flats.txt", "flats " + tag);
      set.Add(dir_ / "plan.txt", "plan " + tag);
      set.Commit();
      return "";
    } catch (const FileError& e) {
      lastIndex = e.FileIndex();
      return e.what();
    }
  }
  static inline std::string_view failStep;
  static inline std::string failTarget;
  static inline int failErrno = 0;
  std::size_t lastIndex = 99;
};

TEST_F(TextFileSet, AFailureAtAnyStepKeepsBothOldFiles) {
  struct Case {
    const char* step;
    const char* target;
    int err;
    std::size_t index;  // the file the message names
  } const cases[] = {
      {"tmpfile", "plan.txt", ENOSPC, 1}, {"write", "flats.txt", EIO, 0},
      {"write", "plan.txt", ENOSPC, 1},   {"commit", "flats.txt", EIO, 0},
      {"commit", "plan.txt", ENOSPC, 1},  // after the flat plan was put in place
      {"exchange", "plan.txt", EIO, 1},   // only reached over an old file
  };
  for (const bool existed : {true, false}) {
    for (const Case& c : cases) {
      if (!existed && std::string_view(c.step) == "exchange") continue;
      SCOPED_TRACE(std::string(c.step) + " " + c.target + (existed ? " over old files" : ""));
      fs::remove(dir_ / "flats.txt");
      fs::remove(dir_ / "plan.txt");
      if (existed) {
        ASSERT_EQ(SavePair("old"), "");
      }
      failStep = c.step;
      failTarget = c.target;
      failErrno = c.err;
      const std::string error = SavePair("new");
      failStep = "";
      EXPECT_EQ(error, "Cannot write \"" + (dir_ / c.target).string() +
                           "\": " + std::error_code(c.err, std::generic_category()).message());
      EXPECT_EQ(lastIndex, c.index);
      if (existed) {
        EXPECT_EQ(ReadFileBytes(dir_ / "flats.txt"), "flats old");
        EXPECT_EQ(ReadFileBytes(dir_ / "plan.txt"), "plan old");
        EXPECT_EQ(Names(), (std::vector<std::string>{"flats.txt", "plan.txt"}));
      } else {
        EXPECT_EQ(Names(), std::vector<std::string>{});
      }
    }
  }
}

TEST_F(TextFileSet, WithoutSwappingOrUnnamedFilesTheOldFileIsKeptAsideAndPutBack) {
  // EINVAL is what a file system without RENAME_EXCHANGE or O_TMPFILE answers.
  ASSERT_EQ(SavePair("old"), "");
  failTarget = "flats.txt";
  failErrno = EINVAL;
  for (const char* step : {"exchange", "tmpfile"}) {
    SCOPED_TRACE(step);
    failStep = step;
    ASSERT_EQ(SavePair("new"), "");
    EXPECT_EQ(ReadFileBytes(dir_ / "flats.txt"), "flats new");
    ASSERT_EQ(SavePair("old"), "");
  }
  // The same fallbacks are undone when the plan fails afterwards.
  failStep = "exchange";
  ASSERT_EQ(SavePair("old"), "");
  // (two hooks cannot fire at once: let the plan fail its commit through a folder in its way)
  fs::remove(dir_ / "plan.txt");
  fs::create_directory(dir_ / "plan.txt");
  EXPECT_NE(SavePair("new"), "");
  EXPECT_EQ(ReadFileBytes(dir_ / "flats.txt"), "flats old");
  fs::remove(dir_ / "plan.txt");
  EXPECT_EQ(Names(), std::vector<std::string>{"flats.txt"});
}

TEST_F(TextFileSet, AFileThatCannotBePutBackIsNamedWithWhereItsOldContentIs) {
  ASSERT_EQ(SavePair("old"), "");
  std::string error;
  {
    failStep = "commit";
    failTarget = "plan.txt";
    failErrno = EIO;
    // The restore of the flat plan fails too: its old content must stay somewhere named.
    struct Restore {
      static int Hook(std::string_view step, const fs::path& target) {
        if (step == "restore") return EPERM;
        return TextFileSet::Hook(step, target);
      }
    };
    testing::SetFaultHook(&Restore::Hook);
    error = SavePair("new");
    testing::SetFaultHook(&Hook);
  }
  const std::string prefix = "Cannot write \"" + (dir_ / "plan.txt").string() +
                             "\": Input/output error; \"" + (dir_ / "flats.txt").string() +
                             "\" could not be put back as it was (Operation not permitted), its "
                             "old content is in \".flats.txt.korvo-tmp-";
  EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(ReadFileBytes(dir_ / names[0]), "flats old");
  EXPECT_EQ(ReadFileBytes(dir_ / "plan.txt"), "plan old");
}

TEST_F(TextFileSet, TwoNamesForOneFileAreRefused) {
  Put(dir_ / "plan.txt", "old");
  fs::create_symlink("plan.txt", dir_ / "alias.txt");
  AtomicFileSet set;
  set.Add(dir_ / "plan.txt", "one");
  try {
    set.Add(dir_ / "alias.txt", "two");
    ADD_FAILURE() << "added";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write \"" + (dir_ / "alias.txt").string() +
                                         "\": it is the same file as \"" +
                                         (dir_ / "plan.txt").string() + "\"");
    EXPECT_EQ(e.FileIndex(), 1u);
  }
}

TEST_F(TextAtomicWrite, NothingIsVisibleBeforeTheCommit) {
  Put(dir_ / "plan.txt", "old");
  AtomicFileSet set;
  set.Add(dir_ / "plan.txt", "new");
  set.Add(dir_ / "other.txt", "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.txt"});
  EXPECT_EQ(ReadFileBytes(dir_ / "plan.txt"), "old");
  set.Commit();
  EXPECT_EQ(Names(), (std::vector<std::string>{"other.txt", "plan.txt"}));
}

// The name of a temporary file a save of "plan.txt" by process `pid` would leave.
std::string TempName(long pid, const char* suffix = "abc123") {
  return ".plan.txt.korvo-tmp-" + std::to_string(pid) + "-" + suffix;
}

pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(TextAtomicWrite, TheNextSaveRemovesTemporaryFilesOfDeadProcessesOnly) {
  const pid_t dead = DeadPid();
  const pid_t alive = ::getppid();
  const std::vector<std::string> keep = {
      TempName(alive),                                             // another save still running
      ".plan.txt.backup",                                          // not ours
      ".plan.txt.korvo-tmp-x-abc123",                              // not ours either
      ".other.txt.korvo-tmp-" + std::to_string(dead) + "-abc123",  // another target's
  };
  Put(dir_ / TempName(dead), "stale");
  Put(dir_ / TempName(dead, "zzzzzz"), "stale");
  for (const std::string& name : keep) Put(dir_ / name, "x");
  AtomicWriteFile(dir_ / "plan.txt", "new");
  std::vector<std::string> expected = keep;
  expected.push_back("plan.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

// A save killed at any moment damages no file, and the next save leaves no temporary file.
TEST_F(TextFileSet, KilledSavesLeaveNothingTheNextSaveDoesNotRemove) {
  const std::string big(256 * 1024, 'x');
  std::mt19937 random(12345);
  for (const bool namedTemporaries : {false, true}) {
    SCOPED_TRACE(namedTemporaries ? "named temporary files" : "unnamed temporary files");
    // Without O_TMPFILE every temporary file has a name from the start.
    failStep = namedTemporaries ? "tmpfile" : "";
    failTarget = "plan.txt";
    failErrno = EOPNOTSUPP;
    fs::remove(dir_ / "flats.txt");
    fs::remove(dir_ / "plan.txt");
    for (int round = 0; round < 30; ++round) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (int i = 0;; ++i) {
          const std::string tag(1, static_cast<char>('a' + i % 26));
          try {
            AtomicFileSet set;
            set.Add(dir_ / "flats.txt", tag + big);
            set.Add(dir_ / "plan.txt", tag + big);
            set.Commit();
          } catch (const FileError&) {
            ::_exit(2);
          }
        }
      }
      // One save takes tens of milliseconds (two fsyncs per file): kills land in every step.
      ::usleep(static_cast<useconds_t>(random() % 100000));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed";
      for (const char* name : {"flats.txt", "plan.txt"}) {
        if (!fs::exists(dir_ / name)) continue;  // killed before the first commit
        const std::string bytes = ReadFileBytes(dir_ / name);
        ASSERT_EQ(bytes.size(), big.size() + 1) << name;
        ASSERT_EQ(bytes.substr(1), big) << name;
      }
    }
    failStep = "";
    ASSERT_EQ(SavePair("last"), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"flats.txt", "plan.txt"}));
  }
}

TEST(TextCp1252, CharactersOutsideTheCodePageAreListedOnce) {
  EXPECT_EQ(CharsOutsideCp1252("Caf\xC3\xA9 \xE2\x82\xAC"), std::vector<std::string>{});
  EXPECT_EQ(CharsOutsideCp1252("\xCE\xA9 Cen \xE2\x98\x85 \xCE\xA9?"),
            (std::vector<std::string>{"\xCE\xA9", "\xE2\x98\x85"}));
  EXPECT_EQ(CharsOutsideCp1252("a\xFF"), std::vector<std::string>{"\xFF"});
  EXPECT_EQ(CodePointName("\xCE\xA9"), "U+03A9");
  EXPECT_EQ(CodePointName("\xF0\x9F\x94\xAD"), "U+1F52D");
  EXPECT_EQ(CodePointName("\xFF"), "byte 0xFF");
}

TEST_F(TextReadFile, ReadTextFileDecodesAndMissingFilesThrow) {
  Put(dir_ / "tips.txt", "Caf\xE9\r\n");
  EXPECT_EQ(ReadTextFile(dir_ / "tips.txt"), "Caf\xC3\xA9\r\n");
  EXPECT_THROW(ReadFileBytes(dir_ / "none.txt"), FileError);
  EXPECT_THROW(ReadFileBytes(dir_), FileError);
}

}  // namespace
}  // namespace korvo::text
