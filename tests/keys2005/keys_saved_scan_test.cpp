// The keys, indexes, key names, statistics objects and extended properties a repair read
// come back whole from the saved scan file.
#include <gtest/gtest.h>

#include <sstream>

#include "catalog/catalog_support.h"
#include "keys2005/keys_support.h"
#include "platform/text.h"

namespace {

// Writes the key data as text, so that two tools compare with one string comparison and a failure
// shows the differing lines. List order counts too, and a field not printed here is not compared:
// a new saved field needs adding.
std::string KeyDump(CSqlRecoveryTool& tool) {
  std::ostringstream out;
  auto u8 = [](const std::u16string& s) { return text::Utf16ToUtf8(s); };
  // Prints the id, a slash, then the descending and included flags: " 1/10" is column 1,
  // descending and not included.
  auto columns = [&](const std::vector<structColindex>& list) {
    for (const structColindex& c : list) out << " " << c.m_nColumnId << "/" << c.m_bDescending << c.m_bIncluded;
  };
  for (const StructTableInfo& t : tool.m_pTables) {
    out << "table " << t.m_nObjectId << " pk " << u8(t.m_strPkName) << " " << t.m_bPkClustered;
    for (const StructPk& c : t.m_arrPkColumns) out << " " << c.m_nColumnId << "/" << c.m_bDescending;
    // The int cast makes the kind print as a number even if its type is a single byte, which a
    // stream would write as a character.
    for (const StructXmlkey& x : t.m_arrXmlKeys) out << " xml " << u8(x.m_strName) << " " << x.m_nColumnId << int(x.m_nXmlKind);
    out << "\n";
    for (const auto& ix : t.m_listIndexes) {
      // The flags follow one another without separators, so a mismatch has to be read by position
      // in this order.
      out << "  index " << u8(ix->m_strName) << " " << ix->m_nIndexId << " " << ix->m_bUnique << ix->m_bClustered
          << ix->m_bIgnoreDupKey << ix->m_bNoRecompute << ix->m_bPadIndex << int(ix->m_nFillFactor) << ix->m_bNoRowLocks
          << ix->m_bNoPageLocks << ix->m_bHasFilter << " included " << ix->m_nIncludedCount;
      columns(ix->m_arrColumns);
      out << "\n";
    }
    for (const auto& uq : t.m_listUniqueKeys) {
      out << "  unique " << u8(uq->m_strName) << " " << uq->m_bClustered << int(uq->m_nFillFactor) << uq->m_bIgnoreDupKey
          << uq->m_bNoRecompute << uq->m_bPadIndex << uq->m_bNoRowLocks << uq->m_bNoPageLocks;
      columns(uq->m_arrColumns);
      out << "\n";
    }
  }
  for (const StructSubObjectName& k : tool.m_pKeyNames) out << "key " << k.m_nObjectId << " " << k.m_nSubId << " " << u8(k.m_strName) << "\n";
  // The saved scan keeps no recompute or filter flag of a statistics object.
  for (const StructIndexRow& s : tool.m_pIndexRows)
    out << "statistics " << s.m_nObjectId << " " << s.m_nIndexId << " " << u8(s.m_strName) << "\n";
  for (const StructExtendedProperty& p : tool.m_pExtProperties)
    out << "property " << int(p.m_nClass) << " " << p.m_nMajorId << " " << p.m_nMinorId << " " << u8(p.m_strName) << "="
        << u8(p.m_strValue) << "\n";
  // These counts live in the AppState, not in the tool's lists, so loading must restore them there
  // as well.
  const AppState& app = tool.App();
  out << "counts " << app.m_nStatisticsCount << " " << app.m_nExtendedPropertyCount << "\n";
  return out.str();
}

// Reloads what `tool` saved into a fresh object and compares.
void ExpectReloadedKeys(CSqlRecoveryTool& tool, const char* what) {
  // Saving comes first, since the copy below has nothing else to load from.
  tool.SaveScanInfo();
  AppState app;
  // The fresh state gets only the path and the scan mode. Whatever else the copy's dump shows
  // beyond defaults must have come through LoadScanInfo.
  app.m_strDatabasePath = tool.App().m_strDatabasePath;
  app.m_nScanMode = tool.App().m_nScanMode;
  CSqlRecoveryTool copy(app);
  // A failed ASSERT leaves only this helper, so a caller's loop still goes on to its next fixture.
  ASSERT_EQ(copy.LoadScanInfo(), 1) << what;
  std::string before = KeyDump(tool);
  // Two empty dumps would be equal, so at least one index line is required before the comparison
  // means anything.
  EXPECT_NE(before.find("  index "), std::string::npos) << what;
  EXPECT_EQ(KeyDump(copy), before) << what;
}

// What no fixture has: unique constraints, included and descending columns, options, XML
// indexes, statistics objects and properties of every kind.
TEST(KeysSavedScan, EveryKindOfKeyComesBack) {
  using namespace keys_test;
  SyntheticCatalogue db;
  // AddTable numbers the columns from 1, so a to e are the ids 1 to 5 that the column and property
  // rows refer to.
  db.AddTable(1000, u"T", {u"a", u"b", u"c", u"d", u"e"});
  db.AddRows(db.tool.m_arrIndexPages, 54,
             {IndexRow({1000, 1, 0x402B, 0, 1, 0, u"PK_T"}), IndexRow({1000, 2, 0x2461B, 70, 2, 0, u"IX_T"}),
              IndexRow({1000, 3, 0x5F, 90, 2, 0, u"UQ_T"}), IndexRow({1000, 32000, 1, 0, 3, 0, u"PXML"}),
              IndexRow({1000, 32001, 1, 0, 3, 'P', u"XPATH"}), IndexRow({1000, 4, 0x24002, 0, 0, 0, u"st_T"})});
  // The fields are object, index, column, key ordinal, status and ordinal. Index 2 gets columns 1
  // and 3, the unique key 3 gets columns 2 and 4, and both XML indexes share column 5.
  db.AddRows(db.tool.m_arrIndexColumnPages, 55,
             {ColumnRow({1000, 1, 1, 1}), ColumnRow({1000, 2, 1, 0, 18}), ColumnRow({1000, 2, 3, 1, 7}),
              ColumnRow({1000, 3, 2, 2}), ColumnRow({1000, 3, 4, 1, 7}), ColumnRow({1000, 32000, 5, 0, 1}),
              ColumnRow({1000, 32001, 5, 0, 1}), ColumnRow({1000, 4, 2, 0, 1, 1})});
  // The first value holds an apostrophe; the second row has no value column at all, so both forms
  // must survive the saved file.
  db.AddRows(db.tool.m_arrPropertyPages, 49,
             {PropertyRow({1, 1000, 2, u"Caption", TextVariant(231, 0, testing_support::Utf16Le(u"it's"))}),
              PropertyRow({7, 1000, 2, u"Note", {}, false})});
  // Finish writes the pages to disk and fills m_arrNdfFiles, so it must precede both the path
  // taken from entry 0 and the readers.
  db.Finish();
  db.app.m_strDatabasePath = db.app.m_arrNdfFiles[0].m_strPath;
  db.tool.ReadExtendedPropertyRows();
  db.tool.ReadIndexRows();
  db.tool.ReadKeyRows();
  // These checks show that the rows were sorted into their kinds before saving: of six index rows,
  // one is a unique key, two are XML keys and one is a statistics object. Without them, a kind the
  // readers missed would be absent from both dumps and go unnoticed.
  ASSERT_EQ(db.tool.m_pTables.Head()->m_listUniqueKeys.size(), 1u);
  ASSERT_EQ(db.tool.m_pTables.Head()->m_arrXmlKeys.size(), 2u);
  ASSERT_EQ(db.tool.m_pIndexRows.size(), 1u);
  ExpectReloadedKeys(db.tool, "synthetic");
}

TEST(KeysSavedScan, KeysAndPropertiesComeBackFromTheSavedScan) {
  // Each fixture must hold at least one index, or the helper's check for an index line fails.
  for (const char* fixture : {"v655-pubs.mdf", "v611-pubs-from539.mdf", "v706-musicstore.mdf"}) {
    catalog_test::CatalogDatabase db(fixture);
    db.Prepare();
    db.ReadCatalogue();
    db.tool.ReadExtendedPropertyRows();
    db.tool.ReadExtendedPropertyRowsAlt();
    db.tool.ReadIndexRows();
    db.tool.ReadKeyRows();
    ExpectReloadedKeys(db.tool, fixture);
  }
}

}  // namespace
