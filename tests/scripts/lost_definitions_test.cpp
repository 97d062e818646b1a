// Definitions whose texts are lost: copies of the fixtures with a page of the definitions'
// texts zeroed, and with a text cut at a NUL character. Each lost definition is said by
// name with its page and recorded in the ledger; no output calls a lost text "not a CREATE
// VIEW" or sends what is left of it. The whole fixtures record no such loss.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/loss_ledger.h"
#include "engine/scripts/lost_texts.h"
#include "scripts/scripts_support.h"
#include "support/fixtures.h"

namespace {

using scripts_test::ScriptDatabase;
using scripts_test::Utf8;

// The definitions the catalogue lists, by object id, under the names their losses are
// recorded with (schema and name; a constraint in its table's schema).
std::map<uint32_t, std::u16string> Definitions(const CSqlRecoveryTool& tool) {
  using scripts::DefinitionSubject;
  std::map<uint32_t, std::u16string> found;
  auto schemaOf = [&](uint32_t tableId) -> std::u16string {
    for (const StructTableInfo& table : tool.m_pTables)
      if (table.m_nObjectId == tableId && table.m_byKind == 0) return table.m_strSchema;
    return u"";
  };
  for (const StructViewInfo& v : tool.m_pViews) found[v.m_nObjectId] = DefinitionSubject(v.m_strSchema, v.m_strName);
  for (const StructNamedObject& p : tool.m_pProcedures) found[p.m_nObjectId] = DefinitionSubject(p.m_strSchema, p.m_strName);
  for (const StructNamedObject& f : tool.m_pFunctions) found[f.m_nObjectId] = DefinitionSubject(f.m_strSchema, f.m_strName);
  for (const StructTriggerInfo& t : tool.m_pTriggers) found[t.m_nObjectId] = DefinitionSubject(t.m_strSchema, t.m_strName);
  for (const structCheckCons& c : tool.m_arrCheckCons)
    found[c.m_nObjectId] = DefinitionSubject(schemaOf(c.m_nTableId), c.m_strName);
  for (const StructDefaultInfo& d : tool.m_pDefaults) found[d.m_nObjectId] = DefinitionSubject(d.m_strSchema, d.m_strName);
  for (const StructRuleInfo& r : tool.m_pRules) found[r.m_nObjectId] = r.m_strName;
  return found;
}

// The pages of the object-value list that hold definition rows, each with the definitions
// whose rows lie there.
std::map<int64_t, std::set<uint32_t>> TextPages(ScriptDatabase& db, const std::map<uint32_t, std::u16string>& defs) {
  const bool layout2005 = db.app.m_bVersion2005 != 0;
  std::map<int64_t, std::set<uint32_t>> pages;
  Page page;
  for (const StructFilePages& entry : db.tool.m_arrObjectValuePages) {
    if (!db.tool.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) continue;
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost() || (layout2005 && row.U8(4) != 1)) continue;
      uint32_t id = row.U32(layout2005 ? 5 : 4);
      if (defs.count(id)) pages[entry.m_nPageOffset / 8192].insert(id);
    }
  }
  return pages;
}

std::vector<Loss> DefinitionLosses(const AppState& app) {
  std::vector<Loss> found;
  for (const Loss& loss : app.m_losses.All())
    if (loss.kind == LossKind::kDefinition || loss.kind == LossKind::kDefinitionCut) found.push_back(loss);
  return found;
}

// Whether a line of `log` holds both texts.
bool LogHasLine(const std::string& log, const std::string& a, const std::string& b) {
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

const char* const kFixturesWithDefinitions[] = {"v655-pubs.mdf", "v539-pubs.mdf", "v611-pubs-from539.mdf",
                                                "v611-school.mdf", "v655-qlsinhvien.mdf"};

}  // namespace

