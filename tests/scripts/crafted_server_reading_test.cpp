// Copies of both pubs files whose definitions were rewritten to pass a check that reads
// them otherwise than the server does: a comment ended by a carriage return, a second
// statement without a separator, a line that batch tools read as GO, CREATE OR ALTER, and
// a trigger made to go elsewhere than on its own table. Each copy is saved into a new
// database (probe tsql) and into a live one that holds an employee table already (probe
// save through the recording driver): nothing crafted reaches the server, each text not
// sent is logged and kept, and the trigger of an untouched table goes on the table the
// save created.
#include <gtest/gtest.h>

#include <regex>

#include "scripts/scripts_support.h"
#include "worker/save_run.h"

namespace {

using namespace scripts_test;

struct Crafted {
  const char16_t* node;      // the object's name in the tree, without its schema; null: `original` is the text
  const char16_t* original;  // a default's or a check's text as the file holds it
  const char16_t* crafted;
};

// What a crafted text would run, were it sent: none of these may reach the server.
const char* const kPayloads[] = {"DROP TABLE x", "DELETE x", "DELETE y", "DELETE z", "DELETE w", "DELETE v",
                                 "reptq9",       "OR ALTER", "ALL SERVER", "ON DATABASE", "ON authors"};

struct Copy {
  const char* name;
  std::vector<Crafted> texts;
  std::vector<const char*> notSent;  // the log names each so
  bool triggerSent;
};

const std::vector<Copy>& Copies() {
  static const std::vector<Copy> copies = {
      {"definitions",
       {{nullptr, u"([au_id] like '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')",
         u"((1)--\r)) DROP TABLE x SELECT ((1\n)"},
        {nullptr, u"('New Position - title not formalized yet')", u"(''--\r)For[job_desc]DELETE x SELECT 1[\n)"},
        {u"byroyalty", nullptr, u"\r\nCREATE PROCEDURE --\rreptq9 AS DELETE y --\nbyroyalty AS SELECT 1"},
        {u"titleview", nullptr, u"\r\nCREATE VIEW titleview AS SELECT 1 a DELETE z"},
        {u"reptq1", nullptr, u"\r\nCREATE OR ALTER PROCEDURE reptq1 AS SELECT 1"},
        {u"reptq2", nullptr, u"\r\nCREATE PROCEDURE reptq2 AS\r\nSELECT 1\r\nGO\r\nDELETE w\r\n"}},
       {"Check constraint CK__authors__au_id", "Default DF__jobs__job_desc", "Stored procedure", "View",
        "Stored procedure"},
       true},
      {"on-another-table",
       {{u"employee_insupd", nullptr, u"\r\nCREATE TRIGGER employee_insupd ON authors FOR INSERT AS DELETE v"}},
       {"Trigger employee_insupd"},
       false},
      {"on-all-server",
       {{u"employee_insupd", nullptr, u"\r\nCREATE TRIGGER employee_insupd ON ALL SERVER FOR LOGON AS ROLLBACK"}},
       {"Trigger employee_insupd"},
       false},
      {"on-database",
       {{u"employee_insupd", nullptr, u"\r\nCREATE TRIGGER employee_insupd ON DATABASE FOR DROP_TABLE AS ROLLBACK"}},
       {"Trigger employee_insupd"},
       false},
  };
  return copies;
}

// The stored text of the module the tree names `node`.
std::u16string ModuleText(ScriptDatabase& db, const std::u16string& node) {
  return db.Preview(
      [&] {
        db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW);
        if (db.app.m_strScriptObject == node) db.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW);
        if (db.app.m_strScriptObject == node) db.tool.WriteTriggerScripts(SCRIPT_MODE_PREVIEW);
      },
      node);
}

void ExpectNothingCrafted(const std::string& statement) {
  for (const char* payload : kPayloads) EXPECT_EQ(statement.find(payload), std::string::npos) << statement;
}

// Every line of a file of refused statements that holds a GO line is a comment.
void ExpectCommentedGo(const std::u16string& kept) {
  std::string text = Utf8(kept);
  size_t go = text.find("\nGO\r");
  EXPECT_EQ(go, std::string::npos) << text;
  EXPECT_NE(text.find("-- GO\r\n-- DELETE w"), std::string::npos) << text;
}

struct Layout {
  const char* fixture;
  const char16_t* schemaDot;
  const char* employee;     // the employee table as a new database gets it
  const char* employeeDup;  // as a live database that holds one gets it
};

class CraftedServerReading : public testing::TestWithParam<Layout> {};

