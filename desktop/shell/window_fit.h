// Where the main window goes so that a person can see and grab all of it: the window's own
// rectangle (without the frame the window system draws around it: title bar, borders)
// moved and, where the screen leaves less room, shrunk, so that the frame too lies within
// the screen's available area (without panels and docks). A placement kept on a larger
// screen, or one that reached past an edge, is fitted this way.
#pragma once

#include <QMargins>
#include <QRect>

// `window` (without its frame) fitted so that it grown by `frame` lies within `area`;
// `window` itself when it already does. Never smaller than one pixel each way.
QRect FitWindowIntoArea(const QRect& area, const QMargins& frame, const QRect& window);
