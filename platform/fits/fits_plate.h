#pragma once
// The plate solver's object on Linux: reads the header of a plate-solved FITS image with
// cfitsio and its world coordinate system with wcslib. No pixels are read.

#include <memory>
#include <string>
#include <string_view>

#include "platform/fits/plate.h"

namespace korvo::fits {

/// What a header says about the sky at the image centre.
struct HeaderSolution {
  bool Solved = false;
  std::string TargetName;  ///< UTF-8
  double RightAscensionHours = 0;
  double DeclinationDeg = 0;
  double RollDeg = 0;
  double ArcsecPerPixelVert = 0;
};

/// Interprets header cards (80-character records, `cards` of them, END not needed) of an image
/// `naxis1` x `naxis2` pixels. Not solved without a celestial WCS; AutomationError (source
/// kReaderSource, the description naming `fileName`) for a WCS wcslib refuses or one that is
/// not J2000 equatorial.
HeaderSolution InterpretHeader(std::string_view header, int cards, long naxis1, long naxis2,
                               const std::string& fileName);

/// The OBJECT card's string among header cards, blanks trimmed; bytes as written.
std::string ObjectName(std::string_view cards);

class FitsPlate final : public Plate {
 public:
  void AttachNoImage(const std::string& path) override;
  bool Solved() const override { return solution_.Solved; }
  std::string TargetName() const override { return solution_.TargetName; }
  double RightAscension() const override;
  double Declination() const override;
  double RollAngle() const override;
  double ArcsecPerPixelVert() const override;

 private:
  void NeedSolution() const;
  HeaderSolution solution_;
  std::string path_;
};

std::unique_ptr<Plate> MakeFitsPlate();

}  // namespace korvo::fits
