// The main window's size, place and panes as the user left them, kept in the settings when
// the window closes and brought back at the next start (the screen's available area at the
// first start), always fitted so that the whole window, frame included, is on a screen.
#pragma once

#include <QMargins>

class QMainWindow;

class WindowPlacement {
 public:
  // `window` outlives this object.
  explicit WindowPlacement(QMainWindow& window) : window_(window) {}

  // The kept placement fitted into this screen, else the first start's.
  void Restore();
  // Keeps the placement, panes and frame for the next start.
  void Save();
  // Called on every show: after the first one, watches a short while for the frame the
  // window system draws and fits the window once more with it.
  void WatchFrameAfterShow();

 private:
  // Whether the window system has framed the shown window, and that frame's margins (the
  // title bar's height on top); before the window is framed the frame it had when last
  // closed, else the style's title bar and borders.
  bool Framed() const;
  QMargins FrameMargins() const;
  // The window (and its frame) moved and shrunk into the available area of its screen.
  void FitIntoScreen();

  QMainWindow& window_;
  bool fittedOnShow_ = false;  // fitted once more after the first show, when framed
};
