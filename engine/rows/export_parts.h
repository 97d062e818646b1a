// Saving rows into files: each table into part files of at most 5000 rows, CSV, HTML or
// XLS, named after the table and the part number in the export folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/rows/row_values.h"
#include "platform/part_syncs.h"
#include "platform/xls_workbook.h"

class CSqlRecoveryTool;
struct AppState;

constexpr uint8_t SAVE_FORMAT_SERVER = 1;
constexpr uint8_t SAVE_FORMAT_CSV = 2;
constexpr uint8_t SAVE_FORMAT_HTML = 3;
constexpr uint8_t SAVE_FORMAT_XLS = 4;
constexpr int64_t EXPORT_ROWS_PER_PART = 5000;

// The export text of a decoded column in an export of `saveFormat`: its value, "NULL",
// what its type exports in place of the value, or what a column without a stored value
// shows.
std::u16string ExportText(const StructColumnInfo& column, const ColumnValue& value,
                          uint8_t saveFormat = SAVE_FORMAT_CSV);
// The same without a copy: a view of the value's own text or of a constant; `scratch`
// holds the texts that are made on the spot. Valid while both live unchanged.
std::u16string_view ExportTextView(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat,
                                   std::u16string& scratch);

// The file names of one save into files: each table gets names of its own whatever its
// name holds (two names that come out alike, such as "ab/cde" and "ab_cde", or the
// schema "a.b" with the table "c" and the schema "a" with the table "b.c", or two names
// that differ only in letter case, which some file systems take as one), and every name
// fits the folder's file system.
class ExportFileNames {
 public:
  // The start of the part files' names of the table `displayName` in `folder`: the name
  // with its line breaks written out ("_x000D_" and the like, as in statements), made safe
  // for a file name, cut so that the longest part name fits, then, when that is
  // taken already in this save, " (2)", " (3)" and so on.
  std::u16string Reserve(const std::u16string& folder, const std::u16string& displayName);

 private:
  std::unordered_set<std::u16string> taken_;  // in lower case
};

// The part files of one table. Open part 0 with OpenFirstPart, hand it to the row driver
// as its row output in ROW_MODE_SAVE, then CloseLastPart. The parts are written under
// temporary names (the part's name and ".part") and given their own names only when the
// table's every part has been written, closed and synced to the disk: parts that carry a
// part's name are always complete. Each closed part goes to the disk while the next one is
// written; the table's end waits for the last ones, syncs the file system once, then names
// the parts and syncs the folder.
class CExportParts : public RowOutput {
 public:
  // `names` keeps the names of a save of several tables apart; without it the table's
  // name is taken as it is made safe.
  CExportParts(CSqlRecoveryTool& tool, const StructTableInfo& table, ExportFileNames* names = nullptr);
  ~CExportParts() override;
  CExportParts(const CExportParts&) = delete;
  CExportParts& operator=(const CExportParts&) = delete;

  // Part 0 of the chosen format; 1 when it was created.
  int OpenFirstPart();
  // Closes the last part; when every part was written, closed and synced, gives each its
  // own name, syncs the folder and returns 1. Otherwise the table is not saved: its parts
  // are removed, under whichever name each has, those named already included, and 0
  // returned (Failure says why; it was logged). A folder that cannot be synced after the
  // renames is logged; the table is saved all the same.
  int CloseLastPart();
  // A save stopped inside this table: its parts are removed, none keeps a part's name.
  void DiscardParts();
  bool Failed() const { return failed_; }
  const std::u16string& Failure() const { return failure_; }
  // How many files of a table not saved could not be removed (a folder made read-only, a
  // failing disk): they stay, and one log line names them and the folder.
  size_t FilesLeft() const { return filesLeft_; }

  bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) override;
  // One row of export texts into the open part, starting a new part every 5000 rows.
  void WriteExportRow(const std::vector<std::u16string>& values);

  // A row in the bytes of the part's format (CSV: its UTF-8 line; HTML: its UTF-16LE
  // table row; XLS: its cell texts), appended to `out`. Reads nothing but its arguments
  // and the save format: safe on any thread.
  void EncodeRow(const RecordPlan& plan, const std::vector<ColumnValue>& values, std::string& out) const override;
  // One row made by EncodeRow (exactly one) into the open part, starting a new part every
  // 5000 rows. WriteRow is EncodeRow and this, so rows encoded elsewhere give the same parts.
  bool WriteEncodedRow(std::string_view row) override;
  bool TakesEncodedRows() const override { return true; }
  // CSV and HTML rows go into the open part in one piece up to each part's end.
  size_t WriteEncodedRows(std::string_view rows, const std::vector<size_t>& rowEnds) override;

  int OpenCsvPart();
  void CloseCsvPart();
  int OpenHtmlPart();
  void CloseHtmlPart();
  int OpenXlsPart();
  void SaveXlsPart();

  // The file of the current part: folder, table name, "_", part number, extension. Path
  // separators in the table name become "_": a name read from a damaged file must not
  // lead the file elsewhere. The part is written under this name and ".part".
  std::u16string PartPath(const char16_t* extension) const;

 private:
  // Creates the current part's file under its temporary name; false (logged) when it
  // cannot be created.
  bool CreatePartFile(const char16_t* extension);
  // The table is not saved: the first reason is logged and kept; nothing more is written.
  void Fail(const std::u16string& what, const std::u16string& path, const std::u16string& reason);
  // Removes every part; what cannot be removed is logged.
  void RemoveParts();
  // A part that could not be removed: its number, whether it has its own name, and why.
  struct LeftFile {
    size_t part;
    bool named;
    int error;
  };
  void LogFilesLeft(const std::vector<LeftFile>& left);
  // An XLS part holds 256 columns and texts of 65,535 characters: what does not fit is
  // logged once per table and column.
  void NoteXlsText(uint32_t column, size_t length);
  void Write(std::string_view bytes);
  void WriteUtf16(std::u16string_view text);
  // Hands the buffered bytes of the open part to its file.
  void Flush();
  void CloseFile();
  // Saves the full part and opens the next when this row starts one; the row's line in
  // the part's sheet (line 0 holds the column names).
  uint32_t StartXlsRow();

  CSqlRecoveryTool& tool_;
  const AppState& app_;
  const StructTableInfo& table_;
  std::u16string base_;         // the file names' start
  std::FILE* file_ = nullptr;
  std::u16string openPart_;     // the part being written (its own name)
  // Every part created, by its own name, and the file it is, so that the clean-up finds it
  // whichever name it has.
  struct PartFile {
    std::u16string path;
    uint64_t device = 0;
    uint64_t inode = 0;
  };
  std::vector<PartFile> parts_;
  platform::PartSyncs syncs_;   // the closed parts on their way to the disk
  size_t partsNamed_ = 0;       // of those, how many carry their own name already
  size_t filesLeft_ = 0;
  bool finished_ = false;       // named or removed
  bool failed_ = false;
  std::u16string failure_;
  std::vector<std::u16string> columnNames_;
  std::vector<bool> textCutLogged_;
  int64_t rowsWritten_ = 0;
  platform::XlsWorkbook workbook_;
  bool xlsOpen_ = false;
  // Bytes of the open part not yet written: parts are written in large pieces.
  std::string buffer_;
  std::string encoded_;
  std::u16string cellText_;
};
