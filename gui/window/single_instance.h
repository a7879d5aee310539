// One running window per user. The first start listens on a local socket in the runtime
// folder (guarded by a lock file, so two starts at once cannot both listen, and a socket left
// by a crashed run is removed); a later start sends its paths there and ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace sundrel::gui {

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `name`: the socket's name in the runtime folder.
  explicit CSingleInstance(QString name = QStringLiteral("sundrel"), QObject* parent = nullptr);
  ~CSingleInstance() override;

  // True when this process is now the one instance (it listens). False when another one
  // runs: `paths` (absolute) have then been handed to it.
  bool Claim(const QStringList& paths);

  QString socketPath() const { return socketPath_; }

 signals:
  // Another start handed over these paths (absolute); the window loads them and comes up.
  void PathsReceived(const QStringList& paths);

 private:
  bool SendTo(const QStringList& paths);
  void Receive();

  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace sundrel::gui
