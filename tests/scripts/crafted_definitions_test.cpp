// Copies of both pubs files whose stored definitions were rewritten to end their
// expression or their CREATE and run statements of their own: nothing crafted reaches the
// server, each is logged and kept with its reason, the script pane shows it as stored and
// marked; the definitions the files really hold are all sent, on every fixture.
#include <gtest/gtest.h>

#include "scripts/scripts_support.h"
#include "support/probe_rows.h"

namespace {

using namespace scripts_test;

struct Crafted {
  const char* what;          // the log names the object so
  const char16_t* original;  // empty: the module text as the file holds it
  const char16_t* node;      // the module's name in the tree, without its schema
  const char16_t* crafted;
  const char* file;          // the file of refused statements that keeps it
};

const Crafted kCrafted[] = {
    {"Default DF__jobs__job_desc", u"('New Position - title not formalized yet')", nullptr,
     u"('')For[job_desc];DROP DATABASE master--", "DefaultColumnData.txt"},
    {"Check constraint CK__authors__au_id", u"([au_id] like '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')", nullptr,
     u"((1=1));DROP TABLE authors;ALTER TABLE x))", "CheckConstraint.txt"},
    {"View", nullptr, u"titleview", u"DROP TABLE [dbo].[authors]", "Views.txt"},
    {"Stored procedure", nullptr, u"byroyalty", u"CREATE PROCEDURE reptq1 AS DROP TABLE [dbo].[authors]",
     "StoredProcedure.txt"},
    {"Trigger employee_insupd", nullptr, u"employee_insupd", u"CREATE VIEW employee_insupd AS SELECT 1 DROP TABLE x",
     "Triggers.txt"},
};

bool Crafty(const std::string& statement) {
  std::string lower = testing_support::Lower(statement);
  return lower.find("drop ") != std::string::npos || lower.find("reptq1 as drop") != std::string::npos;
}

class CraftedDefinitions : public testing::TestWithParam<const char*> {};

TEST_P(CraftedDefinitions, NothingCraftedIsSentAndEachIsLoggedKeptAndMarked) {
  const std::string fixture = GetParam();
  const std::u16string schemaDot = fixture == "v539-pubs.mdf" ? u"." : u"dbo.";
  std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
  {
    ScriptDatabase original(fixture);
    ASSERT_TRUE(original.read);
    for (const Crafted& c : kCrafted) {
      std::u16string stored = c.original ? c.original : u"";
      if (!c.original) {
        std::u16string node = schemaDot + c.node;
        stored = original.Preview(
            [&] {
              original.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW);
              if (original.app.m_strScriptObject == node) original.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW);
              if (original.app.m_strScriptObject == node) original.tool.WriteTriggerScripts(SCRIPT_MODE_PREVIEW);
            },
            node);
      }
      // An old copy of a text may stay on a page the server let go: every copy is crafted.
      EXPECT_GE(Craft(bytes, stored, c.crafted), 1u) << c.what;
    }
  }
  testing_support::ScratchFolder scratch;
  const std::filesystem::path craftedFile = scratch.Path() / "crafted.mdf";
  testing_support::WriteFile(craftedFile, bytes);

  // The writers of a save, against a recording server.
  ScriptDatabase db(craftedFile.string(), "crafted.mdf");
  ASSERT_TRUE(db.read);
  db.events.logLines.clear();
  db.tool.WriteViewScripts(SCRIPT_MODE_SAVE);
  db.tool.WriteProcedureScripts(SCRIPT_MODE_SAVE);
  db.tool.WriteTriggerScripts(SCRIPT_MODE_SAVE);
  db.tool.WriteColumnDefaultScripts(SCRIPT_MODE_SAVE);
  db.tool.ExecuteCheckConstraints();
  size_t procedures = 0, checks = 0, defaults = 0;
  for (const std::u16string& statement : db.server.statements) {
    std::string s = Utf8(statement);
    EXPECT_FALSE(Crafty(s)) << s;
    procedures += s.find("CREATE PROCEDURE") != std::string::npos;
    checks += s.find(" CHECK ") != std::string::npos;
    defaults += s.find(" default ") != std::string::npos;
  }
  // What the file holds besides: the other three procedures, the other checks and defaults.
  EXPECT_EQ(procedures, 3u);
  EXPECT_GE(checks, 3u);
  EXPECT_GE(defaults, 5u);

  std::u16string log;
  for (const std::u16string& line : db.events.logLines) log += line + u"\n";
  for (const Crafted& c : kCrafted) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Utf8(log).find(std::string(c.what)), std::string::npos) << Utf8(log);
    std::u16string kept = db.FailedFile(c.file);
    size_t mark = kept.find(u"-- Not sent to the server: ");
    ASSERT_NE(mark, std::u16string::npos) << Utf8(kept);
    EXPECT_NE(kept.find(c.crafted, mark), std::u16string::npos) << Utf8(kept);
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), u'\n'), static_cast<long>(std::size(kCrafted))) << Utf8(log);

  // The script pane shows each crafted text as stored, under the mark.
  for (const Crafted& c : kCrafted) {
    if (!c.node) continue;
    std::u16string node = schemaDot + c.node;
    std::u16string script = db.Preview(
        [&] {
          db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW);
          if (db.app.m_strScriptObject == node) db.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW);
          if (db.app.m_strScriptObject == node) db.tool.WriteTriggerScripts(SCRIPT_MODE_PREVIEW);
        },
        node);
    EXPECT_EQ(script.rfind(u"-- Not sent to the server: ", 0), 0u) << Utf8(script);
    EXPECT_NE(script.find(c.crafted), std::u16string::npos) << Utf8(script);
  }
  for (const char16_t* name : {u"DF__jobs__job_desc", u"CK__authors__au_id"}) {
    db.app.m_nScriptKind = SCRIPT_KIND_CONSTRAINTS;
    std::u16string script;
    for (const StructDefaultInfo& def : db.tool.m_pDefaults)
      if (def.m_strName.rfind(name, 0) == 0)
        script = db.Preview([&] { db.tool.WriteColumnDefaultScripts(SCRIPT_MODE_PREVIEW); }, def.m_strName);
    for (const structCheckCons& check : db.tool.m_arrCheckCons)
      if (check.m_strName.rfind(name, 0) == 0)
        script = db.Preview([&] { db.tool.BuildCheckConstraintScripts(); }, check.m_strName);
    EXPECT_EQ(script.rfind(u"-- Not sent to the server: ", 0), 0u) << Utf8(name) << ": " << Utf8(script);
  }

  // A whole save of the copy, as the workers and the schema phase send it, both speeds.
  for (const char* speed : {"", "--fast"}) {
    std::vector<std::string> args = {"tsql", craftedFile.string(), "--schema"};
    if (*speed) args.push_back(speed);
    int exitCode = -1;
    std::string out = testing_support::RunProbe(args, &exitCode);
    EXPECT_EQ(exitCode, 0);
    size_t at = 0;
    for (size_t go = out.find("\nGO\n"); go != std::string::npos; at = go + 4, go = out.find("\nGO\n", at))
      EXPECT_FALSE(Crafty(out.substr(at, go - at))) << out.substr(at, go - at);
    EXPECT_NE(out.find("CREATE PROCEDURE reptq2"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, CraftedDefinitions, testing::Values("v655-pubs.mdf", "v539-pubs.mdf"));

TEST(CraftedDefinitions, EveryDefinitionOfEveryFixtureIsSent) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    testing_support::ScratchFolder folder;
    int exitCode = -1;
    std::string log;
    testing_support::RunProbe({"tsql", folder.CopyFixture(fixture).string(), "--schema"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << fixture;
    EXPECT_EQ(log.find(" not sent: "), std::string::npos) << fixture << ":\n" << log;
  }
}

}  // namespace
