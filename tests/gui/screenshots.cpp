// Takes pictures of the dialogs as a person sees them: run under a virtual X server
// (xvfb-run build/tests/gui/gui_screenshots OUTPUT_FOLDER). Not a test; nothing is checked.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include "desktop/dialogs/look.h"
#include "screenshot_dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);
  for (const ScreenshotDialog& shot : ScreenshotDialogs()) {
    std::unique_ptr<QWidget> widget = shot.make();
    widget->show();
    widget->resize(widget->size().expandedTo(widget->sizeHint()));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    widget->grab().save(folder + QLatin1Char('/') + shot.name + QStringLiteral(".png"));
  }
  return 0;
}
