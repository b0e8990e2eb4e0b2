#include "skycapture/common/planner_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

#include "planner/automation/planner_proxy.h"
#include "platform/automation/bus_error.h"

namespace korvo::skycapture {

namespace {
constexpr const char* kPath = "/Planner";
/// AddObject may wait for the planner's own questions (rotator angle, overlap); give the user
/// time to answer them.
constexpr int kAddObjectTimeoutMs = 10 * 60 * 1000;
}  // namespace

PlannerBus::PlannerBus(const QDBusConnection& bus, const QString& service)
    : bus_(bus), service_(service) {}

PlannerBus::~PlannerBus() = default;

bool PlannerBus::Present() {
  if (!proxy_) return false;
  // Asking the bus who owns the name never starts the planner.
  QDBusConnectionInterface* iface = bus_.interface();
  if (!iface || !iface->isServiceRegistered(service_).value()) proxy_.reset();
  return proxy_ != nullptr;
}

bool PlannerBus::Create() {
  if (Present()) return true;
  QDBusConnectionInterface* iface = bus_.interface();
  if (!iface) return false;
  if (!iface->isServiceRegistered(service_).value()) {
    // Starts the planner by activation when it is not running.
    const QDBusReply<void> started = iface->startService(service_);
    if (!started.isValid() && !iface->isServiceRegistered(service_).value()) return false;
  }
  proxy_ = std::make_unique<PlannerProxy>(service_, kPath, bus_);
  return true;
}

void PlannerBus::Lost(const QDBusError& error) {
  proxy_.reset();
  throw PlannerError(DescribeBusError(error.name().toStdString(), error.message().toStdString()));
}

void PlannerBus::CheckLast() {
  if (proxy_->lastError().isValid()) Lost(proxy_->lastError());
}

void PlannerBus::SetLocation(double latitudeDeg, double longitudeDeg, const std::string& name) {
  if (!proxy_) throw PlannerError("The planner is not running.");
  // Property writes report no error through the proxy; each is checked by a plain Set call.
  const auto set = [&](const char* property, const QVariant& value) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service_, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    m << QStringLiteral("Orrelin.Planner") << QString::fromLatin1(property)
      << QVariant::fromValue(QDBusVariant(value));
    m.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(m);
    if (reply.type() == QDBusMessage::ErrorMessage) Lost(QDBusError(reply));
  };
  set("Latitude", latitudeDeg);
  set("Longitude", longitudeDeg);
  set("LocationName", QString::fromStdString(name));
}

bool PlannerBus::StrictTime() {
  if (!proxy_) throw PlannerError("The planner is not running.");
  const bool v = proxy_->strictTime();
  CheckLast();
  return v;
}

int PlannerBus::TargetCount() {
  if (!proxy_) throw PlannerError("The planner is not running.");
  const int v = proxy_->targetCount();
  CheckLast();
  return v;
}

int PlannerBus::LastChangedTarget() {
  if (!proxy_) throw PlannerError("The planner is not running.");
  const int v = proxy_->lastChangedTarget();
  CheckLast();
  return v;
}

std::string PlannerBus::Name(int index) {
  if (!proxy_) throw PlannerError("The planner is not running.");
  QDBusPendingReply<QString> r = proxy_->name(static_cast<short>(index));
  r.waitForFinished();
  if (r.isError()) Lost(r.error());
  return r.value().toStdString();
}

double PlannerBus::StartJD(int index) {
  if (!proxy_) throw PlannerError("The planner is not running.");
  QDBusPendingReply<double> r = proxy_->StartJD(static_cast<short>(index));
  r.waitForFinished();
  if (r.isError()) Lost(r.error());
  return r.value();
}

double PlannerBus::ImagingTimeHrs(int index) {
  if (!proxy_) throw PlannerError("The planner is not running.");
  QDBusPendingReply<double> r = proxy_->ImagingTime(static_cast<short>(index));
  r.waitForFinished();
  if (r.isError()) Lost(r.error());
  return r.value();
}

void PlannerBus::AddObject(const std::string& name, double raHours, double decDeg, double startJd,
                           double pa, double sixth) {
  if (!proxy_) throw PlannerError("The planner is not running.");
  const int timeout = proxy_->timeout();
  proxy_->setTimeout(kAddObjectTimeoutMs);
  QDBusPendingReply<> r =
      proxy_->AddObject(QString::fromStdString(name), raHours, decDeg, startJd, pa, sixth);
  proxy_->setTimeout(timeout);
  r.waitForFinished();
  if (r.isError()) Lost(r.error());
}

}  // namespace korvo::skycapture
