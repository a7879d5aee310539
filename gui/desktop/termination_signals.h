// SIGTERM, SIGHUP and SIGINT as Qt signals. The handlers only write the signal's number to a
// socket pair (nothing else is safe inside a handler); a notifier reads it on the GUI thread,
// where the window can cancel its job and save before it ends.
//
// Threads: construct and use on the GUI thread; one watch at a time.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <memory>

namespace sundrel::desktop {

class CTerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit CTerminationSignals(QObject* parent = nullptr);
  // Puts the handlers that were there before back.
  ~CTerminationSignals() override;
  CTerminationSignals(const CTerminationSignals&) = delete;
  CTerminationSignals& operator=(const CTerminationSignals&) = delete;

  // False when the socket pair or a handler could not be set up (the default actions stay).
  bool watching() const { return watching_; }

 signals:
  // One of the signals arrived (its number), on the GUI thread.
  void Received(int signalNumber);

 private:
  void OnReadable();

  std::array<int, 2> sockets_{-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::array<struct sigaction, 3> previous_{};
  bool watching_ = false;
};

}  // namespace sundrel::desktop
