/*
 * Turns the losses a repair has recorded into the text shown when it ends. RepairOutcomeOf gathers
 * the losses, the scan mode and the boot page warning into a RepairOutcome, and
 * RepairCompleteNotice builds the closing notice from that alone, paragraph by paragraph. The
 * helpers above them pick out the affected names, shorten long lists and word the loss of a file.
 * SubjectsWithLoss and FileLossLines read the ledger directly instead, without the selection that
 * RepairOutcomeOf applies.
 */
#include "desktop/tasks/repair_notice.h"

#include <algorithm>

#include "desktop/tasks/recover_thread.h"
#include "engine/loss_verdicts.h"
#include "platform/text.h"

namespace {

// A notice stays readable however many tables lost something; the log names them all.
constexpr size_t kNamedPerGroup = 10;

bool OneOf(LossKind kind, std::initializer_list<LossKind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Losses with subjects A, B, A give A, B: the first meeting fixes the place, and a loss without a
// subject adds nothing.
std::vector<std::u16string> Subjects(const std::vector<Loss>& losses, std::initializer_list<LossKind> kinds) {
  std::vector<std::u16string> names;
  for (const Loss& loss : losses)
    if (OneOf(loss.kind, kinds) && !loss.subject.empty() &&
        std::find(names.begin(), names.end(), loss.subject) == names.end())
      names.push_back(loss.subject);
  return names;
}

// One name per line with no newline at the end, so the callers add their own. With 12 names the
// first 10 are listed, followed by "and 2 more (see the log)".
std::u16string Names(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (size_t i = 0; i < names.size() && i < kNamedPerGroup; ++i) text += (i ? u"\n" : u"") + names[i];
  if (names.size() > kNamedPerGroup)
    text += text::Format("\nand %zu more (see the log)", names.size() - kNamedPerGroup);
  return text;
}

// A heading and the names it is about, or nothing when no loss of `kinds` names one.
std::u16string Group(const std::vector<Loss>& losses, std::initializer_list<LossKind> kinds, const char16_t* heading) {
  // The names are gathered before the heading is written, so the caller can append every group
  // unconditionally and a heading never stands over an empty list.
  std::vector<std::u16string> names = Subjects(losses, kinds);
  if (names.empty()) return u"";
  return u"\n" + std::u16string(heading) + u"\n\n" + Names(names) + u"\n";
}

// What a loss of a whole file says when no line was said for it.
std::u16string FileLine(const Loss& loss) {
  // A line already recorded with the loss wins; the wording below is only a fallback built from
  // the kind and, where known, the file name.
  if (!loss.line.empty()) return loss.line;
  const std::u16string file = loss.file.empty() ? u"A data file of the database" : u"The data file " + loss.file;
  switch (loss.kind) {
    case LossKind::kFileAbsent: return file + u" is missing: the rows of its pages are missing.";
    case LossKind::kFileEmpty: return file + u" is empty: the rows of its pages are missing.";
    case LossKind::kFileShort: return file + u" holds less than its header page: the rows of its pages are missing.";
    case LossKind::kFileChanged: return FileChangedNotice();
    // Any other kind that reaches this point is worded as a file cut short, so a new file kind
    // with a different meaning needs its own case.
    default: return FileCutShortNotice();
  }
}

}  // namespace

RepairOutcome RepairOutcomeOf(const AppState& app, const TaskState& task) {
  RepairOutcome outcome;
  outcome.losses = LossesReachingOutput(app.m_losses, LossScope::kDatabase);
  // Scan mode 2 is the Advanced Scan; the notice uses this to avoid advising a scan that has just
  // been run.
  outcome.advancedScan = app.m_nScanMode == 2;
  outcome.bootPage = task.m_strBootPageWarning;
  return outcome;
}

std::u16string RepairCompleteNotice(const RepairOutcome& outcome) {
  const std::vector<Loss>& losses = outcome.losses;
  // A boot page warning alone is enough to withhold the success text, even when the list of losses
  // is empty.
  if (losses.empty() && outcome.bootPage.empty())
    return u"\nSelected MS SQL database repaired successfully.\n\nClick 'Save' button to save repaired database.";
  // Tests for a kind whether or not the loss names a subject, unlike Group, which needs a name. A
  // paragraph guarded by this can therefore appear without a list under it.
  auto any = [&](std::initializer_list<LossKind> kinds) {
    return std::any_of(losses.begin(), losses.end(), [&](const Loss& loss) { return OneOf(loss.kind, kinds); });
  };

  // What the files lost stands in place of the success, each line once.
  std::u16string text;
  std::vector<std::u16string> said;
  // A file loss is worded by FileLine even if it has a subject. Any other loss with a subject
  // gives an empty line here, is skipped below and is left to the groups.
  for (const Loss& loss : losses) {
    // A loss of no one table or object is said by its own line.
    std::u16string line = OfAFile(loss.kind) ? FileLine(loss) : loss.subject.empty() ? loss.line : u"";
    // Several losses can carry the same wording, for example two unnamed files of the same kind,
    // and the text is then said once.
    if (line.empty() || std::find(said.begin(), said.end(), line) != said.end()) continue;
    said.push_back(line);
    text += u"\n" + line + u"\n";
  }
  if (!outcome.bootPage.empty()) text += u"\n" + outcome.bootPage + u"\n";

  if (any({LossKind::kCatalogueRows, LossKind::kCatalogueLost}))
    text += u"\nPart of the database's catalogue was lost (its pages are damaged or missing): the tables and "
            u"objects it described may be missing from the tree, or shown without some of their columns.\n";
  text += Group(losses, {LossKind::kCatalogueRows, LossKind::kCatalogueLost},
                u"These parts of the catalogue lost rows:");

  // Pages that are not in the files: no scan brings them back, only a whole copy.
  text += Group(losses, {LossKind::kTablePagesCut},
                u"The pages of these tables lay in the missing part of the file, so their records are missing in "
                u"part or in whole:");
  text += Group(losses, {LossKind::kTableInFile},
                u"The pages of these tables lie in a secondary file that is missing, empty or cut short, so their "
                u"records are missing in part or in whole:");
  // The two pieces of advice exclude each other and the wider one is tested first: if one table
  // lost pages to a cut and another lies in a missing secondary file, only the advice to copy
  // every file is given.
  if (any({LossKind::kFileAbsent, LossKind::kFileEmpty, LossKind::kFileShort, LossKind::kTableInFile}))
    text += u"\nNo scan can read pages that are not in the files, the Advanced Scan included: copy the whole "
            u"database files again (the primary file and every secondary file, from the original disk or a backup) "
            u"into one folder and repair the copy.\n";
  else if (any({LossKind::kFileCut, LossKind::kTablePagesCut}))
    text += u"\nNo scan can read pages that are not in the file, the Advanced Scan included: copy the whole "
            u"database file again (from the original disk or a backup) and repair the copy.\n";

  text += Group(losses, {LossKind::kColumnRows},
                u"These tables lost their column structure (the rows that describe their columns could not be "
                u"read), so none of their records can be read: the log shows them with \"0 Records(Missing Column "
                u"Structure)\":");
  text += Group(losses, {LossKind::kColumnsCut},
                u"These tables lost some of their columns, so the rest of each of their records is missing:");
  text += Group(losses, {LossKind::kColumnNames},
                u"The columns of these tables were rebuilt without their names: they are shown as column_1, "
                u"column_2, and so on, in the order they are stored, and their values are read:");
  text += Group(losses, {LossKind::kDefinition},
                u"The definitions of these objects are lost in whole or in part (pages of their text could not be "
                u"read), so their scripts are missing or cut short:");
  text += Group(losses, {LossKind::kDefinitionCut},
                u"The definitions of these objects end at a NUL character, so what follows it is lost:");
  text += Group(losses, {LossKind::kLargeValue},
                u"Parts of large values (long texts and binary values) of these tables are lost:");

  // Pages the files hold but that could not be read: another scan may reach them.
  std::vector<std::u16string> unread = Subjects(losses, {LossKind::kTablePages});
  // Written out instead of through Group because the advice after the names depends on the scan
  // mode: after an Advanced Scan the reader is sent to the log, otherwise to the Advanced Scan.
  if (!unread.empty()) {
    text += u"\nSelected MS SQL database repaired, but pages of these tables could not be read, so their records "
            u"are missing in part or in whole:\n\n" +
            Names(unread) + u"\n\n";
    text += outcome.advancedScan
                ? u"The log names the damaged pages.\n"
                : u"Select the database again and choose the Advanced Scan: it reads every page of the file and "
                  u"can recover the records the Standard Scan could not reach.\n";
  }
  // Reached whenever there was a loss or a boot page warning, so saving is still offered for what
  // could be read.
  return text + u"\nClick 'Save' button to save what was repaired.";
}

std::u16string RepairAfterwordNotice(const TaskState& task) {
  if (!task.m_bScanSaveFailed) return u"";
  return u"The scan could not be saved beside the database: the next repair of this file scans it again.";
}

// Works like Subjects but on the whole ledger, so it can name subjects that the closing notice
// leaves out.
std::vector<std::u16string> SubjectsWithLoss(const LossLedger& ledger, const std::vector<LossKind>& kinds) {
  std::vector<std::u16string> names;
  for (const Loss& loss : ledger.All())
    if (std::find(kinds.begin(), kinds.end(), loss.kind) != kinds.end() && !loss.subject.empty() &&
        std::find(names.begin(), names.end(), loss.subject) == names.end())
      names.push_back(loss.subject);
  return names;
}

std::u16string FileLossLines(const LossLedger& ledger) {
  std::u16string lines;
  for (const Loss& loss : ledger.All()) {
    // A file that changed during reading is left out here, although RepairCompleteNotice does word
    // that kind through FileLine.
    if (!OfAFile(loss.kind) || loss.kind == LossKind::kFileChanged) continue;
    std::u16string line = FileLine(loss);
    if (lines.find(line) != std::u16string::npos) continue;
    // The separator goes before each line except the first, so the result has no blank line at
    // either end and stays empty when no loss qualifies.
    lines += (lines.empty() ? u"" : u"\n\n") + line;
  }
  return lines;
}
