/*
 * Implements the fake chart and planner peers and the helper that serves them on a bus. FakeSky
 * answers chart queries from one FakeSkyState behind a mutex, and records document writes, redraws
 * and selections into that same state. It keeps the last GetObjectsAt result in current_, and
 * later object calls index into it. FakePlanner holds the location and timing flag and records
 * AddObject calls, while its target queries report an empty plan. ServedObject runs an object on
 * its own thread and, when destroyed, unregisters it, disconnects and hands the object back to the
 * application thread.
 */
#include "skycapture/tests/fake_services.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QMutexLocker>

#include "skycapture/tests/fake_planner_adaptor.h"

namespace korvo::skycapture::testing {

QString FakeSky::Version() {
  QMutexLocker lock(&mutex_);
  return state_.Version;
}

int FakeSky::FoviCount() {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(state_.Fovis.size());
}

int FakeSky::TelescopeState() {
  QMutexLocker lock(&mutex_);
  return state_.TelescopeState;
}

FakeSkyState FakeSky::State() {
  QMutexLocker lock(&mutex_);
  return state_;
}

// The callback runs while the mutex is held, so a test's change cannot interleave with a bus call
// on the serving thread; the callback must not call back into this object, since the mutex would
// be taken twice.
void FakeSky::Change(const std::function<void(FakeSkyState&)>& change) {
  QMutexLocker lock(&mutex_);
  change(state_);
}

QDBusVariant FakeSky::GetDocumentProperty(int Index) {
  QMutexLocker lock(&mutex_);
  if (!state_.Document.contains(Index)) {
    // The error reply set through QDBusContext is what the caller receives; the empty variant
    // returned here is not sent.
    sendErrorReply(QDBusError::InvalidArgs, QString("No document property %1").arg(Index));
    return {};
  }
  return QDBusVariant(state_.Document.value(Index));
}

void FakeSky::SetDocumentProperty(int Index, const QDBusVariant& Value) {
  QMutexLocker lock(&mutex_);
  state_.Document[Index] = Value.variant();
  state_.Writes.append({Index, Value.variant()});
}

void FakeSky::Redraw() {
  QMutexLocker lock(&mutex_);
  ++state_.Redraws;
}

double FakeSky::GetChartCenter(double& Dec) {
  QMutexLocker lock(&mutex_);
  Dec = state_.CenterDec;
  return state_.CenterRa;
}

double FakeSky::ConvertToHorizon(double, double, double& Altitude) {
  QMutexLocker lock(&mutex_);
  Altitude = state_.CenterAltitude;
  return 180.0;
}

// Touches no state, so it takes no lock; for example (5.5, -0.5) converts to (5.375, -0.75).
double FakeSky::ConvertToJ2000(double RA, double Dec, double& Dec2000) {
  Dec2000 = Dec - 0.25;  // a visible precession
  return RA - 0.125;
}

int FakeSky::GetObjectsAt(int X, int Y) {
  QMutexLocker lock(&mutex_);
  // QMap::value yields an empty vector for an unknown point, so an empty spot reports zero objects
  // and also empties current_, which GetObjectProperty and SelectObject index into afterwards.
  current_ = state_.At.value({X, Y});
  return static_cast<int>(current_.size());
}

QDBusVariant FakeSky::GetObjectProperty(int Object, int Index) {
  QMutexLocker lock(&mutex_);
  if (Object < 0 || Object >= current_.size()) {
    sendErrorReply(QDBusError::InvalidArgs, QString("No object %1").arg(Object));
    return {};
  }
  const FakeSkyObject& o = current_[Object];
  // Indices 0 to 9 are name slots, and a slot past the end of Names reads as an empty string
  // instead of an error; any other index must be a key of Numbers.
  if (Index >= 0 && Index <= 9) return QDBusVariant(Index < o.Names.size() ? o.Names[Index] : "");
  if (!o.Numbers.contains(Index)) {
    sendErrorReply(QDBusError::InvalidArgs, QString("No object property %1").arg(Index));
    return {};
  }
  return QDBusVariant(o.Numbers.value(Index));
}

void FakeSky::SelectObject(int Object) {
  QMutexLocker lock(&mutex_);
  if (state_.FailSelect || Object < 0 || Object >= current_.size()) {
    sendErrorReply(QDBusError::Failed, "The object cannot be selected.");
    return;
  }
  state_.Selected.append(Object);
}

QDBusVariant FakeSky::GetFoviProperty(int Fovi, int Index) {
  QMutexLocker lock(&mutex_);
  if (Fovi < 0 || Fovi >= state_.Fovis.size() || Index < 0 || Index > 4) {
    sendErrorReply(QDBusError::InvalidArgs, "No such FOVI property");
    return {};
  }
  const FakeFovi& f = state_.Fovis[Fovi];
  const double values[] = {f.Visible, f.Pa, f.Reference, f.OffsetX, f.OffsetY};
  return QDBusVariant(values[Index]);
}

double FakeSky::GetTelescopePosition(double& Dec) {
  QMutexLocker lock(&mutex_);
  Dec = state_.ScopeDec;
  return state_.ScopeRa;
}

double FakeSky::GetTelescopeAltitude() {
  QMutexLocker lock(&mutex_);
  return state_.ScopeAltitude;
}

FakePlanner::FakePlanner(QObject* parent) : QObject(parent) { new PlannerAdaptor(this); }

bool FakePlanner::StrictTime() {
  QMutexLocker lock(&mutex_);
  return strict_;
}
void FakePlanner::SetStrict(bool strict) {
  QMutexLocker lock(&mutex_);
  strict_ = strict;
}
double FakePlanner::Latitude() {
  QMutexLocker lock(&mutex_);
  return lat_;
}
void FakePlanner::SetLatitude(double v) {
  QMutexLocker lock(&mutex_);
  lat_ = v;
}
double FakePlanner::Longitude() {
  QMutexLocker lock(&mutex_);
  return lon_;
}
void FakePlanner::SetLongitude(double v) {
  QMutexLocker lock(&mutex_);
  lon_ = v;
}
QString FakePlanner::LocationName() {
  QMutexLocker lock(&mutex_);
  return location_;
}
void FakePlanner::SetLocationName(const QString& v) {
  QMutexLocker lock(&mutex_);
  location_ = v;
}
// Fixed answers: no targets and no last-changed target, whatever AddObject has recorded.
short FakePlanner::TargetCount() { return 0; }
short FakePlanner::LastChangedTarget() { return -1; }

QVector<FakeAdd> FakePlanner::Added() {
  QMutexLocker lock(&mutex_);
  return added_;
}

QString FakePlanner::Location() {
  QMutexLocker lock(&mutex_);
  return location_;
}

void FakePlanner::AddObject(const QString& name, double RA, double Dec, double StartJD, double PA,
                            double MinAlt) {
  QMutexLocker lock(&mutex_);
  added_.append({name, RA, Dec, StartJD, PA, MinAlt});
}
QString FakePlanner::name(short) { return {}; }
double FakePlanner::StartJD(short) { return 0; }
double FakePlanner::ImagingTime(short) { return 0; }

ServedObject::ServedObject(const std::string& address, const QString& name, const QString& path,
                           QObject* object, bool exportAll)
    : path_(path), object_(object) {
  static int serial = 0;
  connection_ = QString("served-%1").arg(++serial);
  // The thread is started and the object moved before registration, so incoming calls are
  // delivered on this thread, and a blocking call from the test's thread does not wait on itself.
  thread_.start();
  object_->moveToThread(&thread_);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), connection_);
  const auto options = exportAll
                           ? QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                           : QDBusConnection::ExportAdaptors;
  // Short-circuits: nothing is registered on a failed connection, and Ok() is true only if
  // connecting, the object path and the service name all succeed.
  ok_ =
      bus.isConnected() && bus.registerObject(path, object_, options) && bus.registerService(name);
}

ServedObject::~ServedObject() {
  {
    QDBusConnection bus(connection_);
    bus.unregisterObject(path_);
  }
  QDBusConnection::disconnectFromBus(connection_);
  QThread* home = QCoreApplication::instance()->thread();
  // moveToThread has to run on the object's current thread, so the move is queued to the served
  // thread and this call blocks until it finishes; it therefore has to come before quit(), and the
  // destructor must not run on the served thread.
  QMetaObject::invokeMethod(
      object_, [o = object_, home] { o->moveToThread(home); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

}  // namespace korvo::skycapture::testing
