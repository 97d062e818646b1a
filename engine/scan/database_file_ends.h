// The ends of every data file of a database, each judged as the selected file is: cut
// short, longer than its header records, or with a header whose size disagrees while no
// used page is missing. A page that the reading needed and that lies past a file's end
// (see NeededPages) proves a cut, whatever a damaged header or damaged maps say, unless
// the file's header records a size the file holds whole: then what named the page is what
// is damaged. A cut the header or maps show is said before the catalogue is read (a cut
// can take the catalogue with it); every other line once the catalogue said what it needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/scan/file_header.h"

struct FileEndNote {
  std::u16string line;  // for the log (the cut-short ones also for the closing notices)
  bool cutShort = false;
  uint16_t fileId = 0;  // 1 the selected file
};

// `end` as the pages the reading needed show it: a needed page past the end raises what is
// missing to that page at least (to the header's size when it records more).
FileEnd WithNeededPages(FileEnd end, std::optional<int64_t> farthestNeededPage);

// Whether page `pageNumber`, needed past the end of this data file, proves the file cut
// short, by the same rule as WithNeededPages (else the header records a size the file holds
// whole, or the maps mark the page free, and what named the page is damaged or stale).
bool PagePastEndProvesCut(const AppState& app, uint16_t fileId, int64_t pageNumber);

// The selected file's end from its header and maps alone, before its catalogue is read.
FileEndNote SelectedFileEndBeforeCatalogue(const AppState& app);

// Every data file that has something to say, the selected file first, then the secondary
// files of m_arrNdfFiles (file id 3 and up) in list order, each line naming its file.
std::vector<FileEndNote> DataFileEnds(const AppState& app);
// Only the secondary files of DataFileEnds.
std::vector<FileEndNote> SecondaryFileEnds(const AppState& app);

// Whether a data file of the database is cut short: the selected file, or one of
// m_arrNdfFiles. The one gate of the exit codes, the task's failure and the notices.
bool AnyDataFileCutShort(const AppState& app);
