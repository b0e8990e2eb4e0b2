// schedule_compare TARGETS.csv LATITUDE LONGITUDE ELEVATION YYYY-MM-DD
// Plans the night that begins on the evening of the date (UTC) at the site from a list of
// targets, one per line "name,ra_hours,dec_deg,seconds,priority,min_alt" (a header line first),
// with no overheads but the exposure (no pointing, download, guider, filter or autofocus time,
// slews at 120 degrees per second), astronomical darkness and a 30-degree Moon limit: the
// constraints compare_astroplan.py gives astroplan. Prints JSON: the night, each placed target's
// slot (UTC Julian dates), the unplaced with their reasons, the objective's figures, and the
// fastest of five runs of the planner (the sky grid included) in seconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/core/observation.h"
#include "planner/profile/settings.h"
#include "planner/schedule/night_plan.h"

using namespace korvo;

namespace {

double JdOfDate(int y, int m, int d) {
  // Fliegel and Van Flandern: the Julian day number of a Gregorian date, at noon.
  const long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  const long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return static_cast<double>(jdn);
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "Usage: schedule_compare TARGETS.csv LATITUDE LONGITUDE ELEVATION DATE\n");
    return 2;
  }
  profile::ObservatorySettings settings;
  settings.PointingUpdateTime = 0;
  settings.Bin1Time = settings.Bin2Time = settings.Bin3Time = settings.Bin4Time = 0;
  settings.MaxUnguided = 1e9;
  settings.GuiderStartTime = settings.GuiderSettleTime = 0;
  settings.HasFilters = false;
  settings.AFAtPlanStart = settings.AFBeforeTarget = settings.AFBetweenFilters = false;
  settings.SlewRate = 120;
  settings.DisableTiming = false;
  settings.MoonMinSep = 30;

  std::ifstream in(argv[1]);
  std::string line;
  std::getline(in, line);  // header
  std::vector<std::unique_ptr<core::Observation>> entries;
  std::vector<int> priorities;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream ss(line);
    std::string name, ra, dec, seconds, priority, minAlt;
    std::getline(ss, name, ',');
    std::getline(ss, ra, ',');
    std::getline(ss, dec, ',');
    std::getline(ss, seconds, ',');
    std::getline(ss, priority, ',');
    std::getline(ss, minAlt, ',');
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = name;
    obs->ObsType = core::kObsCoordinates;
    obs->RA = std::stod(ra);
    obs->Dec = std::stod(dec);
    obs->MinAlt = std::stod(minAlt);
    obs->AddFilterSet("", std::stod(seconds), 1, 1);
    entries.push_back(std::move(obs));
    priorities.push_back(std::stoi(priority));
  }

  const sky::Site site{std::stod(argv[2]), std::stod(argv[3]), std::stod(argv[4])};
  int y = 0, m = 0, d = 0;
  std::sscanf(argv[5], "%d-%d-%d", &y, &m, &d);
  // Local noon of the date at the site's longitude.
  const double noon = JdOfDate(y, m, d) - site.longitudeDeg / 360;
  const sky::Night night = schedule::NightFrom(site, noon);

  schedule::Request r;
  r.settings = &settings;
  r.site = site;
  r.nightStartJd = night.startJd;
  r.nightEndJd = night.endJd;
  r.earliestJd = night.startJd;
  r.horizonAltDeg = 0;
  r.moonMinSepDeg = settings.MoonMinSep;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    schedule::Candidate c;
    c.entry = entries[i].get();
    c.position = sky::LocateEntry(*entries[i], {});
    c.priority = priorities[i];
    r.candidates.push_back(c);
  }

  schedule::Proposal p;
  double fastest = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    p = schedule::ProposeNight(r);
    const auto t1 = std::chrono::steady_clock::now();
    fastest = std::min(fastest, std::chrono::duration<double>(t1 - t0).count());
  }

  std::printf(
      "{\"night\": [%.9f, %.9f], \"seconds\": %.6f, \"weightedHours\": %.6f, "
      "\"meanAltDeg\": %.4f,\n \"placed\": [",
      night.startJd, night.endJd, fastest, p.weightedHours, p.meanAltDeg);
  bool first = true;
  for (const schedule::Placement& pl : p.placed) {
    std::printf("%s\n  {\"name\": \"%s\", \"start\": %.9f, \"end\": %.9f}", first ? "" : ",",
                Escaped(entries[pl.candidate]->name).c_str(), pl.startJd, pl.endJd);
    first = false;
  }
  std::printf("],\n \"unplaced\": [");
  first = true;
  for (const schedule::Unplaced& u : p.unplaced) {
    std::printf("%s\n  {\"name\": \"%s\", \"reason\": \"%s\"}", first ? "" : ",",
                Escaped(entries[u.candidate]->name).c_str(), Escaped(u.reason).c_str());
    first = false;
  }
  std::printf("]}\n");
  return 0;
}
