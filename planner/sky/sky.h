#pragma once
// Where things are in the sky of one site: apparent altitude and azimuth of J2000 positions, the
// Sun, the Moon and the major planets, all through ERFA's astrometry.
//
// Time scales: instants are UTC Julian dates, as the plan holds them. UT1 is taken as UTC
// (DUT1 = 0, at most 0.9 s, so at most 14 arcseconds of Earth rotation) and polar motion as 0;
// TT comes from ERFA's leap-second table. Refraction assumes a standard atmosphere at the site:
// 10 degrees C, 50 % humidity, the pressure of the site's elevation, light of 0.55 micrometres.
//
// Set-up cost: ERFA's slow parts (the Earth's orbit and the precession-nutation of the pole)
// are computed at whole hours of TT and interpolated between them; the Earth's rotation is
// exact at every instant. Each instant is then set up once (eraApco), and every target at that
// instant costs one eraAtciqz + eraAtioq.

#include <memory>
#include <optional>
#include <string_view>

namespace korvo::sky {

/// An observatory site: geodetic latitude and longitude, height above sea level.
struct Site {
  double latitudeDeg = 0;   ///< north positive, -90..90
  double longitudeDeg = 0;  ///< east positive, -180..180
  double elevationM = 0;    ///< metres
};

/// A J2000 (ICRS) position: right ascension in hours, declination in degrees.
struct Equatorial {
  double raHours = 0;
  double decDeg = 0;
};

/// An observed place: altitude above the horizon (with refraction) and azimuth (north 0, east 90),
/// both in degrees.
struct Horizontal {
  double altDeg = 0;
  double azDeg = 0;
};

/// The atmosphere refraction is computed for (ERFA's eraRefco inputs).
struct Atmosphere {
  double pressureHpa = 1013.25;
  double temperatureC = 10;
  double humidity = 0.5;  ///< 0..1
  double wavelengthUm = 0.55;
};

/// The standard atmosphere at a height: 10 degrees C, 50 % humidity, light of 0.55 micrometres,
/// and the pressure of that height.
Atmosphere StandardAtmosphere(double elevationM);

/// The major planets the ephemeris covers (ERFA's eraPlan94). Pluto is not covered: an entry
/// named "Pluto" has no position here.
enum class Planet {
  kMercury = 1,
  kVenus = 2,
  kMars = 4,
  kJupiter = 5,
  kSaturn = 6,
  kUranus = 7,
  kNeptune = 8
};

/// "Mercury".."Neptune", in any case, blanks around ignored; nullopt for any other name
/// (Pluto, the Moon, the Sun, Earth, a minor planet).
std::optional<Planet> PlanetByName(std::string_view name);
/// The planet's English name ("Jupiter").
const char* PlanetName(Planet planet);

/// The Moon as seen from the site at one instant.
struct MoonView {
  Horizontal place;        ///< the centre, topocentric, with refraction
  Equatorial position;     ///< J2000 (astrometric) position as seen from the site
  double illuminated = 0;  ///< fraction of the disc lit, 0..1
  double distanceKm = 0;   ///< from the site
};

class Sky;

/// Whether the sky can be computed for an instant: a finite UTC Julian date from 1960 on, when
/// UTC began.
bool SkyCovers(double jdUtc);

/// The sky at one instant: the astrometry is set up once, then every query is per target.
class SkyInstant {
 public:
  SkyInstant(SkyInstant&&) noexcept;
  SkyInstant& operator=(SkyInstant&&) noexcept;
  ~SkyInstant();

  double JdUtc() const noexcept;

  /// The apparent altitude (with refraction) and azimuth of a J2000 position.
  Horizontal Observe(const Equatorial& position) const;
  /// Angular distance in degrees between a J2000 position and the Moon's centre as seen from
  /// the site, both as apparent places (before refraction).
  double MoonSeparationDeg(const Equatorial& position) const;

  /// The altitude of the Sun's centre without refraction, in degrees, as twilight is reckoned
  /// (sunset and sunrise at -0.833, civil -6, nautical -12, astronomical -18). The Sun's
  /// parallax (under 9 arcseconds) is left out.
  double SunAltitudeDeg() const;
  /// The Sun's observed place (with refraction).
  Horizontal Sun() const;
  MoonView Moon() const;

  /// The planet's J2000 (astrometric) position as seen from the site at this instant, light
  /// time allowed for; feed it to Observe.
  Equatorial PlanetPosition(Planet planet) const;

 private:
  friend class Sky;
  friend struct InstantAccess;
  struct State;
  explicit SkyInstant(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// The site with the slow ephemeris parts it has computed (kept for later instants). One caller
/// at a time; cheap to keep for a whole plan or night.
class Sky {
 public:
  explicit Sky(const Site& site);
  ~Sky();
  Sky(const Sky&) = delete;
  Sky& operator=(const Sky&) = delete;

  const Site& GetSite() const noexcept;

  /// The sky at a UTC Julian date. std::domain_error for an instant ERFA cannot convert (not a
  /// finite number, or before 1960 when UTC began).
  SkyInstant At(double jdUtc);

  /// ERFA's pressure-temperature refraction constants for the site (radians), as At uses them.
  double RefractionA() const noexcept;
  double RefractionB() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvo::sky
