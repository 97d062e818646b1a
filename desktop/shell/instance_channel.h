// One Mendaro per user: the first start holds a lock file and listens on a local socket
// that only this user can reach; a second start hands its database file (or nothing) to
// the first and ends. The first window opens the file it was handed, or says why not.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class InstanceChannel : public QObject {
 public:
  // `name` tells the channels of separate test runs apart; the program uses its default.
  explicit InstanceChannel(const QString& name = QStringLiteral("mendaro"));
  ~InstanceChannel() override;

  // True when this start is the first: it now listens. False when another start holds
  // the lock.
  bool BecomeFirst();
  // A later start: sends `path` (absolute, or empty to raise the window) to the first and
  // returns its answer: empty when it takes the file, else why it does not.
  // Gives up with an answer of its own when the first start does not reply.
  QString HandOver(const QString& path, int timeoutMs = 5000);
  // Called on the first start for each hand-over: returns empty when the file is opened,
  // else the reason it is not.
  void SetReceiver(std::function<QString(const QString& path)> receiver) { receiver_ = std::move(receiver); }
  // Called on the first start for a hand-over read after the later start gave up waiting
  // (this window did not answer in time): the file is not opened, the user is told.
  void SetLateNotice(std::function<void(const QString& path)> notice) { lateNotice_ = std::move(notice); }

 private:
  void OnConnection();
  QString SocketPath() const;

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::function<QString(const QString&)> receiver_;
  std::function<void(const QString&)> lateNotice_;
};
