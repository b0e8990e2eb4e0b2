/*
 * Turns UTC instants into observed places at one site through ERFA. Sky keeps the site, its
 * refraction constants and a cache of the slow ephemeris parts, keyed by whole hours of TT since
 * J2000. At converts UTC to TT, takes the two anchors around the instant, interpolates between
 * them and runs eraApco. The resulting State holds a refracting astrometry and a copy with
 * refraction switched off. SkyInstant then answers each per-target query (place, Moon separation,
 * Sun, Moon, planet) from that State alone.
 */
#include "planner/sky/sky.h"

#include <erfa.h>
#include <erfam.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "planner/sky/sky_state.h"
#include "platform/text/number.h"

namespace korvo::sky {

namespace {

constexpr double kJ2000 = ERFA_DJ00;
constexpr double kAnchorDays = 1.0 / 24;  // the slow parts are computed at whole hours of TT
constexpr double kKmPerAu = ERFA_DAU / 1000.0;

struct Times {
  double utc1, utc2;  // also UT1 (DUT1 = 0)
  double tt1, tt2;
};

// The date is split into a day part ending in .5 and a remainder to keep precision. For example,
// 2460000.75 gives utc1 = 2460000.5 and utc2 = 0.25.
Times Convert(double jdUtc) {
  if (!std::isfinite(jdUtc)) throw std::domain_error("the instant is not a number");
  Times t{};
  t.utc1 = std::floor(jdUtc - 0.5) + 0.5;
  t.utc2 = jdUtc - t.utc1;
  if (!SkyCovers(jdUtc)) throw std::domain_error("the instant is before 1960, when UTC began");
  double tai1 = 0, tai2 = 0;
  // Status 1 ("dubious year", past the leap-second table's horizon) still gives the last known
  // offset, which is what a plan for the coming nights needs.
  if (eraUtctai(t.utc1, t.utc2, &tai1, &tai2) < 0) {
    throw std::domain_error("the instant cannot be converted to TT");
  }
  eraTaitt(tai1, tai2, &t.tt1, &t.tt2);
  return t;
}

/// The parts of the astrometry that change slowly: the Earth's orbit, the pole, the Moon.
struct Slow {
  std::array<double, 3> ebp{}, ebv{};      // Earth, barycentric, au and au/day
  std::array<double, 3> ehp{}, ehv{};      // Earth, heliocentric
  double x = 0, y = 0, s = 0;              // CIP and CIO locator
  std::array<double, 3> moonP{}, moonV{};  // Moon, geocentric GCRS
};

// This is one full ERFA evaluation, run only at anchor hours: the Earth's barycentric and
// heliocentric position and velocity, the CIP X, Y and locator s, and the Moon's geocentric
// position and velocity.
Slow ComputeSlow(double tt1, double tt2) {
  Slow s;
  double pvh[2][3], pvb[2][3];
  eraEpv00(tt1, tt2, pvh, pvb);
  for (int i = 0; i < 3; ++i) {
    s.ebp[i] = pvb[0][i];
    s.ebv[i] = pvb[1][i];
    s.ehp[i] = pvh[0][i];
    s.ehv[i] = pvh[1][i];
  }
  eraXys06a(tt1, tt2, &s.x, &s.y, &s.s);
  double moon[2][3];
  eraMoon98(tt1, tt2, moon);
  for (int i = 0; i < 3; ++i) {
    s.moonP[i] = moon[0][i];
    s.moonV[i] = moon[1][i];
  }
  return s;
}

/// Cubic Hermite between two positions with their velocities over `h` days, at fraction f.
double Hermite(double p0, double v0, double p1, double v1, double h, double f) {
  const double f2 = f * f, f3 = f2 * f;
  return (2 * f3 - 3 * f2 + 1) * p0 + (f3 - 2 * f2 + f) * h * v0 + (-2 * f3 + 3 * f2) * p1 +
         (f3 - f2) * h * v1;
}

// Positions use Hermite with their velocities. Velocities and the slowly varying X, Y and s are
// interpolated linearly.
Slow Interpolate(const Slow& a, const Slow& b, double f) {
  Slow s;
  auto lin = [f](double u, double v) { return u + (v - u) * f; };
  for (int i = 0; i < 3; ++i) {
    s.ebp[i] = Hermite(a.ebp[i], a.ebv[i], b.ebp[i], b.ebv[i], kAnchorDays, f);
    s.ebv[i] = lin(a.ebv[i], b.ebv[i]);
    s.ehp[i] = Hermite(a.ehp[i], a.ehv[i], b.ehp[i], b.ehv[i], kAnchorDays, f);
    s.ehv[i] = lin(a.ehv[i], b.ehv[i]);
    s.moonP[i] = Hermite(a.moonP[i], a.moonV[i], b.moonP[i], b.moonV[i], kAnchorDays, f);
    s.moonV[i] = lin(a.moonV[i], b.moonV[i]);
  }
  s.x = lin(a.x, b.x);
  s.y = lin(a.y, b.y);
  s.s = lin(a.s, b.s);
  return s;
}

/// Right ascension (radians, 0..2pi) and declination of a direction.
void Spherical(double p[3], double& ra, double& dec) {
  eraC2s(p, &ra, &dec);
  // eraAnp folds the right ascension into 0..2pi.
  ra = eraAnp(ra);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool SkyCovers(double jdUtc) {
  constexpr double kUtcBegan = 2436934.5;  // 1960-01-01
  return std::isfinite(jdUtc) && jdUtc >= kUtcBegan;
}

Atmosphere StandardAtmosphere(double elevationM) {
  Atmosphere a;
  // Pressure falls by a factor of e every 29.3 × 283.15 ≈ 8296 m. At 1000 m this gives 1013.25 ×
  // exp(−0.1205) ≈ 898 hPa.
  a.pressureHpa = 1013.25 * std::exp(-elevationM / (29.3 * (273.15 + a.temperatureC)));
  return a;
}

std::optional<Planet> PlanetByName(std::string_view name) {
  static constexpr Planet kAll[] = {Planet::kMercury, Planet::kVenus,  Planet::kMars,
                                    Planet::kJupiter, Planet::kSaturn, Planet::kUranus,
                                    Planet::kNeptune};
  // Both sides are lower-cased, and only the wanted name is trimmed.
  const std::string wanted = text::ToLowerAscii(text::TrimBlanks(name));
  for (Planet p : kAll) {
    if (text::ToLowerAscii(PlanetName(p)) == wanted) return p;
  }
  return std::nullopt;
}

const char* PlanetName(Planet planet) {
  switch (planet) {
    case Planet::kMercury:
      return "Mercury";
    case Planet::kVenus:
      return "Venus";
    case Planet::kMars:
      return "Mars";
    case Planet::kJupiter:
      return "Jupiter";
    case Planet::kSaturn:
      return "Saturn";
    case Planet::kUranus:
      return "Uranus";
    case Planet::kNeptune:
      return "Neptune";
  }
  // Reached only for a value outside the enum.
  return "";
}

// ---------------------------------------------------------------------------------------------

SkyInstant::SkyInstant(std::unique_ptr<State> state) : state_(std::move(state)) {}
SkyInstant::SkyInstant(SkyInstant&&) noexcept = default;
SkyInstant& SkyInstant::operator=(SkyInstant&&) noexcept = default;
SkyInstant::~SkyInstant() = default;

double SkyInstant::JdUtc() const noexcept { return state_->jdUtc; }

Horizontal SkyInstant::Observe(const Equatorial& position) const {
  double ri = 0, di = 0;
  // The J2000 position becomes an intermediate RA/Dec. Observed then takes it to altitude and
  // azimuth through the refracting astrometry.
  state_->Apparent(position, ri, di);
  return state_->Observed(ri, di, state_->astrom);
}

double SkyInstant::MoonSeparationDeg(const Equatorial& position) const {
  double ri = 0, di = 0;
  state_->Apparent(position, ri, di);
  double target[3];
  eraS2c(ri, di, target);
  double top[3], moon[3];
  state_->MoonFromSite(top);
  // The Moon's vector from the site goes through the same transformation as the target, so both
  // directions are compared in the same frame. eraSepp returns radians.
  state_->ToCirs(top, state_->astrom.em, moon);
  return eraSepp(target, moon) * kDegPerRad;
}

double SkyInstant::SunAltitudeDeg() const {
  const eraASTROM& a = state_->astrom;
  // In ERFA's astrometry, eh is the Sun-to-observer direction, so its negative points at the Sun.
  double toSun[3] = {-a.eh[0], -a.eh[1], -a.eh[2]};
  double cirs[3], ri = 0, di = 0;
  state_->ToCirs(toSun, a.em, cirs);
  Spherical(cirs, ri, di);
  // The geometric copy has refa = refb = 0, so this altitude carries no refraction.
  return state_->Observed(ri, di, state_->geometric).altDeg;
}

Horizontal SkyInstant::Sun() const {
  const eraASTROM& a = state_->astrom;
  double toSun[3] = {-a.eh[0], -a.eh[1], -a.eh[2]};
  double cirs[3], ri = 0, di = 0;
  state_->ToCirs(toSun, a.em, cirs);
  Spherical(cirs, ri, di);
  // Same path as SunAltitudeDeg, but with the refracting astrometry.
  return state_->Observed(ri, di, a);
}

MoonView SkyInstant::Moon() const {
  const eraASTROM& a = state_->astrom;
  double top[3], cirs[3], ri = 0, di = 0;
  state_->MoonFromSite(top);
  state_->ToCirs(top, a.em, cirs);
  Spherical(cirs, ri, di);
  MoonView view;
  view.place = state_->Observed(ri, di, a);
  // The topocentric vector is in au, so its length times kilometres per au gives the distance.
  view.distanceKm = Norm(top) * kKmPerAu;
  double ra = 0, dec = 0;
  // The position is taken from the vector before ToCirs, so it is the astrometric J2000 direction
  // from the site.
  Spherical(top, ra, dec);
  view.position = {ra / kRadPerHour, dec * kDegPerRad};
  // The phase angle is the angle at the Moon between the site and the Sun.
  double toSite[3], toSun[3];
  for (int i = 0; i < 3; ++i) {
    toSite[i] = -top[i];
    // The Sun from the site is −eh × em; subtracting the Moon's offset gives the Sun as seen from
    // the Moon.
    toSun[i] = -a.eh[i] * a.em - top[i];
  }
  // Phase angle 0 gives 1 (full), and 180 degrees gives 0 (new).
  view.illuminated = (1 + std::cos(eraSepp(toSite, toSun))) / 2;
  return view;
}

Equatorial SkyInstant::PlanetPosition(Planet planet) const {
  const eraASTROM& a = state_->astrom;
  double siteHelio[3];
  // The site's heliocentric position in au, as eh (unit) times em (distance).
  for (int i = 0; i < 3; ++i) siteHelio[i] = a.eh[i] * a.em;
  double lightDays = 0, d[3] = {0, 0, 0};
  // eraPlan94 wants TDB; TT differs by under 2 ms. Two light-time passes settle to well under
  // the ephemeris' own error.
  for (int pass = 0; pass < 3; ++pass) {
    double pv[2][3];
    eraPlan94(state_->tt1, state_->tt2 - lightDays, static_cast<int>(planet), pv);
    for (int i = 0; i < 3; ++i) d[i] = pv[0][i] - siteHelio[i];
    lightDays = Norm(d) * ERFA_AULT / ERFA_DAYSEC;
  }
  double ra = 0, dec = 0;
  Spherical(d, ra, dec);
  return {ra / kRadPerHour, dec * kDegPerRad};
}

// ---------------------------------------------------------------------------------------------

struct Sky::Impl {
  Site site;
  double refa = 0, refb = 0;
  // Key k is the anchor at J2000 + k hours of TT.
  std::unordered_map<std::int64_t, Slow> anchors;

  const Slow& Anchor(std::int64_t k) {
    auto it = anchors.find(k);
    if (it != anchors.end()) return it->second;
    // A plan covers days, not years: a cache this large means a long-lived object wandering
    // through time, so start again rather than grow.
    if (anchors.size() > 20000) anchors.clear();
    const Slow s = ComputeSlow(kJ2000, static_cast<double>(k) * kAnchorDays);
    return anchors.emplace(k, s).first->second;
  }
};

// The refraction constants are fixed once per site from the standard atmosphere at its elevation.
Sky::Sky(const Site& site) : impl_(std::make_unique<Impl>()) {
  impl_->site = site;
  const Atmosphere air = StandardAtmosphere(site.elevationM);
  eraRefco(air.pressureHpa, air.temperatureC, air.humidity, air.wavelengthUm, &impl_->refa,
           &impl_->refb);
}

Sky::~Sky() = default;

const Site& Sky::GetSite() const noexcept { return impl_->site; }
double Sky::RefractionA() const noexcept { return impl_->refa; }
double Sky::RefractionB() const noexcept { return impl_->refb; }

SkyInstant Sky::At(double jdUtc) {
  const Times t = Convert(jdUtc);
  // Hours of TT since J2000 at this instant; the anchors on either side.
  const double hours = ((t.tt1 - kJ2000) + t.tt2) / kAnchorDays;
  const double k0 = std::floor(hours);
  const auto k = static_cast<std::int64_t>(k0);
  const Slow& a = impl_->Anchor(k);
  const Slow& b = impl_->Anchor(k + 1);
  const Slow s = Interpolate(a, b, hours - k0);

  auto state = std::make_unique<SkyInstant::State>();
  state->jdUtc = jdUtc;
  state->tt1 = t.tt1;
  state->tt2 = t.tt2;
  double ebpv[2][3], ehp[3];
  for (int i = 0; i < 3; ++i) {
    ebpv[0][i] = s.ebp[i];
    ebpv[1][i] = s.ebv[i];
    ehp[i] = s.ehp[i];
    state->ebp[i] = s.ebp[i];
    state->ebv[i] = s.ebv[i];
    state->moonP[i] = s.moonP[i];
    state->moonV[i] = s.moonV[i];
  }
  const Site& site = impl_->site;
  // The Earth rotation angle is computed from UTC standing in for UT1. Polar motion is passed as
  // 0, and the site angles are converted to radians.
  eraApco(t.tt1, t.tt2, ebpv, ehp, s.x, s.y, s.s, eraEra00(t.utc1, t.utc2),
          site.longitudeDeg / kDegPerRad, site.latitudeDeg / kDegPerRad, site.elevationM, 0, 0,
          eraSp00(t.tt1, t.tt2), impl_->refa, impl_->refb, &state->astrom);
  // The refraction-free copy of the same astrometry, which SunAltitudeDeg reads.
  state->geometric = state->astrom;
  state->geometric.refa = 0;
  state->geometric.refb = 0;
  return SkyInstant(std::move(state));
}

}  // namespace korvo::sky
