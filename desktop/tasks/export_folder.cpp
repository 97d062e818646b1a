/*
 * Names and creates the folder for a save into files, removes it if it stayed empty, and words the
 * notice that ends the save. The functions that return a path end it with a separator, so that a
 * name can be appended directly. The closing text is chosen from the table lists in TaskState and
 * the losses passed in: a stop comes before lost rows, and lost rows before tables that failed.
 * Files that could not be removed and a folder that could not be opened are added after any of
 * these.
 */
#include "desktop/tasks/export_folder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/text.h"

std::u16string ExportFolderName(unsigned month, unsigned day, unsigned year, unsigned hour, unsigned minute,
                                unsigned second, unsigned millisecond) {
  // %02u sets a least width, not a fixed one: 7 milliseconds become "07", 450 stay "450".
  return text::Format("%02u-%02u-%04u at %02u.%02u.%02u.%02u", month, day, year, hour, minute, second, millisecond);
}

std::u16string ExportFolderNameNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so both parts of the name belong to one
  // moment.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return ExportFolderName(static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                          static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_hour),
                          static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                          static_cast<unsigned>(ms));
}

// The root survives: "/" is emptied by the loop and gets its separator back, and "/a//" becomes
// "/a/".
std::u16string WithOneTrailingSeparator(std::u16string path) {
  while (!path.empty() && path.back() == u'/') path.pop_back();
  return path + u"/";
}

std::u16string DestinationPathFor(const std::u16string& folder, const std::u16string& databaseFileName) {
  // "sales.mdf" gives "sales"; a name of four characters or fewer gives nothing, and the
  // destination is then the folder alone, without a second separator.
  std::u16string base = databaseFileName.size() > 4 ? databaseFileName.substr(0, databaseFileName.size() - 4) : u"";
  return WithOneTrailingSeparator(folder) + (base.empty() ? u"" : base + u"/");
}

std::u16string CreateExportFolder(const std::u16string& destination) {
  std::u16string folder = WithOneTrailingSeparator(destination) + ExportFolderNameNow() + u"/";
  // With an error code the call reports a failure without throwing, and the path is returned
  // either way.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(text::Utf16ToUtf8(folder)), ignored);
  return folder;
}

// The loop stops at one character, so "/" is not reduced to an empty path. A path that is missing,
// is no directory or cannot be examined gives false.
bool RemoveFolderIfEmpty(const std::u16string& folder) {
  std::u16string path = folder;
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  if (path.empty()) return false;
  std::filesystem::path target(text::Utf16ToUtf8(path));
  std::error_code error;
  if (!std::filesystem::is_directory(target, error) || !std::filesystem::is_empty(target, error) || error)
    return false;
  // Removes just the directory itself, not its contents: if a file appears after the check, the
  // removal fails and the file stays.
  return std::filesystem::remove(target, error);
}

namespace {

// A notice stays readable however many tables there are; the log names them all.
constexpr size_t kNamedTables = 10;

// Each name brings its own line break in front, so the text before the list ends without one. With
// 13 tables, ten are named and "and 3 more (see the log)" follows.
std::u16string TableList(const std::vector<std::u16string>& tables) {
  std::u16string list;
  for (size_t i = 0; i < tables.size() && i < kNamedTables; ++i) list += u"\n" + tables[i];
  if (tables.size() > kNamedTables)
    list += text::Format("\nand %zu more (see the log)", tables.size() - kNamedTables);
  return list;
}

// What the reading lost of the saved tables: a file that changed or lost its end, else the
// tables that lost records.
std::u16string LostRowsText(const std::vector<Loss>& lost) {
  // A loss that concerns the whole file replaces the list of tables, and a changed file is tested
  // first, so its notice wins when both kinds are present.
  auto any = [&](auto test) { return std::any_of(lost.begin(), lost.end(), test); };
  if (any([](const Loss& loss) { return loss.kind == LossKind::kFileChanged; })) return FileChangedNotice();
  if (any([](const Loss& loss) { return OfAFile(loss.kind); })) return FileCutShortNotice();
  // One table can have many losses; it is named once, at its first place. Losses without a subject
  // add no name, and if there are no others the general sentence is used.
  std::vector<std::u16string> tables;
  for (const Loss& loss : lost)
    if (!loss.subject.empty() && std::find(tables.begin(), tables.end(), loss.subject) == tables.end())
      tables.push_back(loss.subject);
  if (tables.empty()) return u"Part of what describes the tables was lost, so their files may lack records (the log says what).";
  return u"Records of these tables could not be read, so their files lack them in part or in whole (the log names "
         u"the pages):" +
         TableList(tables);
}

}  // namespace

