// The Repair Complete notice is made from the ledger alone: a success only when it holds no
// loss; otherwise every table and object with a loss is named, grouped by what it lost, with
// the advice that fits the loss.
#include <gtest/gtest.h>

#include "desktop/tasks/recover_thread.h"
#include "desktop/tasks/repair_notice.h"
#include "platform/text.h"

namespace {

// Checks the wording of the closing notice by building losses in memory and comparing the text
// that comes back; no database file is read. The first test hands over finished outcomes, one per
// kind of loss or mix of kinds, the second counts names in a long list, and the third starts one
// step earlier, from the application state and task state an outcome is drawn from. Notices that
// report a loss are matched by fragments in order, while the success text is compared whole, so a
// changed word or line break in it fails.
const char16_t kSuccess[] =
    u"\nSelected MS SQL database repaired successfully.\n\nClick 'Save' button to save repaired database.";
// The figures agree with each other: 108 pages of 8192 bytes are 884736 bytes. The cases that
// carry this line expect it word for word in the notice.
const char16_t kCutLine[] = u"The file is cut short: 884736 bytes (108 pages) of it are missing.";

// The file is fixed to pubs.mdf, so cases about another file write their Loss out in full. Page -1
// and an empty line stand for a loss that gives neither.
Loss Lost(LossKind kind, const char16_t* subject, int64_t page = -1, const char16_t* line = u"") {
  return {kind, subject, u"pubs.mdf", page, line};
}

// `text` holds each of `holds` in this order, and none of `lacks`.
void ExpectSays(const std::u16string& notice, const std::vector<std::string>& holds,
                const std::vector<std::string>& lacks) {
  const std::string text = text::Utf16ToUtf8(notice);
  // Each search starts where the last match ended, so the parts must follow one another without
  // overlapping. A trailing newline in one part is used up and cannot begin the next.
  size_t at = 0;
  for (const std::string& part : holds) {
    size_t found = text.find(part, at);
    // A part that is not found leaves the position alone, so the remaining parts are still checked
    // and one run reports everything that is missing.
    EXPECT_NE(found, std::string::npos) << "\"" << part << "\" missing or out of order in:\n" << text;
    if (found != std::string::npos) at = found + part.size();
  }
  // Unlike the parts held, these are looked for in the whole text, wherever they might stand.
  for (const std::string& part : lacks) EXPECT_EQ(text.find(part), std::string::npos) << part << " in:\n" << text;
}

}  // namespace

