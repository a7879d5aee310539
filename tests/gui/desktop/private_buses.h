// A private system bus and session bus for tests of the desktop actions, and python-dbusmock
// services on them. The buses are started and announced through DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS before the program's first D-Bus connection, so nothing a test
// does can reach the machine's logind or the user's desktop. A bus that cannot start ends
// the test program: there is no fallback to the real ones.
#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace sundrel::test {

class CPrivateBuses {
 public:
  // Call before QCoreApplication exists; aborts the program when a bus does not start.
  CPrivateBuses();
  ~CPrivateBuses();
  CPrivateBuses(const CPrivateBuses&) = delete;
  CPrivateBuses& operator=(const CPrivateBuses&) = delete;

  const QString& systemAddress() const { return systemAddress_; }
  const QString& sessionAddress() const { return sessionAddress_; }

 private:
  QTemporaryDir dir_;
  QString systemAddress_;
  QString sessionAddress_;
  pid_t systemPid_ = -1;
  pid_t sessionPid_ = -1;
};

struct MockCall {
  QString method;
  QVariantList args;
};

// One dbusmock process owning `service`, with its main object at `path`.
class CDBusMock {
 public:
  CDBusMock(QDBusConnection bus, QString service, QString path);

  // Starts `python3 -m dbusmock` with `arguments` and waits until the service answers.
  bool Start(const std::vector<std::string>& arguments);
  // Ends the process and waits until its name has left the bus.
  void Stop();

  void AddMethod(const QString& interface, const QString& name, const QString& inSignature,
                 const QString& outSignature, const QString& code);
  QList<MockCall> Calls() const;
  QList<MockCall> CallsOf(const QString& method) const;
  void ClearCalls();
  QDBusConnection& bus() { return bus_; }

 private:
  QDBusConnection bus_;
  QString service_;
  QString path_;
  std::unique_ptr<CChildProcess> process_;
};

// The number of descriptors this process holds open.
int OpenDescriptorCount();

}  // namespace sundrel::test
