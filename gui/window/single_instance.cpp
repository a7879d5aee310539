#include "gui/window/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace sundrel::gui {

namespace {

constexpr int kTimeoutMs = 2000;

QString RuntimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = QDir::tempPath();
  return folder;
}

}  // namespace

CSingleInstance::CSingleInstance(QString name, QObject* parent)
    : QObject(parent), socketPath_(RuntimeFolder() + "/" + name + ".socket") {}

CSingleInstance::~CSingleInstance() {
  if (server_)
    server_->close();
}

bool CSingleInstance::Claim(const QStringList& paths) {
  lock_ = std::make_unique<QLockFile>(socketPath_ + ".lock");
  lock_->setStaleLockTime(0);  // a lock whose process is gone is stale, however young
  if (!lock_->tryLock(kTimeoutMs)) {
    // Another instance holds it: hand the paths over. When it does not answer, it is hung or
    // just ending; starting a second window beside it is better than starting none.
    if (SendTo(paths))
      return false;
    lock_.reset();
  }
  QLocalServer::removeServer(socketPath_);  // a socket left behind by a run that crashed
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &CSingleInstance::Receive);
  server_->listen(socketPath_);
  return true;
}

bool CSingleInstance::SendTo(const QStringList& paths) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kTimeoutMs))
    return false;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << paths;
  socket.write(bytes);
  if (!socket.waitForBytesWritten(kTimeoutMs))
    return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(kTimeoutMs);
  return true;
}

void CSingleInstance::Receive() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Paths arrive whole once the sender has disconnected.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      QDataStream in(socket->readAll());
      QStringList paths;
      in >> paths;
      if (in.status() == QDataStream::Ok)
        emit PathsReceived(paths);
    });
  }
}

}  // namespace sundrel::gui
