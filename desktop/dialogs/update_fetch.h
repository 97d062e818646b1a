// Reads the version manifest from the update server, over HTTPS only: any other address is
// refused before a request is made, a redirect may not leave HTTPS, and the server's
// certificate must be trusted (the system's authorities, plus any the caller adds).
// At most 4096 bytes are kept.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

struct UpdateFetchInput {
  QUrl url;
  QList<QSslCertificate> extraAuthorities;  // trusted besides the system's (tests)
  int timeoutMs = 15000;
};

class UpdateFetch : public QObject {
  Q_OBJECT
 public:
  explicit UpdateFetch(QObject* parent = nullptr);
  // `done` gets UPDATE_NO_CONNECTION, UPDATE_NOT_FETCHED or 0 with the manifest's bytes.
  void Start(const UpdateFetchInput& input, std::function<void(int status, QByteArray bytes)> done);

 private:
  QNetworkAccessManager network_;
};

// Fetches the manifest and checks it against `installed`; `done` gets the check
// (desktop/tasks/update_manifest.h) on the GUI thread.
struct UpdateCheck;
void CheckForUpdate(const UpdateFetchInput& input, const std::string& installed, QObject* owner,
                    std::function<void(const UpdateCheck&)> done);
