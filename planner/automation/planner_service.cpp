#include "planner/automation/planner_service.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "planner/automation/planner.h"
#include "planner/automation/planner_adaptor.h"
#include "planner/automation/properties_adaptor.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/bus_error.h"

namespace korvo::automation {

namespace {

// A modal dialog is polled for at this interval while the last client's leaving waits for it.
constexpr int kRetryUnloadMs = 250;

constexpr const char* kClosedText = "Korvo Planner has closed";

enum class Access { Read, Write };

struct PropertyInfo {
  const char* Name;
  Access Way;
  bool Text;  ///< a string; otherwise a number (or a boolean to read)
};

constexpr PropertyInfo kProperties[] = {
    {"StrictTime", Access::Read, false},        {"Longitude", Access::Write, false},
    {"Latitude", Access::Write, false},         {"LocationName", Access::Write, true},
    {"ObsTimeFromUTC", Access::Write, false},   {"TargetCount", Access::Read, false},
    {"LastChangedTarget", Access::Read, false},
};

const PropertyInfo* FindProperty(const QString& name) {
  for (const PropertyInfo& p : kProperties) {
    if (name == QLatin1String(p.Name)) return &p;
  }
  return nullptr;
}

bool OurInterface(const QString& interface) {
  // An empty interface name means "whichever interface has the property".
  return interface.isEmpty() || interface == QLatin1String(kInterface);
}

QDBusMessage ErrorReply(const QDBusMessage& call, const AutomationError& error) {
  const BusError bus = ToBusError(error);
  return call.createErrorReply(QString::fromStdString(bus.Name),
                               QString::fromStdString(bus.Message));
}

/// The answer to a call that comes, or still waits, once the planner has begun to close.
QDBusMessage ClosedReply(const QDBusMessage& call) {
  return ErrorReply(call, AutomationError(kObjectError, kAppTitle, kClosedText));
}

/// A number written to a double property: any D-Bus number; nothing else.
bool ToNumber(const QVariant& value, double* out) {
  switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
      *out = value.toDouble();
      return true;
    default:
      return false;
  }
}

}  // namespace

PlannerService::PlannerService(Planner& planner, QObject* parent)
    : QObject(parent),
      planner_(planner),
      bus_(QString()),
      watcher_(new QDBusServiceWatcher(this)),
      retry_(new QTimer(this)),
      hold_(new QTimer(this)) {
  new PlannerAdaptor(this);
  new PropertiesAdaptor(this);
  watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &PlannerService::ClientGone);
  retry_->setInterval(kRetryUnloadMs);
  connect(retry_, &QTimer::timeout, this, &PlannerService::RetryUnload);
  hold_->setSingleShot(true);
  hold_->setInterval(kRetryUnloadMs);
  connect(hold_, &QTimer::timeout, this, &PlannerService::ScheduleDrain);
}

PlannerService::~PlannerService() { Unregister(); }

bool PlannerService::Register(const QDBusConnection& bus, QString* why, const QString& name,
                              const QString& path) {
  bus_ = bus;
  if (!bus_.isConnected()) {
    *why = QStringLiteral("no session bus (%1)").arg(bus_.lastError().message());
    return false;
  }
  if (!bus_.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
    *why = QStringLiteral("the object path %1 is taken").arg(path);
    return false;
  }
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    bus_.unregisterObject(path);
    *why = reply.isValid() ? QStringLiteral("the bus name %1 is owned by another program").arg(name)
                           : reply.error().message();
    return false;
  }
  name_ = name;
  path_ = path;
  registered_ = true;
  watcher_->setConnection(bus_);
  return true;
}

void PlannerService::Unregister() {
  retry_->stop();
  AnswerWaiting(QLatin1String(kClosedText));
  if (!registered_) return;
  registered_ = false;
  bus_.interface()->unregisterService(name_);
  bus_.unregisterObject(path_);
}

// --- Orrelin.Planner ---

