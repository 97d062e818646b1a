// FILESTREAM values: the pointer a record holds names a file below the chosen FILESTREAM
// folder; the value is that file, and a missing file gives NULL and a log line, never the
// pointer's bytes.
#include <gtest/gtest.h>

#include "engine/rows/filestream_values.h"
#include "engine/server/insert_rows.h"
#include "rows/rows_test_support.h"
#include "support/fixtures.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

// A pointer of `kind` whose file-name numbers lie where that kind keeps them.
std::vector<uint8_t> Pointer(uint8_t kind, uint32_t a, uint32_t b, uint16_t c) {
  std::vector<uint8_t> pointer(kind == 3 ? 48 : 16, 0);
  pointer[0] = kind;
  size_t at = kind == 3 ? 36 : 1;
  for (size_t i = 0; i < 4; ++i) pointer[at + i] = static_cast<uint8_t>(a >> (8 * i));
  for (size_t i = 0; i < 4; ++i) pointer[at + 4 + i] = static_cast<uint8_t>(b >> (8 * i));
  pointer[at + 8] = static_cast<uint8_t>(c);
  pointer[at + 9] = static_cast<uint8_t>(c >> 8);
  return pointer;
}

TEST(FileStreamValues, TheFileNameComesFromWhereThePointerKindKeepsIt) {
  struct Case {
    uint8_t kind;
    const char* name;
  } cases[] = {{3, "00000020-0000009c-0003"}, {1, "00000020-0000009c-0003"}, {2, "00000020-0000009c-0003"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pointer = Pointer(c.kind, 0x20, 0x9C, 3);
    EXPECT_EQ(Utf8(FileStreamFileName(pointer.data(), pointer.size())), c.name) << int(c.kind);
  }
  std::vector<uint8_t> cut = Pointer(3, 0x20, 0x9C, 3);
  EXPECT_EQ(FileStreamFileName(cut.data(), 40), u"");
}

struct FileStreamTable {
  FileStreamTable() : setup("/nonexistent") {
    setup.app.m_bVersion2008 = 1;
    setup.app.m_bVersion2005 = 1;
    table.m_strName = u"[dbo].[Docs]";
    table.m_strDisplayName = u"dbo.Docs";
    table.m_strRowsetGuid = u"a1b2c3d4-0000-0000-0000-000000000001";
    rows_test::AddColumn(table, 1, sqltype::kInt, 4, 4);
    StructColumnInfo& data = rows_test::AddColumn(table, 2, sqltype::kVarBinary, 0xFFFF, 0xFFFF);
    data.m_bFileStream = 1;
    data.m_strColumnGuid = u"c0c0c0c0-0000-0000-0000-000000000002";
    // The table's folder lies one level down in the chosen folder.
    columnFolder = folder.Path() / "fs" / "group" / Utf8(table.m_strRowsetGuid) / Utf8(data.m_strColumnGuid);
    std::filesystem::create_directories(columnFolder);
    setup.app.m_strFileStreamFolder = text::Utf8ToUtf16((folder.Path() / "fs").string());
  }
  // Decodes a record of id 1 whose FILESTREAM pointer names the file (or, for another
  // table, whose second column holds these bytes).
  const ColumnValue& Decode(const std::vector<uint8_t>& pointer) { return Decode(table, pointer); }
  const ColumnValue& Decode(StructTableInfo& of, const std::vector<uint8_t>& pointer) {
    PlainRecordSpec spec;
    spec.fixed = LE(1u, 4);
    spec.columnCount = 2;
    spec.variable = {pointer};
    PageBuilder builder(0x0101, 600, 20);
    uint16_t at = builder.AddRecord(BuildPlainRecord(spec));
    Page page;
    page.Assign(builder.Data(), 20 * 8192, 1);
    setup.tool.DecodePlainRecord(page, at, of);
    return setup.tool.m_arrRowValues.at(1);
  }
  ScratchFolder folder;
  std::filesystem::path columnFolder;
  rows_test::ToolOnFile setup;
  StructTableInfo table;
};

TEST(FileStreamValues, TheValueIsTheFileThePointerNames) {
  FileStreamTable t;
  WriteFile(t.columnFolder / "00000020-0000009c-0003", "hello");
  const ColumnValue& value = t.Decode(Pointer(3, 0x20, 0x9C, 3));
  EXPECT_EQ(value.kind, ValueKind::kValue);
  EXPECT_EQ(Utf8(value.file), (t.columnFolder / "00000020-0000009c-0003").string());
  EXPECT_TRUE(value.bytes.empty());
  EXPECT_EQ(Utf8(GridText(*t.setup.tool.m_recordPlan.columns[1].column, value)), "VarBinaryData");
  EXPECT_TRUE(t.setup.events.log.empty());

  // Into a server the file's bytes go, not the pointer's.
  CServerRowOutput output(t.setup.tool, t.table);
  std::u16string statement = output.InsertStatement(t.setup.tool.m_recordPlan, t.setup.tool.m_arrRowValues);
  EXPECT_NE(Utf8(statement).find("0x68656C6C6F"), std::string::npos) << Utf8(statement);
}

TEST(FileStreamValues, AMissingFileGivesNullAndALogLine) {
  FileStreamTable t;
  const ColumnValue& value = t.Decode(Pointer(1, 0x21, 0x9D, 4));
  EXPECT_TRUE(value.file.empty());
  EXPECT_TRUE(value.bytes.empty());
  EXPECT_EQ(Utf8(value.literal), "NULL");
  ASSERT_EQ(t.setup.events.log.size(), 1u);
  EXPECT_NE(t.setup.events.log[0].find("00000021-0000009d-0004"), std::string::npos) << t.setup.events.log[0];
  EXPECT_NE(t.setup.events.log[0].find("dbo.Docs"), std::string::npos);
  CServerRowOutput output(t.setup.tool, t.table);
  std::u16string statement = output.InsertStatement(t.setup.tool.m_recordPlan, t.setup.tool.m_arrRowValues);
  EXPECT_NE(Utf8(statement).find(",NULL)"), std::string::npos) << Utf8(statement);
}

// The decoder's values are reused from row to row and table to table: a plain varbinary
// read after a FILESTREAM value must not keep that value's file (its INSERT would send the
// other table's file).
TEST(FileStreamValues, AValueReadAfterAFileKeepsNoFile) {
  FileStreamTable t;
  WriteFile(t.columnFolder / "00000020-0000009c-0003", "hello");
  ASSERT_FALSE(t.Decode(Pointer(3, 0x20, 0x9C, 3)).file.empty());

  StructTableInfo blobs;
  blobs.m_strName = u"[dbo].[Blobs]";
  blobs.m_strDisplayName = u"dbo.Blobs";
  rows_test::AddColumn(blobs, 1, sqltype::kInt, 4, 4);
  rows_test::AddColumn(blobs, 2, sqltype::kVarBinary, 100, 0xFFFF);
  const ColumnValue& value = t.Decode(blobs, {0x01, 0x02, 0x03});
  EXPECT_TRUE(value.file.empty()) << Utf8(value.file);
  CServerRowOutput output(t.setup.tool, blobs);
  std::u16string statement = output.InsertStatement(t.setup.tool.m_recordPlan, t.setup.tool.m_arrRowValues);
  EXPECT_NE(Utf8(statement).find("0x010203"), std::string::npos) << Utf8(statement);
}

}  // namespace
