// The sparse record decoder: values found in the record's sparse vector, records without a
// null bitmap, records without a vector, and vectors whose counts run off their value.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/sparse_record.h"

namespace {

using namespace testing_support;
using namespace compressed_test;
using Bytes = std::vector<uint8_t>;

// The sparse vector of the given (column id, value) pairs.
Bytes SparseVector(const std::vector<std::pair<uint16_t, Bytes>>& values, uint16_t complexId = 5) {
  Bytes out = LE(complexId, 2);
  PutLE(out, values.size(), 2);
  for (const auto& [id, value] : values) PutLE(out, id, 2);
  size_t end = 4 + 4 * values.size();
  for (const auto& [id, value] : values) {
    end += value.size();
    PutLE(out, end, 2);
  }
  for (const auto& [id, value] : values) out.insert(out.end(), value.begin(), value.end());
  return out;
}

// dbo.S: Id int (null bit 1), Name varchar(20) (null bit 2), S7 int, S8 int, S9 varchar(20)
// sparse with partition column ids 7, 8, 9, and the column set.
struct SparseTable {
  SparseTable() {
    table.m_bHasSparseColumns = 1;
    AddColumn(table, 1, sqltype::kInt, 4, 4).m_nRowsetColumnId = 1;
    AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF).m_nRowsetColumnId = 2;
    for (uint16_t id : {7, 8}) AddColumn(table, id, sqltype::kInt, 4, 0).m_bSparse = 1;
    AddColumn(table, 9, sqltype::kVarChar, 20, 0).m_bSparse = 1;
    AddColumn(table, 10, sqltype::kXml, 0, 0).m_bColumnSet = 1;
  }

  static Bytes Record(int32_t id, const std::string& name, bool nameNull, const Bytes* vector) {
    PlainRecordSpec spec;
    spec.fixed = LE(static_cast<uint32_t>(id), 4);
    spec.columnCount = 2;
    spec.nulls = {false, nameNull};
    spec.variable = {nameNull ? Bytes{} : Ascii(name)};
    if (vector) {
      spec.variable.push_back(*vector);
      spec.complex = {false, true};
    }
    return BuildPlainRecord(spec);
  }

  std::vector<std::string> Decode(const Bytes& record) {
    std::vector<uint16_t> at;
    Page page = PageWith({record}, &at);
    EXPECT_TRUE(SparseRecordFitsPage(page, at[0]));
    tool.tool.DecodeSparseRecord(page, at[0], table);
    return Grid(tool.tool);
  }

  StructTableInfo table;
  rows_test::ToolOnFile tool{"/nonexistent"};
};

TEST(SparseDecoder, ValuesFoundInTheSparseVector) {
  SparseTable t;
  // n = 2, ids 7 and 9, end offsets 0x10 and 0x14.
  Bytes vector = SparseVector({{7, LE(42, 4)}, {9, Ascii("abcd")}});
  ASSERT_EQ(vector[12], 42);
  EXPECT_EQ(t.Decode(SparseTable::Record(1, "Ann", false, &vector)),
            (std::vector<std::string>{"1", "Ann", "42", "NULL", "abcd", "Column_Set data"}));
  EXPECT_EQ(t.tool.tool.m_arrRowValues[3].kind, ValueKind::kNullValue);

  std::vector<uint16_t> at;
  Page page = PageWith({SparseTable::Record(1, "Ann", false, &vector)}, &at);
  size_t start = 0, length = 0;
  size_t s = at[0] + 4 + 4 + 2 + 1 + 2 + 4 + 3;  // fixed part, count, bitmap, entries, Name
  ASSERT_TRUE(FindSparseValue(page, s, 7, start, length));
  EXPECT_EQ(start, s + 12);
  EXPECT_EQ(length, 4u);
  ASSERT_TRUE(FindSparseValue(page, s, 9, start, length));
  EXPECT_EQ(start, s + 16);
  EXPECT_EQ(length, 4u);
  EXPECT_FALSE(FindSparseValue(page, s, 8, start, length));
}

TEST(SparseDecoder, RecordsWithoutASparseVector) {
  SparseTable t;
  // No sparse value: every sparse column shows NULL, the other columns decode as usual.
  EXPECT_EQ(t.Decode(SparseTable::Record(2, "Bob", false, nullptr)),
            (std::vector<std::string>{"2", "Bob", "NULL", "NULL", "NULL", "Column_Set data"}));
  // A complex last value with another id is no sparse vector.
  Bytes other = SparseVector({{7, LE(42, 4)}}, 4);
  EXPECT_EQ(t.Decode(SparseTable::Record(3, "", true, &other)),
            (std::vector<std::string>{"3", " NULL", "NULL", "NULL", "NULL", "Column_Set data"}));
}

