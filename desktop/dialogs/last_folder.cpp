/*
 * Keeps one folder path in the settings and checks that it still exists when reading.
 */
#include "desktop/dialogs/last_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("LastFolder");

}  // namespace

QString LastFolder() {
  QString folder = QSettings().value(kKey).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberFolder(const QString& chosen) {
  if (chosen.isEmpty()) return;
  QFileInfo info(chosen);
  // "/data/a.mdf" is stored as "/data"; a path that does not exist is treated like a file.
  QSettings().setValue(kKey, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}
