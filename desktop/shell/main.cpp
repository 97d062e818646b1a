// Mendaro: the desktop program. One instance per user: a second start hands its database
// file to the running window. Without a file the program opens in database selection.
#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "desktop/dialogs/instruction_dialog.h"
#include "desktop/dialogs/update_command.h"
#include "desktop/shell/instance_channel.h"
#include "desktop/shell/main_frame.h"
#include "desktop/shell/main_window_look.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Corvane Data Recovery"));
  QApplication::setApplicationName(QStringLiteral("Mendaro"));
  QApplication::setApplicationVersion(QStringLiteral("1.0"));

  QStringList arguments = QApplication::arguments();
  // --quit-after-repair: repair the file and end (scripted runs and screenshots).
  bool quitAfter = arguments.removeAll(QStringLiteral("--quit-after-repair")) > 0;
  QString path = arguments.size() > 1 ? QFileInfo(arguments.at(1)).absoluteFilePath() : QString();

  InstanceChannel channel;
  if (!channel.BecomeFirst()) {
    QString answer = channel.HandOver(path);
    if (answer.isEmpty()) return 0;
    std::fprintf(stderr, "%s\n", answer.toLocal8Bit().constData());
    return 1;
  }

  ApplyApplicationLook(application);
  CMendaroApp app;
  auto window = std::make_unique<CMainFrame>(app);
  CMainFrame& frame = *window;
  channel.SetReceiver([&frame](const QString& handed) { return frame.OpenHandedFile(handed); });
  channel.SetLateNotice([&frame](const QString& handed) { frame.OnLateHandOver(handed); });
  frame.SetUnattended(quitAfter);
  frame.show();
  // Says something only when a newer version is offered, and never blocks the window.
  frame.CheckForUpdates(true);

  if (!path.isEmpty()) {
    QTimer::singleShot(0, &frame, [&frame, path] { frame.RepairDatabase(path, 1); });
    if (quitAfter) {
      auto* poll = new QTimer(&frame);
      QObject::connect(poll, &QTimer::timeout, &frame, [&frame] {
        if (frame.Idle()) QApplication::quit();
      });
      QTimer::singleShot(500, poll, [poll] { poll->start(200); });
    }
  } else {
    QTimer::singleShot(0, &frame, [&frame] {
      // The notice to repair a copy, until the user asks not to see it again.
      QSettings settings;
      if (settings.value(QStringLiteral("CheckServer"), QStringLiteral("1")).toString() != QStringLiteral("0")) {
        InstructionDialog instruction({}, &frame);
        instruction.exec();
        settings.setValue(QStringLiteral("CheckServer"),
                          instruction.DoNotShowAgain() ? QStringLiteral("0") : QStringLiteral("1"));
      }
      frame.OnSelectDatabase();
    });
  }
  int exitCode = QApplication::exec();
  // An update the user chose to install starts once the window is gone and its task thread
  // has ended (the window's end waits for it).
  channel.SetReceiver({});
  channel.SetLateNotice({});
  window.reset();
  StartPendingInstaller();
  return exitCode;
}
