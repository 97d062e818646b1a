// "Saving Tables": the rows of a parallel save with their status, records and percent bar,
// the summary line and "Stop All", which asks "Stop Now" or "Complete Current Table". The
// save itself runs in desktop/tasks (CParallelSave); the dialog only draws what it reports
// (rows arrive as signal arguments) and passes the stop choice. It closes itself when the
// save has ended.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "desktop/dialogs/look.h"
#include "desktop/tasks/parallel_save.h"

class QLabel;
class QPushButton;
class QTableWidget;

Q_DECLARE_METATYPE(SaveRow)
Q_DECLARE_METATYPE(ParallelSaveOutcome)

struct SavingTablesRequest {
  ParallelSaveOptions options;
  float dpi = 0;  // 0: the screen's
  // Where the save's log lines go (the log pane); none: dropped.
  std::function<void(const QString&)> log;
  // Shows the closing message when a table failed.
  bool showClosingMessage = true;
};

// The choice of the "Stop" dialog.
enum class StopChoice { kNone = 0, kStopNow = 1, kCompleteCurrentTable = 2 };

class StopSaveDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit StopSaveDialog(float dpi = 0, QWidget* parent = nullptr);
  StopChoice Choice() const { return choice_; }
  static StopChoice Ask(float dpi, QWidget* parent);

 private:
  StopChoice choice_ = StopChoice::kNone;
};

class SavingTablesDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SavingTablesDialog(SavingTablesRequest request, QWidget* parent = nullptr);
  ~SavingTablesDialog() override;

  // Starts the save, shows the dialog until the save has ended and returns its outcome.
  static ParallelSaveOutcome Run(SavingTablesRequest request, QWidget* parent = nullptr);
  const ParallelSaveOutcome& Outcome() const { return outcome_; }

  // The texts of a row's cells, as the list shows them.
  static QStringList CellTexts(const SaveRow& row);

 public slots:
  // The window manager's close: "Stop Now", once the user has answered the Stop question
  // (not asked once every table has reported: the save is ending by itself). The dialog
  // itself closes only when the save has ended, which "Stop Now" bounds.
  void reject() override;

 signals:
  void rowChanged(int row, SaveRow state);
  void summaryChanged(QString text);
  void logLine(QString text);
  void saveEnded(ParallelSaveOutcome outcome);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnStopAll();
  void OnRowChanged(int row, const SaveRow& state);
  void OnEnded(const ParallelSaveOutcome& outcome);

  class Observer;
  SavingTablesRequest request_;
  std::unique_ptr<Observer> observer_;
  std::unique_ptr<CParallelSave> save_;
  QTableWidget* list_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* stopAll_ = nullptr;
  ParallelSaveOutcome outcome_;
  bool started_ = false;
  bool ended_ = false;
  QPointer<QDialog> question_;  // the Stop question while it is asked
};
