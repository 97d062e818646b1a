// The parts the save wizard's pages share, so that every page looks and ends alike.
#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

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
