// What the catalogue's reading loses is recorded in the ledger, once, naming the table and
// the lost page, and said in the log with the same line: copies of the fixtures with a page
// of the catalogue zeroed or cut short. A whole fixture records no catalogue loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr size_t kPage = 8192;

// A page number to zero, or (cut) the number of pages the copy keeps, or (rowsOf) on that
// page the records of that object past its first `keep`, which are made no data records.
struct Damage {
  size_t page = 0;
  bool cut = false;
  uint32_t rowsOf = 0;
  size_t keep = 0;
};

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

void SpoilRecords(std::string& bytes, const Damage& d) {
  size_t page = d.page * kPage;
  size_t slots = static_cast<uint8_t>(bytes[page + 22]) | static_cast<uint8_t>(bytes[page + 23]) << 8;
  size_t seen = 0;
  for (size_t slot = 0; slot < slots; ++slot) {
    size_t at = page + kPage - 2 - 2 * slot;
    size_t offset = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
    if (offset == 0 || U32At(bytes, page + offset + 4) != d.rowsOf || seen++ < d.keep) continue;
    bytes[page + offset] = 0x0A;  // record type 5: no data record
  }
  ASSERT_GT(seen, d.keep);
}

void Spoil(const fs::path& file, const std::vector<Damage>& damage) {
  std::string bytes = ReadFile(file);
  for (const Damage& d : damage) {
    ASSERT_GE(bytes.size(), (d.page + (d.cut ? 0 : 1)) * kPage);
    if (d.cut)
      bytes.resize(d.page * kPage);
    else if (d.rowsOf)
      SpoilRecords(bytes, d);
    else
      std::fill(bytes.begin() + static_cast<long>(d.page * kPage), bytes.begin() + static_cast<long>((d.page + 1) * kPage), '\0');
  }
  WriteFile(file, bytes);
}

// The catalogue read as the repair reads it; the ledger and the log it left.
struct CatalogueRead {
  explicit CatalogueRead(const fs::path& file) {
    std::u16string path = text::Utf8ToUtf16(file.string());
    SelectDatabaseFile(app, path);
    tool.ReadServerVersion(path);
    if (!tool.OpenDatabaseFile()) return;
    if (tool.ReadDatabaseStructures()) tool.CompleteCatalogue();
    for (const std::u16string& line : events.logLines) log += text::Utf16ToUtf8(line) + "\n";
  }
  std::vector<Loss> Catalogue() const {
    std::vector<Loss> kept = app.m_losses.All();
    std::erase_if(kept, [](const Loss& loss) { return !KeptAcrossResume(loss.kind); });
    return kept;
  }

  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  std::string log;
};

std::string Describe(const std::vector<Loss>& losses) {
  std::string text;
  for (const Loss& loss : losses)
    text += std::to_string(static_cast<int>(loss.kind)) + " [" + text::Utf16ToUtf8(loss.subject) + "] " +
            text::Utf16ToUtf8(loss.file) + ":" + std::to_string(loss.page) + "  " + text::Utf16ToUtf8(loss.line) + "\n";
  return text;
}

// One loss a case expects: its kind, its subject and (-1: any) its page.
struct Expected {
  LossKind kind;
  std::string subject;
  int64_t page = -1;
};

