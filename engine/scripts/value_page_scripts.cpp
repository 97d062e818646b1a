// Defaults, rules and triggers: their definition texts are read straight from the
// object-value pages, record by record; one object may be met in several records, each
// handled by itself. A text that is not one CREATE of its object's kind naming that
// object in the catalogue's schema is not sent, and a trigger goes on its own table or
// nowhere.
#include <set>

#include "engine/scripts/definition_check.h"
#include "engine/scripts/lost_texts.h"
#include "engine/scripts/object_statements.h"
#include "engine/scripts/script_run.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"

using scripts::Keep;
using scripts::ModuleKind;
using scripts::ObjectValueRow;
using scripts::RecordForm;
using scripts::ScriptRun;
using scripts::WalkEnd;

namespace {

// The walk the three writers share: `handle` gets each live record and its object id,
// and returns false when a preview found its object. Every live record is counted, but
// not the one a preview shows.
template <class Handle>
WalkEnd WalkObjectValueRecords(CSqlRecoveryTool& tool, ScriptRun& run, Handle handle) {
  run.Start(static_cast<int64_t>(tool.m_arrObjectValuePages.size()));
  bool layout2005 = tool.App().m_bVersion2005 != 0;
  WalkEnd end = scripts::WalkPages(tool, tool.m_arrObjectValuePages, true, [&](const Page& page) {
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost()) continue;
      if (!handle(page, row, ObjectValueRow::ObjectId(row, layout2005))) return false;
      run.Count();
    }
    return true;
  });
  if (end == WalkEnd::kCompleted) run.End();
  return end;
}

// The objects of a list whose text the catalogue's reading lost and that no record showed:
// said as not sent (by kind and name, as the walk says it), or, previewed, shown so in the
// pane. `subject` gives an object's name in the ledger, `selected` whether the preview asks
// for it, `include` whether the writer writes it.
template <class List, class Subject, class Selected, class Include>
void SayLostTexts(CSqlRecoveryTool& tool, ScriptRun& run, const List& objects, const std::set<uint32_t>& met,
                  const std::u16string& label, Subject subject, Selected selected, Include include) {
  for (const auto& object : objects) {
    if (met.count(object.m_nObjectId) || !include(object)) continue;
    const std::u16string reason = scripts::LostTextReason(tool.App(), subject(object));
    if (reason.empty()) continue;
    if (run.Preview()) {
      if (!selected(object)) continue;
      run.Show(scripts::NotSentScript(reason, u""));
      return;
    }
    if (run.Saving()) run.NotSent(label + object.m_strName, reason, u"");
  }
}

}  // namespace

void CSqlRecoveryTool::WriteDefaultScripts(ScriptMode mode) {
  ScriptRun run(*this, mode, u"Default.txt");
  bool layout2005 = m_app.m_bVersion2005 != 0;
  unsigned codePage = scripts::DefinitionCodePage(*this);
  std::set<uint32_t> met;
  auto subject = [](const StructDefaultInfo& def) { return scripts::DefinitionSubject(def.m_strSchema, def.m_strName); };
  WalkEnd end = WalkObjectValueRecords(*this, run, [&](const Page& page, const CatalogueRow& row, uint32_t objectId) {
    const StructDefaultInfo* def = scripts::FindObject(m_pDefaults, objectId);
    // A default constraint's text is an expression, not a statement: the column-default
    // writer adds it to its column.
    if (!def || def->m_nParentId != 0) return true;
    met.insert(objectId);
    std::u16string text = ObjectValueRow::Text(page, row, layout2005, codePage);
    std::u16string sent = scripts::QualifyDefaultHead(scripts::PlainCreate(text), def->m_strSchema);
    std::u16string problem = scripts::LostTextReason(m_app, subject(*def));
    if (problem.empty()) problem = scripts::ModuleTextProblem(sent, ModuleKind::kDefault, def->m_strName);
    if (problem.empty()) problem = scripts::HeadSchemaProblem(sent, def->m_strSchema);
    if (run.Preview()) {
      if (!scripts::SelectedByQualifiedName(run.Selected(), def->m_strName, def->m_strSchema + u"." + def->m_strName))
        return true;
      run.Show(problem.empty() ? text : scripts::NotSentScript(problem, text));
      return false;
    }
    if (!problem.empty()) {
      run.NotSent(u"Default " + def->m_strName, problem, text);
      return true;
    }
    run.Send(u"SET QUOTED_IDENTIFIER OFF", Keep::kNever);
    run.Send(sent, Keep::kAlways);
    run.Send(u"SET QUOTED_IDENTIFIER ON", Keep::kNever);
    return true;
  });
  if (end != WalkEnd::kCompleted) return;
  SayLostTexts(
      *this, run, m_pDefaults, met, u"Default ", subject,
      [&](const StructDefaultInfo& def) { return scripts::SelectedByQualifiedName(run.Selected(), def.m_strName, subject(def)); },
      [](const StructDefaultInfo& def) { return def.m_nParentId == 0; });
}

