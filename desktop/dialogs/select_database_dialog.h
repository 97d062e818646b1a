// "Select Database": the user browses for a primary data file or searches a folder tree
// for "*.mdf" files (on the search's own thread; the list fills while it runs), picks one,
// sets "Include Deleted Records" and presses Repair. The answer names the file; the caller
// resets its state and starts the repair.
#pragma once

#include <functional>
#include <memory>

#include "desktop/dialogs/look.h"
#include "desktop/tasks/file_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

struct SelectDatabaseInput {
  bool databaseShown = false;  // the tree shows a repaired database (Cancel keeps it chosen)
  // Replaceable for tests: the file and folder pickers and the message boxes.
  std::function<QString(QWidget*)> chooseFile;
  std::function<QString(QWidget*)> chooseFolder;
  std::function<void(QWidget*, const QString& text, int kind)> showMessage;  // information
  std::function<void(QWidget*, const QString& text)> showError;
  std::function<bool(QWidget*, const QString& text, int kind)> ask;  // Yes/No
};

struct SelectDatabaseAnswer {
  bool confirmed = false;  // Repair pressed
  QString path;            // the chosen file
  QString fileName;        // its name with extension
  QString folder;          // its folder with a trailing separator
  bool includeDeleted = false;
  bool databaseChosen = false;  // a file is chosen (Repair) or a repaired database stays shown
};

class SelectDatabaseDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SelectDatabaseDialog(const SelectDatabaseInput& input, QWidget* parent = nullptr);
  ~SelectDatabaseDialog() override;

  SelectDatabaseAnswer Answer() const { return answer_; }
  // From Find until the end of the search has been shown.
  bool Searching() const;

 private:
  class Listener;
  void Choose(const QString& path);
  // Why a typed path cannot be repaired; empty when it names a readable .mdf file.
  static QString TypedPathProblem(const QString& path);
  void OnBrowse();
  void OnFind();
  void OnStop();
  void OnClearList();
  void OnFolderResults(std::vector<FoundFile> files);
  void OnFindDone(bool stopped);
  void SetSearching(bool searching);
  void OnRepair();
  void OnCancel();

  SelectDatabaseInput input_;
  SelectDatabaseAnswer answer_;
  std::unique_ptr<Listener> listener_;
  FileSearch search_;
  int found_ = 0;
  bool searching_ = false;

  QLineEdit* path_;
  QPushButton* browse_;
  QPushButton* find_;
  QCheckBox* includeDeleted_;
  QTreeWidget* list_;
  QLabel* total_;
  QProgressBar* progress_;
  QPushButton* stop_;
  QPushButton* clear_;
  QPushButton* cancel_;
  QPushButton* repair_;
};
