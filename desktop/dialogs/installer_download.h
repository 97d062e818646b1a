// Downloads an offered installer and its signature file over HTTPS only (any other
// address is refused before a request is made, a redirect may not leave HTTPS, the
// server's certificate must be trusted), writes it into a folder of the caller's, and
// checks the maker's signed statement against it and the offer. A download that is
// refused, fails, is cut short, does not verify or is cancelled is deleted; only a
// verified file is left, for the program to start after it has quit.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "desktop/tasks/update_installer.h"

class QNetworkReply;

struct InstallerDownloadInput {
  QUrl installerUrl;
  QUrl signatureUrl;
  QString folder;      // where the installer is written
  QString fileName;    // its name there
  QString publicKey;   // base64 of the maker's Ed25519 public key
  QString offeredVersion;    // the version the wizard names
  QString installedVersion;  // the version that runs
  QList<QSslCertificate> extraAuthorities;  // trusted besides the system's (tests)
  int timeoutMs = 30000;
  qint64 sizeLimit = kInstallerSizeLimit;
  // Whether the wizard can offer the download at all: both addresses HTTPS, a key, a
  // folder, and the versions to check the statement against.
  bool Offered() const;
  InstallerExpectation Expected() const;
};

struct InstallerDownloadResult {
  bool verified = false;
  QString path;        // the verified installer (empty otherwise)
  QByteArray signature;
  QString message;     // why it failed
};

class InstallerDownload : public QObject {
  Q_OBJECT
 public:
  explicit InstallerDownload(QObject* parent = nullptr);
  ~InstallerDownload() override;
  // `progress` gets the line to show and the bytes copied of the length (0: not known);
  // `done` is called once, on the GUI thread, unless the download is cancelled first.
  void Start(const InstallerDownloadInput& input, std::function<void(const QString&, qint64, qint64)> progress,
             std::function<void(const InstallerDownloadResult&)> done);
  // Ends a download that has not finished: its transfers stop and whatever was written
  // is deleted; `done` is not called. Nothing happens to a finished one.
  void Cancel();

 private:
  QNetworkReply* Get(const QUrl& url);
  void InstallerArrived(QNetworkReply* reply);
  void SignatureArrived(QNetworkReply* reply);
  void Fail(const QString& message);

  QNetworkAccessManager network_;
  InstallerDownloadInput input_;
  std::function<void(const QString&, qint64, qint64)> progress_;
  std::function<void(const InstallerDownloadResult&)> done_;
  QFile file_;
  QElapsedTimer clock_;
  std::unique_ptr<DownloadProgress> texts_;
  qint64 copied_ = 0;
  qint64 length_ = 0;
  QByteArray signature_;
  bool ended_ = false;
};
