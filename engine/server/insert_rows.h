// Saving rows into the destination server: each decoded record becomes one INSERT
// statement naming the columns that got a literal. The row driver hands the records over
// in ROW_MODE_SAVE; a row the server refuses is left out and counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/rows/row_values.h"

class CSqlRecoveryTool;

// The statement literal of a decoded value of `column`; nullopt when the column stays out
// of the statement (computed and timestamp columns, types without a rule).
std::optional<std::u16string> SqlLiteral(const StructColumnInfo& column, const ColumnValue& value);

// The table that receives the rows: the table's bracketed name, with the "_$$dup" suffix
// of m_strDestTableName when a live database made the table take another name.
std::u16string InsertTarget(const CSqlRecoveryTool& tool, const StructTableInfo& table);

class CServerRowOutput : public RowOutput {
 public:
  CServerRowOutput(CSqlRecoveryTool& tool, const StructTableInfo& table);
  ~CServerRowOutput() override;
  CServerRowOutput(const CServerRowOutput&) = delete;
  CServerRowOutput& operator=(const CServerRowOutput&) = delete;

  // Runs the row's INSERT; true when the server took it. A lost connection is reopened
  // for the next row; this row is not sent again. A row with a value that cannot be sent
  // (its file cannot be written) is not sent at all and counts as refused.
  bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) override;
  // The end of the table: identity inserts off again, one log line for refused rows.
  void Finish();

  std::u16string InsertStatement(const RecordPlan& plan, const std::vector<ColumnValue>& values);
  const std::u16string& Target() const { return target_; }
  int64_t RefusedRows() const { return refused_; }
  const std::u16string& FirstRefusal() const { return firstRefusal_; }

  // The most bytes a binary value may have to go inside a statement as a literal; a
  // larger one goes through a file that the server reads (OPENROWSET BULK).
  static constexpr size_t kLargestInlineValue = 16u << 20;

 private:
  std::u16string BinaryLiteral(const StructColumnInfo& column, const ColumnValue& value);
  std::u16string BinaryFileLiteral(const StructColumnInfo& column, const ColumnValue& value);
  std::u16string FileStreamLiteral(const StructColumnInfo& column, const std::u16string& path);
  // The bytes of a value kept on text pages: inline up to the limit, else into a file.
  std::u16string LargeValueLiteral(const StructColumnInfo& column, const ColumnValue& value);
  // The path of the record's next value file; empty when there is no large-value folder.
  std::u16string NextValueFile();
  // A value that cannot be sent: the row is not sent; the reason names table, column and row.
  std::u16string Unsendable(const StructColumnInfo& column, const std::u16string& why);
  void RemoveValueFiles();

  CSqlRecoveryTool& tool_;
  const StructTableInfo& table_;
  std::u16string target_;
  bool identityOn_ = false;
  bool finished_ = false;
  int64_t refused_ = 0;
  int64_t rowNumber_ = 0;  // the row being written, counted from 1 in walk order
  int fileCounter_ = 0;    // numbered value files of the current record
  std::vector<std::u16string> valueFiles_;  // the files of the current record
  std::u16string unsendable_;  // why the current record cannot be sent
  std::u16string firstRefusal_;
};