// Each page of definition texts zeroed in turn: every definition whose rows all lay there
// is recorded as lost with that page and the file's name, and no other; probe tsql names
// each with its page and never says "not a CREATE"; the script pane marks it lost.
TEST(LostDefinitions, AZeroedPageOfTextsNamesEachDefinitionItHeldWithItsPage) {
  int copies = 0;
  for (const char* fixture : kFixturesWithDefinitions) {
    SCOPED_TRACE(fixture);
    ScriptDatabase whole(fixture);
    ASSERT_TRUE(whole.read);
    const std::map<uint32_t, std::u16string> defs = Definitions(whole.tool);
    const std::map<int64_t, std::set<uint32_t>> pages = TextPages(whole, defs);
    std::map<uint32_t, int> pagesOf;
    for (const auto& [page, ids] : pages)
      for (uint32_t id : ids) ++pagesOf[id];
    for (const auto& [page, ids] : pages) {
      SCOPED_TRACE("page " + std::to_string(page));
      ++copies;
      testing_support::ScratchFolder scratch;
      std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
      bytes.replace(static_cast<size_t>(page) * 8192, 8192, std::string(8192, '\0'));
      const std::filesystem::path file = scratch.Path() / "lost.mdf";
      testing_support::WriteFile(file, bytes);

      ScriptDatabase damaged(file.string(), "lost.mdf");
      ASSERT_TRUE(damaged.read);
      std::set<std::u16string> expected;
      for (uint32_t id : ids)
        if (pagesOf[id] == 1) expected.insert(defs.at(id));
      std::set<std::u16string> recorded;
      for (const Loss& loss : DefinitionLosses(damaged.app)) {
        EXPECT_EQ(loss.kind, LossKind::kDefinition) << Utf8(loss.line);
        EXPECT_EQ(loss.page, page) << Utf8(loss.line);
        EXPECT_EQ(Utf8(loss.file), "lost.mdf");
        EXPECT_TRUE(LogHasLine(Utf8(loss.line), " " + Utf8(loss.subject),
                               ": its text is lost (page " + std::to_string(page) + " of file lost.mdf)"))
            << Utf8(loss.line);
        recorded.insert(loss.subject);
      }
      EXPECT_EQ(recorded, expected);

      // The pane: a lost view or procedure is marked so, with its page.
      for (const StructViewInfo& v : damaged.tool.m_pViews) {
        const std::u16string node = v.m_strSchema + u"." + v.m_strName;
        if (!expected.count(scripts::DefinitionSubject(v.m_strSchema, v.m_strName))) continue;
        std::string script =
            Utf8(damaged.Preview([&] { damaged.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); }, node));
        EXPECT_EQ(script.rfind("-- Not sent to the server: its text is lost (page " + std::to_string(page), 0), 0u)
            << script;
      }

      int exitCode = -1;
      std::string log;
      testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
      if (!expected.empty()) EXPECT_EQ(exitCode, 1) << log;
      EXPECT_EQ(log.find("not a CREATE"), std::string::npos) << log;
      for (const std::u16string& name : expected)
        EXPECT_TRUE(LogHasLine(log, " " + Utf8(name), ": its text is lost (page " + std::to_string(page) + " of file lost.mdf)"))
            << Utf8(name) << "\n" << log;
    }
  }
  EXPECT_GE(copies, 5);
}

// A text with a NUL character in its middle: recorded as cut with its page, said so, and
// neither sent shortened nor shown as if whole.
TEST(LostDefinitions, ATextCutAtANulCharacterIsSaidAndNotSent) {
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"}) {
    SCOPED_TRACE(fixture);
    ScriptDatabase whole(fixture);
    ASSERT_TRUE(whole.read);
    const std::u16string node = whole.app.m_bVersion2005 ? u"dbo.reptq1" : u".reptq1";
    const std::u16string stored =
        whole.Preview([&] { whole.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW); }, node);
    ASSERT_GT(stored.size(), 40u);
    std::u16string crafted = stored;
    crafted[30] = u'\0';
    testing_support::ScratchFolder scratch;
    std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
    ASSERT_GE(scripts_test::Craft(bytes, stored, crafted), 1u);
    const std::filesystem::path file = scratch.Path() / "cut.mdf";
    testing_support::WriteFile(file, bytes);

    ScriptDatabase cut(file.string(), "cut.mdf");
    ASSERT_TRUE(cut.read);
    const std::u16string subject = whole.app.m_bVersion2005 ? u"dbo.reptq1" : u"reptq1";
    std::vector<Loss> losses = DefinitionLosses(cut.app);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].kind, LossKind::kDefinitionCut);
    EXPECT_EQ(losses[0].subject, subject);
    EXPECT_GT(losses[0].page, 0);

    int exitCode = -1;
    std::string log;
    std::string out = testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(LogHasLine(log, "Stored procedure " + Utf8(subject) + ":", "its text ends at a NUL character")) << log;
    EXPECT_NE(log.find("reptq1 not sent: its text ends at a NUL character"), std::string::npos) << log;
    EXPECT_EQ(out.find("CREATE PROCEDURE reptq1"), std::string::npos) << out;
    EXPECT_NE(out.find("CREATE PROCEDURE reptq2"), std::string::npos) << out;
  }
}

