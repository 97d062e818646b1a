// The script pane's text as the task hands it to the window, for the nodes no real file
// shows: sequences and synonyms (added to the pubs catalogue in memory) whose names and
// targets hold a line break of every kind before a batch-tool line, and a node that
// matches no object, whose own text the pane shows. Every text passes the pane's gate.
#include <gtest/gtest.h>

#include "desktop/tasks/recover_thread.h"
#include "engine/scripts/definition_lexer.h"
#include "engine/values/quoting.h"
#include "scripts/scripts_support.h"

namespace {

using scripts_test::ScriptDatabase;
using scripts_test::Utf8;

class PaneEvents : public DesktopEvents {
 public:
  void ScriptReady(const std::u16string& object, const std::u16string& script) override {
    this->object = object;
    pane = script;
  }
  std::u16string object;
  std::u16string pane;
};

constexpr char kPaneHeading[] = "-- DDL script for selected item \n\n";

TEST(ScriptPaneTask, EveryTextThePaneShowsPassesTheGate) {
  ScriptDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  uint16_t dbo = 0;
  for (const StructIdName& schema : db.tool.m_pSchemas)
    if (schema.m_strName == u"dbo") dbo = schema.m_nId;
  ASSERT_NE(dbo, 0);

  struct Case {
    int kind;
    std::u16string before, after;  // the node's name: before, a line break, after
    // A piece of the pane's text, given the name as statements write it ([dbo].[name]).
    std::string (*expected)(const std::u16string& name);
  };
  const Case cases[] = {
      {SCRIPT_KIND_SEQUENCES, u"s", u":!!calc",
       [](const std::u16string& name) { return "Create Sequence " + Utf8(QuoteTableName(u"dbo", name)) + " As int"; }},
      {SCRIPT_KIND_SYNONYMS, u"y", u"GO",
       [](const std::u16string& name) { return "Create Synonym " + Utf8(QuoteTableName(u"dbo", name)) + " For [dbo].["; }},
      // No object of the kind has the name: the pane shows the node's own text, as comments.
      {SCRIPT_KIND_RULES, u"r", u"EXIT(1)",
       [](const std::u16string& name) {
         return "-- Kept as comments only: it holds a line that batch tools read as a command\r\n-- " +
                Utf8(name.substr(0, name.size() - 7)) + "-- EXIT(1)";
       }},
  };
  uint32_t objectId = 0x7F000000;
  for (std::u16string lineBreak : {u"\r\n", u"\n", u"\r", u"\u0085", u"\u2028", u"\u2029"}) {
    for (const Case& c : cases) {
      const std::u16string name = c.before + lineBreak + c.after;
      SCOPED_TRACE(Utf8(SentName(name)));
      ++objectId;
      if (c.kind == SCRIPT_KIND_SEQUENCES) {
        db.tool.AddSequence() = {name, objectId, dbo, u"dbo", 0, 0};
        StructSequenceValues& values = db.tool.AddSequenceValues();
        values.m_nTypeId = 56;
        values.m_nObjectId = objectId;
      } else if (c.kind == SCRIPT_KIND_SYNONYMS) {
        db.tool.AddSynonym() = {name, objectId, dbo, u"dbo"};
        db.tool.AddSynonymTarget() = {objectId, u"[dbo].[authors" + lineBreak + u"!! x]"};
      }
      PaneEvents events;
      Prompts prompts;
      TaskState state;
      CRecoverThread task(db.tool, events, prompts, state);
      const std::u16string node = c.kind == SCRIPT_KIND_RULES ? name : u"dbo." + name;
      task.Run(TASK_SCRIPT_OBJECTS, TaskRequest{0, c.kind, node, {}});
      EXPECT_EQ(events.object, node);
      const std::string pane = Utf8(events.pane);
      EXPECT_EQ(pane.rfind(kPaneHeading, 0), 0u) << pane;
      EXPECT_EQ(scripts::FirstBatchToolLine(events.pane), scripts::BatchLine::kNone) << pane;
      EXPECT_NE(pane.find(c.expected(name)), std::string::npos) << pane;
      EXPECT_TRUE(db.app.m_strScriptObject.empty());
    }
  }
}

}  // namespace