void CSqlRecoveryTool::WriteRuleScripts(ScriptMode mode) {
  ScriptRun run(*this, mode, u"Rules.txt", RecordForm::kLineBreakRuns);
  bool layout2005 = m_app.m_bVersion2005 != 0;
  unsigned codePage = scripts::DefinitionCodePage(*this);
  std::set<uint32_t> met;
  WalkEnd end = WalkObjectValueRecords(*this, run, [&](const Page& page, const CatalogueRow& row, uint32_t objectId) {
    const StructRuleInfo* rule = scripts::FindObject(m_pRules, objectId);
    if (!rule) return true;
    met.insert(objectId);
    std::u16string text = ObjectValueRow::Text(page, row, layout2005, codePage);
    std::u16string sent = scripts::QualifyRuleHead(scripts::PlainCreate(text));
    std::u16string problem = scripts::LostTextReason(m_app, rule->m_strName);
    if (problem.empty()) problem = scripts::ModuleTextProblem(sent, ModuleKind::kRule, rule->m_strName);
    if (problem.empty()) problem = scripts::HeadSchemaProblem(sent, u"");
    if (run.Preview()) {
      if (!scripts::SelectedByName(run.Selected(), rule->m_strName)) return true;
      run.Show(problem.empty() ? text : scripts::NotSentScript(problem, text));
      return false;
    }
    // A rule that is not sent has nothing to bind.
    if (!problem.empty()) {
      run.NotSent(u"Rule " + rule->m_strName, problem, text);
      return true;
    }
    run.Send(sent, Keep::kAlways);
    // The rule's columns are bound whether its text was accepted or not.
    for (const StructRuleBinding& binding : rule->m_pBindings) {
      std::optional<std::u16string> table =
          scripts::SavedBindingTable(*this, rule->m_strName, binding.m_strTable, binding.m_strColumn);
      bool qualified = binding.m_strTable.find(u'.') != std::u16string::npos;
      std::u16string statement = scripts::BindRuleToColumnStatement(
          rule->m_strName, table.value_or(scripts::BracketedTableName(*this, binding.m_strTable)), binding.m_strColumn, qualified);
      if (table)
        run.Send(statement, Keep::kNever);
      else
        run.KeepNotSent(scripts::TableNotCreatedReason(*this, binding.m_strTable), statement);
    }
    return true;
  });
  if (end != WalkEnd::kCompleted) return;
  SayLostTexts(
      *this, run, m_pRules, met, u"Rule ", [](const StructRuleInfo& rule) { return rule.m_strName; },
      [&](const StructRuleInfo& rule) { return scripts::SelectedByName(run.Selected(), rule.m_strName); },
      [](const StructRuleInfo&) { return true; });
}

namespace {

// Trigger records: the byte after the object id must be 0 (the 2005-and-later sub id,
// the 7.0/2000 number).
constexpr size_t kTriggerSubId2005 = 9;
constexpr size_t kTriggerNumber2000 = 8;
// A text kept off the row: the read mode at 28, the root kind at 32, the links from 48,
// 12 bytes apart (page number, file id, slot).
constexpr uint16_t kOffRowMarker = 0x80;
constexpr size_t kOffRowReadMode = 28;
constexpr size_t kOffRowRootKind = 32;
constexpr uint8_t kOffRowRootLinks = 4;
constexpr size_t kOffRowFirstLink = 48;
constexpr int kOffRowLinkBytes = 8;
constexpr int kOffRowLinkGap = 4;
// The 7.0/2000 layout: the byte that places the text's end offset.
constexpr size_t kPlacement2000 = 14;
constexpr size_t kPlacement70 = 12;

}  // namespace

