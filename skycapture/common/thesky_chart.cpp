/*
 * Implements the chart interface over the session bus through the generated proxy. Every call goes
 * through Checked, which blocks until the reply arrives and turns a bus error into SkyChartError.
 * Property values arrive as variants: they are unwrapped, and numbers go through ToNumber, which
 * throws on anything that does not convert. CheckTheSky is the start-up gate, to be passed before
 * a chart is built. Selection capture does nothing here, since objects are found under the
 * pointer.
 */
#include "skycapture/common/thesky_chart.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>

#include "platform/automation/bus_error.h"
#include "skycapture/common/capture_rules.h"
#include "skycapture/common/thesky_proxy.h"

namespace korvo::skycapture {

namespace {

[[noreturn]] void Fail(const QDBusError& error) {
  throw SkyChartError(DescribeBusError(error.name().toStdString(), error.message().toStdString()));
}

// Waits synchronously, then returns the reply itself so callers can read its typed value or its
// output arguments.
template <typename Reply>
Reply Checked(Reply reply) {
  reply.waitForFinished();
  if (reply.isError()) Fail(reply.error());
  return reply;
}

QVariant Unwrapped(const QVariant& v) {
  if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
    return v.value<QDBusVariant>().variant();
  return v;
}

// A non-numeric answer, such as text "abc", throws with that text quoted rather than yielding 0.
double ToNumber(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok)
    throw SkyChartError("TheSky answered a number with \"" + v.toString().toStdString() + "\"");
  return d;
}

}  // namespace

std::optional<std::string> CheckTheSky(const QDBusConnection& bus) {
  QDBusConnectionInterface* iface = bus.interface();
  bool installed = false;
  if (iface) {
    // An owned name means the program is running. Failing that, ListActivatableNames shows whether
    // the bus could start it.
    installed = iface->isServiceRegistered(kTheSkyBusName).value();
    if (!installed) {
      const QDBusReply<QStringList> names = iface->call(QStringLiteral("ListActivatableNames"));
      installed = names.isValid() && names.value().contains(kTheSkyBusName);
    }
  }
  if (!installed) return kTheSkyNotInstalled;
  TheSkyProxy proxy(kTheSkyBusName, kTheSkyPath, bus);
  const QString version = proxy.version();
  // Property reads report failure through lastError, not an exception. A version that cannot be
  // read therefore counts as too old.
  if (proxy.lastError().isValid() || !VersionAccepted(version.toStdString())) return kTheSkyTooOld;
  return std::nullopt;
}

TheSkyChart::TheSkyChart(const QDBusConnection& bus, const QString& service)
    : proxy_(std::make_unique<TheSkyProxy>(service, kTheSkyPath, bus)) {}

TheSkyChart::~TheSkyChart() = default;

double TheSkyChart::Number(int index) {
  return ToNumber(Unwrapped(Checked(proxy_->GetDocumentProperty(index)).value().variant()));
}

std::string TheSkyChart::Text(int index) {
  return Unwrapped(Checked(proxy_->GetDocumentProperty(index)).value().variant())
      .toString()
      .toStdString();
}

void TheSkyChart::SetNumber(int index, double value) {
  Checked(proxy_->SetDocumentProperty(index, QDBusVariant(value)));
}

void TheSkyChart::Redraw() { Checked(proxy_->Redraw()); }

SkyPosition TheSkyChart::Centre() {
  auto reply = Checked(proxy_->GetChartCenter());
  // The first two output arguments are right ascension in hours and declination in degrees.
  return {reply.argumentAt<0>(), reply.argumentAt<1>()};
}

double TheSkyChart::CentreSecondValue(const SkyPosition& centre) {
  auto reply = Checked(proxy_->ConvertToHorizon(centre.RaHours, centre.DecDeg));
  // Only the second value of the conversion is used, and it is passed on as the chart gives it.
  return reply.argumentAt<1>();
}

int TheSkyChart::ObjectsAt(int x, int y) { return Checked(proxy_->GetObjectsAt(x, y)).value(); }

std::vector<std::string> TheSkyChart::ObjectNames(int object) {
  std::vector<std::string> names;
  // Always returns ten entries, one for each of name properties 0 to 9, including empty ones.
  for (int k = 0; k <= 9; ++k) {
    const QVariant v = Unwrapped(Checked(proxy_->GetObjectProperty(object, k)).value().variant());
    names.push_back(v.toString().toStdString());
  }
  return names;
}

double TheSkyChart::ObjectNumber(int object, int index) {
  return ToNumber(Unwrapped(Checked(proxy_->GetObjectProperty(object, index)).value().variant()));
}

void TheSkyChart::SelectObject(int object) { Checked(proxy_->SelectObject(object)); }

std::vector<Fovi> TheSkyChart::Fovis() {
  // The count getter does not throw, so its error must be checked here before it is used as a loop
  // bound.
  const int count = proxy_->foviCount();
  if (proxy_->lastError().isValid()) Fail(proxy_->lastError());
  const auto prop = [&](int f, int index) {
    return ToNumber(Unwrapped(Checked(proxy_->GetFoviProperty(f, index)).value().variant()));
  };
  std::vector<Fovi> out;
  for (int f = 0; f < count; ++f) {
    Fovi fovi;
    // Indicator properties 0 to 4 are read one bus call each, so there are five calls per
    // indicator.
    fovi.Visible = prop(f, 0) != 0;
    fovi.PositionAngleDeg = prop(f, 1);
    fovi.Reference = static_cast<int>(prop(f, 2));
    fovi.OffsetX = prop(f, 3);
    fovi.OffsetY = prop(f, 4);
    out.push_back(fovi);
  }
  return out;
}

int TheSkyChart::TelescopeState() {
  const int state = proxy_->telescopeState();
  if (proxy_->lastError().isValid()) Fail(proxy_->lastError());
  return state;
}

TelescopeReading TheSkyChart::Telescope() {
  auto ofDate = Checked(proxy_->GetTelescopePosition());
  // The telescope's position is passed through the chart's own conversion to J2000.
  auto j2000 = Checked(proxy_->ConvertToJ2000(ofDate.argumentAt<0>(), ofDate.argumentAt<1>()));
  TelescopeReading out;
  out.J2000 = {j2000.argumentAt<0>(), j2000.argumentAt<1>()};
  out.Sixth = Checked(proxy_->GetTelescopeAltitude()).value();
  return out;
}

}  // namespace korvo::skycapture
