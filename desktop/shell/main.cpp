// Mendaro: the desktop program. One instance at a time; a database file named on the
// command line is repaired at once.
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>

#include "desktop/shell/main_frame.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Corvane Data Recovery"));
  QApplication::setApplicationName(QStringLiteral("Mendaro"));

  // A second start raises the first window and ends.
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  QLockFile lock(runtime + QStringLiteral("/mendaro.lock"));
  const QString serverName = QStringLiteral("mendaro-instance");
  if (!lock.tryLock(100)) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    socket.waitForConnected(1000);
    return 0;
  }
  QLocalServer::removeServer(serverName);
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  server.listen(serverName);

  CMendaroApp app;
  CMainFrame frame(app);
  QObject::connect(&server, &QLocalServer::newConnection, &frame, [&] {
    delete server.nextPendingConnection();
    frame.showNormal();
    frame.raise();
    frame.activateWindow();
  });
  frame.show();

  QStringList arguments = QApplication::arguments();
  // --quit-after-repair: repair the file and end (scripted runs and screenshots).
  bool quitAfter = arguments.removeAll(QStringLiteral("--quit-after-repair")) > 0;
  frame.SetUnattended(quitAfter);
  if (arguments.size() > 1) {
    QString path = arguments.at(1);
    QTimer::singleShot(0, &frame, [&frame, path] { frame.RepairDatabase(path, 1); });
    if (quitAfter) {
      auto* poll = new QTimer(&frame);
      QObject::connect(poll, &QTimer::timeout, &frame, [&app] {
        if (app.m_bIdle) QApplication::quit();
      });
      QTimer::singleShot(500, poll, [poll] { poll->start(200); });
    }
  }
  return QApplication::exec();
}
