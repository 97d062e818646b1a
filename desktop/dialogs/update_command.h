// The update check as the program runs it: at start-up when the setting "CheckUpdate" is
// "1" (the window opens only when a newer version exists) and from the "Update Wizard"
// command (the window always opens). The manifest's host, the program's name, the pages
// and the maker's public key come from the settings "UpdateHost", "ExeName", "Update",
// "WhatsNew" and "UpdateSigningKey"; the installed version from "Version", else the
// program's own. Runs without blocking: the window opens when the answer is in. After
// "Finish" on a verified installer the program quits as Exit would, and main starts the
// installer once the window and its task are gone.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

#include "desktop/tasks/update_installer.h"

class QWidget;

struct UpdateCheckSetup {
  bool atStartup = false;
  // Asked after "Finish": whether the program may quit now. It follows the Exit rules: while
  // a task runs it says so and answers no, and the installer waits for the program's end.
  // Empty: the program quits.
  std::function<bool()> mayQuit;
  QList<QSslCertificate> extraAuthorities;  // trusted besides the system's (tests)
};
void RunUpdateCheck(QWidget* parent, const UpdateCheckSetup& setup);
inline void RunUpdateCheck(QWidget* parent, bool atStartup) { RunUpdateCheck(parent, UpdateCheckSetup{atStartup, {}, {}}); }

// Whether a check at start-up shows its result: only an offered newer version does.
bool ShowsAtStartup(int result);

// The installer a finished wizard left to be started once the program has quit.
struct PendingInstaller {
  QString path;
  QByteArray signature;
  QString publicKey;
  InstallerExpectation expected;
};
void SetPendingInstaller(const PendingInstaller& installer);
// Whether an installer waits for the program's end.
bool HasPendingInstaller();
// Checks the pending installer's signature once more (the file may have changed since) and
// starts it without a shell; false when there is none or it is refused (it is then deleted).
bool StartPendingInstaller();
// Deletes a pending installer that will not be started.
void DropPendingInstaller();
