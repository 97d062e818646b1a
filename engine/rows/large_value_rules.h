// The rules of the types whose values may live outside the record (text, ntext, image,
// varbinary, varchar and nvarchar kept off the row) and of the remaining fixed-length
// types binary, uniqueidentifier and timestamp, for the plain record decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rows/row_values.h"
#include "engine/scan/page.h"

class CSqlRecoveryTool;

// A variable-length value as the record holds it: its stored bytes, and whether they are a
// pointer to data kept outside the record.
struct StoredVariableValue {
  const uint8_t* bytes;
  size_t count;
  bool complex;
};

// text (35) and ntext (99): a pointer or root the record holds, or the value itself.
void ReadTextValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const ColumnPlace& place,
                   ColumnValue& value);
// varchar and nvarchar values kept off the row (the stored bytes are their root).
void ReadOffRowCharacterValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const ColumnPlace& place,
                              ColumnValue& value);
// image (34) and varbinary (165).
void ReadImageValue(const StoredVariableValue& stored, ColumnValue& value);
void ReadVarBinaryValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, ColumnValue& value);

// CLR (240) and xml (241) values kept off the row: their bytes are collected from the
// text pages and given to the type's rule.
void ReadOffRowClrOrXmlValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const StructColumnInfo& column,
                             ColumnValue& value);

// binary (173), uniqueidentifier (36) and timestamp (189) at page offset `at`; false for
// any other type.
bool ReadFixedBinaryValue(const Page& page, size_t at, const StructColumnInfo& column, ColumnValue& value);
// A binary value of the given bytes.
void SetBinaryValue(const uint8_t* bytes, size_t count, ColumnValue& value);
// A timestamp value: its stored bytes are not carried over; `grid` is what the grid shows.
void SetTimestampValue(const char16_t* grid, ColumnValue& value);

// While it lives, the walks of the tool's large values name `column` as the one the value
// belongs to (a lost part is said with its column).
class LargeValueColumn {
 public:
  LargeValueColumn(CSqlRecoveryTool& tool, const StructColumnInfo& column);
  ~LargeValueColumn();
  LargeValueColumn(const LargeValueColumn&) = delete;
  LargeValueColumn& operator=(const LargeValueColumn&) = delete;

 private:
  CSqlRecoveryTool& tool_;
  const StructColumnInfo* before_;
};

// The statement literal of one of these types when the record does not reach the column;
// false for any other type.
bool AbsentLargeValueLiteral(const StructColumnInfo& column, std::u16string& literal);
