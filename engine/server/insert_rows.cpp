#include "engine/server/insert_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/recovery_tool.h"
#include "engine/rows/date_and_number_values.h"
#include "engine/rows/date_time_texts.h"
#include "engine/rows/large_value_rules.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "engine/server/large_value_file.h"
#include "engine/server/server_texts.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "engine/values/variant_literals.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

bool NotNull(const StructColumnInfo& column) { return column.m_byStatus & 1; }

// Types whose default for a NOT NULL column is a number rather than a string.
bool HasNumericDefault(uint8_t type) {
  switch (type) {
    case sqltype::kBit: case sqltype::kTinyInt: case sqltype::kSmallInt: case sqltype::kInt:
    case sqltype::kSmallDateTime: case sqltype::kReal: case sqltype::kMoney: case sqltype::kDateTime:
    case sqltype::kFloat: case sqltype::kDecimal: case sqltype::kNumeric: case sqltype::kSmallMoney:
    case sqltype::kBigInt:
      return true;
    default:
      return false;
  }
}

// A NULL value: NULL, or for a NOT NULL column a value it accepts, so that the row is kept.
std::u16string NullLiteral(const StructColumnInfo& column) {
  if (!NotNull(column)) return u"NULL";
  switch (column.m_nTypeId) {
    case sqltype::kVarBinary: case sqltype::kBinary: case sqltype::kImage: case sqltype::kUdt:
      return u"0x";
    case sqltype::kUniqueIdentifier:
      return u"'{00000000-0000-0000-0000-000000000000}'";
    default:
      return HasNumericDefault(column.m_nTypeId) ? u"0" : u"''";
  }
}

// A column that the catalogue gives no place in the record.
std::u16string StoredNowhereLiteral(const StructColumnInfo& column) {
  switch (column.m_nTypeId) {
    case sqltype::kSmallInt: case sqltype::kInt: case sqltype::kFloat: case sqltype::kBit:
      return u"0";
    case sqltype::kBigInt:
      return NotNull(column) ? u"0" : u"NULL";
    case sqltype::kDateTime:
      return u"'1900-01-01T00:00:00'";
    case sqltype::kSmallDateTime:
      return NotNull(column) ? u"'1900-01-01T00:00:00'" : u"NULL";
    case sqltype::kVarChar:
      return u"''";
    default:
      return NullLiteral(column);
  }
}

// A column added to the table after the record was written: NULL, as the server reads
// it; a NOT NULL column was added with a default that no record holds, so it gets a value
// its type accepts.
std::u16string AbsentLiteral(const StructColumnInfo& column) {
  if (!NotNull(column)) return u"NULL";
  std::u16string literal, exportText;
  if (AbsentDateOrNumberLiteral(column, literal) || AbsentVariantClrXmlTexts(column, literal, exportText))
    return literal;
  switch (column.m_nTypeId) {
    case sqltype::kTinyInt: case sqltype::kSmallInt: case sqltype::kInt: case sqltype::kMoney:
    case sqltype::kBit:
      return u"0";
    case sqltype::kUniqueIdentifier:
      return u"'00000000-0000-0000-0000-000000000000'";
    case sqltype::kVarBinary:
      return u"0x";
    default:
      // bigint, smallmoney, the character, text and binary types: the empty string, which
      // each of them converts from.
      return u"''";
  }
}

// A variable-length value the record leaves out: empty.
std::u16string EmptyLiteral(const StructColumnInfo& column) {
  switch (column.m_nTypeId) {
    case sqltype::kVarBinary: case sqltype::kImage: case sqltype::kUdt:
      return u"0x";
    default:
      return u"''";
  }
}

bool IsCharacterType(uint8_t type) {
  switch (type) {
    case sqltype::kChar: case sqltype::kVarChar: case sqltype::kNChar: case sqltype::kNVarChar:
    case sqltype::kText: case sqltype::kNText:
      return true;
    default:
      return false;
  }
}

bool IsNumberText(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'E' || c == u'e')) return false;
  return true;
}

// The description line of a failure's four-line text.
std::u16string DescriptionLine(const std::u16string& errorText) {
  size_t at = errorText.find(u"Description : ");
  if (at == std::u16string::npos) return errorText;
  std::u16string line = errorText.substr(at + 14);
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
  return line;
}

bool IsBinaryValue(const ColumnValue& value) {
  return value.kind == ValueKind::kValue && value.literal.empty() &&
         (!value.bytes.empty() || !value.links.empty() || !value.file.empty());
}

