// varbinary values kept as FILESTREAM: the record holds a pointer that names a file in the
// column's folder below the table's folder in the database's FILESTREAM folder; the value
// is the file's contents, never the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rows/row_values.h"

class CSqlRecoveryTool;

// The column's values are FILESTREAM pointers (the 2008-and-later layout).
bool IsFileStreamColumn(const CSqlRecoveryTool& tool, const StructColumnInfo& column);

// The file name a FILESTREAM pointer gives ("%08x-%08x-%04x"); empty when the pointer is
// too short to hold one.
std::u16string FileStreamFileName(const uint8_t* pointer, size_t count);

// Sets `value` to the file the pointer names: `value.file` holds its path and the grid
// text is the varbinary's. A file that cannot be found or opened gives the placeholder
// (NULL for a statement) and a log line with the path it looked for.
void ReadFileStreamValue(CSqlRecoveryTool& tool, const StructTableInfo& table, const StructColumnInfo& column,
                         const uint8_t* pointer, size_t count, ColumnValue& value);
