#include <fitsio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/fits/fits_plate.h"
#include "platform/fits/tests/crash_files.h"

namespace korvo::fits {
namespace {

namespace fs = std::filesystem;

constexpr double kScale = 1.5 / 3600;  // degrees per pixel

/// A FITS file written by cfitsio: an image of `width` x `height` (x `planes`) pixels, then
/// whatever cards `cards` writes.
class FitsFixture : public ::testing::Test {
 protected:
  FitsFixture() {
    dir_ = fs::temp_directory_path() /
           ("korvo-fits-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~FitsFixture() override { fs::remove_all(dir_); }

  using Cards = std::function<void(fitsfile*, int*)>;

  std::string Write(const std::string& name, const Cards& cards, long width = 200,
                    long height = 100, int planes = 1, bool primaryEmpty = false) {
    const std::string path = (dir_ / name).string();
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_diskfile(&f, path.c_str(), &status);
    if (primaryEmpty) fits_create_img(f, SHORT_IMG, 0, nullptr, &status);
    long axes[3] = {width, height, planes};
    fits_create_img(f, SHORT_IMG, planes > 1 ? 3 : 2, axes, &status);
    char object[] = "M 31 ";
    fits_write_key(f, TSTRING, "OBJECT", object, nullptr, &status);
    cards(f, &status);
    std::vector<short> pixels(static_cast<std::size_t>(width * height * planes), 7);
    fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0) << path;
    return path;
  }

  static void Str(fitsfile* f, const char* key, const char* value, int* status) {
    fits_write_key(f, TSTRING, key, const_cast<char*>(value), nullptr, status);
  }
  static void Num(fitsfile* f, const char* key, double value, int* status) {
    fits_write_key(f, TDOUBLE, key, &value, nullptr, status);
  }

  /// TAN at (ra, dec) on the centre pixel of a 200 x 100 image, CDELT and CROTA2.
  static Cards Tan(double raDeg, double decDeg, double cdelt1, double cdelt2, double crota2,
                   const char* proj = "TAN", double crpix1 = 100.5, double crpix2 = 50.5) {
    return [=](fitsfile* f, int* s) {
      Str(f, "CTYPE1", (std::string("RA---") + proj).c_str(), s);
      Str(f, "CTYPE2", (std::string("DEC--") + proj).c_str(), s);
      Num(f, "CRVAL1", raDeg, s);
      Num(f, "CRVAL2", decDeg, s);
      Num(f, "CRPIX1", crpix1, s);
      Num(f, "CRPIX2", crpix2, s);
      Num(f, "CDELT1", cdelt1, s);
      Num(f, "CDELT2", cdelt2, s);
      Num(f, "CROTA2", crota2, s);
      Num(f, "EQUINOX", 2000, s);
    };
  }

  fs::path dir_;
  FitsPlate plate_;
};

TEST_F(FitsFixture, NorthUpRotatedAndTheirCdTwin) {
  struct Case {
    const char* name;
    Cards cards;
    double roll, vert;
  };
  const double r = 30 * std::numbers::pi / 180;
  const std::vector<Case> cases = {
      {"north.fts", Tan(83.82, -5.39, -kScale, kScale, 0), 0, 1.5},
      {"rot30.fts", Tan(83.82, -5.39, -kScale, kScale, 30), 30, 1.5},
      {"cd30.fts",
       [&](fitsfile* f, int* s) {
         Str(f, "CTYPE1", "RA---TAN", s);
         Str(f, "CTYPE2", "DEC--TAN", s);
         Num(f, "CRVAL1", 83.82, s);
         Num(f, "CRVAL2", -5.39, s);
         Num(f, "CRPIX1", 100.5, s);
         Num(f, "CRPIX2", 50.5, s);
         Num(f, "CD1_1", -kScale * std::cos(r), s);
         Num(f, "CD1_2", -kScale * std::sin(r), s);
         Num(f, "CD2_1", -kScale * std::sin(r), s);
         Num(f, "CD2_2", kScale * std::cos(r), s);
       },
       30, 1.5},
      {"mirrored.fts", Tan(83.82, -5.39, -kScale, -kScale, 0), 0, -1.5},
      {"rot-150.fts", Tan(83.82, -5.39, -kScale, kScale, -150), -150, 1.5},
      {"sin.fts", Tan(83.82, -5.39, -kScale, kScale, 30, "SIN"), 30, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plate_.AttachNoImage(Write(c.name, c.cards));
    ASSERT_TRUE(plate_.Solved());
    EXPECT_EQ(plate_.TargetName(), "M 31");
    EXPECT_NEAR(plate_.RightAscension(), 83.82 / 15, 1e-9);
    EXPECT_NEAR(plate_.Declination(), -5.39, 1e-9);
    EXPECT_NEAR(plate_.RollAngle(), c.roll, 1e-4);
    EXPECT_NEAR(plate_.ArcsecPerPixelVert(), c.vert, 1e-4);
  }
}

TEST_F(FitsFixture, CentreIsTheMiddlePixelNotTheReference) {
  // The reference pixel 100 pixels right of the centre (x grows westward with CDELT1 < 0).
  plate_.AttachNoImage(Write("off.fts", Tan(10, 0, -kScale, kScale, 0, "TAN", 200.5, 50.5)));
  const double xi = 100 * kScale * std::numbers::pi / 180;  // east of the reference
  const double expected = 10 + std::atan(xi) * 180 / std::numbers::pi;
  EXPECT_NEAR(plate_.RightAscension() * 15, expected, 1e-9);
  EXPECT_NEAR(plate_.Declination(), 0, 1e-9);
}

TEST_F(FitsFixture, ColourCubesExtensionsBracketsAndShortData) {
  plate_.AttachNoImage(Write("colour.fit", Tan(1, 2, -kScale, kScale, 0), 200, 100, 3));
  EXPECT_TRUE(plate_.Solved());
  plate_.AttachNoImage(Write("ext.fits", Tan(1, 2, -kScale, kScale, 0), 200, 100, 1, true));
  EXPECT_TRUE(plate_.Solved());
  // Brackets are part of the name, not cfitsio's extended syntax.
  plate_.AttachNoImage(Write("m31[1].fts", Tan(1, 2, -kScale, kScale, 0)));
  EXPECT_TRUE(plate_.Solved());
  const std::string cut = Write("cut.fts", Tan(1, 2, -kScale, kScale, 0));
  fs::resize_file(cut, 2880 + 1000);  // the header and a little of the pixels
  plate_.AttachNoImage(cut);
  EXPECT_TRUE(plate_.Solved());
  EXPECT_NEAR(plate_.RightAscension(), 1.0 / 15, 1e-9);
}

TEST_F(FitsFixture, UnsolvedImagesAnswerOnlySolved) {
  plate_.AttachNoImage(Write("plain.fts", [](fitsfile*, int*) {}));
  EXPECT_FALSE(plate_.Solved());
  EXPECT_EQ(plate_.TargetName(), "M 31");
  EXPECT_THROW(plate_.RightAscension(), AutomationError);
  EXPECT_THROW(plate_.RollAngle(), AutomationError);
}

TEST_F(FitsFixture, ErrorsNameTheFileAndTheReader) {
  const std::string text = (dir_ / "notes.fts").string();
  std::ofstream(text) << "just some text, not an image\n";
  const std::string b1950 = Write("b1950.fts", [](fitsfile* f, int* s) {
    Tan(10, 20, -kScale, kScale, 0)(f, s);
    Num(f, "EQUINOX", 1950, s);
  });
  const std::string fk4 = Write("fk4.fts", [](fitsfile* f, int* s) {
    Tan(10, 20, -kScale, kScale, 0)(f, s);
    Str(f, "RADESYS", "FK4", s);
  });
  const std::string galactic = Write("gal.fts", [](fitsfile* f, int* s) {
    Str(f, "CTYPE1", "GLON-TAN", s);
    Str(f, "CTYPE2", "GLAT-TAN", s);
    Num(f, "CDELT1", -kScale, s);
    Num(f, "CDELT2", kScale, s);
  });
  const std::string badWcs = Write("bad.fts", [](fitsfile* f, int* s) {
    Str(f, "CTYPE1", "RA---TAN", s);
    Str(f, "CTYPE2", "DEC--TAN", s);
    Num(f, "CDELT1", 0, s);
    Num(f, "CDELT2", 0, s);
  });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir_ / "missing.fts").string(), "does not exist"},
      {text, "is not a FITS image"},
      {b1950, "not in J2000 equatorial coordinates (EQUINOX 1950)"},
      {fk4, "not in J2000 equatorial coordinates (RADESYS FK4)"},
      {galactic, "not in J2000 equatorial coordinates (GLON-TAN, GLAT-TAN)"},
      {badWcs, "are not usable"},
  };
  for (const auto& [path, words] : cases) {
    SCOPED_TRACE(path);
    try {
      plate_.AttachNoImage(path);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Source(), kReaderSource);
      EXPECT_EQ(e.Code(), kObjectError);
      EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(plate_.Solved());
  }
}

TEST_F(FitsFixture, FilesThatOnceCrashedTheReaderAreRefused) {
  // The generator's plain image reads, so each refusal below is down to its one card.
  const std::string good = (dir_ / "good.fts").string();
  std::ofstream(good, std::ios::binary) << testing::SolvedImage();
  plate_.AttachNoImage(good);
  ASSERT_TRUE(plate_.Solved());
  EXPECT_NEAR(plate_.RightAscension(), 10.5, 1e-9);
  EXPECT_NEAR(plate_.Declination(), 20.0, 1e-3);
  EXPECT_EQ(plate_.TargetName(), "M 65");
  for (const testing::CrashFile& c : testing::CrashFiles()) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      plate_.AttachNoImage(path);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Source(), kReaderSource);
      EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(plate_.Solved());
  }
}

