#pragma once
// The sky report: one CSV row per plan entry with its slot and sky figures.

#include <span>
#include <string>

#include "planner/sky/check.h"

namespace korvo::core {
class Win32Time;
}

namespace korvo::sky {

/// The report's columns, in order: Row (1-based), Name, Start, End (planner-local
/// "yyyy-mm-dd hh:mm:ss"), RA (hours) and Dec (degrees) at the start, "AltStart (refracted)",
/// "AltMiddle (refracted)", "AltEnd (refracted)", "AltLowest (refracted)" (the target as
/// observed), AltLimit, "SunHighest (unrefracted)" (the Sun's centre, as twilight is reckoned),
/// SunLimit, MoonClosest (degrees), MoonLit (percent), MoonLimit, Warnings (below-limit,
/// never-above-limit, twilight, moon; separated by blanks), Note (why an entry has no position,
/// or that there is no site). Figures are given to a tenth, or with as many decimals as show
/// which side of their limit they are on; the slot figures are empty with timing disabled.
std::span<const char* const> SkyReportColumns();

/// The report as CSV text: a header row, then one row per entry; invariant numbers ('.'), empty
/// fields for figures an entry does not have, CR LF line ends, fields quoted where they hold a
/// comma, a quote or a line break.
std::string SkyReportCsv(const SkyCheck& check, const core::Win32Time& time);

}  // namespace korvo::sky