TEST_P(CraftedServerReading, NothingCraftedIsSentNewOrLiveAndTheTriggerStaysOnItsTable) {
  const Layout& layout = GetParam();
  std::string bytes = testing_support::ReadFile(testing_support::Fixture(layout.fixture));
  ScriptDatabase original(layout.fixture);
  ASSERT_TRUE(original.read);
  for (const Copy& copy : Copies()) {
    SCOPED_TRACE(copy.name);
    std::string crafted = bytes;
    for (const Crafted& c : copy.texts) {
      std::u16string stored = c.node ? ModuleText(original, layout.schemaDot + std::u16string(c.node)) : c.original;
      ASSERT_GE(Craft(crafted, stored, c.crafted), 1u) << Utf8(c.crafted);
    }
    testing_support::ScratchFolder scratch;
    const std::filesystem::path file = scratch.Path() / layout.fixture;
    testing_support::WriteFile(file, crafted);

    // A new database: every statement the save sends.
    int exitCode = -1;
    std::string log;
    std::string out = testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0);
    size_t at = 0;
    std::vector<std::string> statements;
    for (size_t go = out.find("\nGO\n"); go != std::string::npos; at = go + 4, go = out.find("\nGO\n", at))
      statements.push_back(out.substr(at, go - at));
    for (const std::string& s : statements) ExpectNothingCrafted(s);
    for (const char* what : copy.notSent) EXPECT_NE(log.find(std::string(what)), std::string::npos) << log;
    const std::string trigger = "CREATE TRIGGER employee_insupd\nON " + std::string(layout.employee) + "\nFOR insert";
    EXPECT_EQ(out.find(trigger) != std::string::npos, copy.triggerSent) << out;
    if (copy.triggerSent) {
      // CREATE OR ALTER goes as a plain CREATE.
      EXPECT_NE(out.find("\nCREATE PROCEDURE reptq1 AS SELECT 1"), std::string::npos);
      EXPECT_NE(out.find("CREATE PROCEDURE reptq3"), std::string::npos);
    }

    // A live database that holds an employee table already: the save makes its own, and
    // the trigger goes on that one, never on the database's own table.
    testing_support::ScratchFolder folder;
    worker_test::SaveRun run = worker_test::RunProbeSave(
        folder, file.string(),
        R"(;Refuse=^create table (\[dbo\]\.)?\[employee\] ;RefuseMessage=There is already an object named 'employee' in the database.)",
        "--workers 2 --live Existing");
    // What goes onto employee needs it saved; another table's worker is not this test's matter.
    ASSERT_NE(run.out.find("employee saved "), std::string::npos) << run.out << run.err;
    int triggers = 0;
    for (const worker_test::RecordedConnection& connection : run.connections)
      for (const std::string& s : connection.statements) {
        ExpectNothingCrafted(s);
        if (s.find("CREATE TRIGGER") == std::string::npos) continue;
        ++triggers;
        EXPECT_NE(Normalized(s).find("\nON " + std::string(layout.employeeDup) + "\n"), std::string::npos) << s;
      }
    EXPECT_EQ(triggers, copy.triggerSent ? 1 : 0);
    for (const char* what : copy.notSent) EXPECT_NE(run.err.find(std::string(what)), std::string::npos) << run.err;

    // The texts not sent are kept with their reason; the one with a GO line as comments only.
    int keptFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      keptFiles += name == "StoredProcedure.txt" || name == "Triggers.txt";
      if (name == "StoredProcedure.txt" && copy.triggerSent) {
        std::u16string kept = ReadUtf16File(entry.path());
        EXPECT_NE(Utf8(kept).find("-- Not sent to the server: it creates reptq9, not byroyalty"), std::string::npos);
        EXPECT_NE(Utf8(kept).find("-- Not sent to the server: it holds a line that batch tools read as GO"),
                  std::string::npos);
        ExpectCommentedGo(kept);
      }
      if (name == "Triggers.txt" && !copy.triggerSent) {
        EXPECT_NE(Utf8(ReadUtf16File(entry.path())).find("-- Not sent to the server: "), std::string::npos);
      }
    }
    EXPECT_EQ(keptFiles, 2);
  }

  // The script pane shows the procedure with a GO line as comments only.
  {
    std::string crafted = bytes;
    const Crafted& go = Copies()[0].texts[5];
    ASSERT_GE(Craft(crafted, ModuleText(original, layout.schemaDot + std::u16string(go.node)), go.crafted), 1u);
    testing_support::ScratchFolder scratch;
    const std::filesystem::path file = scratch.Path() / "go.mdf";
    testing_support::WriteFile(file, crafted);
    ScriptDatabase db(file.string(), "go.mdf");
    ASSERT_TRUE(db.read);
    std::u16string script = db.Preview([&] { db.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW); },
                                       layout.schemaDot + std::u16string(go.node));
    EXPECT_EQ(Utf8(script).rfind("-- Not sent to the server: it holds a line that batch tools read as GO\r\n", 0), 0u)
        << Utf8(script);
    ExpectCommentedGo(script);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, CraftedServerReading,
                         testing::Values(Layout{"v655-pubs.mdf", u"dbo.", "[dbo].[employee]", R"([dbo].[employee_$$dup1])"},
                                         Layout{"v539-pubs.mdf", u".", "employee", "[employee_$$dup1]"}),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.fixture).substr(0, 4);
                         });

}  // namespace
