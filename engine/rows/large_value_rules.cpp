// Values kept outside the record and the binary types. A value on text pages is reached
// through the pointer the record keeps: a 16-byte text pointer (timestamp, then the
// address of the value's root) or an in-row root (a kind byte and a header, then links).
// Text is read whole and decoded once, in the code page of the column's collation, so a
// double-byte character split between two fragments stays whole. Binary values keep
// their addresses and are read when their bytes are wanted.
#include "engine/rows/large_value_rules.h"

#include <algorithm>

#include "engine/catalogue_records.h"
#include "engine/recovery_tool.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "engine/values/identifiers.h"
#include "engine/values/variant_literals.h"
#include "platform/text.h"

namespace {

constexpr size_t kTextPointerSize = 16;
constexpr size_t kTimestampSize = 8;     // a text pointer's timestamp, before the address
constexpr size_t kRootHeaderSize = 16;   // an in-row root's header, before its first link
constexpr size_t kGuidSize = 16;
constexpr uint64_t kLargestInRowValue = 8000;
constexpr size_t kGridTextChars = 30;

std::vector<uint8_t> StoredBytes(const StoredVariableValue& stored) {
  return stored.bytes ? std::vector<uint8_t>(stored.bytes, stored.bytes + stored.count) : std::vector<uint8_t>();
}

bool KindIn(const std::vector<uint8_t>& pointer, std::initializer_list<uint8_t> kinds) {
  return !pointer.empty() && std::find(kinds.begin(), kinds.end(), pointer[0]) != kinds.end();
}

// The trees of a value from the pointer the record keeps. A 16-byte pointer is a text
// pointer: its first byte belongs to the timestamp, whatever value it has. Other pointers
// are roots whose kind byte says where the links start.
std::vector<LobLink> PointerLinks(const std::vector<uint8_t>& pointer, std::initializer_list<uint8_t> longHeadKinds) {
  size_t head = pointer.size() == kTextPointerSize || !KindIn(pointer, longHeadKinds) ? kTimestampSize : kRootHeaderSize;
  return OffRowPointerWalk(pointer.data(), pointer.size(), head);
}

// The bytes of a text value's trees, at most the text limit of parts; false when the
// trees mark the value NULL. A count reaches only the value's start (its bytes are not used).
bool CollectText(CSqlRecoveryTool& tool, const std::vector<LobLink>& links, const StructColumnInfo& column,
                 std::vector<uint8_t>& bytes) {
  LobWalkOptions options;
  options.recordLimit = kLobTextRecordLimit;
  options.startOnly = tool.m_decodedRecord.startsOnly;
  LargeValueColumn named(tool, column);
  LobEnd end = tool.WalkLargeValue(
      links, [&](const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }, options);
  return end != LobEnd::kNull;
}

std::u16string DecodeText(bool unicode, unsigned codePage, const std::vector<uint8_t>& bytes) {
  return unicode ? text::FromUtf16LeUntilZero(bytes.data(), bytes.size())
                 : text::DecodeCodePageUntilZero(codePage, bytes.data(), bytes.size());
}

void SetLinksOrEmpty(std::vector<LobLink> links, ColumnValue& value) {
  value.links = std::move(links);
  if (value.links.empty()) value.literal = u"0x";
}

}  // namespace

void ReadTextValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const ColumnPlace& place,
                   ColumnValue& value) {
  bool unicode = place.column->m_nTypeId == sqltype::kNText;
  bool layout2005 = tool.App().m_bVersion2005 != 0;
  std::vector<uint8_t> bytes;
  bool root = stored.complex && layout2005;
  if (stored.complex) {
    std::vector<uint8_t> pointer = StoredBytes(stored);
    // A 7.0/2000 text pointer of 8 bytes or less holds no address.
    std::vector<LobLink> links = layout2005 ? PointerLinks(pointer, {1, 2, 4})
                                            : OffRowPointerWalk(pointer.data(), pointer.size(), kTimestampSize);
    if (!CollectText(tool, links, *place.column, bytes)) {
      // The value is NULL: not the text "NULL", which a value may well hold.
      value.kind = ValueKind::kNull;
      return;
    }
  } else if (stored.count < kPageSize) {
    bytes = StoredBytes(stored);
  }
  value.text = DecodeText(unicode, place.codePage, bytes);
  // The grid shows the start of long values: all ntext values, text values read as a root.
  if ((unicode || root) && value.text.size() > kGridTextChars) value.grid = value.text.substr(0, kGridTextChars);
}

void ReadOffRowCharacterValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const ColumnPlace& place,
                              ColumnValue& value) {
  bool unicode = place.column->m_nTypeId == sqltype::kNVarChar;
  bool layout2005 = tool.App().m_bVersion2005 != 0;
  std::vector<uint8_t> pointer = StoredBytes(stored);
  std::vector<LobLink> links;
  if (unicode) {
    // Without the 2005 layout no value is kept off the row: the bytes are the value.
    if (!layout2005) {
      value.text = DecodeText(true, 0, pointer);
      return;
    }
    links = PointerLinks(pointer, {2, 4});
  } else {
    size_t head = layout2005 && pointer.size() >= kRootHeaderSize ? kRootHeaderSize : kTimestampSize;
    links = OffRowPointerWalk(pointer.data(), pointer.size(), head);
  }
  std::vector<uint8_t> bytes;
  if (!CollectText(tool, links, *place.column, bytes)) {
    value.kind = ValueKind::kNull;
    return;
  }
  value.text = DecodeText(unicode, place.codePage, bytes);
}

void ReadImageValue(const StoredVariableValue& stored, ColumnValue& value) {
  value.grid = u"<Image>";
  std::vector<uint8_t> bytes = StoredBytes(stored);
  // The record says itself whether it keeps a pointer or the value (text in row).
  if (!stored.complex) {
    value.bytes = std::move(bytes);
    if (value.bytes.empty()) value.literal = u"0x";
    return;
  }
  SetLinksOrEmpty(PointerLinks(bytes, {2, 4}), value);
}

void ReadVarBinaryValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, ColumnValue& value) {
  value.grid = u"VarBinaryData";
  bool offRow = stored.complex && tool.App().m_bVersion2005 != 0;
  if (stored.count == 0 || (!offRow && stored.count > kLargestInRowValue)) {
    value.literal = u"0x";
    return;
  }
  std::vector<uint8_t> bytes = StoredBytes(stored);
  if (offRow) {
    SetLinksOrEmpty(PointerLinks(bytes, {2, 4}), value);
    return;
  }
  value.bytes = std::move(bytes);
}

void ReadOffRowClrOrXmlValue(CSqlRecoveryTool& tool, const StoredVariableValue& stored, const StructColumnInfo& column,
                             ColumnValue& value) {
  bool xml = column.m_nTypeId == sqltype::kXml;
  std::vector<uint8_t> bytes;
  if (!CollectText(tool, PointerLinks(StoredBytes(stored), xml ? std::initializer_list<uint8_t>{1, 2, 4}
                                                                  : std::initializer_list<uint8_t>{2, 4}),
                   column, bytes)) {
    value.kind = ValueKind::kNull;
    return;
  }
  if (xml) {
    SetXmlValue(tool, bytes, value);
    return;
  }
  // The whole value, not cut to the in-row length as a value held in the record is.
  value.text = ClrTypeText(column);
  value.literal = HexLiteral(bytes);
}

LargeValueColumn::LargeValueColumn(CSqlRecoveryTool& tool, const StructColumnInfo& column)
    : tool_(tool), before_(tool.m_decodedRecord.column) {
  tool_.m_decodedRecord.column = &column;
}

LargeValueColumn::~LargeValueColumn() { tool_.m_decodedRecord.column = before_; }

void SetBinaryValue(const uint8_t* bytes, size_t count, ColumnValue& value) {
  value.grid = u"<BinaryData>";
  value.bytes.assign(bytes, bytes + count);
  if (value.bytes.empty()) value.literal = u"0x";
}

void SetTimestampValue(const char16_t* grid, ColumnValue& value) {
  // The server writes a new one; the stored value is not carried over.
  value.grid = grid;
  value.literal = u"NULL";
}

bool ReadFixedBinaryValue(const Page& page, size_t at, const StructColumnInfo& column, ColumnValue& value) {
  switch (column.m_nTypeId) {
    case sqltype::kBinary: {
      std::vector<uint8_t> bytes = page.Bytes(at, column.m_nLength);
      SetBinaryValue(bytes.data(), bytes.size(), value);
      return true;
    }
    case sqltype::kUniqueIdentifier: {
      uint8_t bytes[kGuidSize] = {};
      page.Copy(at, kGuidSize, bytes);
      value.text = GuidText(bytes);
      value.literal = u"'" + value.text + u"'";
      return true;
    }
    case sqltype::kTimestamp:
      SetTimestampValue(u"<TimeStamp>", value);
      return true;
    default:
      return false;
  }
}

bool AbsentLargeValueLiteral(const StructColumnInfo& column, std::u16string& literal) {
  bool notNull = column.m_byStatus & 1;
  switch (column.m_nTypeId) {
    case sqltype::kUniqueIdentifier:
      literal = notNull ? u"'00000000-0000-0000-0000-000000000000'" : u"NULL";
      return true;
    case sqltype::kTimestamp:
      literal = notNull ? u"0" : u"NULL";
      return true;
    case sqltype::kVarBinary:
      literal = u"0x";
      return true;
    case sqltype::kImage:
    case sqltype::kBinary:
    case sqltype::kText:
    case sqltype::kNText:
      literal = u"''";
      return true;
    default:
      return false;
  }
}
