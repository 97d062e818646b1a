// The export texts that a type gives in place of its value's own text: bit as TRUE or
// FALSE, binary values by their kind, timestamp by name, and what a column that a record
// does not reach (added after the record was written) exports.
#pragma once

#include <cstdint>
#include <string>

#include "engine/rows/row_values.h"

// Types whose read values export as a text of their own (bit, the binary types,
// timestamp) instead of the value's text.
inline bool HasOwnExportText(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kBit: case sqltype::kImage: case sqltype::kVarBinary: case sqltype::kBinary:
    case sqltype::kTimestamp:
      return true;
    default:
      return false;
  }
}

// True when the column's type has its own export text for this value, put in `text`.
// `saveFormat` is the export's format (CSV, HTML, XLS).
bool TypeExportText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat, std::u16string& text);
