// What the reading lost, each loss recorded once where it was met: the one record every
// verdict reads (the exit codes, the save's closing line, the worker's reason, the Repair
// Complete notice). A verdict never reads the log: a line says a loss, the ledger keeps it.
// Recorded from any thread: the row walks run on several.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

enum class LossKind : uint8_t {
  // Found while the catalogue is read; kept beside the saved scan for a resumed repair.
  kCatalogueRows = 1,  // rows of a damaged catalogue page: what they described may be missing
  kColumnRows,         // a table's column rows are lost: it has no column list at all
  kColumnsCut,         // a table's columns are fewer than its rows hold: the rest of each row is lost
  kColumnNames,        // a table's columns were rebuilt without their names
  kDefinition,         // a definition's text is lost (its pages could not be read)
  kDefinitionCut,      // a definition's text ends at a NUL character: what follows it is lost
  kCatalogueLost,      // no catalogue could be read at all
  // Judged afresh on every reading: the files as they are now, the rows as read now.
  kFileAbsent = 32,    // a secondary file the catalogue lists is not there
  kFileEmpty,          // a secondary file holds no page
  kFileShort,          // a secondary file holds less than its header page
  kFileCut,            // a data file is cut short: the pages it lost are missing
  kFileChanged,        // a data file changed while it was read
  kTablePages,         // pages of a table whose rows could not be read (damage)
  kTablePagesCut,      // pages of a table that lay in the missing part of a file
  kTableInFile,        // a table whose pages lie in a secondary file that is absent, empty or short
  kLargeValue,         // part of a large value is lost
};

// Whether a loss of this kind is kept beside the saved scan: what the catalogue's reading
// found. The rest is found again on every reading.
bool KeptAcrossResume(LossKind kind);
// Whether a loss of this kind costs rows of tables (else it costs a definition only).
bool CostsRows(LossKind kind);
// Whether a loss of this kind is of a whole data file rather than of one table or object.
bool OfAFile(LossKind kind);

struct Loss {
  LossKind kind = LossKind::kTablePages;
  std::u16string subject;  // the table's display name or the object's name; empty for a whole file
  std::u16string file;     // the data file's name, where known
  int64_t page = -1;       // the page in that file, where known
  std::u16string line;     // what the log said of it: said again when a resumed repair replays it

  // One loss is recorded once, whoever met it again.
  bool SameAs(const Loss& other) const {
    return kind == other.kind && subject == other.subject && file == other.file && page == other.page;
  }
};

// Holds at most kKeptPerSubject losses of one kind and subject (a table with every page
// damaged stays small); the rest are counted.
class LossLedger {
 public:
  static constexpr size_t kKeptPerSubject = 50;

  // Adds `loss` unless the same loss is recorded already.
  void Record(Loss loss);
  // Every loss held, in the order met.
  std::vector<Loss> All() const;
  // How many losses of this kind and subject were met, those past kKeptPerSubject included.
  int64_t Count(LossKind kind, const std::u16string& subject) const;
  bool Empty() const;
  // Forgets every loss (a new database), or only those of the kinds found again on every
  // reading (a new reading of the same catalogue).
  void Clear();
  void ClearFoundAgain();
  // The losses kept across a resume (KeptAcrossResume), to be written beside the saved scan.
  std::vector<Loss> Kept() const;

 private:
  using Key = std::tuple<LossKind, std::u16string, std::u16string, int64_t>;
  using Subject = std::pair<LossKind, std::u16string>;

  mutable std::mutex mutex_;
  std::vector<Loss> losses_;
  std::set<Key> seen_;
  std::map<Subject, int64_t> counts_;
};
