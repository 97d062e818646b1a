// The ends of every data file of a database, each checked as the selected file is: cut
// short, longer than its header records, or with a header whose size disagrees while no
// used page is missing. The selected file is said before its catalogue is read (a cut can
// take the catalogue with it); the secondary files once they are found.
#pragma once

#include <string>
#include <vector>

#include "engine/app_state.h"

struct FileEndNote {
  std::u16string line;    // for the log (the cut-short ones also for the closing notices)
  bool cutShort = false;
};

// The secondary files of m_arrNdfFiles (file id 3 and up) that have something to say, in
// list order, each line naming its file.
std::vector<FileEndNote> SecondaryFileEnds(const AppState& app);

// Whether a data file of the database is cut short: the selected file, or one of
// m_arrNdfFiles.
bool AnyDataFileCutShort(const AppState& app);
