#pragma once
// Shared services without a window.

#include <string>
#include <string_view>

namespace korvo::core {

/// Removes < ( [ ] ) > and turns \ / : * ? " | ; into '-', and a leading "#" too (SafeLineStart);
/// everything else passes unchanged. A plan's target line made from it never reads as a
/// directive or a comment.
std::string CleanName(std::string_view name);

/// `line` with a "#" or ";" at its start (after blanks and tabs) turned into '-': text that must
/// read as a target line, not as a directive or a comment.
std::string SafeLineStart(std::string_view line);

/// The user's login name, or "Unknown (Win98/Me?)" when it cannot be found.
std::string GetLoginName();

/// The user's documents folder (created when missing), or "" when it cannot be found.
std::string GetMyDocumentsPath();

/// Great-circle angle in degrees between two positions (RA in hours, Dec in degrees).
double AngularSeparation(double ra1Hours, double dec1Deg, double ra2Hours, double dec2Deg);

/// Arc cosine in radians with the fixed constants of the planner (0 at 1, pi at -1).
double ArcCos(double x);

}  // namespace korvo::core
