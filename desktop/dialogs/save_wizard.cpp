/*
 * Runs the save pages as modal dialogs, one after another, and gathers their entries into one
 * SaveAnswer. The first page's output kind picks the server branch or the folder branch, and that
 * branch reports through PagesEnd whether to finish, show the first page again or give up.
 */
#include "desktop/dialogs/save_wizard.h"

#include <QStandardPaths>

#include "desktop/tasks/export_folder.h"

namespace {

enum class PagesEnd { kSaved, kBack, kCancelled };

PagesEnd RunServerPages(const SaveWizardInput& input, bool live, QWidget* parent, SaveAnswer& answer) {
  // A copy, because the input is const while the layout flag and the server list are set for this
  // run.
  SaveServerPageInput serverInput = input.server;
  serverInput.liveDatabase = live;
  if (serverInput.instances.empty())
    for (const std::u16string& name : LocalInstances(serverInput.serverRoot))
      serverInput.instances.push_back(QString::fromStdU16String(name));
  // Built outside the loop, so Back from the speed page shows it again with its entries. The speed
  // page is built inside, so it starts from scanMode each time.
  SaveServerPage server(serverInput, parent);
  for (;;) {
    if (server.exec() != QDialog::Accepted) return server.WentBack() ? PagesEnd::kBack : PagesEnd::kCancelled;
    SaveSpeedPage speed({input.scanMode}, parent);
    if (speed.exec() == QDialog::Accepted) {
      ServerEntries e = server.Entries();
      answer.server = DriverServerName(e.server);
      answer.authentication = e.sqlAuthentication ? SaveAuthentication::kSqlServer : SaveAuthentication::kWindows;
      // With Windows authentication the user name and password are left out of the answer, even if
      // the page still holds some.
      answer.user = e.sqlAuthentication ? e.user : u"";
      answer.password = e.sqlAuthentication ? e.password : u"";
      answer.liveDatabase = live ? e.databaseName : u"";
      answer.defaultDataLocation = live || e.defaultLocation;
      answer.databaseFolder = live ? u"" : WithOneTrailingSeparator(e.path);
      answer.speed = speed.Speed();
      return PagesEnd::kSaved;
    }
    // Back from the speed page falls through to the next turn of the loop.
    if (!speed.WentBack()) return PagesEnd::kCancelled;
  }
}

PagesEnd RunFolderPage(const SaveWizardInput& input, QWidget* parent, SaveAnswer& answer) {
  SaveFolderPageInput folderInput;
  folderInput.startFolder = input.desktopFolder.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                : input.desktopFolder;
  folderInput.databaseFileName = input.databaseFileName;
  folderInput.chooseFolder = input.chooseFolder;
  SaveFolderPage folder(folderInput, parent);
  if (folder.exec() != QDialog::Accepted) return folder.WentBack() ? PagesEnd::kBack : PagesEnd::kCancelled;
  answer.exportFolder = folder.ExportFolder().toStdU16String();
  answer.openFolderAfterSave = folder.OpenFolderAfterSave();
  return PagesEnd::kSaved;
}

}  // namespace

// The first page stays alive under the others, so Back finds its choice as it was left;
// each Next builds its following page afresh.
SaveAnswer RunSaveWizard(const SaveWizardInput& input, QWidget* parent) {
  SaveAnswer answer;
  SaveOutputPage first({input.helpPage}, parent);
  for (;;) {
    if (first.exec() != QDialog::Accepted) return answer;
    // A fresh attempt for each turn keeps the entries of a branch left by Back out of the next
    // one. Cancel returns the untouched answer, not the attempt.
    SaveAnswer attempt;
    attempt.output = first.Output();
    PagesEnd end = attempt.IntoServer()
                       ? RunServerPages(input, attempt.output == SaveOutput::kLiveDatabase, parent, attempt)
                       : RunFolderPage(input, parent, attempt);
    if (end == PagesEnd::kCancelled) return answer;
    if (end == PagesEnd::kSaved) {
      attempt.confirmed = true;
      return attempt;
    }
  }
}
