// The definition text of a column of the 2005-and-later catalogue, as the tree shows it.
#pragma once

#include <string>

struct StructColumnInfo;

struct ColumnTextOptions {
  bool version2005 = true;        // a maximum length of 0xFFFF means (max)
  bool serverVersion2000 = false; // (max) columns are written with their in-row length
  bool vectorForm = true;         // varbinary of another user type is a vector column
  // The form of the 7.0/2000 column readers: no sparse, column-set, computed or CLR-type
  // parts, and the time types without their scale.
  bool plainForm = false;
};

// Type with length or precision and scale, identity, SPARSE, ROWGUIDCOL, column set and
// NULL / NOT NULL, "Computed, " in front of a computed column. One builder serves both
// layouts (CSqlRecoveryTool::FormatColumnType is its plain form).
std::u16string ColumnDefinitionText2005(const StructColumnInfo& column, const ColumnTextOptions& options);