TEST(SparseDecoder, RecordWithoutNullBitmap) {
  // A table of sparse columns only: status 0x20, no column count and no bitmap; the one
  // variable value is the vector.
  StructTableInfo table;
  table.m_bHasSparseColumns = 1;
  AddColumn(table, 1, sqltype::kInt, 4, 0).m_bSparse = 1;
  AddColumn(table, 2, sqltype::kNVarChar, 20, 0).m_bSparse = 1;
  Bytes vector = SparseVector({{1, LE(static_cast<uint32_t>(-3), 4)}, {2, Utf16Le(u"hi")}});
  Bytes record = {0x20, 0, 4, 0, 1, 0};
  PutLE(record, (record.size() + 2 + vector.size()) | 0x8000, 2);
  record.insert(record.end(), vector.begin(), vector.end());
  // Status 0x00: nothing but the fixed part.
  Bytes bare = {0x00, 0, 4, 0};
  std::vector<uint16_t> at;
  Page page = PageWith({record, bare}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  EXPECT_TRUE(SparseRecordFitsPage(page, at[0]));
  setup.tool.DecodeSparseRecord(page, at[0], table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"-3", "hi"}));
  setup.tool.DecodeSparseRecord(page, at[1], table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"NULL", "NULL"}));
}

TEST(SparseDecoder, NullBitsAreTheLeafNullBits) {
  SparseTable t;
  // Name's null bit is 1 here, Id's 2: the bitmap marks bit 2, so Id is NULL.
  auto column = t.table.m_pColumns.begin();
  column->m_nRowsetColumnId = 2;
  (++column)->m_nRowsetColumnId = 1;
  EXPECT_EQ(t.Decode(SparseTable::Record(4, "Cy", true, nullptr))[0], " NULL");
  // On the 2012-and-later format a null bit above 1024 stands for the partition column id.
  t.tool.app.m_bVersion2012 = 1;
  t.table.m_pColumns.begin()->m_nRowsetColumnId = 5000;
  t.tool.tool.PrepareRecordPlan(t.table);
  EXPECT_EQ(t.Decode(SparseTable::Record(4, "Cy", true, nullptr))[0], "4");
}

TEST(SparseDecoder, RecordsItDoesNotTake) {
  SparseTable t;
  Bytes ghost = SparseTable::Record(1, "x", false, nullptr);
  ghost[0] = 0x3C;
  std::vector<uint16_t> at;
  Page page = PageWith({ghost}, &at);
  t.tool.tool.DecodeSparseRecord(page, at[0], t.table);
  EXPECT_TRUE(t.tool.tool.m_arrRowValues.empty());
  Page first;
  first.Assign(PageWith({SparseTable::Record(1, "x", false, nullptr)}, &at).Data(), 0, 1);
  t.tool.tool.DecodeSparseRecord(first, at[1], t.table);
  EXPECT_TRUE(t.tool.tool.m_arrRowValues.empty());
}

TEST(SparseDecoder, DamagedVectorsAndRecords) {
  Bytes vector = SparseVector({{7, LE(42, 4)}, {9, Ascii("abcd")}});
  struct Case {
    const char* what;
    size_t at;  // in the vector
    Bytes bytes;
  } cases[] = {
      {"a value count whose ids and end offsets run past the vector", 2, {0x40, 0x00}},
      {"an end offset past the vector", 10, {0x30, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes damaged = vector;
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
    std::vector<uint16_t> at;
    Page page = PageWith({SparseTable::Record(1, "Ann", false, &damaged)}, &at);
    EXPECT_FALSE(SparseRecordFitsPage(page, at[0])) << c.what;
    // Decoding it anyway reads nothing outside the page.
    SparseTable t;
    t.tool.tool.DecodeSparseRecord(page, at[0], t.table);
    EXPECT_EQ(t.tool.tool.m_arrRowValues.size(), 6u) << c.what;
  }
  // An end offset below the value's start gives an empty value, not damage.
  Bytes backwards = SparseVector({{7, LE(42, 4)}, {9, Ascii("abcd")}});
  backwards[10] = 0x0E;
  SparseTable t;
  EXPECT_EQ(t.Decode(SparseTable::Record(1, "Ann", false, &backwards))[4], "");
  // Status 0x20 with more variable values than a record without column count can hold.
  Bytes record = {0x20, 0, 4, 0, 2, 0, 10, 0, 10, 0};
  std::vector<uint16_t> at;
  Page page = PageWith({record}, &at);
  EXPECT_FALSE(SparseRecordFitsPage(page, at[0]));
}

}  // namespace
