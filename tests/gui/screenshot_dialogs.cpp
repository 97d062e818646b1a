/*
 * Builds the list of dialogs that the screenshot program pictures, in the order in which they are
 * pushed here. Each entry pairs a name, which becomes the name of the PNG, with a factory that
 * makes the widget only when it is called. The factories run after the QApplication exists and
 * hand the finished widget over to the caller. Where a dialog must be filled, its factory builds
 * it from an input struct and then drives the child widgets by object name, as a person would,
 * before returning it. The lambdas capture nothing, so the list can outlive the function that made
 * it.
 */
#include "screenshot_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QCheckBox>

#include "desktop/dialogs/about_dialog.h"
#include "desktop/dialogs/collation_dialog.h"
#include "desktop/dialogs/counting_dialog.h"
#include "desktop/dialogs/filestream_dialog.h"
#include "desktop/dialogs/instruction_dialog.h"
#include "desktop/dialogs/scan_mode_dialog.h"
#include "desktop/dialogs/update_dialog.h"
#include "desktop/dialogs/version_dialog.h"
#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/save_folder_page.h"
#include "desktop/dialogs/save_output_page.h"
#include "desktop/dialogs/save_server_page.h"
#include "desktop/dialogs/save_speed_page.h"
#include "desktop/dialogs/select_database_dialog.h"
#include "engine/prompts.h"
#include "engine/scan/version_routing.h"

