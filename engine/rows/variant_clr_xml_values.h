// The rules of sql_variant, CLR (hierarchyid, geometry, geography) and xml columns: what
// each becomes in the grid, in an INSERT statement and in an export part, once the
// decoder has located the value's bytes. The plain, sparse and compressed decoders share
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/rows/row_values.h"

class CSqlRecoveryTool;

// A sql_variant value given by its literal (see SqlVariantLiteral): grid and export text
// are the literal itself, the statement gets '' when it is empty.
void SetSqlVariantValue(std::u16string literal, ColumnValue& value);

// The text of a CLR column by its user type: "HierarchyID Data", "Geometry Data",
// "Geography Data", or empty for another user type.
std::u16string ClrTypeText(const StructColumnInfo& column);
// A CLR value held in the record: `bytes` are its stored bytes; the statement gets them
// as a binary literal, cut to the column's largest in-row length. An empty value is 0x,
// which a hierarchyid column reads as its root.
void SetClrValue(const StructColumnInfo& column, std::span<const uint8_t> bytes, ColumnValue& value);

// An xml value from its stored binary XML bytes (in the row, or collected from its
// off-row fragments): the grid shows "<XML>", the export part "XML", the statement the
// text as a literal.
void SetXmlValue(const CSqlRecoveryTool& tool, std::span<const uint8_t> bytes, ColumnValue& value);
// The grid of the sparse decoder shows the first 30 characters of the text instead.
void ShowXmlTextInGrid(ColumnValue& value);

// What these types give when the record was written before the column was added: the
// statement literal and the export text. False for other types.
bool AbsentVariantClrXmlTexts(const StructColumnInfo& column, std::u16string& literal, std::u16string& exportText);
