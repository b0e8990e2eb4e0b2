#pragma once
// korvo-profile: shows and changes the observatory profile's preferences without a window,
// through the preferences window's own save (its field checks, messages and flush).

#include <iosfwd>
#include <string>
#include <vector>

namespace korvo::profile::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // a value was refused or the profile failed: unchanged
inline constexpr int kExitUsage = 2;

/// Runs one korvo-profile command line (without the program name). Results go to `out`;
/// messages, the window's refusals among them, go to `err`. `in` gives a password read with "-".
/// Without --profile the user's ActiveProfile.xml in the planner's configuration folder is used;
/// a missing profile is created as the planner's first start creates it.
int RunProfileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      std::istream& in);

}  // namespace korvo::profile::cli