namespace {

// Searches the whole tree below root for a child with both this type and this object name.
// findChild() gives null when there is no such child, and the callers use the result at once, so
// the names below must match those the dialogs set.
template <class T>
T* Find(QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

std::vector<ScreenshotDialog> ScreenshotDialogs() {
  std::vector<ScreenshotDialog> shots;
  // Each lambda returns a unique_ptr to its own dialog type; std::function turns it into the
  // unique_ptr<QWidget> of the struct. Deleting through that base works because QWidget has a
  // virtual destructor.
  shots.push_back({QStringLiteral("message_question"), [] {
                     return std::make_unique<MessageDialog>(MessageRequest{
                         MessageType::kQuestion,
                         QStringLiteral("This process can not be resumed from current state and has \nto be "
                                        "restarted.\n\nDo you want to stop the current process?"),
                         MSG_KIND_STOP, 0});
                   }});
  shots.push_back({QStringLiteral("message_error"), [] {
                     return std::make_unique<MessageDialog>(MessageRequest{
                         MessageType::kError, QStringLiteral("The file is not a SQL Server data file."), 0, 0});
                   }});
  shots.push_back({QStringLiteral("counting"), [] { return std::make_unique<CountingDialog>(); }});
  shots.push_back({QStringLiteral("save_1_output"), [] {
                     auto page = std::make_unique<SaveOutputPage>(
                         SaveOutputPageInput{QStringLiteral("https://example.invalid/help")});
                     // click() emits clicked() as well as toggled(), so the page reacts as it does
                     // to a person; setChecked() would leave out the first.
                     Find<QRadioButton>(page.get(), "otherFormats")->click();
                     Find<QComboBox>(page.get(), "format")->setCurrentText(QStringLiteral("CSV"));
                     return page;
                   }});
  shots.push_back({QStringLiteral("save_2_server_new"), [] {
                     SaveServerPageInput input;
                     input.instances = {QStringLiteral("localhost"), QStringLiteral("localhost\\SQLEXPRESS")};
                     auto page = std::make_unique<SaveServerPage>(input);
                     // setEditText() changes only the text of an editable box; the list of
                     // instances and its current index stay as they are.
                     Find<QComboBox>(page.get(), "server")->setEditText(QStringLiteral("localhost"));
                     return page;
                   }});
  shots.push_back({QStringLiteral("save_2_server_live"), [] {
                     SaveServerPageInput input;
                     // The same page as above, now for a live database, with the account fields
                     // filled too.
                     input.liveDatabase = true;
                     auto page = std::make_unique<SaveServerPage>(input);
                     Find<QComboBox>(page.get(), "server")->setEditText(QStringLiteral("dbhost\\SALES"));
                     // Index 1 is the second entry of the list.
                     Find<QComboBox>(page.get(), "authentication")->setCurrentIndex(1);
                     Find<QLineEdit>(page.get(), "user")->setText(QStringLiteral("sa"));
                     Find<QLineEdit>(page.get(), "password")->setText(QStringLiteral("secret"));
                     Find<QComboBox>(page.get(), "database")->setEditText(QStringLiteral("Sales"));
                     return page;
                   }});
  shots.push_back({QStringLiteral("save_3_speed"), [] { return std::make_unique<SaveSpeedPage>(SaveSpeedPageInput{1}); }});
  shots.push_back({QStringLiteral("save_3_folder"), [] {
                     SaveFolderPageInput input;
                     input.startFolder = QStringLiteral("/home/user/Desktop");
                     input.databaseFileName = QStringLiteral("pubs.mdf");
                     return std::make_unique<SaveFolderPage>(input);
                   }});
  shots.push_back({QStringLiteral("select_database"), [] {
                     SelectDatabaseInput input;
                     // Stands in for the folder picker, which would wait for a person. The macro
                     // has to expand to a string literal, because QStringLiteral takes nothing
                     // else.
                     input.chooseFolder = [](QWidget*) { return QDir::cleanPath(QStringLiteral(MENDARO_DEFAULT_FIXTURES)); };
                     // Swallows the message at the end of the search, which as a real box would
                     // hold the program up.
                     input.showMessage = [](QWidget*, const QString&, int) {};
                     auto dialog = std::make_unique<SelectDatabaseDialog>(input);
                     // The click only starts the search. It goes on while events are processed, so
                     // the loop below pumps them until it has ended; otherwise the picture would
                     // show a half-filled list.
                     Find<QPushButton>(dialog.get(), "find")->click();
                     while (dialog->Searching()) QApplication::processEvents();
                     auto* list = Find<QTreeWidget>(dialog.get(), "list");
                     // Selects the third row, so that one is highlighted. With two files or fewer
                     // nothing is selected and the picture is still taken.
                     if (list->topLevelItemCount() > 2) list->setCurrentItem(list->topLevelItem(2));
                     Find<QCheckBox>(dialog.get(), "includeDeleted")->setChecked(true);
                     return dialog;
                   }});
  shots.push_back({QStringLiteral("scan_mode"), [] { return std::make_unique<ScanModeDialog>(); }});
  // As a lost boot page opens it.
  shots.push_back({QStringLiteral("version"), [] {
                     return std::make_unique<VersionDialog>(
                         nullptr, QString::fromStdU16String(VersionChoiceReason(true, 0, 0)));
                   }});
  shots.push_back({QStringLiteral("collation"), [] { return std::make_unique<CollationDialog>(); }});
  shots.push_back({QStringLiteral("filestream"), [] { return std::make_unique<FileStreamDialog>(); }});
  shots.push_back({QStringLiteral("instruction"), [] { return std::make_unique<InstructionDialog>(); }});
  shots.push_back({QStringLiteral("about"), [] {
                     return std::make_unique<AboutDialog>(AboutInput{
                         QStringLiteral("Standard"), QStringLiteral("10.0.0.4"),
                         QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("12"),
                         QStringLiteral("https://example.invalid/support"), QString()});
                   }});
  shots.push_back({QStringLiteral("update"), [] {
                     UpdateCheck check;
                     check.result = UPDATE_NEWER;
                     check.offerVersion = "10.0.0.5";
                     // The last member, the download, is left out and takes its defaults. Without
                     // a key in it the dialog has no download to offer, only its links.
                     return std::make_unique<UpdateDialog>(UpdateDialogInput{
                         check, QStringLiteral("https://example.invalid/upgrade"),
                         QStringLiteral("https://example.invalid/news"), true});
                   }});
  return shots;
}
