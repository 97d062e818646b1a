// Saving rows into files: each table into part files of at most 5000 rows, CSV, HTML or
// XLS, named after the table and the part number in the export folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/rows/row_values.h"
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

// The part files of one table. Open part 0 with OpenFirstPart, hand it to the row driver
// as its row output in ROW_MODE_SAVE, then CloseLastPart.
class CExportParts : public RowOutput {
 public:
  CExportParts(CSqlRecoveryTool& tool, const StructTableInfo& table);
  ~CExportParts() override;
  CExportParts(const CExportParts&) = delete;
  CExportParts& operator=(const CExportParts&) = delete;

  // Part 0 of the chosen format; 1 when it was created.
  int OpenFirstPart();
  void CloseLastPart();

  bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) override;
  // One row of export texts into the open part, starting a new part every 5000 rows.
  void WriteExportRow(const std::vector<std::u16string>& values);

  int OpenCsvPart();
  void CloseCsvPart();
  int OpenHtmlPart();
  void CloseHtmlPart();
  int OpenXlsPart();
  void SaveXlsPart();

  // The file of the current part: folder, table name, "_", part number, extension. Path
  // separators in the table name become "_": a name read from a damaged file must not
  // lead the file elsewhere.
  std::u16string PartPath(const char16_t* extension) const;

 private:
  int PartNotCreated(const char16_t* extension);
  void Write(const std::string& bytes);
  void WriteUtf16(const std::u16string& text);

  CSqlRecoveryTool& tool_;
  const AppState& app_;
  const StructTableInfo& table_;
  std::FILE* file_ = nullptr;
  bool writeFailed_ = false;
  int64_t rowsWritten_ = 0;
  platform::XlsWorkbook workbook_;
  bool xlsOpen_ = false;
};
