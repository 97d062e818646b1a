// Module texts and object values: the definitions of pubs against the script that created
// them, and built object-value rows for what the files do not show (sequences, synonyms,
// filters, definitions kept on text pages, the 7.0/2000 comment rows).
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catalog_support.h"
#include "lob/lob_pages.h"

namespace {

using namespace lob_test;
using testing_support::LE;

// ---- pubs ---------------------------------------------------------------------------------

// Text with its line ends as LF and without blanks around it.
std::string Normalized(std::string s) {
  // Carriage returns go throughout the text, while blanks and line feeds go just from the two
  // ends. Inner spacing must therefore match exactly when two texts are compared.
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  size_t b = s.find_first_not_of(" \t\n");
  size_t e = s.find_last_not_of(" \t\n");
  // A blank or empty string makes both searches return npos, and substr with that start would
  // throw, so this case returns "" first.
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The statement of the script that starts with `head`, up to its "GO".
std::string ScriptStatement(const std::string& script, const std::string& head) {
  size_t at = script.find(head);
  if (at == std::string::npos) return "";
  // The script is searched before its carriage returns are stripped, hence "\r\nGO". If no such
  // line follows, go is npos, go - at becomes a huge count, and substr stops at the end of the
  // script.
  size_t go = script.find("\r\nGO", at);
  return Normalized(script.substr(at, go - at));
}

// Looks the name up among procedures and then views, so a view would win over a procedure of the
// same name. Functions are not searched. An unknown name leaves the id at 0.
std::string ModuleText(CSqlRecoveryTool& tool, std::u16string_view name) {
  uint32_t id = 0;
  for (const StructNamedObject& p : tool.m_pProcedures)
    if (p.m_strName == name) id = p.m_nObjectId;
  for (const StructViewInfo& v : tool.m_pViews)
    if (v.m_strName == name) id = v.m_nObjectId;
  std::string text;
  size_t pieces = 0;
  for (const StructModuleText& t : tool.m_pModuleTexts)
    if (t.m_nObjectId == id) {
      text += Utf8(t.m_strText);
      ++pieces;
    }
  // One entry is expected for the object, so a definition split into pieces or read twice fails
  // here even if the joined text looks right. The check is not fatal: the text is still returned
  // and the caller's comparison shows it.
  EXPECT_EQ(pieces, 1u) << Utf8(std::u16string(name));
  return Normalized(text);
}

TEST(ModuleTexts, PubsDefinitionsAreThoseOfTheScript) {
  std::string script = testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  // The catalogue has to be read before this call, because rows are matched to owners by object id
  // and a row whose object is in no list gives no text.
  db.tool.ReadModuleText();
  const std::pair<const char16_t*, const char*> modules[] = {
      {u"titleview", "CREATE VIEW titleview"},       {u"byroyalty", "CREATE PROCEDURE byroyalty"},
      {u"reptq1", "CREATE PROCEDURE reptq1"},         {u"reptq2", "CREATE PROCEDURE reptq2"},
      {u"reptq3", "CREATE PROCEDURE reptq3"},
  };
  for (const auto& [name, head] : modules) {
    std::string expected = ScriptStatement(script, head);
    // ScriptStatement returns "" for a head it cannot find. Stopping here keeps a misspelt head
    // from being compared as if the script held an empty definition.
    ASSERT_FALSE(expected.empty()) << head;
    EXPECT_EQ(ModuleText(db.tool, name), expected) << head;
  }
  // Every row of the object-value pages was looked at once.
  EXPECT_GT(db.app.m_nRecordCount, 50);
  // The five modules above account for five entries, so this also checks that no other object of
  // the database produced a text.
  EXPECT_EQ(db.tool.m_pModuleTexts.size(), 5u);
}

TEST(ModuleTexts, Utf16DefinitionOfAnotherFixture) {
  catalog_test::CatalogDatabase db("v611-renthouse.mdf");
  db.Prepare();
  db.ReadCatalogue();
  db.tool.ReadModuleText();
  std::string text = ModuleText(db.tool, u"createRepeater");
  // rfind with position 0 can match just at the start, so this is a "starts with" test. Text
  // decoded with the wrong width would fail it.
  EXPECT_EQ(text.rfind("CREATE PROCEDURE [dbo].[createRepeater]", 0), 0u) << text;
}

// ---- built object-value rows ---------------------------------------------------------------

// An object-value row of the 2005-and-later layout: class, object id, second value and
// the sequence's type bytes in the fixed part; the value column and the definition column.
std::vector<uint8_t> ObjectValueRow(uint8_t valueClass, uint32_t objectId, uint32_t second,
                                    const std::vector<std::vector<uint8_t>>& variable, bool definitionOffRow = false,
                                    std::vector<uint8_t> typeBytes = {0, 0, 0}) {
  // The fixed part comes to 13 bytes: class at 0, object id at 1, second value at 5, three type
  // bytes at 9 and a zero at 12. Both numbers are little-endian.
  testing_support::PlainRecordSpec spec;
  spec.fixed = {valueClass};
  for (uint8_t b : LE(objectId, 4)) spec.fixed.push_back(b);
  for (uint8_t b : LE(second, 4)) spec.fixed.push_back(b);
  spec.fixed.insert(spec.fixed.end(), typeBytes.begin(), typeBytes.end());
  spec.fixed.push_back(0);
  spec.columnCount = 6;
  spec.variable = variable;
  // One flag for each variable column. The second is set when the definition column holds a root
  // with links to text pages in place of the text itself.
  spec.complex = {false, definitionOffRow};
  return testing_support::BuildPlainRecord(spec);
}

// The value column of a definition row: its third byte says the encoding.
std::vector<uint8_t> Marker(uint8_t encoding) { return {0x38, 0x01, encoding, 0, 0, 0}; }

// A comment row of the 7.0/2000 layout.
std::vector<uint8_t> CommentRow(uint32_t objectId, uint16_t number, uint16_t piece, uint8_t status,
                                const std::u16string& text) {
  // The fixed part is 10 bytes: object id (4), number (2), piece (2) and status (2). The status
  // argument is one byte but is stored as two. The text is the fifth column, in UTF-16.
  testing_support::PlainRecordSpec spec;
  spec.fixed = LE(objectId, 4);
  for (uint8_t b : LE(number, 2)) spec.fixed.push_back(b);
  for (uint8_t b : LE(piece, 2)) spec.fixed.push_back(b);
  for (uint8_t b : LE(status, 2)) spec.fixed.push_back(b);
  spec.columnCount = 5;
  spec.variable = {testing_support::Utf16Le(text)};
  return testing_support::BuildPlainRecord(spec);
}

// Builds a one-page database and runs the module-text read on it. A test fills setUp, and pages of
// file if it needs more, before it calls Read. Read hands out a reference to the tool owned here,
// so the result is valid while this object lives and until Read is called again.
struct ObjectValueFile {
  explicit ObjectValueFile(bool layout2005 = true) : layout2005(layout2005) {}
  // Puts rows on object-value page 30 and returns the tool after ReadModuleText.
  ToolOnFile& Read(const std::vector<std::vector<uint8_t>>& rows) {
    // The type word counts just when the page is first made. If a test had already created page 30
    // through Builder, the later word would be ignored.
    for (const auto& row : rows) file.Builder(30, 0x0101).AddRecord(row);
    file.Write(folder.Path() / "values.mdf");
    tool = std::make_unique<ToolOnFile>(folder.Path() / "values.mdf");
    tool->app.m_bVersion2005 = layout2005;
    // Pages are listed by byte offset and file id, so page 30 becomes 245760 in file 1.
    tool->tool.m_arrObjectValuePages.push_back({30 * 8192, 1});
    // Runs after page 30 is listed and before the read. Pages that setUp appends therefore come
    // second, and the owners it adds are known when the rows are looked at.
    if (setUp) setUp(tool->tool);
    tool->tool.ReadModuleText();
    return *tool;
  }
  bool layout2005;
  testing_support::ScratchFolder folder;
  // Forty pages leave room for the object-value page 30 and for page 31, which some tests fill
  // themselves.
  LobFile file{40};
  std::function<void(CSqlRecoveryTool&)> setUp;
  // Declared after folder, so it is destroyed before the folder that holds its file.
  std::unique_ptr<ToolOnFile> tool;
};

// Appends an entry with just an id and a name. The shared default name does no harm, since these
// tests tell objects apart by id.
template <class List>
auto& Add(List& list, uint32_t id, std::u16string name = u"x") {
  auto& item = list.Append();
  item.m_nObjectId = id;
  item.m_strName = name;
  return item;
}

TEST(ModuleTexts, DefinitionsByOwnerPieceAndEncoding) {
  ObjectValueFile f;
  // A definition kept on text pages: an in-row root of kind 4 with three links.
  std::vector<uint8_t> root = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The fragments hold 24, 9 and 6 bytes, yet each link carries the size 8040. The expected result
  // is still the 39 bytes joined in link order.
  for (const char* part : {"CREATE PROCEDURE big AS ", "SELECT 1 ", "-- end"}) {
    LobLink link = f.file.Add(31, DataRecord(Bytes(part)));
    PutLE(root, 8040, 4);
    PutLink(root, link);
  }
  std::u16string chinese = u"\u4e2d\u6587 view text";
  // Object 999 is left out on purpose, so its row has no owner.
  f.setUp = [](CSqlRecoveryTool& tool) {
    Add(tool.m_pProcedures, 100);
    Add(tool.m_pProcedures, 101);
    Add(tool.m_pFunctions, 200);
    Add(tool.m_pViews, 300);
    Add(tool.m_pViews, 301);
  };
  // For procedures the upper 16 bits of the second value become the piece: 1 gives piece 0, and 2
  // | (1 << 16) = 65538 gives piece 1.
  ToolOnFile& t = f.Read({
      ObjectValueRow(1, 100, 1, {Marker(2), Bytes("CREATE PROCEDURE p;1")}),
      ObjectValueRow(1, 100, 2 | (1u << 16), {Marker(2), Bytes("CREATE PROCEDURE p;2")}),
      ObjectValueRow(1, 101, 1, {Marker(2), root}, true),
      // UTF-16 text whose first character is not Latin: its marker says UTF-16.
      ObjectValueRow(1, 200, 0, {Marker(0), testing_support::Utf16Le(chinese)}),
      ObjectValueRow(1, 300, 0, {Marker(2), Bytes("CREATE VIEW v")}),
      // A view's row with a sub id is not its text.
      ObjectValueRow(1, 301, 1, {Marker(2), Bytes("not a view text")}),
      // A row of nobody.
      ObjectValueRow(1, 999, 0, {Marker(2), Bytes("orphan")}),
  });
  std::vector<std::tuple<uint32_t, uint16_t, std::string>> texts;
  for (const StructModuleText& m : t.tool.m_pModuleTexts) texts.emplace_back(m.m_nObjectId, m.m_nPiece, Utf8(m.m_strText));
  std::vector<std::tuple<uint32_t, uint16_t, std::string>> expected = {
      {100, 0, "CREATE PROCEDURE p;1"},
      {100, 1, "CREATE PROCEDURE p;2"},
      {101, 0, "CREATE PROCEDURE big AS SELECT 1 -- end"},
      {200, 0, Utf8(chinese)},
      {300, 0, "CREATE VIEW v"},
  };
  EXPECT_EQ(texts, expected);
  // Counts the rows looked at, not the texts kept: seven rows, of which the sub-id view row and
  // the orphan give nothing.
  EXPECT_EQ(t.app.m_nRecordCount, 7);
  EXPECT_EQ(t.events.progressStarts, 1);
  EXPECT_EQ(t.events.progressEnds, 1);
  // One step for a list of one object-value page. Text page 31 is reached through links and adds
  // none.
  EXPECT_EQ(t.events.progressSteps, 1);
}

// A 20-byte slot: three zero bytes, a sign byte (1 for zero or positive, 0 for negative), then a
// 16-byte little-endian magnitude padded with zeros. For -2 that is 00 00 00 00 02 and fifteen
// zeros.
std::vector<uint8_t> DecimalSlot(bool negative, const std::vector<uint8_t>& magnitude) {
  std::vector<uint8_t> slot = {0, 0, 0, static_cast<uint8_t>(negative ? 0 : 1)};
  slot.insert(slot.end(), magnitude.begin(), magnitude.end());
  slot.resize(20, 0);
  return slot;
}

TEST(ModuleTexts, SequenceValuesSynonymTargetsAndValueTexts) {
  ObjectValueFile f;
  f.setUp = [](CSqlRecoveryTool& tool) {
    Add(tool.m_pSequences, 400);
    Add(tool.m_pSequences, 401);
    Add(tool.m_pSequences, 402);
    Add(tool.m_pSynonyms, 500);
    // The statistics row of class 60 below belongs to object 600, index 2, so an index row with
    // the same pair is set up for it.
    StructIndexRow& stats = tool.m_pIndexRows.Append();
    stats.m_nObjectId = 600;
    stats.m_nIndexId = 2;
  };
  // Four leading bytes, then start, increment, minimum and maximum in the width of the type, here
  // 4 bytes. -3 is stored as FD FF FF FF, so the reader must extend the sign.
  std::vector<uint8_t> ints = {0, 0, 0, 0};
  for (int64_t v : {5LL, -3LL, -2147483648LL, 2147483647LL})
    for (uint8_t b : LE(static_cast<uint64_t>(v), 4)) ints.push_back(b);
  // decimal(38,0): start 1, increment -2, minimum 0, maximum 10^38 - 1.
  std::vector<uint8_t> decimals = {0, 0, 0, 0};
  // 10^38 - 1 with its lowest byte first. It fills all 16 magnitude bytes, so losing the upper
  // half would show in the text.
  const std::vector<uint8_t> maxMagnitude = {0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x22, 0x8A, 0x09,
                                             0x7A, 0xC4, 0x86, 0x5A, 0xA8, 0x4C, 0x3B, 0x4B};
  for (const auto& slot : {DecimalSlot(false, {1}), DecimalSlot(true, {2}), DecimalSlot(false, {}),
                           DecimalSlot(false, maxMagnitude)})
    decimals.insert(decimals.end(), slot.begin(), slot.end());
  // The target name starts after these eight bytes.
  std::vector<uint8_t> synonym = {0xE7, 1, 0, 0, 0, 0, 0, 0};
  for (uint8_t b : testing_support::Utf16Le(u"[other].[dbo].[t]")) synonym.push_back(b);
  ToolOnFile& t = f.Read({
      ObjectValueRow(1, 400, 0, {ints}, false, {56, 10, 0}),
      ObjectValueRow(1, 401, 0, {decimals}, false, {106, 38, 0}),
      // A sequence row with an unexpected column count keeps zero values.
      ObjectValueRow(1, 402, 0, {ints, {}}, false, {56, 10, 0}),
      ObjectValueRow(1, 500, 0, {synonym}),
      ObjectValueRow(60, 600, 2, {{1, 2}, Bytes("stat text")}),
  });
  // The row with the unexpected column count still makes an entry, so three are needed. The fatal
  // check protects the three iterator steps that follow.
  ASSERT_EQ(t.tool.m_pSequenceValues.size(), 3u);
  auto it = t.tool.m_pSequenceValues.begin();
  const StructSequenceValues& i = *it++;
  EXPECT_EQ(i.m_nTypeId, 56);
  EXPECT_EQ(i.m_nPrecision, 10);
  EXPECT_EQ(std::vector<int64_t>({i.m_nStartValue, i.m_nIncrement, i.m_nMinValue, i.m_nMaxValue}),
            std::vector<int64_t>({5, -3, -2147483648LL, 2147483647}));
  EXPECT_EQ(Utf8(i.m_strMinText), "-2147483648");
  EXPECT_TRUE(i.m_strMinSign.empty());
  const StructSequenceValues& d = *it++;
  // A decimal keeps its magnitude in the number and its sign in a separate string, so -2 is 2 with
  // "-". The int sequence above keeps -3 in the number itself and leaves the sign string empty.
  EXPECT_EQ(d.m_nIncrement, 2);
  EXPECT_EQ(d.m_strIncrementSign, u"-");
  EXPECT_TRUE(d.m_strStartSign.empty());
  // The text form includes the sign and holds the exact value. The 38-digit maximum does not fit
  // in a 64-bit field.
  EXPECT_EQ(std::vector<std::string>({Utf8(d.m_strStartText), Utf8(d.m_strIncrementText), Utf8(d.m_strMinText),
                                      Utf8(d.m_strMaxText)}),
            std::vector<std::string>({"1", "-2", "0", std::string(38, '9')}));
  const StructSequenceValues& z = *it++;
  EXPECT_EQ(z.m_nStartValue, 0);
  EXPECT_EQ(z.m_nMaxValue, 0);
  ASSERT_EQ(t.tool.m_pSynonymTargets.size(), 1u);
  EXPECT_EQ(t.tool.m_pSynonymTargets.Head()->m_strTarget, u"[other].[dbo].[t]");
  ASSERT_EQ(t.tool.m_pValueTexts.size(), 1u);
  EXPECT_EQ(t.tool.m_pValueTexts.Head()->m_nSubId, 2u);
  EXPECT_EQ(t.tool.m_pValueTexts.Head()->m_strText, u"stat text");
}

TEST(ModuleTexts, TheSavedScanFileKeepsExactSequenceBounds) {
  testing_support::ScratchFolder folder;
  AppState app;
  app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "seq.mdf").string());
  CSqlRecoveryTool tool(app);
  StructSequenceValues& v = tool.AddSequenceValues();
  v.m_nObjectId = 7;
  // A 64-bit integer holds at most 19 decimal digits, so these 38 survive the round trip just if
  // the text itself is saved.
  v.m_strMaxText = std::u16string(38, u'9');
  v.m_strMinText = u"-5";
  tool.SaveScanInfo();
  // A second state and tool share nothing with the first but the database path, so what they load
  // must come from the saved file.
  AppState app2;
  app2.m_strDatabasePath = app.m_strDatabasePath;
  CSqlRecoveryTool loaded(app2);
  ASSERT_EQ(loaded.LoadScanInfo(), 1);
  ASSERT_EQ(loaded.m_pSequenceValues.size(), 1u);
  EXPECT_EQ(loaded.m_pSequenceValues.Head()->m_strMaxText, std::u16string(38, u'9'));
  EXPECT_EQ(loaded.m_pSequenceValues.Head()->m_strMinText, u"-5");
}

