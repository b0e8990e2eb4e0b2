#pragma once
// org.freedesktop.DBus.Properties for the Planner object, served by PlannerService instead of
// QtDBus's own: the interface has write-only properties, a read with a side effect, and property
// calls wait their turn like method calls.

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QVariantMap>

#include "planner/automation/planner_service.h"

namespace korvo::automation {

class PropertiesAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
  // The standard interface is listed by the introspection already.
  Q_CLASSINFO("D-Bus Introspection", " ")
 public:
  explicit PropertiesAdaptor(PlannerService* parent) : QDBusAbstractAdaptor(parent) {}

 public slots:
  QDBusVariant Get(const QString& interface_name, const QString& property_name) {
    return service()->Get(interface_name, property_name);
  }
  void Set(const QString& interface_name, const QString& property_name, const QDBusVariant& value) {
    service()->Set(interface_name, property_name, value);
  }
  QVariantMap GetAll(const QString& interface_name) { return service()->GetAll(interface_name); }

 private:
  PlannerService* service() const { return static_cast<PlannerService*>(parent()); }
};

}  // namespace korvo::automation
