// The ends of every data file of a database, each judged as the selected file is: cut
// short, longer than its header records, or with a header whose size disagrees while no
// used page is missing. A page that the reading needed and that lies past a file's end
// (see NeededPages) proves a cut, whatever a damaged header or damaged maps say, unless
// the file's header records a size the file holds whole: then what named the page is what
// is damaged. A cut the header or maps show is said before the catalogue is read (a cut
// can take the catalogue with it); every other line once the catalogue said what it needs.
// Each cut, and each secondary file the database lists that cannot be read at all, is
// recorded in the ledger (m_losses) where it is judged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/scan/file_header.h"

class CSqlRecoveryTool;

struct FileEndNote {
  std::u16string line;  // for the log (the cut-short ones also for the closing notices)
  bool cutShort = false;
  uint16_t fileId = 0;  // 1 the selected file
  std::u16string fileName;
  int64_t firstMissingPage = -1;  // of a cut: the first page the file does not hold whole
};

// `end` as the pages the reading needed show it: a needed page past the end raises what is
// missing to that page at least (to the header's size when it records more). A page an IAM
// page in use maps proves the cut whatever the maps say; a link proves it only where the
// maps do not mark it free (see NeededBy).
FileEnd WithNeededPages(FileEnd end, std::optional<int64_t> farthestMapped,
                        std::optional<int64_t> farthestLinked = std::nullopt);

// Whether page `pageNumber`, needed past the end of this data file, proves the file cut
// short, by the same rule as WithNeededPages (else the header records a size the file holds
// whole, or the page is a link the maps mark free, and what named the page is damaged or
// stale).
bool PagePastEndProvesCut(const AppState& app, uint16_t fileId, int64_t pageNumber, NeededBy by);

// Every data file that has something to say, the selected file first, then the secondary
// files of m_arrNdfFiles (file id 3 and up) in list order, each line naming its file. A
// secondary file that holds no whole page is left to LostSecondaryFiles.
std::vector<FileEndNote> DataFileEnds(const AppState& app);

// A secondary data file the reading cannot read at all: absent, empty (kFileEmpty), or
// shorter than its header page (kFileShort).
struct LostFile {
  LossKind kind = LossKind::kFileAbsent;
  uint16_t fileId = 0;
  std::u16string name;  // the file's own name
  std::u16string line;
  std::u16string what;  // "absent", "empty", …: how a table's line says it
};
// The secondary data files the file list names (m_arrNdfFileInfo) that no file of the
// folder answers to, and those of m_arrNdfFiles that are absent, empty or short now.
std::vector<LostFile> LostSecondaryFiles(const CSqlRecoveryTool& tool);

// Judges the ends of the data files as the pages needed so far show them: records each cut
// (kFileCut) and each lost secondary file (kFileAbsent, kFileEmpty, kFileShort) with every
// table whose pages lie in it (kTableInFile), and says each that was not said yet. What a
// verdict calls when the reading may have needed more pages since the ends were said (rows
// read past a file's end).
void RecordDataFileEnds(CSqlRecoveryTool& tool);