void PlannerService::AddObject(const QString& name, double RA, double Dec, double StartJD,
                               double PA, double MinAlt) {
  Defer([this, name, RA, Dec, StartJD, PA, MinAlt](const QDBusMessage& call) {
    planner_.AddObject(name.toStdString(), RA, Dec, StartJD, PA, MinAlt);
    return call.createReply();
  });
}

QString PlannerService::name(short Index) {
  Defer([this, Index](const QDBusMessage& call) {
    return call.createReply(QString::fromStdString(planner_.name(Index)));
  });
  return {};
}

double PlannerService::StartJD(short Index) {
  Defer([this, Index](const QDBusMessage& call) {
    return call.createReply(planner_.StartJD(Index));
  });
  return 0;
}

double PlannerService::ImagingTime(short Index) {
  Defer([this, Index](const QDBusMessage& call) {
    return call.createReply(planner_.ImagingTime(Index));
  });
  return 0;
}

// --- org.freedesktop.DBus.Properties ---

QDBusVariant PlannerService::Get(const QString& interface, const QString& property) {
  const PropertyInfo* info = FindProperty(property);
  if (!OurInterface(interface)) {
    sendErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
  } else if (info == nullptr) {
    sendErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property %1").arg(property));
  } else if (info->Way != Access::Read) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("Property %1 is write-only").arg(property));
  } else {
    Defer([this, property](const QDBusMessage& call) {
      QVariant value;
      if (property == QLatin1String("StrictTime")) {
        value = planner_.StrictTime();
      } else if (property == QLatin1String("TargetCount")) {
        value = QVariant::fromValue<short>(planner_.TargetCount());
      } else {
        value = QVariant::fromValue<short>(planner_.LastChangedTarget());
      }
      return call.createReply(QVariant::fromValue(QDBusVariant(value)));
    });
  }
  return {};
}

void PlannerService::Set(const QString& interface, const QString& property,
                         const QDBusVariant& value) {
  const PropertyInfo* info = FindProperty(property);
  const QVariant v = value.variant();
  double number = 0;
  if (!OurInterface(interface)) {
    sendErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
  } else if (info == nullptr) {
    sendErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property %1").arg(property));
  } else if (info->Way != Access::Write) {
    sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                   QStringLiteral("Property %1 is read-only").arg(property));
  } else if (info->Text && v.metaType().id() != QMetaType::QString) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 takes a string").arg(property));
  } else if (!info->Text && !ToNumber(v, &number)) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 takes a number").arg(property));
  } else {
    const QString text = v.toString();
    Defer([this, property, number, text](const QDBusMessage& call) {
      if (property == QLatin1String("Longitude")) {
        planner_.SetLongitude(number);
      } else if (property == QLatin1String("Latitude")) {
        planner_.SetLatitude(number);
      } else if (property == QLatin1String("LocationName")) {
        planner_.SetLocationName(text.toStdString());
      } else {
        planner_.SetObsTimeFromUTC(number);
      }
      return call.createReply();
    });
  }
}

QVariantMap PlannerService::GetAll(const QString& interface) {
  if (!OurInterface(interface)) {
    sendErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
    return {};
  }
  Defer([this](const QDBusMessage& call) {
    // Every readable property; the change mark is read without resetting it, so a look at the
    // object (busctl introspect) does not take it from the client that waits for it.
    QVariantMap all;
    all.insert(QStringLiteral("StrictTime"), planner_.StrictTime());
    all.insert(QStringLiteral("TargetCount"), QVariant::fromValue<short>(planner_.TargetCount()));
    all.insert(QStringLiteral("LastChangedTarget"),
               QVariant::fromValue<short>(planner_.PeekLastChangedTarget()));
    return call.createReply(QVariant::fromValue(all));
  });
  return {};
}

// --- one call at a time ---

void PlannerService::Defer(Work work) {
  const QDBusMessage call = message();
  if (ended_) {
    const QDBusMessage closed = ClosedReply(call);
    sendErrorReply(closed.errorName(), closed.errorMessage());
    return;
  }
  setDelayedReply(true);
  // The call is queued before the client is watched: a client that has gone already (it did not
  // wait for the answer) is found gone by the watch, and its departure then stands behind its
  // call.
  queue_.push_back({call, std::move(work), {}});
  Watch(call.service());
  ScheduleDrain();
}

