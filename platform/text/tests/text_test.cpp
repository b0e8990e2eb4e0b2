#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
      {dir_ / "folder", "Is a directory"},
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
    EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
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

TEST_F(TextReadFile, ReadTextFileDecodesAndMissingFilesThrow) {
  Put(dir_ / "tips.txt", "Caf\xE9\r\n");
  EXPECT_EQ(ReadTextFile(dir_ / "tips.txt"), "Caf\xC3\xA9\r\n");
  EXPECT_THROW(ReadFileBytes(dir_ / "none.txt"), FileError);
  EXPECT_THROW(ReadFileBytes(dir_), FileError);
}

}  // namespace
}  // namespace korvo::text
