// One running window per user. The first start listens on a local socket in the runtime
// folder (guarded by a lock file, so two starts at once cannot both listen, and a socket left
// by a crashed run is removed); a later start sends its paths there and ends. Where the
// socket's path is too long for a socket name (a deep runtime folder) or listening on it
// fails, the name is a hash of the path in the abstract namespace, and only connections of the
// same user are taken.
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
  // Whether the server listens in the abstract namespace (see above).
  bool usesAbstractName() const { return abstract_; }

 signals:
  // Another start handed over these paths (absolute); the window loads them and comes up.
  void PathsReceived(const QStringList& paths);

 private:
  bool SendTo(const QStringList& paths);
  bool SendOnce(const QStringList& paths, const QString& serverName, bool abstract);
  void Receive();

  QString socketPath_;
  QString serverName_;  // what the server listens on: socketPath_ or the abstract name
  bool abstract_ = false;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace sundrel::gui