void CSqlRecoveryTool::WriteTriggerScripts(ScriptMode mode) {
  ScriptRun run(*this, mode, u"Triggers.txt", RecordForm::kLineBreakRuns);
  bool layout2005 = m_app.m_bVersion2005 != 0;
  bool format2000 = m_app.m_bVersion70 || m_app.m_bServerVersion2000;
  unsigned codePage = scripts::DefinitionCodePage(*this);

  auto readText = [&](const Page& page, const CatalogueRow& row) -> std::u16string {
    if (!layout2005) {
      size_t placement = m_app.m_bVersion70 ? kPlacement70 : kPlacement2000;
      uint8_t c = row.U8(placement);
      size_t endAt = c == 5 ? placement + 5 : (c == 0 || c == 2) ? placement + 7 : 0;
      if (endAt == 0) return {};
      uint16_t length = static_cast<uint16_t>(row.U16(endAt) - ObjectValueRow::kTextStart2000);
      return scripts::DecodeDefinitionBytes(page.Bytes(row.Offset() + endAt + 2, length), codePage);
    }
    uint16_t end = row.U16(ObjectValueRow::kTextEnd2005);
    if ((end >> 8) != kOffRowMarker) return ObjectValueRow::Text(page, row, true, codePage);
    std::u16string text;
    uint8_t readMode = row.U8(kOffRowReadMode);
    if (row.U8(kOffRowRootKind) != kOffRowRootLinks) return text;
    int remaining = static_cast<int>(end & 0xFF) - static_cast<int>(kOffRowFirstLink);
    for (size_t at = kOffRowFirstLink; remaining >= kOffRowLinkBytes; at += kOffRowLinkBytes + kOffRowLinkGap) {
      uint32_t pageNumber = row.U32(at);
      uint16_t fileId = row.U16(at + 4);
      uint16_t slot = row.U16(at + 6);
      m_nLobReadMode = readMode == 2 ? 0 : 1;
      text += ReadLobText(static_cast<int64_t>(pageNumber) * static_cast<int64_t>(kPageSize), slot, fileId, 0, 0);
      remaining -= kOffRowLinkBytes;
      if (remaining >= kOffRowLinkBytes) remaining -= kOffRowLinkGap;
    }
    return text;
  };

  // The table a trigger goes on: its parent in the catalogue, under the name this save
  // created it with (the catalogue's in a preview). None, with the reason, for a trigger
  // of the whole database, or one whose table this save did not create.
  auto tableOf = [&](const StructTriggerInfo& trigger, std::u16string& why) -> std::optional<scripts::TriggerTable> {
    if (trigger.m_nParentId == 0) {
      why = u"it is a database trigger: it would act on the whole destination";
      return std::nullopt;
    }
    for (const StructTableInfo& table : m_pTables) {
      if (table.m_nObjectId != trigger.m_nParentId || IsDeletedRowsTwin(table)) continue;
      std::optional<std::u16string> created = run.Saving() ? CreatedTableName(table) : table.m_strName;
      if (!created) {
        why = scripts::TableNotCreatedReason(*this, table.m_strDisplayName);
        return std::nullopt;
      }
      return scripts::TriggerTable{table.m_strName, *created};
    }
    for (const StructViewInfo& view : m_pViews) {
      if (view.m_nObjectId != trigger.m_nParentId) continue;
      // A live database may hold a view of the name that this save did not create.
      if (run.Saving() && m_app.m_nSavingOption != 1) {
        why = u"its view may be one the destination held already";
        return std::nullopt;
      }
      std::u16string name = view.m_strSchema.empty() ? QuoteName(view.m_strName) : QuoteTableName(view.m_strSchema, view.m_strName);
      return scripts::TriggerTable{name, name};
    }
    why = u"its table is not in the catalogue";
    return std::nullopt;
  };

  std::set<uint32_t> met;
  auto subject = [](const StructTriggerInfo& t) { return scripts::DefinitionSubject(t.m_strSchema, t.m_strName); };
  WalkEnd end = WalkObjectValueRecords(*this, run, [&](const Page& page, const CatalogueRow& row, uint32_t objectId) {
    if (row.U8(layout2005 ? kTriggerSubId2005 : kTriggerNumber2000) != 0) return true;
    const StructTriggerInfo* trigger = scripts::FindObject(m_pTriggers, objectId);
    if (!trigger) return true;
    met.insert(objectId);
    std::u16string text = readText(page, row);
    scripts::SentTrigger sent;
    // A text the catalogue's reading lost is said so, whatever is left of it.
    sent.problem = scripts::LostTextReason(m_app, subject(*trigger));
    std::optional<scripts::TriggerTable> table;
    if (sent.problem.empty()) table = tableOf(*trigger, sent.problem);
    if (table) sent = scripts::TriggerOnItsTable(text, trigger->m_strName, *table);
    const std::u16string& problem = sent.problem;
    if (run.Preview()) {
      if (!scripts::SelectedByQualifiedName(run.Selected(), trigger->m_strName,
                                            trigger->m_strSchema + u"." + trigger->m_strName))
        return true;
      run.Show(problem.empty() ? text : scripts::NotSentScript(problem, text));
      return false;
    }
    if (!problem.empty()) {
      run.NotSent(u"Trigger " + trigger->m_strName, problem, text);
      return true;
    }
    scripts::TriggerSettings settings = scripts::TriggerSettingsOf(trigger->m_byStatus, format2000);
    run.Send(settings.ansiNulls, Keep::kNever);
    run.Send(settings.quotedIdentifier, Keep::kNever);
    run.Send(sent.text, Keep::kAlways);
    return true;
  });
  if (end != WalkEnd::kCompleted) return;
  SayLostTexts(
      *this, run, m_pTriggers, met, u"Trigger ", subject,
      [&](const StructTriggerInfo& t) { return scripts::SelectedByQualifiedName(run.Selected(), t.m_strName, subject(t)); },
      [](const StructTriggerInfo&) { return true; });
}
