#include "planner/ui/maxim_camera.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <cstdlib>
#include <optional>

#include "platform/automation/bus_error.h"

namespace korvo::ui {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
[[noreturn]] void Fail(const std::string& source, const std::string& description) {
  throw AutomationError(kObjectError, source, description);
}

/// An error reply: our own servers' automation errors come back as they were raised; any other
/// bus error is the object error with the bus's words.
AutomationError Decode(const std::string& source, const QDBusMessage& reply) {
  const std::string name = reply.errorName().toStdString();
  const std::string message = reply.errorMessage().toStdString();
  if (std::optional<AutomationError> own = FromBusError(name, message)) return *own;
  return AutomationError(kObjectError, source, DescribeBusError(name, message));
}

}  // namespace

BusObject::BusObject(const std::string& progId, int timeoutMs)
    : progId_(progId), timeoutMs_(timeoutMs) {
  const std::size_t dot = progId.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == progId.size()) {
    Fail(progId, "Not an automation class name: " + progId);
  }
  path_ = QString::fromStdString("/" + progId.substr(dot + 1));
  static QAtomicInt serial;
  connection_ = QStringLiteral("korvo-bus-object-%1").arg(serial.fetchAndAddRelaxed(1));
  // The address is read for every object, so a bus that came (or went) since is found.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  QDBusConnection bus =
      address != nullptr && *address != '\0'
          ? QDBusConnection::connectToBus(QString::fromUtf8(address), connection_)
          : QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_);
  if (!bus.isConnected()) {
    const std::string why = bus.lastError().message().toStdString();
    QDBusConnection::disconnectFromBus(connection_);
    Fail(progId, "No session bus: " + why);
  }
}

BusObject::~BusObject() { QDBusConnection::disconnectFromBus(connection_); }

QVariant BusObject::Invoke(const QString& interface, const QString& member,
                           const QVariantList& args) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromStdString(progId_), path_, interface, member);
  call.setArguments(args);
  call.setAutoStartService(true);
  const QDBusMessage reply = QDBusConnection(connection_).call(call, QDBus::Block, timeoutMs_);
  if (reply.type() == QDBusMessage::ErrorMessage) throw Decode(progId_, reply);
  if (reply.type() != QDBusMessage::ReplyMessage) Fail(progId_, "No reply from " + progId_);
  return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
}

QVariant BusObject::Get(const std::string& property) {
  const QVariant v = Invoke(QString::fromUtf8(kPropertiesInterface), QStringLiteral("Get"),
                            {QString::fromStdString(progId_), QString::fromStdString(property)});
  return v.value<QDBusVariant>().variant();
}

void BusObject::Set(const std::string& property, const QVariant& value) {
  Invoke(QString::fromUtf8(kPropertiesInterface), QStringLiteral("Set"),
         {QString::fromStdString(progId_), QString::fromStdString(property),
          QVariant::fromValue(QDBusVariant(value))});
}

QVariant BusObject::Call(const std::string& method, const QVariantList& args) {
  return Invoke(QString::fromStdString(progId_), QString::fromStdString(method), args);
}

namespace {

class BusCamera final : public CameraProgram {
 public:
  explicit BusCamera(int timeoutMs) : object_(kCameraProgId, timeoutMs) {}
  bool LinkEnabled() override {
    const QVariant v = object_.Get("LinkEnabled");
    if (v.metaType().id() != QMetaType::Bool) Fail(kCameraProgId, "LinkEnabled is not a boolean");
    return v.toBool();
  }
  void SetLinkEnabled(bool on) override { object_.Set("LinkEnabled", on); }
  std::vector<std::string> FilterNames() override {
    const QVariant v = object_.Get("FilterNames");
    QStringList names;
    if (v.metaType().id() == QMetaType::QStringList) {
      names = v.toStringList();
    } else if (v.canConvert<QDBusArgument>()) {
      const QDBusArgument arg = v.value<QDBusArgument>();
      if (arg.currentSignature() != QLatin1String("as"))
        Fail(kCameraProgId, "FilterNames is not an array of strings");
      arg >> names;
    } else {
      Fail(kCameraProgId, "FilterNames is not an array of strings");
    }
    std::vector<std::string> out;
    for (const QString& n : names) out.push_back(n.toStdString());
    return out;
  }

 private:
  BusObject object_;
};

}  // namespace

std::unique_ptr<CameraProgram> ConnectCameraProgram(int timeoutMs) {
  return std::make_unique<BusCamera>(timeoutMs);
}

}  // namespace korvo::ui
