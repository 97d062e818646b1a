#include "desktop/shell/window_fit.h"

#include <algorithm>

QRect FitWindowIntoArea(const QRect& area, const QMargins& frame, const QRect& window) {
  if (area.contains(window.marginsAdded(frame))) return window;
  const int frameWidth = frame.left() + frame.right();
  const int frameHeight = frame.top() + frame.bottom();
  // The room the frame leaves for the window; the window is as large as it was, up to that.
  const QSize room(std::max(area.width() - frameWidth, 1), std::max(area.height() - frameHeight, 1));
  const QSize size = window.size().boundedTo(room);
  // The framed window keeps its place where it is on the screen, else meets the nearest
  // edge; a title bar above the top edge is brought down, not the contents to the edge.
  const int left = std::clamp(window.left() - frame.left(), area.left(),
                              std::max(area.left(), area.left() + area.width() - (size.width() + frameWidth)));
  const int top = std::clamp(window.top() - frame.top(), area.top(),
                             std::max(area.top(), area.top() + area.height() - (size.height() + frameHeight)));
  return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}
