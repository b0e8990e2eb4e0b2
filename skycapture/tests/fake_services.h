#pragma once
// Fake peers on a private bus, each served from a thread of its own so that the code under test
// may call them with blocking calls from the test's thread: the chart program (TheSky6.TheSky at
// /TheSky, serving properties, objects, FOVIs, a version, and recording writes) and the planner
// (Orrelin.Planner at /Planner, its adaptor generated from the planner's contract, recording
// AddObject).

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <functional>
#include <memory>

namespace korvo::skycapture::testing {

struct FakeSkyObject {
  QStringList Names;  ///< properties 0..9; missing ones read as ""
  QMap<int, double> Numbers;
};

struct FakeFovi {
  double Visible = 0, Pa = 0, Reference = 0, OffsetX = 0, OffsetY = 0;
};

/// Everything the fake chart holds; guarded by the fake's mutex.
struct FakeSkyState {
  QString Version = "6.0.0.34";
  QMap<int, QVariant> Document{{0, 40.5}, {1, -105.25}, {5, 1}, {9, 2461400.5}, {63, "Home"}};
  double CenterRa = 5.5, CenterDec = -0.5, CenterAltitude = 42;
  QMap<QPair<int, int>, QVector<FakeSkyObject>> At;
  QVector<FakeFovi> Fovis;
  int TelescopeState = 1;
  double ScopeRa = 10, ScopeDec = 20, ScopeAltitude = 33;
  bool FailSelect = false;
  // Recorded.
  QVector<QPair<int, QVariant>> Writes;
  int Redraws = 0;
  QVector<int> Selected;
};

class FakeSky : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "TheSky6.TheSky")
  Q_PROPERTY(QString Version READ Version)
  Q_PROPERTY(int FoviCount READ FoviCount)
  Q_PROPERTY(int TelescopeState READ TelescopeState)
 public:
  QString Version();
  int FoviCount();
  int TelescopeState();

  FakeSkyState State();
  void Change(const std::function<void(FakeSkyState&)>& change);

 public slots:
  QDBusVariant GetDocumentProperty(int Index);
  void SetDocumentProperty(int Index, const QDBusVariant& Value);
  void Redraw();
  double GetChartCenter(double& Dec);
  double ConvertToHorizon(double RA, double Dec, double& Altitude);
  double ConvertToJ2000(double RA, double Dec, double& Dec2000);
  int GetObjectsAt(int X, int Y);
  QDBusVariant GetObjectProperty(int Object, int Index);
  void SelectObject(int Object);
  QDBusVariant GetFoviProperty(int Fovi, int Index);
  double GetTelescopePosition(double& Dec);
  double GetTelescopeAltitude();

 private:
  QMutex mutex_;
  FakeSkyState state_;
  QVector<FakeSkyObject> current_;
};

struct FakeAdd {
  QString Name;
  double Ra, Dec, StartJD, Pa, MinAlt;
};

class FakePlanner : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool StrictTime READ StrictTime)
  Q_PROPERTY(double Latitude READ Latitude WRITE SetLatitude)
  Q_PROPERTY(double Longitude READ Longitude WRITE SetLongitude)
  Q_PROPERTY(QString LocationName READ LocationName WRITE SetLocationName)
  Q_PROPERTY(double ObsTimeFromUTC READ ObsTimeFromUTC WRITE SetObsTimeFromUTC)
  Q_PROPERTY(short TargetCount READ TargetCount)
  Q_PROPERTY(short LastChangedTarget READ LastChangedTarget)
 public:
  explicit FakePlanner(QObject* parent = nullptr);

  bool StrictTime();
  double Latitude();
  void SetLatitude(double v);
  double Longitude();
  void SetLongitude(double v);
  QString LocationName();
  void SetLocationName(const QString& v);
  double ObsTimeFromUTC() { return 0; }
  void SetObsTimeFromUTC(double) {}
  short TargetCount();
  short LastChangedTarget();

  QVector<FakeAdd> Added();
  QString Location();
  /// Timing on or off in the planner (off unless set).
  void SetStrict(bool strict);

 public slots:
  void AddObject(const QString& name, double RA, double Dec, double StartJD, double PA,
                 double MinAlt);
  QString name(short Index);
  double StartJD(short Index);
  double ImagingTime(short Index);

 private:
  QMutex mutex_;
  double lat_ = 0, lon_ = 0;
  bool strict_ = false;
  QString location_;
  QVector<FakeAdd> added_;
};

/// Serves `object` on `address` under `name` from a thread of its own until destroyed.
class ServedObject {
 public:
  ServedObject(const std::string& address, const QString& name, const QString& path,
               QObject* object, bool exportAll);
  ~ServedObject();
  bool Ok() const { return ok_; }

 private:
  QThread thread_;
  QString connection_, path_;
  QObject* object_;
  bool ok_ = false;
};

}  // namespace korvo::skycapture::testing
