#pragma once
// The plate solver's object as the planner sees it: the header of a plate-solved FITS image,
// read without its pixels. Failures are korvo::AutomationError with the reader's source and a
// description naming the file.

#include <memory>
#include <string>

namespace korvo::fits {

/// The source of every error the reader raises.
inline constexpr const char* kReaderSource = "Korvo FITS Reader";

class Plate {
 public:
  virtual ~Plate() = default;
  /// Reads the header of the first image in the file at `path` (a literal name).
  virtual void AttachNoImage(const std::string& path) = 0;
  /// True when the header carries a celestial (J2000 equatorial) solution.
  virtual bool Solved() const = 0;
  /// OBJECT, blanks trimmed (UTF-8; bytes read as Windows-1252); empty without one.
  virtual std::string TargetName() const = 0;
  /// Of the image centre: hours in [0, 24).
  virtual double RightAscension() const = 0;
  /// Of the image centre: degrees.
  virtual double Declination() const = 0;
  /// Degrees in (-180, 180]: the CROTA2 of the solution written as CDELT1 < 0, CDELT2, CROTA2.
  virtual double RollAngle() const = 0;
  /// Arc seconds per pixel along the second axis; negative for a mirrored image.
  virtual double ArcsecPerPixelVert() const = 0;
};

/// Makes a Plate.
using PlateFactory = std::unique_ptr<Plate> (*)();

}  // namespace korvo::fits
