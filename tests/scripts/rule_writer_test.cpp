// The rule writer reads its texts from the object-value pages. No fixture holds a rule, so
// in a copy of pubs the view's text becomes a rule's and a rule record takes the view's
// id: the writer sends that text, binds the rule's columns, and keeps a refused text
// between runs of line breaks in Rules.txt, whatever the server said. The view's own text
// is no rule's: as one it is not sent.
#include <gtest/gtest.h>

#include "scripts/scripts_support.h"

namespace {

using scripts_test::ScriptDatabase;
using scripts_test::Utf8;

TEST(RuleWriter, TextsFromTheValuePagesBindingsAndTheRefusedFile) {
  std::u16string viewText;
  std::string bytes = testing_support::ReadFile(testing_support::Fixture("v539-pubs.mdf"));
  {
    ScriptDatabase original("v539-pubs.mdf");
    ASSERT_TRUE(original.read);
    ASSERT_FALSE(original.tool.m_pViews.empty());
    const StructViewInfo& view = *original.tool.m_pViews.begin();
    viewText = original.Preview([&] { original.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); },
                                view.m_strSchema + u"." + view.m_strName);
    ASSERT_NE(viewText.find(u"CREATE VIEW"), std::u16string::npos) << Utf8(viewText);

    // As stored, a rule whose text is the view's is not sent, nor are its bindings.
    StructRuleInfo& rule = original.tool.AddRule();
    rule.m_strName = u"zip'rule";
    rule.m_nObjectId = view.m_nObjectId;
    rule.AddBinding() = {u"authors", u"zip"};
    original.events.logLines.clear();
    original.tool.WriteRuleScripts(SCRIPT_MODE_SAVE);
    EXPECT_TRUE(original.server.statements.empty());
    ASSERT_EQ(original.events.logLines.size(), 1u);
    EXPECT_EQ(Utf8(original.events.logLines[0]), "Rule zip'rule not sent: it is not a CREATE RULE.");
    // Kept as comments only: each line of the text after "-- ".
    std::u16string commented = u"-- ";
    for (char16_t c : viewText) commented += c == u'\n' ? std::u16string(u"\n-- ") : std::u16string(1, c);
    EXPECT_NE(original.FailedFile("Rules.txt").find(u"-- Not sent to the server: it is not a CREATE RULE\r\n" + commented),
              std::u16string::npos);
  }
  ASSERT_GE(scripts_test::Craft(bytes, viewText, u"CREATE RULE [zip'rule] AS @zip like '[0-9][0-9][0-9][0-9][0-9]'"),
            1u);
  std::u16string text = u"CREATE RULE [zip'rule] AS @zip like '[0-9][0-9][0-9][0-9][0-9]'";
  text.resize(viewText.size(), u' ');
  testing_support::ScratchFolder scratch;
  testing_support::WriteFile(scratch.Path() / "pubs.mdf", bytes);
  ScriptDatabase db((scratch.Path() / "pubs.mdf").string(), "pubs.mdf");
  ASSERT_TRUE(db.read);
  const StructViewInfo& view = *db.tool.m_pViews.begin();
  StructRuleInfo& rule = db.tool.AddRule();
  rule.m_strName = u"zip'rule";
  rule.m_nObjectId = view.m_nObjectId;
  rule.AddBinding() = {u"authors", u"zip"};

  EXPECT_EQ(db.Preview([&] { db.tool.WriteRuleScripts(SCRIPT_MODE_PREVIEW); }, u"ZIP'RULE"), text);
  EXPECT_TRUE(db.server.statements.empty());

  db.server.Refuse(u"CREATE RULE", u"There is already an object named 'zip''rule' in the database.");
  db.tool.WriteRuleScripts(SCRIPT_MODE_SAVE);
  EXPECT_EQ(db.server.statements, (std::vector<std::u16string>{text, u"EXEC sp_bindrule N'[zip''rule]',N'[authors].[zip]'"}));
  // Kept although the object exists: the rule writer keeps every refusal.
  // The byte-order mark, then the statement between runs of line feeds and carriage
  // returns, every character UTF-16LE.
  std::string kept = testing_support::ReadFile(db.folder.Path() / "Rules.txt");
  std::string utf16("\xFF\xFE", 2);
  for (char16_t c : u"\n\r\n\r\n\r\n\r" + text + u"\n\r\n\r\n\r\n\r") {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(kept, utf16);
}

// A rule's or a default's head naming another schema is sent in the catalogue's: a rule's
// record gives none (its bindings name it without one), a default's gives its own. In copies
// of both layouts the view's text becomes the object's and its record takes the view's id.
TEST(RuleWriter, RuleAndDefaultHeadsNameTheCataloguesSchema) {
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"}) {
    SCOPED_TRACE(fixture);
    std::u16string viewText;
    {
      ScriptDatabase original(fixture);
      ASSERT_TRUE(original.read);
      const StructViewInfo& view = *original.tool.m_pViews.begin();
      viewText = original.Preview([&] { original.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); },
                                  view.m_strSchema + u"." + view.m_strName);
    }
    for (bool rule : {true, false}) {
      const std::u16string stored = rule ? u"CREATE RULE [guest].[r] AS @v > 0" : u"CREATE DEFAULT [guest].[d] AS 0";
      std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
      ASSERT_GE(scripts_test::Craft(bytes, viewText, stored), 1u);
      testing_support::ScratchFolder scratch;
      testing_support::WriteFile(scratch.Path() / fixture, bytes);
      ScriptDatabase db((scratch.Path() / fixture).string(), fixture);
      ASSERT_TRUE(db.read);
      const StructViewInfo& view = *db.tool.m_pViews.begin();
      const std::u16string padding(viewText.size() - stored.size(), u' ');
      std::u16string sent;
      if (rule) {
        StructRuleInfo& record = db.tool.AddRule();
        record.m_strName = u"r";
        record.m_nObjectId = view.m_nObjectId;
        EXPECT_EQ(db.Preview([&] { db.tool.WriteRuleScripts(SCRIPT_MODE_PREVIEW); }, u"r"), stored + padding);
        db.events.logLines.clear();
        db.tool.WriteRuleScripts(SCRIPT_MODE_SAVE);
        sent = u"CREATE RULE [r] AS @v > 0" + padding;
      } else {
        StructDefaultInfo& record = db.tool.AddDefault();
        record.m_strName = u"d";
        record.m_strSchema = view.m_strSchema;
        record.m_nObjectId = view.m_nObjectId;
        EXPECT_EQ(db.Preview([&] { db.tool.WriteDefaultScripts(SCRIPT_MODE_PREVIEW); }, u"d"), stored + padding);
        db.events.logLines.clear();
        db.tool.WriteDefaultScripts(SCRIPT_MODE_SAVE);
        sent = u"CREATE DEFAULT " + std::u16string(view.m_strSchema.empty() ? u"[d]" : u"[dbo].[d]") + u" AS 0" + padding;
      }
      int created = 0;
      for (const std::u16string& statement : db.server.statements) {
        EXPECT_EQ(statement.find(u"guest"), std::u16string::npos) << Utf8(statement);
        created += statement == sent;
      }
      EXPECT_EQ(created, 1) << Utf8(sent);
      EXPECT_TRUE(db.events.logLines.empty());
    }
  }
}

}  // namespace
