#include "desktop/dialogs/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "desktop/tasks/message_captions.h"

float ScreenDpi(float dpi) {
  if (dpi > 0) return dpi;
  QScreen* screen = QApplication::primaryScreen();
  return screen ? static_cast<float>(screen->logicalDotsPerInchX()) : 96.0f;
}

void SetPicture(QLabel* label, PictureKind kind, float dpi) {
  dpi = ScreenDpi(dpi);
  QStyle::StandardPixmap icon = kind == PictureKind::kError      ? QStyle::SP_MessageBoxCritical
                                : kind == PictureKind::kQuestion ? QStyle::SP_MessageBoxQuestion
                                                                 : QStyle::SP_MessageBoxInformation;
  // The picture sizes suit a large dialog picture; the icon is drawn in a little more than
  // half of that square, centred.
  int side = MessagePictureSize(dpi);
  label->setFixedSize(side, side);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(QApplication::style()->standardIcon(icon).pixmap(side * 2 / 3, side * 2 / 3));
  label->setProperty("pictureSize", side);
}
