/*
 * Downloads a small manifest with one GET request and reports a status and the bytes through a
 * callback. CheckForUpdate creates an UpdateFetch for a single request and turns its answer into
 * an UpdateCheck. The callback runs later from the event loop, so the fetch object must live until
 * then.
 */
#include "desktop/dialogs/update_fetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include "desktop/tasks/update_manifest.h"

namespace {

constexpr qint64 kManifestLimit = 4096;

// Failures to reach the server count as no connection. The rest, such as a failed TLS handshake or
// a 404, fall to the default as not fetched.
int StatusOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::NoError:
      return 0;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      return UPDATE_NO_CONNECTION;
    default:
      return UPDATE_NOT_FETCHED;
  }
}

}  // namespace

UpdateFetch::UpdateFetch(QObject* parent) : QObject(parent) {}

void UpdateFetch::Start(const UpdateFetchInput& input, std::function<void(int, QByteArray)> done) {
  if (input.url.scheme() != QStringLiteral("https") || input.url.host().isEmpty()) {
    // Refusal is also reported from the event loop, so a caller never sees `done` run inside
    // Start.
    QTimer::singleShot(0, this, [done] { done(UPDATE_NOT_FETCHED, {}); });
    return;
  }
  QNetworkRequest request(input.url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // A cached manifest could hide a newer version.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(input.timeoutMs);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!input.extraAuthorities.isEmpty()) tls.addCaCertificates(input.extraAuthorities);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  QNetworkReply* reply = network_.get(request);
  // Shared by both handlers, which run after Start has returned.
  auto bytes = std::make_shared<QByteArray>();
  connect(reply, &QNetworkReply::readyRead, this, [reply, bytes] {
    // The buffer never exceeds the limit, so the length asked for is never negative.
    bytes->append(reply->read(kManifestLimit - bytes->size()));
    if (bytes->size() >= kManifestLimit) reply->abort();  // the rest is never read
  });
  connect(reply, &QNetworkReply::finished, this, [reply, bytes, done] {
    reply->deleteLater();
    // The abort above sets an error of its own, so a full buffer skips StatusOf: a 5000-byte body
    // yields its first 4096 bytes with status 0, while a 300-byte one takes the normal checks.
    bool full = bytes->size() >= kManifestLimit;
    if (!full) bytes->append(reply->read(kManifestLimit - bytes->size()));
    int status = full ? 0 : StatusOf(reply->error());
    int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 && !full && http != 200) status = UPDATE_NOT_FETCHED;
    done(status, status == 0 ? *bytes : QByteArray());
  });
}

void CheckForUpdate(const UpdateFetchInput& input, const std::string& installed, QObject* owner,
                    std::function<void(const UpdateCheck&)> done) {
  auto* fetch = new UpdateFetch(owner);
  fetch->Start(input, [fetch, installed, done](int status, QByteArray bytes) {
    // An empty `installed` takes precedence over any fetch status.
    UpdateCheck check;
    if (installed.empty())
      check.result = UPDATE_NO_INSTALLED;
    else if (status != 0)
      check.result = status;
    else
      check = CheckManifest(bytes.toStdString(), installed);
    fetch->deleteLater();
    done(check);
  });
}
