// Where a save into files writes: a new folder named after the local time inside the
// destination folder, so that no save overwrites an earlier one.
#pragma once

#include <string>
#include <vector>

#include "desktop/tasks/recover_thread.h"
#include "engine/loss_ledger.h"

// "MM-DD-YYYY at hh.mm.ss.ms"; the milliseconds have at least two digits.
std::u16string ExportFolderName(unsigned month, unsigned day, unsigned year, unsigned hour, unsigned minute,
                                unsigned second, unsigned millisecond);
// The name for the current local time.
std::u16string ExportFolderNameNow();

// The proposed destination: `folder` with one trailing separator, the database file's
// name without its last four characters (".mdf"), and a separator.
std::u16string DestinationPathFor(const std::u16string& folder, const std::u16string& databaseFileName);

// `path` with exactly one trailing separator (an empty path becomes the separator alone).
std::u16string WithOneTrailingSeparator(std::u16string path);

// Creates the time-stamped folder with its missing parents inside `destination` and
// returns it with a trailing separator. A folder that cannot be created is not reported
// here: each part file that cannot be created is logged by the export itself.
std::u16string CreateExportFolder(const std::u16string& destination);

// Removes `folder` when it holds nothing (a save that wrote no file); true when it did.
bool RemoveFolderIfEmpty(const std::u16string& folder);

// The closing message of a save into files, naming only what was written: saved whole,
// the tables not saved with their reasons, or after a stop the table it cut short (its
// parts were removed) and the tables saved before it; `folder` is named when it holds
// files; files of tables not saved that could not be removed are said to stay.
// `folderNotOpened`: the user asked to have the folder opened and no file manager could
// open it. `lost`: what the reading lost of the saved tables' rows (the ledger's): the
// files hold only what was read, and the message says what is missing.
std::u16string FileSaveEndMessage(const TaskState& state, const std::u16string& folder, bool stopped,
                                  bool folderNotOpened, const std::vector<Loss>& lost = {});
// Its caption: "Save Stopped"; "Tables Not Saved" only when a table was not saved; "Records
// Missing" when every table was saved but the reading lost rows of them; else "Save Complete".
std::u16string FileSaveCaption(const TaskState& state, bool stopped, bool lost);
