#include "desktop/shell/window_placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "desktop/shell/window_fit.h"

namespace {

const QString kGeometryKey = QStringLiteral("MainWindow/Geometry");
const QString kStateKey = QStringLiteral("MainWindow/State");
const QString kFrameKey = QStringLiteral("MainWindow/Frame");
// How long after the first show the window waits for the window system's frame.
constexpr int kFrameWatchMs = 50;
constexpr int kFrameWatchTicks = 60;

QList<QVariant> MarginsValue(const QMargins& m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

}  // namespace

void WindowPlacement::Restore() {
  QSettings settings;
  if (window_.restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
    window_.restoreState(settings.value(kStateKey).toByteArray());
    // Left on a larger screen (or another one): fitted into this screen, title bar and
    // status bar included.
    FitIntoScreen();
    return;
  }
  // The first start: the screen's available area (without panels and docks), whatever its
  // size, so that the title bar and the status bar are on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    window_.setGeometry(FitWindowIntoArea(area, FrameMargins(), area));
  }
  window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

bool WindowPlacement::Framed() const { return window_.isVisible() && window_.frameGeometry() != window_.geometry(); }

QMargins WindowPlacement::FrameMargins() const {
  if (Framed()) {
    QRect frame = window_.frameGeometry();
    QRect client = window_.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
  }
  // Not framed yet (the window system frames a window after it is shown): the frame this
  // window had when it was last closed, else a title bar and borders as the style draws them.
  QList<QVariant> kept = QSettings().value(kFrameKey).toList();
  if (kept.size() == 4) {
    QMargins m(kept[0].toInt(), kept[1].toInt(), kept[2].toInt(), kept[3].toInt());
    // A damaged setting counts as none.
    if (m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0 &&
        std::max({m.left(), m.top(), m.right(), m.bottom()}) <= 200)
      return m;
  }
  int border = window_.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window_);
  int title = window_.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window_);
  return QMargins(border, title, border, border);
}

void WindowPlacement::FitIntoScreen() {
  QScreen* screen = QGuiApplication::screenAt(window_.frameGeometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // A maximized or full-screen window on show is the window system's to place.
  const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
  Qt::WindowStates state = window_.windowState();
  if (window_.isVisible() && (state & large)) return;
  QRect client = window_.geometry();
  QRect fitted = FitWindowIntoArea(screen->availableGeometry(), FrameMargins(), client);
  if (fitted == client) return;
  // The window may not be smaller than its own minimum: a screen smaller than that gets
  // the minimum lowered to the screen.
  QSize minimum = window_.minimumSize();
  if (minimum.width() > fitted.width() || minimum.height() > fitted.height())
    window_.setMinimumSize(minimum.boundedTo(fitted.size()));
  // A maximized window keeps its state; its normal placement is the fitted one.
  if (state & large) window_.setWindowState(state & ~large);
  window_.setGeometry(fitted);
  if (state != window_.windowState()) window_.setWindowState(state);
}

void WindowPlacement::WatchFrameAfterShow() {
  if (fittedOnShow_) return;
  fittedOnShow_ = true;
  // The window system frames the window a little after it is shown, and tells the window
  // nothing when it does: the window watches for its frame a short while and is fitted
  // once more with it, so that its title bar is not left above the screen.
  auto* watch = new QTimer(&window_);
  watch->setInterval(kFrameWatchMs);
  QObject::connect(watch, &QTimer::timeout, &window_, [this, watch, ticks = 0]() mutable {
    bool framed = Framed();
    if (!framed && ++ticks < kFrameWatchTicks) return;
    watch->stop();
    watch->deleteLater();
    if (framed) FitIntoScreen();
  });
  watch->start();
}

void WindowPlacement::Save() {
  QSettings settings;
  settings.setValue(kGeometryKey, window_.saveGeometry());
  settings.setValue(kStateKey, window_.saveState());
  // The frame, for the next start's placement before the window system frames it; a
  // maximized window's frame has no borders, which a placed window has.
  if (Framed() && !(window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    settings.setValue(kFrameKey, MarginsValue(FrameMargins()));
}