TEST(CatalogueLosses, EachLossOfTheCatalogueIsRecordedOnceWithItsTableAndPage) {
  struct Case {
    const char* fixture;
    std::vector<Damage> damage;
    std::vector<Expected> expected;
    const char* said = nullptr;  // a line the log says
  };
  const std::vector<std::string> pubs2000 = {"titleauthor", "stores", "sales",   "roysched", "discounts", "jobs",
                                             "pub_info",    "employee", "authors", "publishers", "titles"};
  std::vector<Expected> columnPage84 = {{LossKind::kCatalogueRows, "", 84}};
  for (const std::string& table : pubs2000) columnPage84.push_back({LossKind::kColumnRows, table, 84});
  std::vector<Expected> columnPage244 = {{LossKind::kCatalogueRows, "", 244}};
  for (const char* table : {"dbo.stores", "dbo.sales", "dbo.roysched", "dbo.discounts", "dbo.jobs", "dbo.pub_info",
                            "dbo.employee", "dbo.Menus", "dbo.Users"})
    columnPage244.push_back({LossKind::kColumnRows, table, 244});
  const Case cases[] = {
      // 7.0/2000: every user table's column rows are on the column table's last page.
      {"v539-pubs.mdf", {{84}}, columnPage84},
      // 2008: the rowset columns give the columns back, without their names.
      {"v655-pubs.mdf",
       {{41}},
       {{LossKind::kCatalogueRows, "", 41},
        {LossKind::kColumnNames, "dbo.publishers", 41},
        {LossKind::kColumnNames, "dbo.titles", 41},
        {LossKind::kColumnNames, "dbo.titleauthor", 41},
        {LossKind::kColumnNames, "dbo.stores", 41}}},
      // 2005, made on 2000: no column types to rebuild from.
      {"v611-pubs-from539.mdf", {{244}}, columnPage244},
      // 7.0/2000: the column rows of the last five columns of titles cannot be read; its
      // records tell it holds ten.
      {"v539-pubs.mdf",
       {{84, false, 2121058592u, 5}},
       {{LossKind::kCatalogueRows, "", 84}, {LossKind::kColumnsCut, "titles", 84}}},
      // Columns cut down: the rowset columns name those lost; the rest of each row is lost.
      {"v611-pubs-from539.mdf", {{249}}, {{LossKind::kCatalogueRows, "", 249}, {LossKind::kColumnsCut, "dbo.authors", 249}}},
      {"v611-pubs-from539.mdf",
       {{197}},
       {{LossKind::kColumnsCut, "dbo.authors", 197},
        {LossKind::kColumnRows, "dbo.publishers", 197},
        {LossKind::kColumnRows, "dbo.titles", 197}}},
      // With the page of its rowset columns lost too, its records tell how many it holds.
      {"v655-pubs.mdf",
       {{41}, {176}},
       {{LossKind::kColumnsCut, "dbo.stores", 41},
        {LossKind::kColumnNames, "dbo.publishers", 41},
        {LossKind::kColumnRows, "dbo.titleauthor", 41},
        {LossKind::kCatalogueRows, "", 176}}},
      // Column rows of procedures and views only: the page's rows are lost all the same.
      {"v661-dnn-from611.mdf", {{53}}, {{LossKind::kCatalogueRows, "", 53}}},
      // Cut at half: the catalogue pages past the end are said; the cut stands for them in
      // the ledger (a file put back whole lacks them no longer). What the saved catalogue
      // lacks, it keeps lacking.
      {"v655-pubs.mdf", {{144, true}}, {}, "Page 176 of file damaged.mdf, which the allocation map gives to system object 3, cannot be read"},
      {"v539-pubs.mdf", {{112, true}}, {}, "Page 135 of file damaged.mdf, which the allocation map gives to system object 2, cannot be read"},
      {"v661-dnn-from611.mdf", {{140, true}}, {}, "Page 162 of file damaged.mdf, which page 16 of the catalogue links to, cannot be read"},
      {"v611-pubs-from539.mdf",
       {{128, true}},
       {{LossKind::kColumnRows, "dbo.sales"}, {LossKind::kColumnRows, "dbo.authors"}},
       "Page 198 of file damaged.mdf, which page 36 of the catalogue links to, cannot be read"},
      // A page of the definitions' texts: its definitions are recorded by name, elsewhere.
      {"v655-pubs.mdf", {{128}}, {}, "Page 128 of file damaged.mdf: its header (page type 0, object id 0, index id 0)"},
      // Cut before the catalogue's own tables: nothing can be listed.
      {"v655-pubs.mdf", {{16, true}}, {{LossKind::kCatalogueLost, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " damaged at page " << c.damage.front().page
                                    << (c.damage.front().cut ? " (cut)" : " (zeroed)"));
    ScratchFolder folder;
    fs::path copy = folder.CopyFixture(c.fixture, "damaged.mdf");
    Spoil(copy, c.damage);
    CatalogueRead read(copy);
    std::vector<Loss> losses = read.Catalogue();
    if (c.said) EXPECT_NE(read.log.find(c.said), std::string::npos) << read.log;
    // A page past the end or of the definitions' texts is no lost catalogue row of the ledger.
    if (c.said)
      EXPECT_FALSE(std::any_of(losses.begin(), losses.end(), [](const Loss& l) { return l.kind == LossKind::kCatalogueRows; }))
          << Describe(losses);
    for (const Expected& e : c.expected) {
      auto match = [&](const Loss& loss) {
        return loss.kind == e.kind && text::Utf16ToUtf8(loss.subject) == e.subject && (e.page < 0 || loss.page == e.page);
      };
      EXPECT_EQ(std::count_if(losses.begin(), losses.end(), match), 1)
          << static_cast<int>(e.kind) << " " << e.subject << " page " << e.page << "\n" << Describe(losses) << read.log;
    }
    for (const Loss& loss : losses) {
      // Each loss was said, in its own words, and names its file where it names a page.
      EXPECT_NE(read.log.find(text::Utf16ToUtf8(loss.line)), std::string::npos) << Describe({loss});
      if (loss.page >= 0) EXPECT_EQ(loss.file, u"damaged.mdf") << Describe({loss});
      // A table's loss names the table.
      if (!loss.subject.empty()) EXPECT_NE(loss.line.find(loss.subject), std::u16string::npos) << Describe({loss});
    }
  }
}

TEST(CatalogueLosses, AWholeFixtureRecordsNoCatalogueLoss) {
  for (const std::string& fixture : FixtureNames()) {
    SCOPED_TRACE(fixture);
    ScratchFolder folder;
    CatalogueRead read(folder.CopyFixture(fixture));
    EXPECT_TRUE(read.Catalogue().empty()) << Describe(read.Catalogue());
  }
}

}  // namespace