// A damaged record of a text (40 bytes zeroed from the 20th, over its column offsets and
// the text's start): the definition is said lost with its page, never "not a CREATE
// TRIGGER", and probe tsql exits 1.
TEST(LostDefinitions, ADamagedRecordOfATextIsSaidLostWithItsPage) {
  ScriptDatabase whole("v655-pubs.mdf");
  ASSERT_TRUE(whole.read);
  ASSERT_EQ(whole.tool.m_pTriggers.size(), 1u);
  const uint32_t trigger = whole.tool.m_pTriggers.begin()->m_nObjectId;
  int64_t pageNumber = -1;
  size_t record = 0;
  Page page;
  for (const StructFilePages& entry : whole.tool.m_arrObjectValuePages) {
    if (!whole.tool.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) continue;
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.U8(4) == 1 && row.U32(5) == trigger) {
        pageNumber = entry.m_nPageOffset / 8192;
        record = offset;
      }
    }
  }
  ASSERT_GT(pageNumber, 0);
  testing_support::ScratchFolder scratch;
  std::string bytes = testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  bytes.replace(static_cast<size_t>(pageNumber) * 8192 + record + 19, 40, std::string(40, '\0'));
  const std::filesystem::path file = scratch.Path() / "damaged.mdf";
  testing_support::WriteFile(file, bytes);

  ScriptDatabase damaged(file.string(), "damaged.mdf");
  ASSERT_TRUE(damaged.read);
  std::vector<Loss> losses = DefinitionLosses(damaged.app);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0].kind, LossKind::kDefinition);
  EXPECT_EQ(Utf8(losses[0].subject), "dbo.employee_insupd");
  EXPECT_EQ(losses[0].page, pageNumber);

  int exitCode = -1;
  std::string log;
  testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 1) << log;
  EXPECT_EQ(log.find("not a CREATE"), std::string::npos) << log;
  EXPECT_TRUE(LogHasLine(log, "Trigger dbo.employee_insupd of table dbo.employee",
                         ": its text is lost (page " + std::to_string(pageNumber) + " of file damaged.mdf)"))
      << log;
  EXPECT_TRUE(LogHasLine(log, "Trigger employee_insupd not sent", "its text is lost")) << log;
}

// The whole fixtures lose no definition. The procedures and the function that support
// database diagrams, counted but neither listed nor saved, are each named.
TEST(LostDefinitions, WholeFixturesRecordNoDefinitionLoss) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    SCOPED_TRACE(fixture);
    ScriptDatabase db(fixture);
    if (!db.read) continue;
    for (const Loss& loss : DefinitionLosses(db.app)) ADD_FAILURE() << Utf8(loss.line);
  }
  int exitCode = -1;
  std::string log;
  for (const char* fixture : kFixturesWithDefinitions) {
    SCOPED_TRACE(fixture);
    testing_support::RunProbe({"tsql", testing_support::Fixture(fixture).string(), "--schema"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_EQ(log.find("its text"), std::string::npos) << log;
    EXPECT_EQ(log.find("not a CREATE"), std::string::npos) << log;
    if (std::string(fixture) != "v611-school.mdf") continue;
    for (const char* name : {"Stored procedure dbo.sp_upgraddiagrams", "Stored procedure dbo.sp_helpdiagrams",
                             "Stored procedure dbo.sp_helpdiagramdefinition", "Stored procedure dbo.sp_creatediagram",
                             "Stored procedure dbo.sp_renamediagram", "Stored procedure dbo.sp_dropdiagram",
                             "Stored procedure dbo.sp_alterdiagram", "User defined function dbo.fn_diagramobjects"})
      EXPECT_NE(log.find(std::string(name) + " supports database diagrams: it is not listed or saved"), std::string::npos)
          << name << "\n" << log;
  }
}
