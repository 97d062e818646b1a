// The INSERT statements of saved rows: every row of the real pubs files against the
// script's INSERTs, then the literal of each kind of value, identity inserts, refusals, a
// lost connection and large binary values.
#include "engine/server/insert_rows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/server/large_value_file.h"
#include "engine/values/quoting.h"
#include "server/server_support.h"
#include "support/probe_rows.h"
#include "support/sent_inserts.h"

namespace {

using server_test::SavedDatabase;
using server_test::Utf8;
using testing_support::Insert;
using testing_support::ProbeTable;

using testing_support::ParseInsert;
using testing_support::SameValue;
using testing_support::ScriptInsertsAsStored;
using testing_support::SentRow;

// Saves every table of a file into a recording server and checks each script INSERT
// against a sent row.
void SaveAndCompareWithTheScript(const std::string& fixture) {
  SavedDatabase db(fixture);
  ASSERT_TRUE(db.read) << fixture;
  // Keyed by the lower-case name after the first point, so that dbo.titles is found as titles, the
  // way the script's names are looked up below. A name without a point gives npos + 1, which is 0,
  // and stays whole.
  std::map<std::string, ProbeTable> sent;
  for (StructTableInfo& table : db.tool.m_pTables) {
    if (table.m_byKind != 0) continue;
    // Cleared for each table, so that the INSERTs collected further down belong to this table
    // alone.
    db.server.statements.clear();
    CServerRowOutput output(db.tool, table);
    // The row walk reaches its table and its output through these pointers of the tool, so both
    // are set before it starts. The record counter goes back to 0 because it is compared table by
    // table.
    db.tool.m_pCurrentTable = &table;
    db.tool.m_pRowOutput = &output;
    db.app.m_nRecordCount = 0;
    if (db.app.m_bVersion2005)
      db.tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
    else
      db.tool.RecoverTableRowsByIam2000(table, ROW_MODE_SAVE, 0);
    // Finish ends the table before its statements are read, and the pointer is then cleared
    // because the output is a local that dies with this pass of the loop.
    output.Finish();
    db.tool.m_pRowOutput = nullptr;
    ProbeTable& rows = sent[testing_support::Lower(Utf8(table.m_strDisplayName.substr(table.m_strDisplayName.find('.') + 1)))];
    rows.name = Utf8(table.m_strDisplayName);
    for (const std::u16string& statement : db.server.StatementsWith(u"insert into ")) {
      SentRow row = ParseInsert(Utf8(statement));
      // The first statement fixes the table's column list and the later ones must repeat it: the
      // literals are matched to columns by position, so a differing list would compare values of
      // different columns.
      if (rows.columns.empty()) rows.columns = row.columns;
      EXPECT_EQ(row.columns, rows.columns) << Utf8(statement);
      rows.rows.push_back(row.literals);
    }
    rows.count = static_cast<long long>(rows.rows.size());
    // The rows counted while reading must equal the INSERTs that went out; a row counted but not
    // sent, or sent twice, shows here.
    EXPECT_EQ(db.app.m_nRecordCount, rows.count) << rows.name;
    EXPECT_EQ(output.RefusedRows(), 0);
  }
  std::string script = testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  // The second argument is true for the 2000 layout, so the script's values are prepared to suit
  // the file they are compared with.
  std::vector<Insert> inserts = ScriptInsertsAsStored(script, !db.app.m_bVersion2005);
  std::map<std::string, std::vector<const Insert*>> byTable;
  for (const Insert& insert : inserts) byTable[testing_support::Lower(insert.table)].push_back(&insert);
  size_t matched = 0;
  for (auto& [name, list] : byTable) {
    // Checked before sent[name] is used, because operator[] would quietly add an empty table for a
    // missing name.
    ASSERT_TRUE(sent.count(name)) << name;
    matched += testing_support::MatchInsertsToRows(sent[name], list, [](const std::string&) { return false; }, SameValue);
  }
  // A fixed total, so that a script which parses to nothing cannot pass with nothing compared.
  EXPECT_EQ(matched, 255u);
}

TEST(InsertRows, EveryRowOfPubs2008HoldsTheScriptsValues) { SaveAndCompareWithTheScript("v655-pubs.mdf"); }
TEST(InsertRows, EveryRowOfPubs2000HoldsTheScriptsValues) { SaveAndCompareWithTheScript("v539-pubs.mdf"); }

TEST(InsertRows, IdentityValuesGoInAsTheyWere) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  StructTableInfo& jobs = db.Table(u"dbo.jobs");
  {
    // The output lives in a block of its own because its destructor sends the closing SET
    // IDENTITY_INSERT; the statements can be checked for it only after the block.
    CServerRowOutput output(db.tool, jobs);
    db.tool.m_pCurrentTable = &jobs;
    db.tool.m_pRowOutput = &output;
    db.tool.RecoverTableRowsByIam2005(jobs, ROW_MODE_SAVE, 0);
  }  // the end of the output ends the table
  // One statement turns IDENTITY_INSERT on, fourteen carry the rows and one turns it off again.
  ASSERT_EQ(db.server.statements.size(), 16u);
  EXPECT_EQ(db.server.statements.front(), u"SET IDENTITY_INSERT [dbo].[jobs] ON");
  // The identity column job_id is in the list with its saved value, which SQL Server accepts only
  // while IDENTITY_INSERT is ON for the table.
  EXPECT_EQ(db.server.statements[1],
            u"insert into [dbo].[jobs] ([job_id],[job_desc],[min_lvl],[max_lvl]) values (1,N'New Hire - Job not "
            u"specified',10,10);");
  EXPECT_EQ(db.server.statements.back(), u"SET IDENTITY_INSERT [dbo].[jobs] OFF");
}

