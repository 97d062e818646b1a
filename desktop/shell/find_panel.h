// The find panel of the main window: a search text, "Match Case", "Match Whole Word", and
// "Search", which turns into "<" and ">" once a search has begun. The panel only collects
// the text and the options; the main window walks the tree and keeps the hits.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;

class FindPanel : public QWidget {
  Q_OBJECT
 public:
  explicit FindPanel(QWidget* parent = nullptr);

  QString Text() const;
  bool MatchCase() const;
  bool MatchWholeWord() const;
  // Alt+F3 searches forward, Alt+Shift+F3 backward, until the next end of a search.
  bool Forward() const { return forward_; }
  void SetForward(bool forward) { forward_ = forward; }

  // Empty text, both options off, "Search" shown; the text and the options enabled when
  // `enabled` (a tree to search exists), "Search" disabled until there is a text.
  void Reset(bool enabled);
  // "Search" or the two arrows.
  void ShowArrows(bool arrows);
  void EnableBack(bool enabled);
  void EnableNext(bool enabled);
  // "Search" is enabled when there is a text to search for.
  void EnableSearch(bool enabled);

 signals:
  void SearchRequested();  // "Search"
  void NextRequested();    // ">"
  void BackRequested();    // "<"
  void TextChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* text_;
  QCheckBox* matchCase_;
  QCheckBox* wholeWord_;
  QToolButton* search_;
  QToolButton* back_;
  QToolButton* next_;
  bool forward_ = true;
};