TEST(RepairNotice, NamesWhatWasLostWithTheAdviceThatFitsIt) {
  // Advice for a single file. The case with a secondary file expects the plural "files" instead,
  // and "copy the whole" among the lacks rules out both forms.
  const std::string copyFile = "copy the whole database file again (from the original disk or a backup)";
  struct Case {
    const char* name;
    // Filled by position: the losses, then whether the Advanced Scan was already used, then the
    // line about the boot page. With the flag set, the notice must no longer advise that scan.
    RepairOutcome outcome;
    std::vector<std::string> holds;  // in this order
    // Also catches repeats: two damaged pages, 120 and 121, of dbo.roysched must name the table
    // once, so the name on two lines running is refused.
    std::vector<std::string> lacks;
  } cases[] = {
      {"damaged pages after a Standard Scan",
       {{Lost(LossKind::kTablePages, u"dbo.roysched", 120), Lost(LossKind::kTablePages, u"dbo.roysched", 121)}},
       {"could not be read", "dbo.roysched\n", "choose the Advanced Scan", "Click 'Save' button to save what was"},
       {"successfully", "dbo.roysched\ndbo.roysched", "copy the whole"}},
      {"damaged pages after the Advanced Scan",
       {{Lost(LossKind::kTablePages, u"dbo.a"), Lost(LossKind::kTablePages, u"dbo.b")}, true},
       {"could not be read", "dbo.a\ndbo.b", "The log names the damaged pages"},
       {"successfully", "choose the Advanced Scan"}},
      {"a cut",
       {{{LossKind::kFileCut, u"", u"pubs.mdf", -1, kCutLine}}},
       {text::Utf16ToUtf8(kCutLine), copyFile, "Click 'Save' button to save what was repaired."},
       {"successfully", "choose the Advanced Scan", "could not be read"}},
      // Pages lost with the cut and pages in the file that could not be read, each with its
      // own advice.
      {"a cut and damage",
       {{{LossKind::kFileCut, u"", u"pubs.mdf", -1, kCutLine}, Lost(LossKind::kTablePagesCut, u"dbo.sales", 200),
         Lost(LossKind::kTablePages, u"dbo.roysched", 120), Lost(LossKind::kTablePagesCut, u"dbo.titles", 201)}},
       {text::Utf16ToUtf8(kCutLine),
        "lay in the missing part of the file, so their records are missing in part or in whole:\n\ndbo.sales\n"
        "dbo.titles",
        copyFile, "could not be read, so their records are missing in part or in whole:\n\ndbo.roysched",
        "choose the Advanced Scan"},
       {"successfully"}},
      // A lost boot page is no cut: nothing asks for another copy.
      {"a lost boot page",
       {{}, false, u"The boot page (page 9) of the database is damaged"},
       {"The boot page (page 9)", "Click 'Save' button to save what was repaired."},
       {"successfully", "copy the whole"}},
      {"a secondary file absent",
       {{{LossKind::kFileAbsent, u"", u"n2.ndf", -1, u"The secondary data file n2.ndf is missing."},
         {LossKind::kTableInFile, u"dbo.Orders", u"n2.ndf", -1, u""}}},
       {"The secondary data file n2.ndf is missing.", "lie in a secondary file that is missing, empty or cut short",
        "dbo.Orders", "copy the whole database files again (the primary file and every secondary file"},
       {"successfully", "choose the Advanced Scan"}},
      {"a secondary file empty, no line said",
       {{{LossKind::kFileEmpty, u"", u"n2.ndf", -1, u""}}},
       {"The data file n2.ndf is empty", "copy the whole database files again"},
       {"successfully"}},
      {"columns",
       {{Lost(LossKind::kColumnRows, u"dbo.titleauthor"), Lost(LossKind::kColumnsCut, u"dbo.publishers"),
         Lost(LossKind::kColumnNames, u"dbo.Orders"), Lost(LossKind::kColumnNames, u"dbo.Products")}},
       {"lost their column structure", "0 Records(Missing Column Structure)", "dbo.titleauthor",
        "lost some of their columns", "dbo.publishers", "without their names", "column_1", "dbo.Orders\ndbo.Products"},
       {"successfully", "copy the whole", "Advanced Scan"}},
      {"definitions",
       {{Lost(LossKind::kDefinition, u"dbo.Invoices", 128), Lost(LossKind::kDefinitionCut, u"dbo.CustOrderHist")}},
       {"definitions of these objects are lost", "dbo.Invoices", "end at a NUL character", "dbo.CustOrderHist"},
       {"successfully", "not a CREATE VIEW"}},
      {"the catalogue",
       {{{LossKind::kCatalogueRows, u"", u"pubs.mdf", 41, u"Page 41 of file pubs.mdf is damaged."}}},
       {"Page 41 of file pubs.mdf is damaged.", "Part of the database's catalogue was lost"},
       {"successfully"}},
      {"a large value",
       {{Lost(LossKind::kLargeValue, u"dbo.pub_info", 150)}},
       {"large values", "dbo.pub_info"},
       {"successfully", "Advanced Scan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nearly every case lacks "successfully", because a notice that names a loss must not claim
    // success as well.
    ExpectSays(RepairCompleteNotice(c.outcome), c.holds, c.lacks);
  }
  // An outcome with nothing in it is the one that earns the success text.
  EXPECT_EQ(RepairCompleteNotice({}), kSuccess);
}

// A screenful of names, then a count: the log names them all.
TEST(RepairNotice, CountsWhatIsPastAScreenful) {
  RepairOutcome many;
  // Two digits keep the names equal in length, dbo.t00 to dbo.t24, so no name is the beginning of
  // another and a search for dbo.t10 can match only that table.
  for (int i = 0; i < 25; ++i) many.losses.push_back(Lost(LossKind::kTablePages, text::Format("dbo.t%02d", i).c_str()));
  // Ten names are shown and 25 - 10 = 15 are counted. The count must follow dbo.t09 directly, and
  // dbo.t10 is the first name left out.
  ExpectSays(RepairCompleteNotice(many), {"dbo.t00\n", "dbo.t09\nand 15 more (see the log)"}, {"dbo.t10"});
}

// The notice reads the ledger of the database: every loss there, of rows or of definitions.
TEST(RepairNotice, IsMadeFromTheLedgerOfTheDatabase) {
  AppState app;
  TaskState task;
  // Fresh states hold no loss, which gives the baseline before anything is recorded.
  EXPECT_EQ(RepairCompleteNotice(RepairOutcomeOf(app, task)), kSuccess);
  app.m_losses.Record(Lost(LossKind::kDefinition, u"dbo.titleview", 128));
  ExpectSays(RepairCompleteNotice(RepairOutcomeOf(app, task)), {"dbo.titleview"}, {"successfully"});
  // Empties the ledger so that the next notice rests on the table loss alone.
  app.m_losses.Clear();
  // Mode 2 has to reach the outcome as the Advanced Scan: the text expected below is the advice
  // given once that scan has been used.
  app.m_nScanMode = 2;
  app.m_losses.Record(Lost(LossKind::kTablePages, u"dbo.sales", 120));
  ExpectSays(RepairCompleteNotice(RepairOutcomeOf(app, task)), {"dbo.sales", "The log names the damaged pages"},
             {"successfully"});
  // A failed save of the scan is no loss in the ledger. It is set on the task, and a separate
  // notice made from the task alone reports it.
  task.m_bScanSaveFailed = 1;
  EXPECT_NE(text::Utf16ToUtf8(RepairAfterwordNotice(task)).find("could not be saved"), std::string::npos);
}
