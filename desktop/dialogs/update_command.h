// The update check as the program runs it: at start-up when the setting "CheckUpdate" is
// "1" (the window opens only when a newer version exists) and from the "Update Wizard"
// command (the window always opens). The manifest's host, the program's name, the pages
// and the maker's public key come from the settings "UpdateHost", "ExeName", "Update",
// "WhatsNew" and "UpdateSigningKey"; the installed version from "Version", else the
// program's own. Runs without blocking: the window opens when the answer is in. After
// "Finish" on a verified installer the program quits, and main starts the installer.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

void RunUpdateCheck(QWidget* parent, bool atStartup);

// Whether a check at start-up shows its result: only an offered newer version does.
bool ShowsAtStartup(int result);

// The installer a finished wizard left to be started once the program has quit.
struct PendingInstaller {
  QString path;
  QByteArray signature;
  QString publicKey;
};
void SetPendingInstaller(const PendingInstaller& installer);
// Checks the pending installer's signature once more (the file may have changed since) and
// starts it without a shell; false when there is none or it is refused (it is then deleted).
bool StartPendingInstaller();
