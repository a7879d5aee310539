#include "gui/window/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sundrel::gui {

namespace {

constexpr int kTimeoutMs = 2000;

QString RuntimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = QDir::tempPath();
  return folder;
}

// A socket's name holds at most sizeof(sun_path) - 1 bytes (107 on Linux).
constexpr qsizetype kSocketNameLimit = sizeof(sockaddr_un::sun_path) - 1;

bool FitsSocketName(const QString& path) {
  return path.toLocal8Bit().size() <= kSocketNameLimit;
}

// The name in the abstract namespace used when the runtime folder's path is too long for a
// socket: the user and a hash of the path it stands for, so that every start of the same user
// with the same runtime folder meets, and nothing else does.
QString AbstractName(const QString& socketPath) {
  const QByteArray hash =
      QCryptographicHash::hash(socketPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QStringLiteral("sundrel-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

// Whether the peer of a connected local socket runs as this user. Names in the abstract
// namespace have no file permissions, so whoever shares the network namespace could connect.
bool PeerIsThisUser(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (descriptor < 0 ||
      getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return false;
  return credentials.uid == getuid();
}

}  // namespace

CSingleInstance::CSingleInstance(QString name, QObject* parent)
    : QObject(parent), socketPath_(RuntimeFolder() + "/" + name + ".socket") {
  abstract_ = !FitsSocketName(socketPath_);
  serverName_ = abstract_ ? AbstractName(socketPath_) : socketPath_;
}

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
  server_ = std::make_unique<QLocalServer>();
  connect(server_.get(), &QLocalServer::newConnection, this, &CSingleInstance::Receive);
  if (!abstract_) {
    QLocalServer::removeServer(socketPath_);  // a socket left behind by a run that crashed
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(serverName_))
      return true;
    qWarning("sundrel: cannot listen on %s (%s); trying a name in the abstract namespace",
             qPrintable(socketPath_), qPrintable(server_->errorString()));
    abstract_ = true;
    serverName_ = AbstractName(socketPath_);
  }
  server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
  if (!server_->listen(serverName_)) {
    // This window still works; only later starts open windows of their own.
    qWarning("sundrel: cannot listen for later starts (%s)",
             qPrintable(server_->errorString()));
  }
  return true;
}

bool CSingleInstance::SendTo(const QStringList& paths) {
  if (SendOnce(paths, serverName_, abstract_))
    return true;
  // The first start may have fallen back to the abstract namespace because listening on the
  // path failed.
  return !abstract_ && SendOnce(paths, AbstractName(socketPath_), true);
}

bool CSingleInstance::SendOnce(const QStringList& paths, const QString& serverName,
                               bool abstract) {
  QLocalSocket socket;
  if (abstract)
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  socket.connectToServer(serverName);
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
    if (abstract_ && !PeerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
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