TEST(ModuleTexts, IndexFiltersTakeOnlyDefinitionRowsOfFilteredIndexes) {
  ObjectValueFile f;
  f.setUp = [](CSqlRecoveryTool& tool) {
    StructTableInfo& table = tool.AddTable();
    table.m_nObjectId = 700;
    // Index 2 has a filter still to be filled, index 3 has none, and index 4 starts with a text so
    // that an overwrite by an empty definition would be seen.
    for (uint32_t id : {2u, 3u, 4u}) {
      auto index = std::make_shared<structIndex>();
      index->m_nIndexId = id;
      index->m_bHasFilter = id != 3;
      index->m_strFilter = id == 4 ? u"kept" : u"";
      table.m_listIndexes.push_back(index);
    }
  };
  // The class 60 row follows the real filter of index 2, so taking it by mistake would replace
  // "([a]>(1))".
  ToolOnFile& t = f.Read({
      ObjectValueRow(1, 700, 2, {Marker(2), Bytes("([a]>(1))")}),
      // Statistics streams of the same index ids are no filter.
      ObjectValueRow(60, 700, 2, {{1, 2}, Bytes("\x07stream")}),
      ObjectValueRow(1, 700, 3, {Marker(2), Bytes("([b]>(1))")}),
      ObjectValueRow(1, 700, 4, {Marker(2), {}}),
  });
  const StructTableInfo& table = *t.tool.m_pTables.Head();
  EXPECT_EQ(table.m_listIndexes[0]->m_strFilter, u"([a]>(1))");
  EXPECT_EQ(table.m_listIndexes[1]->m_strFilter, u"");  // not a filtered index
  EXPECT_EQ(table.m_listIndexes[2]->m_strFilter, u"kept");  // an empty text changes nothing
  // Object 700 is a table, so its definition rows fill index filters and must not turn up as
  // module texts too.
  EXPECT_TRUE(t.tool.m_pModuleTexts.empty());
}

