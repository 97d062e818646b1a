/*
 * Helpers for GUI tests: one polls for a modal window and acts on it, the others locate fixtures
 * and join recorded output.
 */
#include "gui_support.h"

#include <QDir>
#include <QFile>

#include <memory>

// Call this before opening the dialog: exec() blocks the caller, but its event loop still fires
// the timer.
void OnNextModal(std::function<void(QWidget*)> act, int timeoutMs) {
  QWidget* before = QApplication::activeModalWidget();
  auto waited = std::make_shared<int>(0);
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, before, waited, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    *waited += 10;
    if ((modal && modal != before) || *waited > timeoutMs) {
      // Stopped before act, which may run an event loop and let the timer fire again.
      timer->stop();
      timer->deleteLater();
      if (modal && modal != before) act(modal);
    }
  });
  timer->start();
}

QString Fixture(const char* name) {
  QString folder = qEnvironmentVariable("MENDARO_FIXTURES", QStringLiteral(MENDARO_DEFAULT_FIXTURES));
  return folder + QStringLiteral("/") + QString::fromLatin1(name);
}

QString Recorded(const QString& folder) {
  QString all;
  // Name order is textual, so conn-10 precedes conn-2.
  for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("conn-*")}, QDir::Files, QDir::Name)) {
    QFile f(file.filePath());
    if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
  }
  return all;
}
