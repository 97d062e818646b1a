#include "desktop/shell/instance_channel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <chrono>

#include <unistd.h>

namespace {

QString RuntimeFolder() {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// The message is one line of UTF-8: the moment after which the later start no longer
// waits (milliseconds of the monotonic clock, the same for every process of this boot), a
// tab, the path, then a line end. A message read after that moment is not acted on: the
// later start has already said that nothing happened.
constexpr int kMaxMessage = 64 * 1024;
// The later start waits this much longer for the answer than the first may take to act.
constexpr int kAnswerMarginMs = 2000;

qint64 MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& name)
    : name_(name + QStringLiteral("-") + QString::number(getuid())) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] { OnConnection(); });
}

InstanceChannel::~InstanceChannel() = default;

// The socket beside the lock, under a name no other part of the program uses for
// anything: whatever else stands in the temporary folder never takes its place.
QString InstanceChannel::SocketPath() const {
  return RuntimeFolder() + QStringLiteral("/") + name_ + QStringLiteral(".socket");
}

bool InstanceChannel::BecomeFirst() {
  lock_ = std::make_unique<QLockFile>(RuntimeFolder() + QStringLiteral("/") + name_ + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(100)) return false;
  // A socket left by a start that crashed is ours to replace: we hold the lock.
  QLocalServer::removeServer(SocketPath());
  // The start that holds the lock is the first even when its socket cannot be made: it
  // runs, and a later start is told that it does not answer.
  server_.listen(SocketPath());
  return true;
}

QString InstanceChannel::HandOver(const QString& path, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(timeoutMs))
    return QStringLiteral("Mendaro is already running, but it does not answer.");
  socket.write(QByteArray::number(MonotonicMs() + timeoutMs) + '\t' + path.toUtf8() + '\n');
  socket.flush();
  QByteArray answer;
  while (!answer.endsWith('\n')) {
    if (!socket.waitForReadyRead(timeoutMs + kAnswerMarginMs))
      return QStringLiteral("Mendaro is already running, but it does not answer.");
    answer += socket.readAll();
    if (answer.size() > kMaxMessage) break;
  }
  return QString::fromUtf8(answer).trimmed();
}

void InstanceChannel::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QByteArray message = socket->property("message").toByteArray() + socket->readAll();
      if (message.size() > kMaxMessage) {
        socket->abort();
        return;
      }
      if (!message.endsWith('\n')) {
        socket->setProperty("message", message);
        return;
      }
      qsizetype tab = message.indexOf('\t');
      bool onTime = true;
      if (tab >= 0) {
        bool isNumber = false;
        qint64 deadline = message.left(tab).toLongLong(&isNumber);
        if (isNumber) {
          onTime = MonotonicMs() <= deadline;
          message.remove(0, tab + 1);
        }
      }
      QString path = QString::fromUtf8(message).trimmed();
      if (!onTime) {
        if (lateNotice_) lateNotice_(path);
        socket->disconnectFromServer();
        return;
      }
      QString answer = receiver_ ? receiver_(path) : QString();
      socket->write(answer.toUtf8().replace('\n', ' ') + '\n');
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}
