/*
 * Runs an update check from the request to the handover of a downloaded installer. RunUpdateCheck
 * reads the settings and sends the request; its callback opens the wizard later and stores a
 * verified installer as pending. That installer sits in one process-wide slot until
 * StartPendingInstaller or DropPendingInstaller empties it. An empty path means that none is
 * waiting.
 */
#include "desktop/dialogs/update_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <cstdlib>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/update_dialog.h"
#include "desktop/dialogs/update_fetch.h"
#include "desktop/tasks/update_installer.h"
#include "desktop/tasks/update_manifest.h"

namespace {

// Created on first use and shared by the functions below, so one installer at most is pending;
// setting another replaces it without deleting the first one's file.
PendingInstaller& Pending() {
  static PendingInstaller pending;
  return pending;
}

// A folder only this user can enter, for the installer between its download and its start.
QString PrivateDownloadFolder() {
  // mkdtemp overwrites the six X in place and creates the folder with access for its owner only,
  // so the pattern must be a writable buffer and holds the real name afterwards. On failure the
  // result is an empty string.
  QByteArray pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("mendaro-update-XXXXXX")).toLocal8Bit();
  return ::mkdtemp(pattern.data()) ? QString::fromLocal8Bit(pattern) : QString();
}

}  // namespace

bool ShowsAtStartup(int result) {
  return result == UPDATE_NEWER || result == UPDATE_NEWER_MAJOR || result == UPDATE_NEWER_WITH_SECOND;
}

void SetPendingInstaller(const PendingInstaller& installer) { Pending() = installer; }

bool HasPendingInstaller() { return !Pending().path.isEmpty(); }

bool StartPendingInstaller() {
  PendingInstaller installer = Pending();
  // The slot is emptied before the check, so a second call finds nothing, whatever the outcome of
  // this one.
  Pending() = {};
  if (installer.path.isEmpty()) return false;
  std::string path = installer.path.toStdString();
  // The file has been on disk since its download, so it is verified again right before the start.
  // If refused, the file goes first and then its folder, because rmdir removes only an empty one.
  if (VerifyInstaller(path, installer.signature.toStdString(), installer.publicKey.toStdString(),
                      installer.expected) != InstallerVerdict::kVerified) {
    QFile::remove(installer.path);
    QDir().rmdir(QFileInfo(installer.path).absolutePath());
    return false;
  }
  return StartInstaller(path);
}

void DropPendingInstaller() {
  PendingInstaller installer = Pending();
  Pending() = {};
  if (installer.path.isEmpty()) return;
  QFile::remove(installer.path);
  QDir().rmdir(QFileInfo(installer.path).absolutePath());
}

void RunUpdateCheck(QWidget* parent, const UpdateCheckSetup& setup) {
  const bool atStartup = setup.atStartup;
  QSettings settings;
  // A missing setting counts as on, and so does any value other than "0". The switch affects the
  // check at start-up alone; a check the user asks for runs regardless.
  bool enabled = settings.value(QStringLiteral("CheckUpdate"), QStringLiteral("1")).toString() != QStringLiteral("0");
  if (atStartup && !enabled) return;
  QString exeName = settings.value(QStringLiteral("ExeName"), QStringLiteral("Mendaro")).toString();
  QString host = settings.value(QStringLiteral("UpdateHost")).toString();
  if (host.trimmed().isEmpty()) {
    // No server to ask: said when the user asked (not "could not be read"), silent at start-up.
    if (!atStartup)
      MessageDialog::Show({MessageType::kInformation,
                           QStringLiteral("No update server is configured for this installation, so updates cannot "
                                          "be checked here."),
                           0, 0, QStringLiteral("Update Wizard")},
                          parent);
    return;
  }
  QString installed = settings.value(QStringLiteral("Version")).toString();
  if (installed.isEmpty()) installed = QCoreApplication::applicationVersion();
  UpdateFetchInput input;
  input.url = QUrl(QString::fromStdString(ManifestUrl(host.toStdString(), exeName.toStdString())));
  // The answer arrives after this function has returned, when the window may be gone. The QPointer
  // then reads as null and the callback stops; the other values are captured as copies for the
  // same reason.
  QPointer<QWidget> owner(parent);
  input.extraAuthorities = setup.extraAuthorities;
  CheckForUpdate(input, installed.toStdString(), parent,
                 [owner, setup, atStartup, enabled, host, exeName, installed](const UpdateCheck& check) {
    if (!owner || (atStartup && !ShowsAtStartup(check.result))) return;
    QSettings settings;
    UpdateDialogInput dialogInput{check, settings.value(QStringLiteral("Update")).toString(),
                                  settings.value(QStringLiteral("WhatsNew")).toString(), enabled, {}};
    InstallerDownloadInput& download = dialogInput.download;
    download.publicKey = settings.value(QStringLiteral("UpdateSigningKey")).toString();
    std::string url = InstallerUrl(host.toStdString(), exeName.toStdString(), check.result);
    download.installerUrl = QUrl(QString::fromStdString(url));
    download.signatureUrl = QUrl(QString::fromStdString(SignatureUrl(url)));
    download.fileName = QString::fromStdString(InstallerName(exeName.toStdString(), check.result));
    // The signed statement must name the version offered here, and it must be newer than this one.
    download.offeredVersion = QString::fromStdString(check.Offered());
    download.installedVersion = installed;
    download.extraAuthorities = setup.extraAuthorities;
    // The folder is created only when a download is possible: a newer version, an installer
    // address and a public key. Otherwise the path stays empty and there is nothing to remove at
    // the end.
    if (ShowsAtStartup(check.result) && !url.empty() && !download.publicKey.isEmpty())
      download.folder = PrivateDownloadFolder();
    UpdateDialog dialog(dialogInput, owner);
    int answer = dialog.exec();
    // The checkbox is saved however the wizard was closed, also after Cancel.
    settings.setValue(QStringLiteral("CheckUpdate"), dialog.CheckAtStartup() ? QStringLiteral("1") : QStringLiteral("0"));
    const InstallerDownloadResult& installer = dialog.Installer();
    if (answer == QDialog::Accepted && installer.verified) {
      // Installed once the program has ended, and it ends only as Exit would let it: while
      // a task runs the window stays and says so, and the installer waits for the end.
      SetPendingInstaller({installer.path, installer.signature, download.publicKey, download.Expected()});
      // When mayQuit answers no, the program goes on and the installer stays pending. The return
      // skips the cleanup below, which would delete the file still to be started.
      if (!setup.mayQuit || setup.mayQuit()) QCoreApplication::quit();
      return;
    }
    // Reached when the wizard ended without Finish. A verified file is deleted first so that the
    // folder is empty and rmdir can remove it.
    if (installer.verified) QFile::remove(installer.path);
    if (!download.folder.isEmpty()) QDir().rmdir(download.folder);
  });
}