TEST(ModuleTexts, CommentRowsOf2000ByStatus) {
  ObjectValueFile f(false);
  f.setUp = [](CSqlRecoveryTool& tool) {
    Add(tool.m_pProcedures, 100);
    Add(tool.m_pViews, 300);
    Add(tool.m_pViews, 301);
    Add(tool.m_pFunctions, 200);
  };
  ToolOnFile& t = f.Read({
      CommentRow(100, 1, 1, 0, u"CREATE PROCEDURE p"),
      CommentRow(100, 1, 2, 0, u" AS SELECT 1"),
      CommentRow(300, 0, 1, 0, u"CREATE VIEW status0"),
      CommentRow(301, 0, 1, 2, u"CREATE VIEW status2"),
      CommentRow(200, 0, 1, 4, u"CREATE FUNCTION f"),
  });
  std::vector<std::tuple<uint32_t, uint16_t, std::string>> texts;
  for (const StructModuleText& m : t.tool.m_pModuleTexts) texts.emplace_back(m.m_nObjectId, m.m_nPiece, Utf8(m.m_strText));
  // Here the piece is the row's own piece number, starting at 1, and the two rows of procedure 100
  // stay separate entries. Status 0 leaves a view with an entry but an empty text, while a
  // procedure with status 0 keeps its text.
  std::vector<std::tuple<uint32_t, uint16_t, std::string>> expected = {
      {100, 1, "CREATE PROCEDURE p"}, {100, 2, " AS SELECT 1"}, {300, 1, ""},
      {301, 1, "CREATE VIEW status2"}, {200, 1, "CREATE FUNCTION f"},
  };
  EXPECT_EQ(texts, expected);
}

TEST(ModuleTexts, AStopEndsTheWalkAfterThePage) {
  ObjectValueFile f;
  // Page 31 must be filled before Read, which writes the file. Its row has a valid owner, so just
  // the stop can keep it out of the result.
  f.file.Builder(31, 0x0101).AddRecord(ObjectValueRow(1, 100, 1, {Marker(2), Bytes("second page")}));
  f.setUp = [](CSqlRecoveryTool& tool) {
    Add(tool.m_pProcedures, 100);
    tool.m_arrObjectValuePages.push_back({31 * 8192, 1});
    // The stop is already set when the read begins. Page 30 is listed first and is still finished,
    // which shows that the flag takes effect between pages and not in the middle of one.
    tool.App().m_bAbortTask = 1;
  };
  ToolOnFile& t = f.Read({ObjectValueRow(1, 100, 1, {Marker(2), Bytes("first page")})});
  ASSERT_EQ(t.tool.m_pModuleTexts.size(), 1u);
  EXPECT_EQ(t.tool.m_pModuleTexts.Head()->m_strText, u"first page");
  EXPECT_GE(t.events.taskFinished, 1);
}

}  // namespace
