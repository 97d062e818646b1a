// Pictures of the main window as a person sees it, for a look before a release: run under a
// virtual X server (xvfb-run build/tests/shell/shell_screenshots DATABASE OUTPUT_FOLDER
// [SETTINGS_FOLDER]). Without a settings folder the window starts as at a first start; with
// one it opens with the placement kept there and keeps its own there when it closes, so
// that runs on screens of different sizes show how a placement is restored.
// Not a test; nothing is checked.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include "desktop/shell/find_panel.h"
#include "desktop/shell/main_frame.h"
#include "desktop/shell/main_window_look.h"
#include "desktop/shell/object_tree.h"

namespace {

void Settle(CMainFrame& frame) {
  for (int i = 0; i < 600 && !frame.Idle(); ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
  for (int i = 0; i < 30; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

void Save(CMainFrame& frame, const QString& folder, const char* name) {
  frame.grab().save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Corvane Data Recovery"));
  QApplication::setApplicationName(QStringLiteral("Mendaro"));
  if (argc < 3) return 2;
  QString database = QString::fromLocal8Bit(argv[1]);
  QString folder = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(folder);
  ApplyApplicationLook(application);
  // A first start: no settings of earlier runs, so the window takes the screen's available area.
  QTemporaryDir settings;
  QString kept = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, kept.isEmpty() ? settings.path() : kept);
  CMendaroApp app;
  CMainFrame frame(app);
  frame.SetUnattended(true);
  frame.show();
  Save(frame, folder, "main-window-empty");
  frame.RepairDatabase(database, 1);
  Settle(frame);
  ObjectTreeModel* model = frame.TreeModel();
  QStandardItem* tables = model->Tables();
  for (int i = 0; tables && i < tables->rowCount(); ++i)
    if (tables->child(i)->text().endsWith(QStringLiteral("authors"))) {
      frame.Tree()->setCurrentIndex(tables->child(i)->index());
      frame.Tree()->expand(tables->child(i)->index());
    }
  Settle(frame);
  Save(frame, folder, "main-window-records");
  // The whole screen as the user sees it: the window within the screen, status bar included.
  frame.screen()->grabWindow(0).save(folder + QStringLiteral("/screen-records.png"));
  // A script: the first view.
  QStandardItem* root = model->Root();
  for (int i = 0; root && i < root->rowCount(); ++i)
    if (root->child(i)->text() == QStringLiteral("Views") && root->child(i)->rowCount() > 0) {
      frame.Tree()->expand(root->child(i)->index());
      frame.Tree()->setCurrentIndex(root->child(i)->child(0)->index());
    }
  Settle(frame);
  Save(frame, folder, "main-window-script");
  // The find panel in the middle of a search.
  frame.Find()->findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("title"));
  frame.Find()->findChild<QToolButton*>(QStringLiteral("FindSearch"))->click();
  frame.Find()->findChild<QToolButton*>(QStringLiteral("FindNext"))->click();
  Settle(frame);
  Save(frame, folder, "main-window-find");
  frame.Find()->grab().save(folder + QStringLiteral("/find-panel.png"));
  frame.findChild<QTabWidget*>(QStringLiteral("Ribbon"))->setCurrentIndex(1);
  Settle(frame);
  Save(frame, folder, "main-window-view-tab");
  if (!kept.isEmpty()) frame.close();  // keeps the placement for the next run
  return 0;
}