// Failed tables rank above lost rows here, while the message puts lost rows first and then lists
// the failed tables; with both, the caption is "Tables Not Saved".
std::u16string FileSaveCaption(const TaskState& state, bool stopped, bool lost) {
  if (stopped) return u"Save Stopped";
  if (!state.m_arrFailedSaveTables.empty()) return u"Tables Not Saved";
  return lost ? u"Records Missing" : u"Save Complete";
}

std::u16string FileSaveEndMessage(const TaskState& state, const std::u16string& folder, bool stopped,
                                  bool folderNotOpened, const std::vector<Loss>& lost) {
  std::u16string message;
  const bool written = !state.m_arrSavedTables.empty();
  // Files of tables not saved that could not be removed: nothing claims they were.
  const bool left = !state.m_arrTablesWithFilesLeft.empty();
  // Whether the text already gives the folder's path, so that the sentence on files left behind
  // need not repeat it. The branch for lost rows always gives the path and sets this to true.
  bool folderNamed = written;
  if (stopped) {
    // The removal of the interrupted table's parts is claimed only if that table is not among
    // those with files left.
    const auto& leaving = state.m_arrTablesWithFilesLeft;
    if (state.m_strStoppedSaveTable.empty())
      message = u"The save was stopped.";
    else if (std::find(leaving.begin(), leaving.end(), state.m_strStoppedSaveTable) != leaving.end())
      message = u"The save was stopped: the parts of " + state.m_strStoppedSaveTable + u" could not all be removed.";
    else
      message = u"The save was stopped: the parts of " + state.m_strStoppedSaveTable + u" were removed.";
    if (written)
      message += u"\n\nThe tables saved before the stop:" + TableList(state.m_arrSavedTables) +
                 u"\n\nTheir files are in the folder:\n" + folder;
    else
      message += left ? u" No table was saved before the stop."
                      : u" No table was saved before the stop: nothing was written.";
  } else if (!lost.empty()) {
    message = LostRowsText(lost) + u"\n\nThe files hold only the rows that were read; they are in the folder:\n" + folder;
    folderNamed = true;
    if (!state.m_arrFailedSaveTables.empty()) {
      message += u"\n\nThese tables were not saved:";
      for (const TaskState::FailedTable& table : state.m_arrFailedSaveTables)
        message += u"\n" + table.name + u" (" + table.reason + u")";
    }
  } else if (!state.m_arrFailedSaveTables.empty()) {
    message = u"These tables were not saved:";
    for (const TaskState::FailedTable& table : state.m_arrFailedSaveTables)
      message += u"\n" + table.name + u" (" + table.reason + u")";
    // "Nothing was written" is said only when no table was saved and no files were left behind.
    if (written)
      message += u"\n\nThe files of the tables that were saved are in the folder:\n" + folder;
    else
      message += left ? u"\n\nNo table was saved." : u"\n\nNo table was saved: nothing was written.";
  } else {
    message = u"File saved successfully.\n\nThe files are in the folder:\n" + folder;
  }
  if (left)
    message += u"\n\nSome files of the tables that were not saved could not be removed; the log names them" +
               (folderNamed ? std::u16string(u".") : u". They are in the folder:\n" + folder);
  if (folderNotOpened) message += u"\n\nNo file manager could be started to open the folder.";
  return message;
}
