/*
 * Picks the fixed text an export writes in place of a value's own. TypeExportText splits on the
 * value's kind: a read value goes to ValueText, a NOT NULL column beyond the record to AbsentText,
 * and everything else is declined. False means no text was chosen, and `text` is then left as it
 * was.
 */
#include "engine/rows/export_texts.h"

#include "engine/catalogue_records.h"
#include "engine/rows/export_parts.h"

namespace {

// Bit 0 of the status byte marks a NOT NULL column; the other bits are ignored, so 0x09 counts as
// NOT NULL and 0x08 as nullable.
bool NotNull(const StructColumnInfo& column) { return (column.m_byStatus & 1) != 0; }

bool ValueText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat, std::u16string& text) {
  switch (column.m_nTypeId) {
    // Only the exact text "1" gives TRUE; an empty text gives FALSE.
    case sqltype::kBit: text = value.text == u"1" ? u"TRUE" : u"FALSE"; return true;
    case sqltype::kImage: text = saveFormat == SAVE_FORMAT_XLS ? u"<Image>" : u"Image"; return true;
    case sqltype::kVarBinary: text = u"VarBinaryData"; return true;
    case sqltype::kBinary: text = u"BinaryData"; return true;
    case sqltype::kTimestamp: text = u"TimeStamp"; return true;
    default: return false;
  }
}

bool AbsentText(const StructColumnInfo& column, std::u16string& text) {
  switch (column.m_nTypeId) {
    case sqltype::kTinyInt: case sqltype::kSmallInt: case sqltype::kInt: case sqltype::kMoney:
    case sqltype::kTimestamp:
      text = NotNull(column) ? u"0" : u"NULL";
      return true;
    case sqltype::kBit: text = u"NULL"; return true;
    case sqltype::kBigInt: case sqltype::kSmallMoney: case sqltype::kImage: case sqltype::kBinary:
      // True with an empty text is an answer in itself: the cell stays empty, unlike false, which
      // leaves the choice to the caller.
      text.clear();
      return true;
    case sqltype::kVarBinary: text = u"VarBinaryData"; return true;
    case sqltype::kUniqueIdentifier: text = u"00000000-0000-0000-0000-000000000000"; return true;
    default: return false;
  }
}

}  // namespace

bool TypeExportText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat, std::u16string& text) {
  if (value.kind == ValueKind::kValue) return ValueText(column, value, saveFormat, text);
  // A nullable column beyond the record is NULL, which the frame writes.
  if (value.kind == ValueKind::kAbsent) return NotNull(column) && AbsentText(column, text);
  return false;
}
