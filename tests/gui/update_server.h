// For the update tests: an HTTPS server on 127.0.0.1 with a certificate made for the test,
// and the maker's signing keys made for the test.
#pragma once

#include <QFile>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

#include <sodium.h>

#include <memory>
#include <string>

#include "desktop/tasks/update_installer.h"

namespace update_test {

// An HTTPS server that answers every request with `status` and `body` and notes the paths.
class ManifestServer : public QObject {
 public:
  bool Start(const QString& folder) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder + "/key.pem", "-out",
                   folder + "/cert.pem"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
    QFile certFile(folder + "/cert.pem"), keyFile(folder + "/key.pem");
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
    certificate = QSslCertificate(&certFile, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) Serve(socket);
    });
    return server.listen(QHostAddress::LocalHost, 0);
  }
  QString Url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
  }

  QSslCertificate certificate;
  QByteArray body;
  int status = 200;
  QStringList paths;
  // Answers by path, before `body`: a missing path is 404 once `files` is used; a path in
  // `cut` sends half its body under the whole body's length and hangs up; a path in `held`
  // is answered only when Release() is called.
  QMap<QString, QByteArray> files;
  QStringList cut;
  QStringList held;

  // Answers the requests that were held.
  void Release() {
    QList<QPair<QPointer<QTcpSocket>, QString>> waiting;
    waiting.swap(waiting_);
    for (const auto& [socket, path] : waiting)
      if (socket) Answer(socket, path);
  }
  bool Holding() const { return !waiting_.isEmpty(); }

 private:
  void Serve(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      request->append(socket->readAll());
      if (!request->contains("\r\n\r\n")) return;
      QString path = QString::fromLatin1(request->split(' ').value(1));
      paths << path;
      if (held.contains(path)) {
        waiting_.append({QPointer<QTcpSocket>(socket), path});
        return;
      }
      Answer(socket, path);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
  void Answer(QTcpSocket* socket, const QString& path) {
    int code = status;
    QByteArray answer = body;
    if (!files.isEmpty()) {
      code = files.contains(path) ? 200 : 404;
      answer = files.value(path);
    }
    QByteArray sent = cut.contains(path) ? answer.left(answer.size() / 2) : answer;
    QByteArray reason = code == 200 ? "OK" : "Not Found";
    socket->write("HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\nContent-Length: " +
                  QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + sent);
    socket->disconnectFromHost();
  }
  QSslServer server;
  QList<QPair<QPointer<QTcpSocket>, QString>> waiting_;
};

// Keys made for the test: the maker's, whose public half the program holds, and another.
struct SigningKey {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  SigningKey() { crypto_sign_keypair(publicKey, secretKey); }
  QString PublicBase64() const {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64());
  }
  QByteArray Sign(const QByteArray& bytes) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), secretKey);
    return signature;
  }
  // The signature file the maker publishes beside an installer: the signature, then the
  // statement of version, file name and digest that it signs.
  QByteArray SignatureFile(const QByteArray& installer, const std::string& version,
                           const std::string& fileName = "Mendaro.run") const {
    std::string statement = InstallerStatement(version, fileName, Sha256Hex(installer.toStdString()));
    QByteArray bytes = QByteArray::fromStdString(statement);
    return Sign(bytes) + bytes;
  }
};

}  // namespace update_test
