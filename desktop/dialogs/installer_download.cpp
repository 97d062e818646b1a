/*
 * Fetches an installer and then its signature, and reports one result. Start() checks the input,
 * creates the file and requests the installer; InstallerArrived() checks the transfer and requests
 * the signature; SignatureArrived() has both verified and calls done_. Failures end in Fail(),
 * which deletes the file. ended_ marks the end, whether by success, failure or Cancel(), and keeps
 * a second one from taking effect.
 */
#include "desktop/dialogs/installer_download.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

bool IsHttps(const QUrl& url) { return url.scheme() == QStringLiteral("https") && !url.host().isEmpty(); }

QString Wide(const std::u16string& s) { return QString::fromStdU16String(s); }

const char* const kTransferFailed = "Connection to server could not be established. \r\nPlease try later.";

}  // namespace

// The file name must not contain '/', since it is joined to the folder: "setup.run" passes,
// "sub/setup.run" does not.
bool InstallerDownloadInput::Offered() const {
  return IsHttps(installerUrl) && IsHttps(signatureUrl) && !publicKey.isEmpty() && !folder.isEmpty() &&
         !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !offeredVersion.isEmpty() &&
         !installedVersion.isEmpty();
}

InstallerExpectation InstallerDownloadInput::Expected() const {
  return {fileName.toStdString(), offeredVersion.toStdString(), installedVersion.toStdString()};
}

InstallerDownload::InstallerDownload(QObject* parent) : QObject(parent) {}

// A download still running when the wizard goes leaves nothing behind.
InstallerDownload::~InstallerDownload() { Cancel(); }

void InstallerDownload::Cancel() {
  // After a verified download ended_ is already true, so the destructor leaves the finished file
  // in place.
  if (ended_) return;
  ended_ = true;
  // Its replies end with it: no answer arriving later reaches a wizard that has gone.
  for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
    // Disconnected first because abort() makes the reply emit finished(), which would run the
    // handlers of an object that is ending.
    reply->disconnect(this);
    reply->abort();
  }
  if (file_.isOpen()) file_.close();
  if (!file_.fileName().isEmpty()) file_.remove();
}

QNetworkReply* InstallerDownload::Get(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // The file comes from the server and not from a cache.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(input_.timeoutMs);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!input_.extraAuthorities.isEmpty()) tls.addCaCertificates(input_.extraAuthorities);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  return network_.get(request);
}

// One object serves one download: the counters, signature_ and ended_ are not reset here. Early
// refusals go through a zero timer, so done is not called before Start() has returned.
void InstallerDownload::Start(const InstallerDownloadInput& input,
                              std::function<void(const QString&, qint64, qint64)> progress,
                              std::function<void(const InstallerDownloadResult&)> done) {
  input_ = input;
  progress_ = std::move(progress);
  done_ = std::move(done);
  if (!IsHttps(input.installerUrl) || !IsHttps(input.signatureUrl)) {
    QTimer::singleShot(0, this, [this] { Fail(QStringLiteral("An update is only downloaded over HTTPS.")); });
    return;
  }
  if (!input.Offered()) {
    QTimer::singleShot(0, this, [this] { Fail(Wide(InstallerVerdictText(InstallerVerdict::kNoKey))); });
    return;
  }
  file_.setFileName(QDir(input.folder).filePath(input.fileName));
  // Only this user may read or change the file between its download and its start.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly)) {
    QFile::remove(file_.fileName());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly)) {
      QTimer::singleShot(0, this, [this] { Fail(QStringLiteral("The update cannot be written into ") + input_.folder); });
      return;
    }
  }
  // Set before the request is made; the right to execute is added only once the installer has been
  // verified.
  file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  clock_.start();
  QNetworkReply* reply = Get(input.installerUrl);
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    length_ = length.isValid() ? length.toLongLong() : 0;
    // A declared length over the limit ends the transfer early; a missing one counts as 0, and
    // then the check on copied_ has to catch it.
    if (length_ > input_.sizeLimit) reply->abort();
    texts_ = std::make_unique<DownloadProgress>(length_);
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    QByteArray chunk = reply->readAll();
    copied_ += chunk.size();
    // The limit is tested before the write, so a chunk that passes it is not written. The abort
    // leads to finished(), and InstallerArrived() reports the failure.
    if (copied_ > input_.sizeLimit || file_.write(chunk) != chunk.size()) {
      reply->abort();
      return;
    }
    if (!texts_) texts_ = std::make_unique<DownloadProgress>(0);
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    int seconds = static_cast<int>((clock_.elapsed() + 500) / 1000);
    if (progress_) progress_(Wide(texts_->Text(copied_, seconds)), copied_, length_);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { InstallerArrived(reply); });
}

void InstallerDownload::InstallerArrived(QNetworkReply* reply) {
  reply->deleteLater();
  // Bytes may still be waiting when finished() comes; they count toward the size and must be
  // written before the checks.
  QByteArray rest = reply->readAll();
  copied_ += rest.size();
  bool written = copied_ <= input_.sizeLimit && file_.write(rest) == rest.size() && file_.flush();
  int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A transfer cut short shows up here: 990 bytes of a declared 1000 fail. With no declared length
  // the sizes are not compared.
  if (reply->error() != QNetworkReply::NoError || http != 200 || !written ||
      (length_ > 0 && copied_ != length_)) {
    Fail(QString::fromLatin1(kTransferFailed));
    return;
  }
  file_.close();
  QNetworkReply* signature = Get(input_.signatureUrl);
  connect(signature, &QNetworkReply::readyRead, this, [this, signature] {
    // Reads at most one byte past the limit in total, enough to tell that the signature is too
    // long without holding more of it.
    signature_.append(signature->read(kSignatureSizeLimit + 1 - signature_.size()));
    if (signature_.size() > kSignatureSizeLimit) signature->abort();
  });
  connect(signature, &QNetworkReply::finished, this, [this, signature] { SignatureArrived(signature); });
}

void InstallerDownload::SignatureArrived(QNetworkReply* reply) {
  reply->deleteLater();
  if (signature_.size() <= kSignatureSizeLimit)
    signature_.append(reply->read(kSignatureSizeLimit + 1 - signature_.size()));
  int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A missing or overlong signature is none: the verdict says the download is unsigned.
  if (reply->error() != QNetworkReply::NoError || http != 200) signature_.clear();
  InstallerVerdict verdict = VerifyInstaller(file_.fileName().toStdString(), signature_.toStdString(),
                                             input_.publicKey.toStdString(), input_.Expected());
  if (verdict != InstallerVerdict::kVerified) {
    Fail(Wide(InstallerVerdictText(verdict)));
    return;
  }
  file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Set before done_ is called, so a Cancel() from there on cannot delete the verified installer.
  ended_ = true;
  InstallerDownloadResult result;
  result.verified = true;
  result.path = file_.fileName();
  result.signature = signature_;
  if (done_) done_(result);
}

// Only the first failure counts, and none after Cancel(). The file is deleted before done_ hears
// of it.
void InstallerDownload::Fail(const QString& message) {
  if (ended_) return;
  ended_ = true;
  if (file_.isOpen()) file_.close();
  if (!file_.fileName().isEmpty()) file_.remove();
  InstallerDownloadResult result;
  result.message = message;
  if (done_) done_(result);
}
