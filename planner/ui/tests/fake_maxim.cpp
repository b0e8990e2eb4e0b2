// A stand-in for the camera program "MaxIm.CCDCamera" on a test's private bus, scripted from
// its command line and writing every request it gets to a log file, one line each:
//   fake-maxim LOG [--link-on] [--refuse-set] [--names N] [--wrong-type]
// It serves LinkEnabled (b, read and write) and FilterNames (as; "F0".."F<N-1>", or a string
// with --wrong-type) at /CCDCamera through org.freedesktop.DBus.Properties.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kName = "MaxIm.CCDCamera";

struct Script {
  QString log;
  bool linkOn = false;
  bool refuseSet = false;
  int names = 3;
  bool wrongType = false;
};

class Camera final : public QDBusVirtualObject {
 public:
  explicit Camera(Script script) : s_(std::move(script)), link_(s_.linkOn) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    const QVariantList args = m.arguments();
    const QString property = args.size() >= 2 ? args[1].toString() : QString();
    if (m.member() == QLatin1String("Get")) {
      Log("get " + property);
      QVariant value;
      if (property == QLatin1String("LinkEnabled")) {
        value = link_;
      } else if (property == QLatin1String("FilterNames")) {
        QStringList names;
        for (int i = 0; i < s_.names; ++i) names << QStringLiteral("F%1").arg(i);
        value = s_.wrongType ? QVariant(names.join(',')) : QVariant(names);
      } else {
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                    property));
        return true;
      }
      bus.send(m.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    if (m.member() == QLatin1String("Set") && args.size() >= 3) {
      const bool on = args[2].value<QDBusVariant>().variant().toBool();
      Log("set " + property + (on ? " true" : " false"));
      if (s_.refuseSet) {
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                    QStringLiteral("The camera is not connected")));
        return true;
      }
      link_ = on;
      bus.send(m.createReply());
      return true;
    }
    Log("call " + m.member());
    bus.send(
        m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), m.member()));
    return true;
  }

 private:
  void Log(const QString& line) {
    QFile f(s_.log);
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&f) << line << '\n';
  }
  Script s_;
  bool link_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: fake-maxim LOG [--link-on] [--refuse-set] [--names N] "
                 "[--wrong-type]\n");
    return 2;
  }
  Script script;
  script.log = args[1];
  for (int i = 2; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--link-on")) script.linkOn = true;
    if (args[i] == QLatin1String("--refuse-set")) script.refuseSet = true;
    if (args[i] == QLatin1String("--wrong-type")) script.wrongType = true;
    if (args[i] == QLatin1String("--names") && i + 1 < args.size())
      script.names = args[++i].toInt();
  }
  // Started by the bus: the starter's address is the bus to serve.
  const char* starter = std::getenv("DBUS_STARTER_ADDRESS");
  QDBusConnection bus = starter != nullptr
                            ? QDBusConnection::connectToBus(QString::fromUtf8(starter), "starter")
                            : QDBusConnection::sessionBus();
  Camera camera(script);
  if (!bus.registerVirtualObject(QStringLiteral("/CCDCamera"), &camera) ||
      !bus.registerService(QString::fromUtf8(kName))) {
    std::fprintf(stderr, "fake-maxim: cannot serve %s\n", kName);
    return 1;
  }
  return app.exec();
}
