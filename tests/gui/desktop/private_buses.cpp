/*
 * Starts two private dbus-daemon processes and drives python-dbusmock services on them.
 * CPrivateBuses writes a bus configuration of the system type into its temporary folder, starts
 * one daemon with it and one with the stock session configuration, and points the two bus address
 * variables at them. It sends SIGTERM to both when destroyed. CDBusMock runs the mock as a child
 * process and polls the chosen connection until the service name is registered. Its other calls go
 * to the mock's object through the org.freedesktop.DBus.Mock interface. Any failure while setting
 * up the buses ends the process with status 1 instead of returning an error.
 */
#include "tests/gui/desktop/private_buses.h"

#include <signal.h>
#include <stdlib.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <filesystem>

namespace sundrel::test {

namespace {

constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Used where the tests cannot go on without their buses, so the program exits with status 1 and
// nothing is thrown to a caller.
[[noreturn]] void Abort(const std::string& why) {
  std::fprintf(stderr, "private D-Bus setup failed: %s\n", why.c_str());
  std::exit(1);
}

// Starts a forking dbus-daemon and returns its address and process id.
std::pair<QString, pid_t> StartDaemon(const std::vector<std::string>& arguments) {
  // With --fork the daemon detaches, so RunProcess returns once the parent has exited. Both print
  // options write to standard output, and the parsing below takes the first line as the address
  // and the second as the process id.
  std::vector<std::string> argv = {"/usr/bin/dbus-daemon", "--fork", "--print-address=1",
                                   "--print-pid=1"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult result = RunProcess(argv, EnvironmentWith({}), std::chrono::seconds(20));
  const QStringList lines = QString::fromStdString(result.out).split('\n', Qt::SkipEmptyParts);
  // Fewer than two non-empty lines means the daemon did not report both values.
  if (result.exitCode != 0 || lines.size() < 2)
    Abort("dbus-daemon did not start: " + result.err);
  bool ok = false;
  const pid_t pid = lines[1].trimmed().toInt(&ok);
  // Only a Unix-socket address is accepted, which matches the unix:dir listen element written for
  // the system bus.
  if (!ok || !lines[0].startsWith("unix:"))
    Abort("dbus-daemon printed no address and process id");
  return {lines[0].trimmed(), pid};
}

}  // namespace

CPrivateBuses::CPrivateBuses() {
  if (!dir_.isValid())
    Abort("no temporary folder");
  // The socket directory in the configuration (%1) is the same temporary folder, so the socket is
  // removed along with the configuration when dir_ goes away.
  const QString config = dir_.filePath("system.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    Abort("cannot write the bus configuration");
  // A bus of the system type, but open to this user alone and without the system bus's
  // policy, so that the mocks may own logind's name.
  file.write(
      QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
          .arg(dir_.path())
          .toUtf8());
  file.close();
  // The system bus reads the written configuration, and the session bus uses the daemon's stock
  // session configuration.
  std::tie(systemAddress_, systemPid_) = StartDaemon({"--config-file=" + config.toStdString()});
  std::tie(sessionAddress_, sessionPid_) = StartDaemon({"--session"});
  // Overwrite is 1, so any address inherited from the real login session is replaced and later
  // connections reach the private buses.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", qPrintable(systemAddress_), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", qPrintable(sessionAddress_), 1);
  // Nothing of the real login session may leak into the tests.
  unsetenv("XDG_SESSION_ID");
  unsetenv("DBUS_STARTER_ADDRESS");
}

CPrivateBuses::~CPrivateBuses() {
  // The pids stay -1 unless StartDaemon succeeded, so only daemons that were actually started are
  // signalled. The daemons are not waited for.
  if (systemPid_ > 0)
    kill(systemPid_, SIGTERM);
  if (sessionPid_ > 0)
    kill(sessionPid_, SIGTERM);
}

CDBusMock::CDBusMock(QDBusConnection bus, QString service, QString path)
    : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)) {}

bool CDBusMock::Start(const std::vector<std::string>& arguments) {
  // "-l /dev/null" discards the mock's own log. Calls are read back through GetCalls instead.
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock", "-l", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Assigning a new child releases any earlier one held in process_ first.
  process_ = std::make_unique<CChildProcess>();
  if (!process_->Start(argv, EnvironmentWith({})))
    return false;
  // The loop checks every 20 ms for up to 20 seconds, so a mock that never registers makes Start
  // return false instead of hanging.
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    if (bus_.interface()->isServiceRegistered(service_).value())
      return true;
    process_->Poll();
    QThread::msleep(20);
  }
  // On timeout, the text from one last Poll goes into the message.
  std::fprintf(stderr, "dbusmock for %s did not start: %s\n", qPrintable(service_),
               process_->Poll().c_str());
  return false;
}

void CDBusMock::Stop() {
  // Releasing the child comes first. The loop then waits up to 10 seconds, in 10 ms steps, for the
  // name to leave the bus so a following Start cannot see the old name. If the name is still there
  // after the deadline, Stop returns anyway.
  process_.reset();
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired() && bus_.interface()->isServiceRegistered(service_).value())
    QThread::msleep(10);
}

void CDBusMock::AddMethod(const QString& interface, const QString& name, const QString& inSignature,
                          const QString& outSignature, const QString& code) {
  QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kMockInterface, "AddMethod");
  call << interface << name << inSignature << outSignature << code;
  const QDBusMessage reply = bus_.call(call);
  // An error is only printed and not returned, so a test goes on and fails at its later checks.
  if (reply.type() == QDBusMessage::ErrorMessage)
    std::fprintf(stderr, "AddMethod %s: %s\n", qPrintable(name), qPrintable(reply.errorMessage()));
}

QList<MockCall> CDBusMock::Calls() const {
  // A copy is needed because Calls is const while QDBusConnection::call is not.
  QDBusConnection bus = bus_;
  const QDBusMessage reply =
      bus.call(QDBusMessage::createMethodCall(service_, path_, kMockInterface, "GetCalls"));
  QList<MockCall> calls;
  // An error reply or an empty reply gives an empty list, the same as a mock that was never
  // called.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return calls;
  // a(tsav): time, method, arguments
  const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    MockCall call;
    // The call time is read to advance the stream and then discarded.
    qulonglong time = 0;
    list.beginStructure();
    list >> time >> call.method;
    // The inner array of variants becomes args in the order the mock recorded them.
    list.beginArray();
    while (!list.atEnd()) {
      QDBusVariant value;
      list >> value;
      call.args << value.variant();
    }
    list.endArray();
    list.endStructure();
    calls << call;
  }
  list.endArray();
  return calls;
}

QList<MockCall> CDBusMock::CallsOf(const QString& method) const {
  QList<MockCall> matching;
  // Keeps calls whose method name matches exactly, in the order GetCalls returned them.
  for (const MockCall& call : Calls()) {
    if (call.method == method)
      matching << call;
  }
  return matching;
}

void CDBusMock::ClearCalls() {
  // The reply is ignored, so a failed clear leaves earlier calls in place.
  bus_.call(QDBusMessage::createMethodCall(service_, path_, kMockInterface, "ClearCalls"));
}

int OpenDescriptorCount() {
  int count = 0;
  // Lists /proc/self/fd, so this works only where that directory exists. Two counts taken the same
  // way can be compared, because any descriptor the listing itself uses appears in both.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

}  // namespace sundrel::test
