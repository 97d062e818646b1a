// The main window's look as a Qt style: the Fusion style with the dialogs' palette, and one
// style sheet for the ribbon (blue tab strip, light panels with a caption strip), the
// find panel, tree, grid, log pane and status bar. No control draws itself.
#pragma once

class QApplication;
class QMainWindow;

// The application-wide style and palette; called once at start-up.
void ApplyApplicationLook(QApplication& application);
// The style sheet of the main window's own parts.
void ApplyMainWindowLook(QMainWindow* frame);
