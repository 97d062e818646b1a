// The losses met while the catalogue is read, each said once in the log and recorded in
// the ledger (AppState::m_losses) with that same line: a resumed repair says it again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalogue_records.h"
#include "engine/loss_ledger.h"

class CSqlRecoveryTool;
class Page;

// Says `line` and records the loss, unless the ledger holds it already (another reader
// met the same page); then says nothing. `fileId` 0 or `page` -1: not known.
void SayCatalogueLoss(CSqlRecoveryTool& tool, LossKind kind, const std::u16string& subject, uint16_t fileId,
                      int64_t page, const std::u16string& line);

// A page of the catalogue that is lost, said once. Its rows are recorded as lost
// (kCatalogueRows) when `keep`; not for a page that lies past a file's end, which the
// file's cut stands for and which a file put back whole no longer lacks, nor for a page of
// the definitions' texts, whose definitions the text reader records by name.
void SayCataloguePageLost(CSqlRecoveryTool& tool, uint16_t fileId, int64_t page, const std::u16string& line, bool keep);

// Records the loss without saying it: `line` was said already.
void RecordCatalogueLoss(CSqlRecoveryTool& tool, LossKind kind, const std::u16string& subject, uint16_t fileId,
                         int64_t page, const std::u16string& line);

// The previous and next links of the pages a walk over a catalogue page list read. A page
// one of them links to that the list does not hold, and that cannot be read or whose
// header is not of the linking page's table (a damaged page, one past a cut file's end),
// held rows of the catalogue that are lost. Only links of pages in use are followed.
class CatalogueLinks {
 public:
  void Note(const Page& page);
  // Says each such page once (the ledger remembers which were said).
  void SayLostPages(CSqlRecoveryTool& tool, const std::vector<StructFilePages>& listed) const;

 private:
  using Key = std::pair<uint16_t, int64_t>;  // file id, page number
  struct Links {
    Key prev, next;  // page number 0: none
    uint16_t typeWord = 0;
    uint32_t objectId = 0;
  };
  // Whether the page's chain reaches it: a link of it is an end or is linked back. A page
  // its table left keeps stale links, which prove nothing.
  bool Chained(const Key& page, const Links& links) const;
  std::map<Key, Links> read_;
};

// Tables whose columns are fewer than their rows hold: the rest of each row is lost. Each
// is said by name and recorded. What the rows hold is told by the rowset columns (2005 and
// later; read from m_arrRowsetColumnPages, so before ReadRowsetColumnRows empties it), else,
// where the chain shows a lost page of the column table that may have held the table's
// column rows, by the column count of its first record. Tables with no column at all are
// LogTablesWithoutColumns's. Needs the tables' rowsets and IAM chains.
class ColumnPageChain;
void SayColumnsCut(CSqlRecoveryTool& tool, const ColumnPageChain& chain);

// The catalogue reader found no catalogue: nothing of the database can be listed. Nothing
// is said after a stop.
void SayCatalogueLost(CSqlRecoveryTool& tool);

// Forgets the losses an earlier reading of the catalogue recorded: a new attempt finds
// its own. The losses found again on every reading (file ends) stay.
void ForgetCatalogueLosses(LossLedger& ledger);