TEST(InterpretHeader, AxisCountsAreCheckedBeforeWcslibSeesThem) {
  const auto cards = [](const std::string& extra) {
    return testing::Card("NAXIS", "2") + testing::Card("CTYPE1", "'RA---TAN'") +
           testing::Card("CTYPE2", "'DEC--TAN'") + extra;
  };
  for (const std::string& bad : {testing::Card("WCSAXES", "66666"), testing::Card("WCSAXESZ", "10"),
                                 testing::Card("WCSAXES", "-1"), testing::Card("WCSAXES", "'2'"),
                                 testing::Card("NAXIS", "66666")}) {
    SCOPED_TRACE(bad);
    const std::string header = cards(bad);
    EXPECT_THROW(InterpretHeader(header, static_cast<int>(header.size() / 80), 16, 8, "x.fts"),
                 AutomationError);
  }
  const std::string three = cards(testing::Card("WCSAXES", "3"));
  EXPECT_NO_THROW(InterpretHeader(three, static_cast<int>(three.size() / 80), 16, 8, "x.fts"));
}

TEST_F(FitsFixture, NamesAreWindows1252AndTrimmed) {
  const std::string path = Write("name.fts", [](fitsfile* f, int* s) {
    char object[] = "  Cafx O'Neil ";
    fits_update_key(f, TSTRING, "OBJECT", object, nullptr, s);
  });
  // cfitsio writes ASCII only; the byte an observatory program may leave goes in by hand.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const std::size_t at = bytes.find("Cafx");
  ASSERT_NE(at, std::string::npos);
  file.seekp(static_cast<std::streamoff>(at + 3));
  file.put('\xE9');
  file.close();
  plate_.AttachNoImage(path);
  EXPECT_EQ(plate_.TargetName(), "Caf\xC3\xA9 O'Neil");
}

}  // namespace
}  // namespace korvo::fits
