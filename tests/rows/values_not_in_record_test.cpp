// Values a record does not hold, in the grid, the export and the INSERT statement. A
// variable-length value the record leaves out while its null bit is clear is empty (the
// server drops trailing empty values from a record); a column the record does not reach
// (beyond its columns or its fixed data: added to the table after the record was written)
// is NULL, or, when NOT NULL, the default today's save gives it.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/export_parts.h"
#include "engine/server/insert_rows.h"
#include "engine/values/quoting.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using compressed_test::AddColumn;
using compressed_test::PageWith;
using rows_test::Utf8;
using Bytes = std::vector<uint8_t>;

// The three forms of every value of the record the tool decoded last.
struct Forms {
  std::vector<std::string> grid, exported;
  std::string insert;
};

Forms FormsOf(CSqlRecoveryTool& tool, const StructTableInfo& table) {
  Forms forms;
  const RecordPlan& plan = tool.m_recordPlan;
  for (size_t i = 0; i < tool.m_arrRowValues.size(); ++i) {
    forms.grid.push_back(Utf8(GridText(*plan.columns[i].column, tool.m_arrRowValues[i])));
    forms.exported.push_back(Utf8(ExportText(*plan.columns[i].column, tool.m_arrRowValues[i], SAVE_FORMAT_CSV)));
  }
  CServerRowOutput output(tool, table);
  forms.insert = Utf8(output.InsertStatement(plan, tool.m_arrRowValues));
  return forms;
}

// dbo.T as its records were written: Id int NOT NULL, Name varchar(20), Note nvarchar(20),
// Data varbinary(20); then added to it: Seen datetime, Remark varchar(20), and Rank int
// NOT NULL (added with a default).
struct GrownTable {
  explicit GrownTable(bool format2005) {
    table.m_strName = QuoteTableName(u"dbo", u"T");
    table.m_strDisplayName = u"dbo.T";
    AddColumn(table, 1, sqltype::kInt, 4, 4).m_byStatus = 1;
    AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF);
    AddColumn(table, 3, sqltype::kNVarChar, 40, 0xFFFE);
    AddColumn(table, 4, sqltype::kVarBinary, 20, 0xFFFD);
    AddColumn(table, 5, sqltype::kDateTime, 8, 8);
    AddColumn(table, 6, sqltype::kVarChar, 20, 0xFFFC);
    AddColumn(table, 7, sqltype::kInt, 4, 16).m_byStatus = 1;
    // The 7.0/2000 catalogue also numbers the columns in their order.
    if (!format2005)
      for (StructColumnInfo& column : table.m_pColumns) column.m_nNumber = column.m_nColumnId;
    setup.app.m_bVersion2005 = format2005 ? 1 : 0;
  }

  // A record of the first four columns: only the variable values given are stored.
  static Bytes Early(int32_t id, bool nameNull, const std::vector<Bytes>& variable) {
    PlainRecordSpec spec;
    spec.fixed = LE(static_cast<uint32_t>(id), 4);
    spec.columnCount = 4;
    spec.nulls = {false, nameNull, false, false};
    spec.variable = variable;
    return BuildPlainRecord(spec);
  }

  Forms Decode(const Bytes& record) {
    std::vector<uint16_t> at;
    Page page = PageWith({record}, &at);
    setup.tool.DecodePlainRecord(page, at[0], table);
    return FormsOf(setup.tool, table);
  }

  StructTableInfo table;
  rows_test::ToolOnFile setup{"/nonexistent"};
};

TEST(ValuesNotInRecord, PlainRecordsOfBothLayouts) {
  for (bool format2005 : {true, false}) {
    SCOPED_TRACE(format2005 ? "2005 layout" : "2000 layout");
    GrownTable t(format2005);
    const std::string columns = "insert into [dbo].[T] ([c1],[c2],[c3],[c4],[c5],[c6],[c7]) values ";

    // Note and Data are empty, so the record ends after Name; Seen, Remark and Rank lie
    // beyond its four columns.
    Forms trailing = t.Decode(GrownTable::Early(1, false, {Ascii("Ann")}));
    EXPECT_EQ(trailing.grid, (std::vector<std::string>{"1", "Ann", "", "", " NULL", " NULL", " NULL"}));
    EXPECT_EQ(trailing.exported, (std::vector<std::string>{"1", "Ann", "", "", "NULL", "NULL", "0"}));
    EXPECT_EQ(trailing.insert, columns + "(1,N'Ann','',0x,NULL,NULL,0);");
    EXPECT_EQ(t.setup.tool.m_arrRowValues[2].kind, ValueKind::kEmpty);
    EXPECT_EQ(t.setup.tool.m_arrRowValues[4].kind, ValueKind::kAbsent);

    // No variable part at all (status 0x10): every variable value is empty, but a NULL
    // one stays NULL.
    Forms bare = t.Decode(GrownTable::Early(2, false, {}));
    EXPECT_EQ(bare.grid, (std::vector<std::string>{"2", "", "", "", " NULL", " NULL", " NULL"}));
    EXPECT_EQ(bare.exported, (std::vector<std::string>{"2", "", "", "", "NULL", "NULL", "0"}));
    EXPECT_EQ(bare.insert, columns + "(2,'','',0x,NULL,NULL,0);");
    Forms nullName = t.Decode(GrownTable::Early(3, true, {}));
    EXPECT_EQ(nullName.grid[1], " NULL");
    EXPECT_EQ(nullName.exported[1], "NULL");
    EXPECT_EQ(nullName.insert, columns + "(3,NULL,'',0x,NULL,NULL,0);");

    // A record written after the columns were added reaches them all: Seen is NULL by
    // its bit, Remark left out as empty.
    PlainRecordSpec late;
    late.fixed = LE(4, 4);
    Bytes seen(8, 0);
    late.fixed.insert(late.fixed.end(), seen.begin(), seen.end());
    Bytes rank = LE(9, 4);
    late.fixed.insert(late.fixed.end(), rank.begin(), rank.end());
    late.columnCount = 7;
    late.nulls = {false, false, false, false, true, false, false};
    late.variable = {Ascii("Bo")};
    Forms full = t.Decode(BuildPlainRecord(late));
    EXPECT_EQ(full.grid, (std::vector<std::string>{"4", "Bo", "", "", " NULL", "", "9"}));
    EXPECT_EQ(full.exported, (std::vector<std::string>{"4", "Bo", "", "", "NULL", "", "9"}));
    EXPECT_EQ(full.insert, columns + "(4,N'Bo','',0x,NULL,'',9);");
  }
}

