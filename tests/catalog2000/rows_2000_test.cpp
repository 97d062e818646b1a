// The rows of the 7.0/2000 pubs database, read through its own catalogue, against the
// INSERT statements of the script that filled it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

using namespace testing_support;

// The script is OEM text (code page 850: its 'M\x81nchen' is München), which the tools of
// that server turned into ANSI (1252) bytes on the way in; the database's collation,
// Chinese_PRC_CI_AS, reads those bytes as code page 936, as the server itself shows them.
std::string AsStoredAndRead(const std::string& utf8) {
  std::string ansi;
  for (char16_t c : text::Utf8ToUtf16(utf8)) ansi.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return text::Utf16ToUtf8(text::DecodeCodePage(936, ansi));
}

TEST(Rows2000, PubsValuesAreThoseOfTheScriptInserts) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v539-pubs.mdf");
  std::vector<Insert> inserts = ScriptInserts(ReadFile(FixturesFolder() / "expected" / "pubs-instpubs.sql"), 850);
  ASSERT_EQ(inserts.size(), 255u);
  for (Insert& insert : inserts)
    for (size_t v = 0; v < insert.values.size(); ++v)
      if (insert.isString[v]) insert.values[v] = AsStoredAndRead(insert.values[v]);

  std::map<std::string, std::vector<const Insert*>> byTable;
  for (const Insert& insert : inserts) byTable[insert.table].push_back(&insert);
  ASSERT_EQ(byTable.size(), 11u);
  EXPECT_EQ(tables.size(), 11u);
  size_t compared = 0;
  for (const auto& [name, expected] : byTable) {
    ASSERT_TRUE(tables.count(name)) << name;
    const ProbeTable& table = tables[name];
    EXPECT_EQ(table.count, static_cast<long long>(expected.size())) << name;
    EXPECT_EQ(table.rows.size(), expected.size()) << name;
    compared += MatchInsertsToRows(
        // Text columns kept on other pages come with the large-value reader.
        table, expected, IsPubsLargeValueColumn,
        [](const std::string& column, const std::string& literal, bool isString, const std::string& actual) {
          return PubsExpectedText(column, literal, isString) == PubsActualText(column, actual, isString);
        });
  }
  EXPECT_EQ(compared, inserts.size());
  // The script's integer, money and decimal literals were among the values compared.
  size_t numbers = 0;
  for (const Insert& insert : inserts)
    for (size_t v = 0; v < insert.values.size(); ++v) numbers += !insert.isString[v] && Lower(insert.values[v]) != "null";
  EXPECT_GT(numbers, 300u);
}

TEST(Rows2000, DecimalAndDatetimeTextsOfTheGrid) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v539-pubs.mdf");
  const ProbeTable& discounts = tables["discounts"];
  std::multiset<std::string> amounts;
  for (const auto& row : discounts.rows) amounts.insert(row.back());
  // decimal(4,2): the value with both digits of its scale, no filling zeros in front.
  EXPECT_EQ(amounts, (std::multiset<std::string>{"5.00", "6.70", "10.50"}));
  const ProbeTable& sales = tables["sales"];
  size_t dateColumn = std::find(sales.columns.begin(), sales.columns.end(), "ord_date") - sales.columns.begin();
  ASSERT_LT(dateColumn, sales.columns.size());
  std::set<std::string> dates;
  for (const auto& row : sales.rows) dates.insert(row.at(dateColumn));
  EXPECT_TRUE(dates.count("09/14/1994 12:00:00.000 AM"));
  EXPECT_TRUE(dates.count("05/22/1993 12:00:00.000 AM"));
}

// The kept output of every table without values on other pages, table by table.
TEST(Rows2000, ProbeRowsPrintsTheKeptRows) {
  std::string out;
  for (const char* table : {"authors", "discounts", "employee", "jobs", "publishers", "roysched", "sales", "stores",
                            "titleauthor", "titles"}) {
    int exitCode = -1;
    out += RunProbe({"rows", Fixture("v539-pubs.mdf").string(), table}, &exitCode);
    EXPECT_EQ(exitCode, 0) << table;
  }
  EXPECT_EQ(out, ReadFile(std::string(MENDARO_TEST_DATA) + "/rows2000/v539-pubs-rows.txt"));
}

}  // namespace
