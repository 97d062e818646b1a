#include "desktop/dialogs/update_command.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/update_dialog.h"
#include "desktop/dialogs/update_fetch.h"
#include "desktop/tasks/update_manifest.h"

bool ShowsAtStartup(int result) {
  return result == UPDATE_NEWER || result == UPDATE_NEWER_MAJOR || result == UPDATE_NEWER_WITH_SECOND;
}

void RunUpdateCheck(QWidget* parent, bool atStartup) {
  QSettings settings;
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
  QPointer<QWidget> owner(parent);
  CheckForUpdate(input, installed.toStdString(), parent, [owner, atStartup, enabled](const UpdateCheck& check) {
    if (!owner || (atStartup && !ShowsAtStartup(check.result))) return;
    QSettings settings;
    UpdateDialog dialog({check, settings.value(QStringLiteral("Update")).toString(),
                         settings.value(QStringLiteral("WhatsNew")).toString(), enabled},
                        owner);
    dialog.exec();
    settings.setValue(QStringLiteral("CheckUpdate"), dialog.CheckAtStartup() ? QStringLiteral("1") : QStringLiteral("0"));
  });
}
