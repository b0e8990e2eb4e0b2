#pragma once
// The Planner object on the session bus: /Planner, interface Orrelin.Planner (the adaptor
// generated from data/dbus/Orrelin.Planner.xml forwards here) and its properties (served here,
// since four of them are write-only). One call at a time: every call is answered later, in
// order of arrival, never from inside another call's dialog.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>
#include <deque>
#include <functional>

#include "planner/automation/planner.h"

class QDBusServiceWatcher;
class QTimer;

namespace korvo::automation {

/// The well-known bus name, the interface name and the object path.
inline constexpr const char* kBusName = "Orrelin.Planner";
inline constexpr const char* kInterface = "Orrelin.Planner";
inline constexpr const char* kObjectPath = "/Planner";

class PlannerService : public QObject, protected QDBusContext {
  Q_OBJECT
 public:
  explicit PlannerService(Planner& planner, QObject* parent = nullptr);
  ~PlannerService() override;

  /// Registers the object at `path`, then owns `name` (never queued for it). False, with the
  /// reason, when either fails; nothing stays registered then.
  bool Register(const QDBusConnection& bus, QString* why, const QString& name = kBusName,
                const QString& path = kObjectPath);
  /// Releases the name and the object; calls still waiting are answered with an error.
  void Unregister();

 signals:
  /// The last client left and the window was unloaded: the program ends.
  void Ended();

 public slots:
  // Orrelin.Planner, through the generated adaptor.
  void AddObject(const QString& name, double RA, double Dec, double StartJD, double PA,
                 double MinAlt);
  QString name(short Index);
  double StartJD(short Index);
  double ImagingTime(short Index);
  // org.freedesktop.DBus.Properties, through PropertiesAdaptor.
  QDBusVariant Get(const QString& interface, const QString& property);
  void Set(const QString& interface, const QString& property, const QDBusVariant& value);
  QVariantMap GetAll(const QString& interface);

 private:
  /// Work for one call: returns the reply (or error reply) to the call's message.
  using Work = std::function<QDBusMessage(const QDBusMessage&)>;
  struct Pending {
    QDBusMessage Call;  ///< the call, or empty for a departure
    Work Run;           ///< empty for a departure
    QString Departed;   ///< the unique name of a client that left
  };
  /// Takes the current call for a later answer and queues it.
  void Defer(Work work);
  void Watch(const QString& client);
  void ClientGone(const QString& client);
  void ScheduleDrain();
  /// Answers the queued calls in order; does nothing while a call is running. An add waits
  /// while the user has a dialog open (the calls behind it do not).
  void Drain();
  bool HeldForDialog(const Pending& item) const;
  /// A call from `client` waits in the queue (before `before`, when given).
  bool Queued(const QString& client, const Pending* before = nullptr) const;
  void RetryUnload();
  void Finish(Lifetime lifetime);
  void AnswerWaiting(const QString& why);

  Planner& planner_;
  QDBusConnection bus_;
  QString name_, path_;
  bool registered_ = false;
  bool busy_ = false;
  bool ended_ = false;
  bool drainScheduled_ = false;
  std::deque<Pending> queue_;
  QDBusServiceWatcher* watcher_;
  QTimer* retry_;
  QTimer* hold_;  ///< looks again at adds held for a dialog
};

}  // namespace korvo::automation