// A variable-column count the record cannot hold: the values cannot be read, and are not
// claimed to be empty.
TEST(ValuesNotInRecord, ALostVariablePartIsNotEmpty) {
  GrownTable t(true);
  Bytes record = {0x30, 0, 8, 0, 5, 0, 0, 0, 4, 0, 0, 9, 0};
  Forms forms = t.Decode(record);
  ASSERT_EQ(forms.grid.size(), 7u);
  EXPECT_EQ(forms.grid[0], "5");
  EXPECT_EQ(forms.grid[1], " NULL");
  EXPECT_EQ(forms.exported[2], "NULL");
}

// dbo.S: Id int, Name varchar(20), Tag varchar(20), S7 int sparse; then added: Added int
// and Later varchar(20). A sparse table's record keeps its sparse vector last.
TEST(ValuesNotInRecord, SparseRecords) {
  StructTableInfo table;
  table.m_strName = QuoteTableName(u"dbo", u"S");
  table.m_bHasSparseColumns = 1;
  AddColumn(table, 1, sqltype::kInt, 4, 4).m_nRowsetColumnId = 1;
  AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF).m_nRowsetColumnId = 2;
  AddColumn(table, 3, sqltype::kVarChar, 20, 0xFFFE).m_nRowsetColumnId = 3;
  StructColumnInfo& s7 = AddColumn(table, 4, sqltype::kInt, 4, 0);
  s7.m_bSparse = 1;
  s7.m_nLeafColumnId = 7;
  AddColumn(table, 5, sqltype::kInt, 4, 8).m_nRowsetColumnId = 4;
  AddColumn(table, 6, sqltype::kVarChar, 20, 0xFFFD).m_nRowsetColumnId = 5;
  rows_test::ToolOnFile setup("/nonexistent");
  setup.app.m_bVersion2008 = 1;

  // The sparse vector of S7 = 42.
  Bytes vector = LE(5, 2);
  PutLE(vector, 1, 2);
  PutLE(vector, 7, 2);
  PutLE(vector, 12, 2);
  PutLE(vector, 42, 4);

  PlainRecordSpec noVector;
  noVector.fixed = LE(1, 4);
  noVector.columnCount = 3;
  noVector.nulls = {false, false, false};
  noVector.variable = {Ascii("Ann")};
  // Tag is stored empty ahead of the vector, which takes the third place: Later, added
  // after the record, must not read it.
  PlainRecordSpec withVector = noVector;
  withVector.fixed = LE(2, 4);
  withVector.variable = {Ascii("Bo"), {}, vector};
  withVector.complex = {false, false, true};

  std::vector<uint16_t> at;
  Page page = PageWith({BuildPlainRecord(noVector), BuildPlainRecord(withVector)}, &at);
  const std::string columns = "insert into [dbo].[S] ([c1],[c2],[c3],[c4],[c5],[c6]) values ";

  setup.tool.DecodeSparseRecord(page, at[0], table);
  Forms first = FormsOf(setup.tool, table);
  EXPECT_EQ(first.grid, (std::vector<std::string>{"1", "Ann", "", "NULL", " NULL", " NULL"}));
  EXPECT_EQ(first.exported, (std::vector<std::string>{"1", "Ann", "", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(first.insert, columns + "(1,N'Ann','',NULL,NULL,NULL);");

  setup.tool.DecodeSparseRecord(page, at[1], table);
  Forms second = FormsOf(setup.tool, table);
  EXPECT_EQ(second.grid, (std::vector<std::string>{"2", "Bo", "", "42", " NULL", " NULL"}));
  EXPECT_EQ(second.insert, columns + "(2,N'Bo',N'',42,NULL,NULL);");
}

// A compressed record gives no descriptor to a column added after it: NULL too.
TEST(ValuesNotInRecord, CompressedRecordsAgree) {
  StructTableInfo table;
  table.m_strName = QuoteTableName(u"dbo", u"C");
  table.m_byCompression = 1;
  AddColumn(table, 1, sqltype::kInt);
  AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF);
  AddColumn(table, 3, sqltype::kVarChar, 20, 0xFFFE);
  AddColumn(table, 4, sqltype::kInt, 4, 8).m_byStatus = 1;
  std::vector<uint16_t> at;
  // A and an empty B; C and D were added after the record.
  Page page = PageWith({BuildCompressedRecord({CdValue::Short({0x85}), CdValue::Empty()})}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodeCompressedRecord(page, at[0], table, 0x00);
  Forms forms = FormsOf(setup.tool, table);
  EXPECT_EQ(forms.grid, (std::vector<std::string>{"5", "", " NULL", " NULL"}));
  EXPECT_EQ(forms.exported, (std::vector<std::string>{"5", "", "NULL", "0"}));
  EXPECT_EQ(forms.insert, "insert into [dbo].[C] ([c1],[c2],[c3],[c4]) values (5,'',NULL,0);");
}

}  // namespace
