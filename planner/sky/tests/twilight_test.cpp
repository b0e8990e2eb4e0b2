// Sunset, sunrise and twilight against published almanac times (tests/data/almanac.txt), polar
// day and night, a Sun that only grazes an altitude, and the night of a plan.

#include "planner/sky/twilight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "planner/sky/tests/sky_fixture.h"

namespace korvo::sky {
namespace {

using testing::Jd;
using testing::kHour;
using testing::kMinute;
using testing::kSecond;

struct Published {
  std::string site;
  Site where;
  double hoursFromUtc = 0;
  int year = 0, month = 0, day = 0;
  SunEvent event = SunEvent::kSunset;
  std::string local;  // "hh:mm", "hh:mm:ss", "none above" or "none below"
  std::string source;
};

SunEvent EventNamed(const std::string& name) {
  for (int e = 0; e <= static_cast<int>(SunEvent::kSunrise); ++e) {
    if (name == SunEventName(static_cast<SunEvent>(e))) return static_cast<SunEvent>(e);
  }
  throw std::runtime_error("unknown event " + name);
}

std::vector<Published> Almanac() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/almanac.txt");
  EXPECT_TRUE(in) << "almanac.txt missing";
  std::vector<Published> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
    EXPECT_EQ(f.size(), 8u) << line;
    if (f.size() != 8) continue;
    Published p;
    p.site = f[0];
    p.where = {std::stod(f[1]), std::stod(f[2]), 0};
    p.hoursFromUtc = std::stod(f[3]);
    std::sscanf(f[4].c_str(), "%d-%d-%d", &p.year, &p.month, &p.day);
    p.event = EventNamed(f[5]);
    p.local = f[6];
    p.source = f[7];
    rows.push_back(p);
  }
  return rows;
}

TEST(Twilight, WithinAMinuteOfPublishedAlmanacs) {
  const std::vector<Published> rows = Almanac();
  ASSERT_GE(rows.size(), 20u);
  std::map<std::string, double> worstSeconds;
  for (const Published& p : rows) {
    SCOPED_TRACE(p.site + " " + std::to_string(p.year) + "-" + std::to_string(p.month) + "-" +
                 std::to_string(p.day) + " " + SunEventName(p.event) + " " + p.local);
    Sky sky(p.where);
    if (p.local.rfind("none", 0) == 0) {
      // No such event that day (for the morning events) or that night (the evening ones).
      const double from =
          Jd(p.year, p.month, p.day, IsEvening(p.event) ? 12 : 0, 0, 0, p.hoursFromUtc);
      const SunCrossing c = NextSunEvent(sky, p.event, from, 1);
      EXPECT_FALSE(c.jdUtc.has_value());
      EXPECT_EQ(c.why, p.local == "none above" ? NoEvent::kSunStaysAbove : NoEvent::kSunStaysBelow);
      continue;
    }
    int hh = 0, mm = 0, ss = 0;
    std::sscanf(p.local.c_str(), "%d:%d:%d", &hh, &mm, &ss);
    const double published = Jd(p.year, p.month, p.day, hh, mm, ss, p.hoursFromUtc);
    const std::vector<double> found =
        SunCrossings(sky, published - 2 * kHour, published + 2 * kHour,
                     SunEventAltitudeDeg(p.event), !IsEvening(p.event));
    ASSERT_EQ(found.size(), 1u);
    const double apart = std::fabs(found[0] - published) / kSecond;
    worstSeconds[p.site] = std::max(worstSeconds[p.site], apart);
    std::printf("  %s %04d-%02d-%02d %-17s published %s, off by %.0f s\n", p.site.c_str(), p.year,
                p.month, p.day, SunEventName(p.event), p.local.c_str(), apart);
    EXPECT_LE(apart, 60);
  }
  for (const auto& [site, worst] : worstSeconds) {
    RecordProperty(site, std::to_string(worst));
    std::printf("almanac %s: worst %.0f s\n", site.c_str(), worst);
  }
}

TEST(Twilight, PolarNightHasTwilightButNoSunrise) {
  // At 69.5 N on the December solstice the Sun's centre culminates at about -2.9 degrees.
  Sky sky({69.5, 19.0, 0});
  const double day = Jd(2014, 12, 21, 0, 0, 0, 1);
  const SunCrossing sunrise = NextSunEvent(sky, SunEvent::kSunrise, day);
  EXPECT_FALSE(sunrise.jdUtc);
  EXPECT_EQ(sunrise.why, NoEvent::kSunStaysBelow);
  EXPECT_TRUE(NextSunEvent(sky, SunEvent::kCivilDawn, day).jdUtc) << "the Sun gets above -6";
}

