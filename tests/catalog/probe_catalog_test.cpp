// The catalogue of every fixture as the probe prints it, and
// the whole catalogue read as the repair runs it.
#include <gtest/gtest.h>

#include "catalog/catalog_support.h"
#include "engine/scan/objects_2005.h"
#include "platform/text.h"

namespace {

// The last four characters, the extension, are dropped, so "v655-pubs.mdf" is compared with
// catalog/v655-pubs.txt. A new fixture needs a kept text under the same stem.
std::string ExpectedOutput(const std::string& fixture) {
  std::string stem = fixture.substr(0, fixture.size() - 4);
  return testing_support::ReadFile(std::string(MENDARO_TEST_DATA) + "/catalog/" + stem + ".txt");
}

TEST(ProbeCatalog, EveryFixturePrintsItsKeptCatalogue) {
  size_t compared = 0;
  for (const std::string& fixture : testing_support::FixtureNames()) {
    testing_support::ScratchFolder folder;
    // Starting at -1 keeps a run that sets no exit code from passing as a success.
    int exitCode = -1;
    std::string out = testing_support::RunProbe({"catalog", folder.CopyFixture(fixture).string()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << fixture;
    EXPECT_EQ(out, ExpectedOutput(fixture)) << fixture;
    ++compared;
  }
  // The count keeps a short or empty fixture list from passing with nothing compared; it has to
  // change with the number of fixtures.
  EXPECT_EQ(compared, 15u);
}

TEST(ProbeCatalog, DatabaseSizeText) {
  // 128 pages of 8 KB make one megabyte. Above 900 MB the text turns to gigabytes with two
  // decimals: 901 / 1024 is 0.8799, printed as 0.88.
  struct Case {
    int64_t megabytes;
    const char16_t* text;
  } cases[] = {{0, u"0 MB"}, {2, u"2 MB"}, {900, u"900 MB"}, {901, u"0.88 GB"}, {2048, u"2.00 GB"}, {10000, u"9.77 GB"}};
  for (const Case& c : cases) EXPECT_EQ(DatabaseSizeText(c.megabytes * 128), c.text) << c.megabytes;
  // A part of a megabyte is dropped: 127 pages are one short of 1 MB.
  EXPECT_EQ(DatabaseSizeText(127), u"0 MB");
}

TEST(ReadCatalogue2005, ReadsTheWholeCatalogueAndLogsItsSteps) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.tool.OpenDatabaseFile();
  EXPECT_EQ(db.tool.ReadDatabaseStructures(), 1);
  EXPECT_EQ(db.app.m_nCatalogFormat, 2);
  // 288 / 128 is 2.25, which the log line checked below gives as 2 MB.
  EXPECT_EQ(db.tool.m_nTotalPages, 288);
  EXPECT_EQ(db.tool.m_pTables.size(), 11u);
  EXPECT_FALSE(db.tool.m_pSchemas.empty());
  EXPECT_FALSE(db.tool.m_pRoles.empty());
  // A complete read leaves both page lists empty; after a stop the first of them still holds
  // pages.
  EXPECT_TRUE(db.tool.m_arrColumnPages.empty());
  EXPECT_TRUE(db.tool.m_arrRowsetColumnPages.empty());
  const std::vector<std::u16string>& log = db.events.logLines;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], u"Detected database size : 2 MB");
  EXPECT_EQ(log[1], u"");
  EXPECT_EQ(log.back(), u"Reading database structures... ");
  EXPECT_EQ(db.events.taskFinished, 0);
}

TEST(ReadCatalogue2005, AStopEndsTheReadAtTheNextPageAndKeepsWhatWasRead) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  catalog_test::StopOnLogLine stopper(db.app, u"Reading database structures... ");
  // The stopper has to be attached before the read, since the line it waits for is logged during
  // it.
  db.tool.m_hWndNotify = &stopper;
  db.tool.OpenDatabaseFile();
  EXPECT_EQ(db.tool.ReadDatabaseStructures(), 0);
  EXPECT_GE(stopper.taskFinished, 1);
  // Each reader that ran kept its first page: the roles, the schemas and the first
  // object page, which holds the first table. No columns were read.
  EXPECT_FALSE(db.tool.m_pRoles.empty());
  EXPECT_FALSE(db.tool.m_pSchemas.empty());
  ASSERT_EQ(db.tool.m_pTables.size(), 1u);
  EXPECT_TRUE(db.tool.m_pTables.Head()->m_pColumns.empty());
  EXPECT_FALSE(db.tool.m_arrColumnPages.empty());
}

}  // namespace