void PlannerService::Watch(const QString& client) {
  if (client.isEmpty() || watcher_->watchedServices().contains(client)) return;
  watcher_->addWatchedService(client);
  // A client that left before the watch began is not reported by the watcher.
  if (!bus_.interface()->isServiceRegistered(client).value()) ClientGone(client);
}

void PlannerService::ClientGone(const QString& client) {
  watcher_->removeWatchedService(client);
  queue_.push_back({{}, {}, client});
  ScheduleDrain();
}

void PlannerService::ScheduleDrain() {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  // From the event loop, never from inside the slot that took the call.
  QTimer::singleShot(0, this, [this] {
    drainScheduled_ = false;
    Drain();
  });
}

void PlannerService::Drain() {
  // A call waiting in a dialog runs an event loop of its own; the calls that arrive meanwhile
  // stay queued until it has returned.
  if (busy_) return;
  busy_ = true;
  while (!ended_) {
    const auto next = std::find_if(queue_.begin(), queue_.end(),
                                   [this](const Pending& p) { return !HeldForDialog(p); });
    if (next == queue_.end()) break;
    Pending item = std::move(*next);
    queue_.erase(next);
    if (!item.Run) {
      const std::string client = item.Departed.toStdString();
      Finish(planner_.ClientLeft(client));
      if (!Queued(item.Departed)) planner_.Forget(client);
      continue;
    }
    const std::string client = item.Call.service().toStdString();
    QDBusMessage reply;
    try {
      planner_.CallFrom(client);
      reply = item.Run(item.Call);
    } catch (const AutomationError& e) {
      reply = ErrorReply(item.Call, e);
    } catch (const std::exception& e) {
      reply = ErrorReply(item.Call, AutomationError(kObjectError, kAppTitle, e.what()));
    }
    bus_.send(reply);
    if (!ended_) Finish(planner_.CallDone(client));
    if (!Queued(item.Call.service())) planner_.Forget(client);
  }
  busy_ = false;
  if (ended_) {
    AnswerWaiting(QLatin1String(kClosedText));
  } else if (!queue_.empty()) {
    hold_->start();
  }
}

bool PlannerService::HeldForDialog(const Pending& item) const {
  if (!planner_.DialogOpen()) return false;
  // The dialog works on a row of the plan or on the settings: a new row under it would be
  // selected in its place, and the exit question would drop it unseen.
  if (item.Run) return item.Call.member() == QLatin1String("AddObject");
  // A client's departure never overtakes its own calls.
  return Queued(item.Departed, &item);
}

bool PlannerService::Queued(const QString& client, const Pending* before) const {
  for (const Pending& p : queue_) {
    if (&p == before) break;
    if (p.Run && p.Call.service() == client) return true;
  }
  return false;
}

void PlannerService::RetryUnload() {
  // Calls still queued (adds held for the dialog) run before the window goes.
  if (busy_ || std::any_of(queue_.begin(), queue_.end(), [](const Pending& p) { return p.Run; })) {
    return;
  }
  busy_ = true;
  const Lifetime lifetime = planner_.RetryUnload();
  busy_ = false;
  Finish(lifetime);
  if (!ended_ && !queue_.empty()) ScheduleDrain();
}

void PlannerService::Finish(Lifetime lifetime) {
  switch (lifetime) {
    case Lifetime::Serving:
      retry_->stop();
      break;
    case Lifetime::WaitingForDialog:
      if (!retry_->isActive()) retry_->start();
      break;
    case Lifetime::Ended:
      retry_->stop();
      ended_ = true;
      emit Ended();
      break;
  }
}

void PlannerService::AnswerWaiting(const QString& why) {
  std::deque<Pending> waiting;
  waiting.swap(queue_);
  for (const Pending& item : waiting) {
    if (item.Run)
      bus_.send(ErrorReply(item.Call, AutomationError(kObjectError, kAppTitle, why.toStdString())));
  }
}

}  // namespace korvo::automation
