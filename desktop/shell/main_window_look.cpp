/*
 * Gives the program its colours in two layers: an application-wide style and palette that every
 * widget starts from, then a style sheet on the main window that overrides them for its own parts.
 * The sheet picks most widgets by object name, so it takes effect only where the code building the
 * window sets those same names. Both calls only set properties and keep no state here.
 */
#include "desktop/shell/main_window_look.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QStyleFactory>

#include "desktop/dialogs/look.h"

void ApplyApplicationLook(QApplication& application) {
  // One palette for the dialogs and the main window: the dialogs' own.
  application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The palette goes in after the style because QApplication::setStyle can put the palette back to
  // default colours; in the other order the dialogs' colours could be lost.
  application.setPalette(MendaroPalette());
}

void ApplyMainWindowLook(QMainWindow* frame) {
  // The sheet replaces any earlier one on the frame and reaches the frame's child widgets. A rule
  // such as QTreeView#ObjectTree needs both the class and the object name; after a rename the rule
  // silently stops matching. QStatusBar and QHeaderView::section carry no name, so they hit every
  // such widget below the frame. Between equally specific rules the later one wins: a pressed
  // ribbon button is also hovered, and turns rgb(2,121,255) because its rule follows the hover
  // rule.
  frame->setStyleSheet(QStringLiteral(R"(
QTabWidget#Ribbon::pane { border: none; background: rgb(241,241,241); border-bottom: 1px solid rgb(210,210,210); }
QTabWidget#Ribbon QTabBar { background: rgb(43,83,154); }
QTabWidget#Ribbon QTabBar::tab { background: rgb(43,83,154); color: white; padding: 6px 18px; border: none;
  margin-top: 4px; }
QTabWidget#Ribbon QTabBar::tab:selected { background: rgb(241,241,241); color: rgb(43,83,154); font-weight: bold;
  border-top-left-radius: 3px; border-top-right-radius: 3px; }
QTabWidget#Ribbon QTabBar::tab:hover:!selected { background: rgb(62,106,180); }
QWidget#RibbonPage { background: rgb(241,241,241); }
QFrame#RibbonPanel { background: rgb(241,241,241); border-right: 1px solid rgb(214,214,214); }
QLabel#PanelCaption { background: rgb(230,230,230); color: rgb(60,60,60); padding: 1px 6px; max-height: 18px; }
QFrame#RibbonPanel QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px 4px;
  color: black; }
QFrame#RibbonPanel QToolButton:hover { background: rgb(221,234,252); border-color: rgb(2,121,255); }
QFrame#RibbonPanel QToolButton:pressed { background: rgb(2,121,255); color: white; }
QFrame#RibbonPanel QToolButton:disabled { color: rgb(150,150,150); }
QWidget#FindPanel QLineEdit { border: 1px solid rgb(180,180,180); border-radius: 2px; padding: 2px 4px;
  background: white; }
QWidget#FindPanel QLineEdit:focus { border-color: rgb(2,121,255); }
QWidget#FindPanel QToolButton { background: white; color: rgb(2,121,255); border: 1px solid rgb(2,121,255);
  border-radius: 2px; padding: 2px 8px; }
QWidget#FindPanel QToolButton:hover { background: rgb(2,121,255); color: white; }
QWidget#FindPanel QToolButton:disabled { color: rgb(160,160,160); border-color: rgb(200,200,200); }
QTreeView#ObjectTree { background: white; border: none; border-right: 1px solid rgb(214,214,214); }
QTreeView#ObjectTree::item { padding: 2px 0; }
QTreeView#ObjectTree::item:selected { background: rgb(2,121,255); color: white; }
QTableView#RecordsGrid { background: white; gridline-color: rgb(220,224,232); border: none;
  selection-background-color: rgb(2,121,255); }
QHeaderView::section { background: rgb(241,241,241); color: rgb(40,40,40); border: none; border-right: 1px solid rgb(214,214,214);
  border-bottom: 1px solid rgb(214,214,214); padding: 3px 6px; }
QPlainTextEdit#ScriptPane { background: white; border: none; color: rgb(0,0,128); }
QLabel#Placeholder { background: white; }
QDockWidget#LogReport::title { background: rgb(43,83,154); color: white; padding: 4px 8px; }
QDockWidget#LogReport { color: white; }
QPlainTextEdit#LogText { background: white; border: none; }
QStatusBar { background: rgb(241,241,241); border-top: 1px solid rgb(214,214,214); }
QStatusBar QLabel { padding: 0 6px; }
QProgressBar#TaskProgress { border: 1px solid rgb(180,180,180); border-radius: 2px; background: white;
  max-height: 14px; }
QProgressBar#TaskProgress::chunk { background: rgb(0,190,80); }
)"));
}
