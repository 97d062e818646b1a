// Small synthetic catalogues for the key, index, statistics and extended-property readers:
// index rows (object 54), index-column rows (object 55) and property rows (object 49)
// written into a scratch data file whose pages the tool reads through its page lists.
#pragma once

#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "support/fixtures.h"
#include "support/page_builder.h"
#include "support/recording_events.h"

namespace keys_test {

using testing_support::LE;
using testing_support::PageBuilder;
using testing_support::PlainRecordSpec;

// The fixed part of a catalogue row from offset 4 to `fixedEnd`; values written past it
// are left out.
struct FixedPart {
  explicit FixedPart(uint16_t fixedEnd) : bytes(fixedEnd - 4, 0) {}
  void Put(size_t rowOffset, uint64_t v, size_t width) {
    for (size_t i = 0; i < width && rowOffset - 4 + i < bytes.size(); ++i)
      bytes[rowOffset - 4 + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes;
};

// A catalogue row: its status byte (0: the usual one), the fixed part, the column count and
// the variable-length values.
inline std::vector<uint8_t> CatalogueRow(const FixedPart& fixed, uint16_t columnCount,
                                         std::vector<std::vector<uint8_t>> variable = {}, uint8_t status = 0) {
  PlainRecordSpec spec;
  spec.status = status;
  spec.fixed = fixed.bytes;
  spec.columnCount = columnCount;
  spec.variable = std::move(variable);
  return testing_support::BuildPlainRecord(spec);
}

struct IndexRowSpec {
  uint32_t objectId = 0;
  uint32_t indexId = 0;
  uint32_t status = 0;
  uint8_t fillFactor = 0;
  uint8_t type = 0;
  uint8_t xmlKind = 0;
  std::u16string name;
  uint8_t statusA = 0;  // 0: a live row (0x30, or 0x10 without a name)
};

// An index row as the server writes it: fixed part up to 39, ten columns, the name as
// the only variable-length column (end offset at 45, name at 47).
inline std::vector<uint8_t> IndexRow(const IndexRowSpec& s) {
  FixedPart fixed(39);
  fixed.Put(4, s.objectId, 4);
  fixed.Put(8, s.indexId, 4);
  fixed.Put(12, s.status, 4);
  fixed.Put(20, s.fillFactor, 1);
  fixed.Put(21, s.type, 1);
  fixed.Put(22, s.xmlKind, 1);
  std::vector<std::vector<uint8_t>> name;
  if (!s.name.empty()) name = {testing_support::Utf16Le(s.name)};
  return CatalogueRow(fixed, 10, name, s.statusA);
}

struct ColumnRowSpec {
  uint32_t objectId = 0;
  uint32_t indexId = 0;
  uint32_t columnId = 0;
  uint8_t keyOrdinal = 0;
  uint32_t status = 3;
  uint32_t ordinal = 0;
  uint16_t fixedEnd = 26;
};

// An index-column row: fixed part up to 26 (or the given end), seven columns.
inline std::vector<uint8_t> ColumnRow(const ColumnRowSpec& s) {
  FixedPart fixed(s.fixedEnd);
  fixed.Put(4, s.objectId, 4);
  fixed.Put(8, s.indexId, 4);
  fixed.Put(12, s.ordinal, 4);
  fixed.Put(16, s.status, 4);
  fixed.Put(20, s.columnId, 4);
  fixed.Put(24, s.keyOrdinal, 1);
  return CatalogueRow(fixed, 7);
}

// A sql_variant value: base type, version, then the given bytes.
inline std::vector<uint8_t> Variant(uint8_t baseType, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> value = {baseType, 1};
  value.insert(value.end(), rest.begin(), rest.end());
  return value;
}
// A character sql_variant: maximum length, collation id, then the data.
inline std::vector<uint8_t> TextVariant(uint8_t baseType, uint32_t collationId, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> rest = LE(data.size(), 2);
  std::vector<uint8_t> collation = LE(collationId, 4);
  rest.insert(rest.end(), collation.begin(), collation.end());
  rest.insert(rest.end(), data.begin(), data.end());
  return Variant(baseType, rest);
}

struct PropertyRowSpec {
  uint8_t propertyClass = 1;
  uint32_t majorId = 0;
  uint32_t minorId = 0;
  std::u16string name;
  std::vector<uint8_t> value;  // empty: a property without value
  bool withValue = true;
  uint8_t statusB = 0;
  uint16_t fixedEnd = 13;
};

// An extended-property row: fixed part up to 13, six columns, name and value.
inline std::vector<uint8_t> PropertyRow(const PropertyRowSpec& s) {
  FixedPart fixed(s.fixedEnd);
  fixed.Put(4, s.propertyClass, 1);
  fixed.Put(5, s.majorId, 4);
  fixed.Put(9, s.minorId, 4);
  std::vector<std::vector<uint8_t>> nameAndValue = {testing_support::Utf16Le(s.name)};
  if (s.withValue) nameAndValue.push_back(s.value);
  std::vector<uint8_t> row = CatalogueRow(fixed, 6, nameAndValue);
  row[1] = s.statusB;
  return row;
}

// A scratch data file of catalogue pages: each added page becomes the next page of the
// file and an entry of the page list it is added to.
class SyntheticCatalogue {
 public:
  SyntheticCatalogue() : image_(2) {
    tool.m_nOpenRetryPauseMs = 0;
    app.m_pRecoveryTool = &tool;
  }

  // Pages of `objectId` holding `rows`, as many as they need, listed in `pageList`.
  void AddRows(std::vector<StructFilePages>& pageList, uint32_t objectId, const std::vector<std::vector<uint8_t>>& rows) {
    PageBuilder page = NewPage(objectId);
    bool empty = true;
    for (const std::vector<uint8_t>& row : rows) {
      if (page.FreeSpace() < row.size() + 2) {
        Commit(pageList, page);
        page = NewPage(objectId);
      }
      page.AddRecord(row);
      empty = false;
    }
    if (!empty || rows.empty()) Commit(pageList, page);
  }

  StructTableInfo& AddTable(uint32_t objectId, const std::u16string& name, const std::vector<std::u16string>& columns) {
    StructTableInfo& table = tool.AddTable();
    table.m_nObjectId = objectId;
    table.m_strSchema = u"dbo";
    table.m_strDisplayName = u"dbo." + name;
    table.m_strName = u"[dbo].[" + name + u"]";
    uint16_t id = 0;
    for (const std::u16string& c : columns) {
      StructColumnInfo& column = table.InsertColumn(++id);
      column.m_nColumnId = id;
      column.m_strName = c;
    }
    return table;
  }

  // Writes the file and lists it as the database's only data file.
  void Finish() {
    std::filesystem::path path = folder.Path() / "keys.mdf";
    image_.Write(path);
    StructNDFFile file;
    file.m_nFileGroupId = 1;
    file.m_strFileName = u"keys.mdf";
    file.m_strPath = path.u16string();
    file.m_nFileId = 1;
    file.m_nFileSize = static_cast<int64_t>(image_.PageCount() * testing_support::kTestPageSize);
    app.m_arrNdfFiles = {file};
  }

  testing_support::ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};

 private:
  PageBuilder NewPage(uint32_t objectId) {
    return PageBuilder(0x0101, objectId, static_cast<uint32_t>(image_.PageCount()));
  }
  void Commit(std::vector<StructFilePages>& pageList, const PageBuilder& page) {
    size_t number = image_.PageCount();
    image_.SetPage(number, page);
    pageList.push_back({static_cast<int64_t>(number * testing_support::kTestPageSize), 1});
  }

  testing_support::FileImage image_;
};

}  // namespace keys_test