TEST(Twilight, FindsASunThatOnlyGrazesTheAltitude) {
  // Around the night's lowest point at 69.5 N in late April the Sun's altitude hardly changes;
  // an altitude a hundredth of a degree above that lowest point is passed twice within a few
  // minutes, between two of the ten-minute samples.
  Sky sky({69.5, 19.0, 0});
  const double from = Jd(2014, 4, 30, 18), to = Jd(2014, 5, 1, 6);
  double lowest = 90, when = from;
  for (double jd = from; jd <= to; jd += 10 * kSecond) {
    const double alt = sky.At(jd).SunAltitudeDeg();
    if (alt < lowest) {
      lowest = alt;
      when = jd;
    }
  }
  const double h = lowest + 0.001;
  const std::vector<double> down = SunCrossings(sky, from, to, h, false);
  const std::vector<double> up = SunCrossings(sky, from, to, h, true);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_LT(down[0], when);
  EXPECT_GT(up[0], when);
  EXPECT_LT(up[0] - down[0], 10 * kMinute);
}

TEST(NightOf, SunsetToSunriseWithTheTwilightsInOrder) {
  Sky sky({38.9, -77.0, 0});
  // A winter plan from 19:00 to 23:00 EST.
  const Night n = NightOf(sky, Jd(2025, 1, 13, 19, 0, 0, -5), Jd(2025, 1, 13, 23, 0, 0, -5));
  const SunCrossing* order[] = {&n.sunset,           &n.civilDusk,        &n.nauticalDusk,
                                &n.astronomicalDusk, &n.astronomicalDawn, &n.nauticalDawn,
                                &n.civilDawn,        &n.sunrise};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(order[i]->jdUtc) << i;
    if (i > 0) {
      EXPECT_LT(*order[i - 1]->jdUtc, *order[i]->jdUtc) << i;
    }
  }
  EXPECT_NEAR(*n.sunset.jdUtc, Jd(2025, 1, 13, 17, 8, 0, -5), kMinute);
  EXPECT_EQ(n.startJd, *n.sunset.jdUtc);
  EXPECT_EQ(n.endJd, *n.sunrise.jdUtc);

  // A plan that starts with the dome opening in daylight keeps the coming night.
  const Night early = NightOf(sky, Jd(2025, 1, 13, 16, 0, 0, -5), Jd(2025, 1, 14, 2, 0, 0, -5));
  EXPECT_NEAR(*early.sunset.jdUtc, *n.sunset.jdUtc, kMinute);
  // And one that ends after sunrise ends with that sunrise.
  const Night late = NightOf(sky, Jd(2025, 1, 13, 20, 0, 0, -5), Jd(2025, 1, 14, 8, 0, 0, -5));
  EXPECT_NEAR(*late.sunrise.jdUtc, *n.sunrise.jdUtc, kMinute);
}

TEST(NightOf, HighLatitudeSummerHasNoDarkness) {
  Sky sky({69.5, 19.0, 0});
  const Night n = NightOf(sky, Jd(2014, 4, 29, 23, 0, 0, 1), Jd(2014, 4, 30, 1, 0, 0, 1));
  ASSERT_TRUE(n.sunset.jdUtc && n.sunrise.jdUtc);
  EXPECT_NEAR(*n.sunrise.jdUtc, Jd(2014, 4, 30, 2, 29, 0, 1), kMinute) << "USNO: 02:29";
  for (const SunCrossing* c : {&n.civilDusk, &n.nauticalDusk, &n.astronomicalDusk,
                               &n.astronomicalDawn, &n.nauticalDawn, &n.civilDawn}) {
    EXPECT_FALSE(c->jdUtc);
    EXPECT_EQ(c->why, NoEvent::kSunStaysAbove);
  }
}

TEST(NightOf, PolarDayHasNoSunsetAndADayLongNight) {
  Sky sky({69.5, 19.0, 0});
  const double first = Jd(2014, 6, 21, 22, 0, 0, 1), last = Jd(2014, 6, 22, 1, 0, 0, 1);
  const Night n = NightOf(sky, first, last);
  EXPECT_FALSE(n.sunset.jdUtc);
  EXPECT_EQ(n.sunset.why, NoEvent::kSunStaysAbove);
  EXPECT_FALSE(n.sunrise.jdUtc);
  EXPECT_DOUBLE_EQ(n.startJd, first - 0.5);
  EXPECT_DOUBLE_EQ(n.endJd, last + 0.5);
}

}  // namespace
}  // namespace korvo::sky
