// The parts the save wizard's pages share, so that every page looks and ends alike.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The folder picker of the pages that ask where the repaired database goes; an empty text
// when cancelled.
QString ChooseDestinationFolder(QWidget* owner);

struct PageButtons {
  QPushButton* back = nullptr;  // only when the page goes back
  QPushButton* cancel = nullptr;
  QPushButton* primary = nullptr;
};

// Ends a page's layout with a hair line and its buttons: Back (a link, at the left; only
// when wentBack is given), then Cancel and the page's primary button at the right. Back
// sets *wentBack and rejects the page, Cancel rejects it; the primary button is the page's
// to connect.
PageButtons AddPageButtons(QVBoxLayout* layout, QDialog* page, const QString& primaryText,
                           const QString& primaryName, bool* wentBack);

struct ChoiceBody {
  QHBoxLayout* layout = nullptr;
  QLabel* title = nullptr;  // the chosen one's title and description, filled in by the page
  QLabel* text = nullptr;
};

// The body of a page that offers choices: the choices at the left, a vertical hair line,
// and at the right the chosen one's title over its description.
ChoiceBody MakeChoiceBody(QLayout* choices, QWidget* page, const QString& titleName, const QString& textName);