// ---- literals of each kind of value ------------------------------------------------------

struct Columns {
  // Returns the new column, so a test can set further fields on it, as the one with the computed
  // column does.
  StructColumnInfo& Add(const std::u16string& name, uint8_t type, uint8_t status = 0) {
    return server_test::AddColumn(table, name, type, status);
  }
  // The plan holds pointers to the table's columns as they stand now. Build it after the last Add,
  // and again whenever a column is added, as the test of values through files does.
  RecordPlan Plan() {
    RecordPlan plan;
    plan.table = &table;
    for (const StructColumnInfo& column : table.m_pColumns) plan.columns.push_back({&column});
    return plan;
  }
  StructTableInfo table;
};

// Sets only the kind and the text; tests that need raw bytes or a ready-made literal fill those
// fields afterwards.
ColumnValue Value(ValueKind kind, std::u16string text = {}) {
  ColumnValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

TEST(SqlLiteral, NullStoredNowhereAndAbsentColumns) {
  struct Case {
    uint8_t type;
    // 1 marks a NOT NULL column and 0 one that takes NULL: a missing value of type 56 becomes 0 in
    // the first and NULL in the second.
    uint8_t status;
    ValueKind kind;
    // No value means that the column is left out of the statement, which differs from the text
    // NULL, which is sent.
    std::optional<std::u16string> expected;
  };
  // The result depends on type, status and kind together. Type 127 with status 1 gives 0 when the
  // value is stored nowhere but '' when the column is absent, and type 36 with status 1 has braces
  // around its zeros for kNull but none for kAbsent. Changing one branch therefore says nothing
  // about its neighbours.
  const Case cases[] = {
      {56, 0, ValueKind::kNull, u"NULL"},
      {56, 1, ValueKind::kNull, u"0"},
      {167, 1, ValueKind::kNull, u"''"},
      {165, 1, ValueKind::kNull, u"0x"},
      {36, 1, ValueKind::kNull, u"'{00000000-0000-0000-0000-000000000000}'"},
      {61, 1, ValueKind::kNull, u"0"},
      // A NULL descriptor of a compressed record in a NOT NULL column keeps the row too.
      {106, 1, ValueKind::kNullValue, u"0"},
      {231, 0, ValueKind::kNullValue, u"NULL"},
      {56, 0, ValueKind::kStoredNowhere, u"0"},
      {127, 0, ValueKind::kStoredNowhere, u"NULL"},
      {127, 1, ValueKind::kStoredNowhere, u"0"},
      {61, 0, ValueKind::kStoredNowhere, u"'1900-01-01T00:00:00'"},
      {58, 0, ValueKind::kStoredNowhere, u"NULL"},
      {167, 0, ValueKind::kStoredNowhere, u"''"},
      {175, 0, ValueKind::kStoredNowhere, u"NULL"},
      // A column added after the record: NULL, or a NOT NULL column's default.
      {48, 1, ValueKind::kAbsent, u"0"},
      {48, 0, ValueKind::kAbsent, u"NULL"},
      {104, 1, ValueKind::kAbsent, u"0"},
      {127, 1, ValueKind::kAbsent, u"''"},
      {127, 0, ValueKind::kAbsent, u"NULL"},
      {106, 1, ValueKind::kAbsent, u"0"},
      {62, 1, ValueKind::kAbsent, u"''"},
      {61, 0, ValueKind::kAbsent, u"NULL"},
      {167, 0, ValueKind::kAbsent, u"NULL"},
      {36, 1, ValueKind::kAbsent, u"'00000000-0000-0000-0000-000000000000'"},
      {165, 1, ValueKind::kAbsent, u"0x"},
      {165, 0, ValueKind::kAbsent, u"NULL"},
      {240, 1, ValueKind::kAbsent, u"0x"},
      {34, 1, ValueKind::kAbsent, u"''"},
      // A variable-length value the record leaves out: empty.
      {167, 0, ValueKind::kEmpty, u"''"},
      {231, 1, ValueKind::kEmpty, u"''"},
      {99, 0, ValueKind::kEmpty, u"''"},
      {241, 0, ValueKind::kEmpty, u"''"},
      {165, 0, ValueKind::kEmpty, u"0x"},
      {34, 0, ValueKind::kEmpty, u"0x"},
      {240, 0, ValueKind::kEmpty, u"0x"},
      {189, 0, ValueKind::kEmpty, std::nullopt},
      {56, 0, ValueKind::kComputed, std::nullopt},
      {189, 1, ValueKind::kNull, std::nullopt},  // the server writes timestamps
  };
  for (const Case& c : cases) {
    StructColumnInfo column;
    column.m_nTypeId = c.type;
    column.m_byStatus = c.status;
    // Type and kind are printed as numbers, since a failure in a loop over a table would otherwise
    // not tell which case it was.
    EXPECT_EQ(SqlLiteral(column, Value(c.kind)), c.expected) << int(c.type) << " kind " << int(c.kind);
  }
}

TEST(SqlLiteral, ValuesOfEachType) {
  // Gives the text the kind of a value that is present, in a NOT NULL column, so what varies
  // between the lines below is the type and the text.
  auto literal = [](uint8_t type, std::u16string text) {
    StructColumnInfo column;
    column.m_nTypeId = type;
    column.m_byStatus = 1;
    return SqlLiteral(column, Value(ValueKind::kValue, std::move(text)));
  };
  EXPECT_EQ(literal(56, u"-17"), u"-17");
  EXPECT_EQ(literal(104, u"1"), u"1");
  EXPECT_EQ(literal(60, u"-0.0005"), u"-0.0005");
  // Number texts go in digit for digit; even the leading zeros of 0010.50 are kept, because
  // nothing parses and prints the number again.
  EXPECT_EQ(literal(106, u"0010.50"), u"0010.50");
  EXPECT_EQ(literal(62, u"1.5E+300"), u"1.5E+300");
  EXPECT_EQ(literal(62, u"nan"), u"0");  // damage no column takes
  EXPECT_EQ(literal(167, u"it's"), u"N'it''s'");
  // The apostrophe that opens this value is doubled, so everything after it stays inside the
  // literal and the server sees one string, not a second statement.
  EXPECT_EQ(literal(231, u"'); drop table x; --"), u"N'''); drop table x; --'");
  // A present but empty text is N'', while the kEmpty cases above give '' without the N.
  EXPECT_EQ(literal(175, u""), u"N''");
  EXPECT_EQ(literal(99, u"\u00dcber \u4e2d"), u"N'\u00dcber \u4e2d'");
  // A rule that made its own literal (dates, sql_variant, xml) keeps it.
  StructColumnInfo date;
  date.m_nTypeId = 61;
  ColumnValue value = Value(ValueKind::kValue, u"06/12/1991");
  // The literal wins over the text. The server would read 06/12 by its session's date order,
  // whereas the form with the T means 12 June under each setting.
  value.literal = u"'1991-06-12T00:00:00.000'";
  EXPECT_EQ(SqlLiteral(date, value), u"'1991-06-12T00:00:00.000'");
  // A type without a rule stays out of the statement.
  EXPECT_EQ(literal(0, u"x"), std::nullopt);
}

struct Output {
  Output() {
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
    // The quoted name is what goes into statements; the display name is what the log lines show.
    columns.table.m_strName = QuoteTableName(u"dbo", u"T");
    columns.table.m_strDisplayName = u"dbo.T";
    // Opening the connection is itself recorded as an event, so the list is emptied to let the
    // tests compare only what their rows cause.
    server.events.clear();
  }
  // Members are built in the order they are declared, and tool takes app and the address of
  // events, so these two stand before it.
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
  Columns columns;
};

TEST(InsertRows, NamesAndTargetsFromADamagedFileStayQuoted) {
  Output o;
  // Inside brackets a closing bracket is written twice: a]b becomes [a]]b], and x]] becomes x,
  // four brackets and the one that ends the name.
  o.columns.Add(u"a]b", 56);
  o.columns.Add(u"x]]", 167);
  // A computed column gets no place in the column list or among the values, because the server
  // refuses a value for it.
  o.columns.Add(u"Total", 56).m_bComputed = 1;
  RecordPlan plan = o.columns.Plan();
  CServerRowOutput output(o.tool, o.columns.table);
  EXPECT_TRUE(output.WriteRow(plan, {Value(ValueKind::kValue, u"17"), Value(ValueKind::kValue, u"it's"),
                                     Value(ValueKind::kComputed)}));
  EXPECT_EQ(o.server.statements.back(), u"insert into [dbo].[T] ([a]]b],[x]]]]]) values (17,N'it''s');");
  // A row of which no column is written is still a row.
  EXPECT_EQ(output.InsertStatement(plan, {Value(ValueKind::kComputed), Value(ValueKind::kComputed),
                                          Value(ValueKind::kComputed)}),
            u"insert into [dbo].[T] default values;");

  // The name a live database gave the table: the catalogue's name with the suffix, also
  // for a deleted-rows twin and names holding points and parentheses.
  StructTableInfo twin;
  // The quoted name ends in _delete while the display name ends in (delete), so the target cannot
  // be made by quoting the display name.
  twin.m_strName = QuoteTableName(u"x.y", u"a.b(1)_delete");
  twin.m_strDisplayName = u"x.y.a.b(1)(delete)";
  // Only the part after the display name, _$$dup2, is the suffix, and it belongs inside the last
  // bracket. Splitting at points would fail here, since owner and table both contain one.
  o.tool.m_strDestTableName = u"x.y.a.b(1)(delete)_$$dup2";
  EXPECT_EQ(InsertTarget(o.tool, twin), u"[x.y].[a.b(1)_delete_$$dup2]");
  // A destination equal to the display name has no suffix, so the target is the table's own quoted
  // name.
  o.tool.m_strDestTableName = u"x.y.a.b(1)(delete)";
  EXPECT_EQ(InsertTarget(o.tool, twin), u"[x.y].[a.b(1)_delete]");
}

TEST(InsertRows, RefusedRowsAreNotCountedAndALostConnectionIsReopened) {
  Output o;
  o.columns.Add(u"Id", 56, 1);
  // This flag is what brings the SET IDENTITY_INSERT statements around the rows.
  o.columns.table.m_bHasIdentity = 1;
  RecordPlan plan = o.columns.Plan();
  o.server.Refuse(u"SET IDENTITY_INSERT [dbo].[T] ON", u"Cannot find the object \"dbo.T\".", 1);
  o.server.Refuse(u"values (2);", u"Violation of PRIMARY KEY constraint 'PK_T'.");
  o.server.Refuse(u"values (3);", u"[FreeTDS][SQL Server]Connection failure: the server went away");
  {
    CServerRowOutput output(o.tool, o.columns.table);
    EXPECT_TRUE(output.WriteRow(plan, {Value(ValueKind::kValue, u"1")}));   // sent although ON was refused
    EXPECT_FALSE(output.WriteRow(plan, {Value(ValueKind::kValue, u"2")}));  // refused: not counted
    EXPECT_FALSE(output.WriteRow(plan, {Value(ValueKind::kValue, u"3")}));  // lost: reconnected, not sent again
    EXPECT_TRUE(output.WriteRow(plan, {Value(ValueKind::kValue, u"4")}));
    // Rows 2 and 3 count: the one lost with the connection is refused as well, although the server
    // gave no verdict on it.
    EXPECT_EQ(output.RefusedRows(), 2);
  }
  // IDENTITY_INSERT belongs to a session, so the new connection needs ON again before row 4. Row 3
  // appears once, because sending it again could store it twice if the server had taken it before
  // the link broke. OFF comes from the end of the block.
  EXPECT_EQ(o.server.events,
            (std::vector<std::u16string>{u"SET IDENTITY_INSERT [dbo].[T] ON", u"insert into [dbo].[T] ([Id]) values (1);",
                                         u"insert into [dbo].[T] ([Id]) values (2);",
                                         u"insert into [dbo].[T] ([Id]) values (3);", u"close", u"open ",
                                         u"SET IDENTITY_INSERT [dbo].[T] ON", u"insert into [dbo].[T] ([Id]) values (4);",
                                         u"SET IDENTITY_INSERT [dbo].[T] OFF"}));
  // One line for the table, with the first refusal's words.
  EXPECT_EQ(o.events.logLines,
            std::vector<std::u16string>{u"2 rows of dbo.T were refused by the server: Violation of PRIMARY KEY constraint 'PK_T'."});
}

TEST(InsertRows, ARowRefusedWithTheDriversLinkStateReconnectsToo) {
  Output o;
  o.columns.Add(u"Id", 56, 1);
  RecordPlan plan = o.columns.Plan();
  // The words differ from those of the test above; 08S01 is the ODBC state for a broken
  // communication link.
  o.server.refusals.push_back({u"values (1);", u"Communication link failure", 1, u"SQLSTATE 08S01"});
  CServerRowOutput output(o.tool, o.columns.table);
  EXPECT_FALSE(output.WriteRow(plan, {Value(ValueKind::kValue, u"1")}));
  // The last event is the reopening, so the reconnection happens inside the failing WriteRow and
  // does not wait for the next row.
  EXPECT_EQ(o.server.events.back(), u"open ");
}

TEST(InsertRows, BinaryValuesAsLiteralsOrThroughFiles) {
  Output o;
  o.columns.Add(u"Data", 165);
  RecordPlan plan = o.columns.Plan();
  ColumnValue bytes = Value(ValueKind::kValue);
  // The leading zero byte checks that the value is treated as bytes with a length and not as text
  // ending at the first zero.
  bytes.bytes = {0x00, 0x41, 0xFF};
  CServerRowOutput output(o.tool, o.columns.table);
  EXPECT_EQ(output.InsertStatement(plan, {bytes}), u"insert into [dbo].[T] ([Data]) values (0x0041FF);");

  // Too large for a statement, and no folder for its file: the row is never sent with the
  // value missing; it counts as refused and the log names table, column and row.
  ColumnValue huge = Value(ValueKind::kValue);
  // One byte over the limit, the smallest value that no longer fits into the statement.
  huge.bytes.assign(CServerRowOutput::kLargestInlineValue + 1, 0x7F);
  EXPECT_FALSE(output.WriteRow(plan, {huge}));
  EXPECT_EQ(output.RefusedRows(), 1);
  EXPECT_TRUE(o.server.StatementsWith(u"insert into ").empty());
  // The log says row 1 although a statement was already built above: InsertStatement only makes
  // the text, and WriteRow is what counts rows.
  EXPECT_EQ(o.events.logLines, std::vector<std::u16string>{u"The value of column Data of dbo.T in row 1 cannot be "
                                                           u"sent: there is no folder for its file"});

  // With a folder it goes through a file of its own, read by the server itself, and the
  // file goes once the row is sent.
  testing_support::ScratchFolder folder;
  // The folder's name holds an apostrophe on purpose, because the path stands inside a quoted
  // string of the statement and must have it doubled there.
  o.tool.m_strLobTempFile = text::Utf8ToUtf16((folder.Path() / "it's" ).string()) + u"/im.txt";
  std::filesystem::create_directory(folder.Path() / "it's");
  std::u16string own = o.tool.m_strLobTempFile;
  // The number goes in before the four characters of .txt, so im.txt becomes im0.txt for the first
  // value of a record.
  own.insert(own.size() - 4, u"0");
  EXPECT_TRUE(output.WriteRow(plan, {huge}));
  EXPECT_EQ(o.server.StatementsWith(u"insert into "),
            std::vector<std::u16string>{u"insert into [dbo].[T] ([Data]) values ((select BulkColumn from OPENROWSET(BULK '" +
                                        DoubleApostrophes(own) + u"',SINGLE_BLOB)corvane));"});
  EXPECT_FALSE(std::filesystem::exists(Utf8(own)));

  // Every value through files: numbered within a record, read by the server itself.
  o.app.m_bLargeValuesThroughFiles = 1;
  o.columns.Add(u"More", 34);
  plan = o.columns.Plan();
  // The three bytes would fit inline, yet they get file 0 and the large value file 1.
  // InsertStatement leaves both files in place, which lets the test read them.
  std::u16string statement = output.InsertStatement(plan, {bytes, huge});
  std::u16string first = o.tool.m_strLobTempFile;
  first.insert(first.size() - 4, u"0");
  std::u16string second = o.tool.m_strLobTempFile;
  second.insert(second.size() - 4, u"1");
  EXPECT_EQ(statement, u"insert into [dbo].[T] ([Data],[More]) values ((select BulkColumn from OPENROWSET(BULK '" +
                           DoubleApostrophes(first) + u"',SINGLE_BLOB)corvane),(select BulkColumn from OPENROWSET(BULK '" +
                           DoubleApostrophes(second) + u"',SINGLE_BLOB)corvane));");
  // The length is given because the text starts with a zero byte; without it the string would be
  // empty.
  EXPECT_EQ(testing_support::ReadFile(Utf8(first)), std::string("\0A\xFF", 3));
  EXPECT_EQ(std::filesystem::file_size(Utf8(second)), huge.bytes.size());
}

// ---- large values through a file ---------------------------------------------------------

TEST(HexTextToBytes, PrefixPairsAndInvalidDigits) {
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(HexTextToBytes(u"0x4142"), (Bytes{0x41, 0x42}));
  EXPECT_EQ(HexTextToBytes(u"4142"), (Bytes{0x41, 0x42}));
  EXPECT_EQ(HexTextToBytes(u"0x"), Bytes{});
  EXPECT_EQ(HexTextToBytes(u""), Bytes{});
  // A digit without a partner is dropped, so 4 gives no byte and 414 gives just 0x41.
  EXPECT_EQ(HexTextToBytes(u"4"), Bytes{});
  EXPECT_EQ(HexTextToBytes(u"0X4142"), (Bytes{0x00, 0x41, 0x42}));  // capital X is no prefix
  EXPECT_EQ(HexTextToBytes(u"414"), (Bytes{0x41}));
  // Each pair is read up to its first invalid digit: zz gives 0x00, 4z gives 0x04 and not 0x40,
  // and fF gives 0xFF.
  EXPECT_EQ(HexTextToBytes(u"zz4zfF"), (Bytes{0x00, 0x04, 0xFF}));
}

TEST(WriteHexTextToFile, WritesReplacesAndReportsAFolderThatIsMissing) {
  testing_support::ScratchFolder folder;
  std::u16string path = text::Utf8ToUtf16((folder.Path() / "im.txt").string());
  WriteHexTextToFile(u"0x414243", path);
  EXPECT_EQ(testing_support::ReadFile(Utf8(path)), "ABC");
  // The new content is shorter than the old, so a file that was overwritten without being cut
  // would still end in BC.
  WriteHexTextToFile(u"0x5a", path);
  EXPECT_EQ(testing_support::ReadFile(Utf8(path)), "Z");
  // An empty value still makes a file, of length 0, replacing what was there.
  WriteHexTextToFile(u"0x", path);
  EXPECT_EQ(std::filesystem::file_size(Utf8(path)), 0u);
  std::u16string missing = text::Utf8ToUtf16((folder.Path() / "no" / "im.txt").string());
  // Capturing starts before the call, because the failure is reported on the error stream and not
  // by a return value.
  testing::internal::CaptureStderr();
  WriteHexTextToFile(u"0x41", missing);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create the file!\n");
  EXPECT_FALSE(std::filesystem::exists(Utf8(missing)));
}

}  // namespace
