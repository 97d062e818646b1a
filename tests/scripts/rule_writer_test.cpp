// The rule writer reads its texts from the object-value pages. No fixture holds a rule, so
// a rule record takes the id of pubs' view, whose text stands on those pages: the writer
// sends that text as the rule's, binds the rule's columns, and keeps a refused text between
// runs of line breaks in Rules.txt, whatever the server said.
#include <gtest/gtest.h>

#include "scripts/scripts_support.h"

namespace {

using scripts_test::ScriptDatabase;
using scripts_test::Utf8;

TEST(RuleWriter, TextsFromTheValuePagesBindingsAndTheRefusedFile) {
  ScriptDatabase db("v539-pubs.mdf");
  ASSERT_TRUE(db.read);
  ASSERT_FALSE(db.tool.m_pViews.empty());
  const StructViewInfo& view = *db.tool.m_pViews.begin();
  const std::u16string text = db.Preview([&] { db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); },
                                         view.m_strSchema + u"." + view.m_strName);
  ASSERT_NE(text.find(u"CREATE VIEW"), std::u16string::npos) << Utf8(text);
  StructRuleInfo& rule = db.tool.AddRule();
  rule.m_strName = u"zip'rule";
  rule.m_nObjectId = view.m_nObjectId;
  rule.AddBinding() = {u"authors", u"zip"};

  EXPECT_EQ(db.Preview([&] { db.tool.WriteRuleScripts(SCRIPT_MODE_PREVIEW); }, u"ZIP'RULE"), text);
  EXPECT_TRUE(db.server.statements.empty());

  db.server.Refuse(u"CREATE VIEW", u"There is already an object named 'titleview' in the database.");
  db.tool.WriteRuleScripts(SCRIPT_MODE_SAVE);
  EXPECT_EQ(db.server.statements, (std::vector<std::u16string>{text, u"EXEC sp_bindrule '[zip''rule]','[authors].[zip]'"}));
  // Kept although the object exists: the rule writer keeps every refusal.
  std::string kept = testing_support::ReadFile(db.folder.Path() / "Rules.txt");
  const std::string run("\x0A\x0D\x0A\x0D\x0A\x0D\x0A\x0D", 8);
  std::string utf16;
  for (char16_t c : text) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(kept, run + utf16 + run);
}

}  // namespace