// A file created anew for a value's bytes; a link placed at its path is not followed.
int CreateValueFile(const std::u16string& path) {
  return platform::OpenRegularFile(text::Utf16ToUtf8(path), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::u16string> SqlLiteral(const StructColumnInfo& column, const ColumnValue& value) {
  // The server writes a timestamp itself and refuses one given to it.
  if (column.m_nTypeId == sqltype::kTimestamp) return std::nullopt;
  switch (value.kind) {
    case ValueKind::kComputed:
      return std::nullopt;
    case ValueKind::kStoredNowhere:
      return StoredNowhereLiteral(column);
    case ValueKind::kNull:
    case ValueKind::kNullValue:
      return NullLiteral(column);
    case ValueKind::kAbsent:
      return AbsentLiteral(column);
    case ValueKind::kEmpty:
      return EmptyLiteral(column);
    case ValueKind::kValue:
      break;
  }
  if (!value.literal.empty()) return value.literal;
  const uint8_t type = column.m_nTypeId;
  if (IsCharacterType(type)) return QuoteLiteral(value.text);
  switch (type) {
    case sqltype::kTinyInt: case sqltype::kSmallInt: case sqltype::kInt: case sqltype::kBigInt:
    case sqltype::kBit: case sqltype::kMoney: case sqltype::kSmallMoney: case sqltype::kDecimal:
    case sqltype::kNumeric: case sqltype::kReal: case sqltype::kFloat:
      // A damaged float may read as nan or inf, which no column takes.
      return IsNumberText(value.text) ? value.text : NullLiteral(column);
    case sqltype::kUniqueIdentifier:
      return QuoteLiteral(value.text);
    default:
      return std::nullopt;
  }
}

std::u16string InsertTarget(const CSqlRecoveryTool& tool, const StructTableInfo& table) {
  if (tool.m_strDestTableName.empty()) return table.m_strName;
  return NameWithSuffix(table.m_strName, SaveEntrySuffix(tool.m_strDestTableName));
}

CServerRowOutput::CServerRowOutput(CSqlRecoveryTool& tool, const StructTableInfo& table)
    : tool_(tool), table_(table), target_(InsertTarget(tool, table)) {}

CServerRowOutput::~CServerRowOutput() { Finish(); }

std::u16string CServerRowOutput::BinaryLiteral(const StructColumnInfo& column, const ColumnValue& value) {
  if (tool_.App().m_bLargeValuesThroughFiles && !tool_.m_strLobTempFile.empty()) return BinaryFileLiteral(column, value);
  if (!value.file.empty()) return FileStreamLiteral(column, value.file);
  if (!value.links.empty()) return LargeValueLiteral(column, value);
  if (value.bytes.size() <= kLargestInlineValue) return HexLiteral(value.bytes);
  std::u16string path = NextValueFile();
  if (path.empty()) return Unsendable(column, u"there is no folder for its file");
  int fd = CreateValueFile(path);
  if (fd < 0) return Unsendable(column, u"its file " + path + u" cannot be created");
  bool written = WriteAll(fd, value.bytes.data(), value.bytes.size());
  written = ::close(fd) == 0 && written;
  if (!written) return Unsendable(column, u"its file " + path + u" cannot be written");
  return u"(select BulkColumn from OPENROWSET(BULK '" + DoubleApostrophes(path) + u"',SINGLE_BLOB)corvane)";
}

std::u16string CServerRowOutput::NextValueFile() {
  if (tool_.m_strLobTempFile.empty()) return u"";
  std::u16string path = tool_.m_strLobTempFile;
  size_t dot = path.size() >= 4 ? path.size() - 4 : 0;
  path.insert(dot, text::Format("%d", fileCounter_++));
  valueFiles_.push_back(path);
  return path;
}

// Read part by part from its pages: a hexadecimal literal while it stays within the limit,
// else the parts read so far and the rest go into a file.
std::u16string CServerRowOutput::LargeValueLiteral(const StructColumnInfo& column, const ColumnValue& value) {
  std::vector<uint8_t> inline_;
  std::u16string path;
  int fd = -1;
  bool written = true;
  LargeValueColumn named(tool_, column);
  LobEnd end = tool_.WalkLargeValue(value.links, [&](const uint8_t* bytes, size_t count) {
    if (!written) return;
    if (fd < 0 && inline_.size() + count <= kLargestInlineValue) {
      inline_.insert(inline_.end(), bytes, bytes + count);
      return;
    }
    if (fd < 0) {
      path = NextValueFile();
      fd = path.empty() ? -1 : CreateValueFile(path);
      written = fd >= 0 && WriteAll(fd, inline_.data(), inline_.size());
      inline_.clear();
      inline_.shrink_to_fit();
      if (!written) return;
    }
    written = WriteAll(fd, bytes, count);
  });
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (end == LobEnd::kNull || end == LobEnd::kStopped) return NullLiteral(column);
  if (!written) {
    if (path.empty()) return Unsendable(column, u"there is no folder for its file");
    return Unsendable(column, u"its file " + path + u" cannot be written");
  }
  if (path.empty()) return HexLiteral(inline_);
  return u"(select BulkColumn from OPENROWSET(BULK '" + DoubleApostrophes(path) + u"',SINGLE_BLOB)corvane)";
}

// The server reads the value from a file: numbered files within one record, removed after it.
std::u16string CServerRowOutput::BinaryFileLiteral(const StructColumnInfo& column, const ColumnValue& value) {
  // A FILESTREAM value is read by the server from its own file.
  if (!value.file.empty())
    return u"(select BulkColumn from OPENROWSET(BULK '" + DoubleApostrophes(value.file) + u"',SINGLE_BLOB)corvane)";
  std::u16string path = NextValueFile();
  if (value.links.empty()) {
    WriteHexTextToFile(HexLiteral(value.bytes), path);
  } else {
    int fd = CreateValueFile(path);
    if (fd < 0) return Unsendable(column, u"its file " + path + u" cannot be created");
    bool written = true;
    LargeValueColumn named(tool_, column);
    LobEnd end = tool_.WalkLargeValue(value.links, [&](const uint8_t* bytes, size_t count) {
      if (written) written = WriteAll(fd, bytes, count);
    });
    written = ::close(fd) == 0 && written;
    if (end == LobEnd::kNull || end == LobEnd::kStopped) return NullLiteral(column);
    if (!written) return Unsendable(column, u"its file " + path + u" cannot be written");
  }
  return u"(select BulkColumn from OPENROWSET(BULK '" + DoubleApostrophes(path) + u"',SINGLE_BLOB)corvane)";
}

// A FILESTREAM value: the file's bytes as a hexadecimal literal, or, above the limit, read
// by the server from the file itself.
std::u16string CServerRowOutput::FileStreamLiteral(const StructColumnInfo& column, const std::u16string& path) {
  platform::ReadOnlyFile file;
  if (!file.Open(path)) return NullLiteral(column);
  int64_t size = file.Size();
  if (size < 0) return NullLiteral(column);
  if (static_cast<uint64_t>(size) > kLargestInlineValue)
    return u"(select BulkColumn from OPENROWSET(BULK '" + DoubleApostrophes(path) + u"',SINGLE_BLOB)corvane)";
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return NullLiteral(column);
  return HexLiteral(bytes);
}

std::u16string CServerRowOutput::Unsendable(const StructColumnInfo& column, const std::u16string& why) {
  if (unsendable_.empty())
    unsendable_ = u"The value of column " + column.m_strName + u" of " + table_.m_strDisplayName +
                  text::Format(" in row %lld cannot be sent: ", static_cast<long long>(rowNumber_)) + why;
  return NullLiteral(column);
}

void CServerRowOutput::RemoveValueFiles() {
  for (const std::u16string& path : valueFiles_) ::unlink(text::Utf16ToUtf8(path).c_str());
  valueFiles_.clear();
}

std::u16string CServerRowOutput::InsertStatement(const RecordPlan& plan, const std::vector<ColumnValue>& values) {
  std::u16string columns, literals;
  fileCounter_ = 0;
  for (size_t i = 0; i < values.size() && i < plan.columns.size(); ++i) {
    const StructColumnInfo& column = *plan.columns[i].column;
    std::optional<std::u16string> literal =
        IsBinaryValue(values[i]) ? BinaryLiteral(column, values[i]) : SqlLiteral(column, values[i]);
    if (!literal) continue;
    if (!columns.empty()) {
      columns += u",";
      literals += u",";
    }
    columns += QuoteName(column.m_strName);
    literals += *literal;
  }
  // A row of which no column is written still counts as a row.
  if (columns.empty()) return u"insert into " + target_ + u" default values;";
  return u"insert into " + target_ + u" (" + columns + u") values (" + literals + u");";
}

bool CServerRowOutput::WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) {
  ++rowNumber_;
  unsendable_.clear();
  std::u16string statement = InsertStatement(plan, values);
  if (!unsendable_.empty()) {
    // Never sent with the value missing: the row counts as refused and the log says why.
    RemoveValueFiles();
    if (refused_++ == 0) firstRefusal_ = unsendable_;
    tool_.LogLine(unsendable_);
    return false;
  }
  if (table_.m_bHasIdentity && !identityOn_) {
    // Kept for the session: the identity values of the rows go in as they were.
    tool_.SendStatement(u"SET IDENTITY_INSERT " + target_ + u" ON");
    identityOn_ = true;
  }
  std::u16string error;
  bool taken = tool_.SendStatement(statement, &error);
  // The server has read the record's value files (or refused it): they go.
  RemoveValueFiles();
  if (taken) return true;
  if (refused_++ == 0) firstRefusal_ = DescriptionLine(error);
  if (IsConnectionFailure(error)) {
    tool_.ReconnectDestination();
    identityOn_ = false;
  }
  return false;
}

void CServerRowOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  RemoveValueFiles();
  if (identityOn_) tool_.SendStatement(u"SET IDENTITY_INSERT " + target_ + u" OFF");
  if (refused_ > 0)
    tool_.LogLine(text::Format("%lld rows of ", static_cast<long long>(refused_)) + table_.m_strDisplayName +
                  u" were refused by the server: " + firstRefusal_);
}
