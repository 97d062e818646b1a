// The rules of the date and time, real, float, decimal and numeric types for a value
// that a plain or sparse record keeps among its fixed-length columns.
#pragma once

#include <cstddef>

#include "engine/rows/row_values.h"

class Page;
class CSqlRecoveryTool;

// True when the column's type is one of these; `value` then holds the value's texts read
// at page offset `at`.
bool ReadDateOrNumberValue(const CSqlRecoveryTool& tool, const Page& page, size_t at, const StructColumnInfo& column,
                           ColumnValue& value);

// What these types give when the record was written before the column was added: the
// statement literal ('' for dates, real and float; 0 or NULL for decimal by nullability).
// False for other types.
bool AbsentDateOrNumberLiteral(const StructColumnInfo& column, std::u16string& literal);
