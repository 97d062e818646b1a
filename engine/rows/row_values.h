// What the record decoders make of one record: one value per column of the table, in
// column order, each with its kind (read, NULL, absent, empty, computed, stored nowhere). The
// mode of the row driver decides where the values go: the grid text for a preview, a
// RowOutput for a save (INSERT statement or export part).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/large_values.h"

struct StructColumnInfo;
struct StructTableInfo;

constexpr uint8_t ROW_MODE_COUNT = 1;    // test the status byte of every record and count
constexpr uint8_t ROW_MODE_PREVIEW = 2;  // decode records and send each row to the grid
constexpr uint8_t ROW_MODE_SAVE = 3;     // decode records and hand them to the row output
// Stands for the page's type-flag byte where a driver never reads it.
constexpr uint8_t PAGE_FLAGS_UNKNOWN = 0xFF;

// SQL Server system type ids, as the column records hold them.
namespace sqltype {
constexpr uint8_t kImage = 34;
constexpr uint8_t kText = 35;
constexpr uint8_t kUniqueIdentifier = 36;
constexpr uint8_t kDate = 40;
constexpr uint8_t kTime = 41;
constexpr uint8_t kDateTime2 = 42;
constexpr uint8_t kDateTimeOffset = 43;
constexpr uint8_t kTinyInt = 48;
constexpr uint8_t kSmallInt = 52;
constexpr uint8_t kInt = 56;
constexpr uint8_t kSmallDateTime = 58;
constexpr uint8_t kReal = 59;
constexpr uint8_t kMoney = 60;
constexpr uint8_t kDateTime = 61;
constexpr uint8_t kFloat = 62;
constexpr uint8_t kSqlVariant = 98;
constexpr uint8_t kNText = 99;
constexpr uint8_t kBit = 104;
constexpr uint8_t kDecimal = 106;
constexpr uint8_t kNumeric = 108;
constexpr uint8_t kSmallMoney = 122;
constexpr uint8_t kBigInt = 127;
constexpr uint8_t kVarBinary = 165;
constexpr uint8_t kVarChar = 167;
constexpr uint8_t kBinary = 173;
constexpr uint8_t kChar = 175;
constexpr uint8_t kTimestamp = 189;
constexpr uint8_t kNVarChar = 231;
constexpr uint8_t kNChar = 239;
constexpr uint8_t kUdt = 240;
constexpr uint8_t kXml = 241;
}  // namespace sqltype

// Types whose values a plain record keeps in its variable-length part.
bool IsVariableLengthType(uint8_t typeId);

enum class ValueKind : uint8_t {
  kValue,          // read from the record: `text` holds it
  kNull,           // the record's null bitmap marks the column
  // The record does not reach the column (beyond its columns or its fixed data): the
  // column was added after the record was written. NULL, or for a NOT NULL column the
  // default its type gives.
  kAbsent,
  // A variable-length value the record does not store while its null bit is clear: the
  // server reads it as empty ('' or 0x).
  kEmpty,
  kComputed,       // a computed column, or the sparse column set: nothing is stored
  kStoredNowhere,  // the catalogue gives the column no place in the record
  // The value itself is NULL: a NULL descriptor of a compressed record, a sparse column
  // that its record does not hold, a value that cannot be rebuilt from its page. The grid
  // shows "NULL"; a statement gets NULL, or the column's default when it is NOT NULL.
  kNullValue,
};

// One column of a decoded record. For kValue, `text` is the value's own text: decimal
// digits for numbers, "1" or "0" for bit, the characters of a string; each output form
// (grid, statement literal, export) is made from it.
struct ColumnValue {
  ValueKind kind = ValueKind::kValue;
  std::u16string text;
  // Where a type's grid text or statement literal is not made from `text` (float in the
  // grid, dates in ISO form for a server), the rule sets them here.
  std::u16string grid;
  std::u16string literal;
  // Binary values (binary, varbinary, image): the bytes the record holds, or, for a value
  // kept on text pages, the trees that hold it in value order. Their bytes are read only
  // when wanted, through CSqlRecoveryTool::WalkLargeValue, so that a preview reads none
  // and a save streams them. An empty binary value has neither and the literal "0x".
  std::vector<uint8_t> bytes;
  std::vector<LobLink> links;
  // A FILESTREAM value: the path of the file that holds it (read only when saved).
  std::u16string file;
};

// Where a column lies in a plain record, worked out once per table from the catalogue.
struct ColumnPlace {
  const StructColumnInfo* column = nullptr;
  bool variable = false;       // located through the variable-column entries
  uint16_t place = 0;          // fixed: byte offset in the record; variable: 1-based ordinal
  uint16_t nullPosition = 0;   // 1-based bit of the null bitmap; 0: none
  unsigned codePage = 0;       // char, varchar and text: the code page of the value's collation
};

// The columns of one table in list order, with their places. The catalogue records are
// only read: the encoded variable-column places are translated here, not in place.
struct RecordPlan {
  const StructTableInfo* table = nullptr;
  std::vector<ColumnPlace> columns;
  size_t variableColumns = 0;  // columns of a variable-length type
};

// `format2005`: null positions by physical column id (2005-and-later catalogue), else by
// column id. Character columns that name no collation take the database's.
RecordPlan BuildRecordPlan(const StructTableInfo& table, bool format2005, uint32_t databaseCollationId);

// The place of a variable-length column as the catalogue encodes it (0xFFFF, 0x7FFF,
// 0xFDFF for the first) as a 1-based ordinal; an ordinal stays as it is.
uint16_t VariableOrdinal(uint16_t encodedPlace);

// The text the records grid shows for a value.
std::u16string GridText(const StructColumnInfo& column, const ColumnValue& value);

// Where ROW_MODE_SAVE puts decoded rows (the INSERT statement, an export part).
class RowOutput {
 public:
  virtual ~RowOutput() = default;
  // One decoded record, values in the order of plan.columns. True when the row was
  // written (it then counts in m_nRecordCount).
  virtual bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) = 0;

  // Rows made on other threads. An output that takes them says so, makes a row's bytes in
  // EncodeRow (on any thread: it reads only its arguments and settings fixed for the
  // save) and writes them in WriteEncodedRow, in the order the rows come; WriteRow must
  // give the same result as the two together. True from WriteEncodedRow: the row counts.
  virtual bool TakesEncodedRows() const { return false; }
  virtual void EncodeRow(const RecordPlan& plan, const std::vector<ColumnValue>& values, std::string& out) const {}
  virtual bool WriteEncodedRow(std::string_view row) { return false; }
  // Several rows at once: row i of `rows` ends at rowEnds[i]. Returns the rows that count.
  virtual size_t WriteEncodedRows(std::string_view rows, const std::vector<size_t>& rowEnds) {
    size_t counted = 0;
    size_t start = 0;
    for (size_t end : rowEnds) {
      if (WriteEncodedRow(rows.substr(start, end - start))) ++counted;
      start = end;
    }
    return counted;
  }
};
