// Column defaults: each default constraint is added back to its column with the text its
// object-value record keeps, and each free-standing default is bound to its columns. A
// text that is not one expression is not pasted into the statement.
#include <set>

#include "engine/scripts/definition_check.h"
#include "engine/scripts/lost_texts.h"
#include "engine/scripts/script_run.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

using scripts::Keep;
using scripts::ObjectValueRow;
using scripts::ScriptRun;
using scripts::WalkEnd;

void CSqlRecoveryTool::WriteColumnDefaultScripts(ScriptMode mode) {
  ScriptRun run(*this, mode, u"DefaultColumnData.txt");
  run.Start(static_cast<int64_t>(m_arrObjectValuePages.size()));
  bool layout2005 = m_app.m_bVersion2005 != 0;
  unsigned codePage = scripts::DefinitionCodePage(*this);
  bool stopped = false;
  // The table of a binding as this save created it (none, logged, when it did not), and
  // as the catalogue names it, for the text kept of a statement that is not sent.
  auto boundTable = [&](const StructDefaultInfo& def, const StructDefaultBinding& binding) {
    return scripts::SavedBindingTable(*this, def.m_strName, binding.m_strTable, binding.m_strColumn,
                                      binding.m_strSchema);
  };
  auto catalogueTable = [&](const StructDefaultBinding& binding) {
    return scripts::BracketedTableName(*this, binding.m_strTable, binding.m_strSchema);
  };

  std::set<uint32_t> met;
  auto lostReason = [this](const StructDefaultInfo& def) {
    return scripts::LostTextReason(m_app, scripts::DefinitionSubject(def.m_strSchema, def.m_strName));
  };
  WalkEnd end = scripts::WalkPages(*this, m_arrObjectValuePages, true, [&](const Page& page) {
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost()) continue;
      const StructDefaultInfo* def = scripts::FindObject(m_pDefaults, ObjectValueRow::ObjectId(row, layout2005));
      if (def) {
        std::u16string text = ObjectValueRow::Text(page, row, layout2005, codePage);
        // A free-standing default's text is a CREATE DEFAULT, checked by the defaults writer.
        if (def->m_nParentId != 0) met.insert(def->m_nObjectId);
        std::u16string problem = def->m_nParentId != 0 ? lostReason(*def) : std::u16string();
        if (problem.empty() && def->m_nParentId != 0) problem = scripts::ExpressionProblem(text);
        if (run.Preview()) {
          if (scripts::SelectedByName(run.Selected(), def->m_strName) && !def->m_pBindings.empty()) {
            const StructDefaultBinding& binding = *def->m_pBindings.begin();
            // The pane shows the table as the catalogue names it, in brackets as every
            // statement writes it.
            run.Show(problem.empty() ? u"ALTER TABLE " + catalogueTable(binding) + u" WITH NOCHECK ADD CONSTRAINT " +
                                           QuoteName(def->m_strName) + u" default " + text + u" For " +
                                           QuoteName(binding.m_strColumn)
                                     : scripts::NotSentScript(problem, text));
            return false;
          }
        } else if (!problem.empty()) {
          run.NotSent(u"Default " + def->m_strName, problem, text);
        } else if (def->m_nParentId != 0) {
          // A free-standing default's text is its CREATE DEFAULT, sent by the defaults
          // writer; it is bound below.
          for (const StructDefaultBinding& binding : def->m_pBindings) {
            std::optional<std::u16string> table = boundTable(*def, binding);
            std::u16string statement = u"ALTER TABLE " + table.value_or(catalogueTable(binding)) +
                                       u" WITH NOCHECK ADD CONSTRAINT " + QuoteName(def->m_strName) + u" default " +
                                       text + u" For " + QuoteName(binding.m_strColumn);
            if (table)
              run.Send(statement, Keep::kAlways);
            else
              run.KeepNotSent(scripts::TableNotCreatedReason(*this, binding.m_strTable), statement);
          }
        }
      }
      run.Count();
      if (StopRequested()) {
        stopped = true;
        return false;
      }
    }
    return true;
  });
  if (end != WalkEnd::kCompleted || stopped) return;

  // A column's default whose text the catalogue's reading lost and that no record showed.
  for (const StructDefaultInfo& def : m_pDefaults) {
    if (def.m_nParentId == 0 || met.count(def.m_nObjectId)) continue;
    const std::u16string reason = lostReason(def);
    if (reason.empty()) continue;
    if (run.Preview()) {
      if (!scripts::SelectedByName(run.Selected(), def.m_strName)) continue;
      run.Show(scripts::NotSentScript(reason, u""));
      return;
    }
    if (run.Saving()) run.NotSent(u"Default " + def.m_strName, reason, u"");
  }

  // Each free-standing default once to each of its columns, whether or not its record was
  // met on the pages.
  if (run.Saving())
    for (const StructDefaultInfo& def : m_pDefaults) {
      // A default whose text was lost was not created: there is nothing to bind.
      if (def.m_nParentId != 0 || !lostReason(def).empty()) continue;
      for (const StructDefaultBinding& binding : def.m_pBindings) {
        std::optional<std::u16string> table = boundTable(def, binding);
        std::u16string statement =
            u"exec sp_bindefault " + QuoteLiteral(QuoteName(def.m_strName)) + u"," +
            QuoteLiteral(table.value_or(catalogueTable(binding)) + u"." + QuoteName(binding.m_strColumn));
        if (table)
          run.Send(statement, Keep::kNever);
        else
          run.KeepNotSent(scripts::TableNotCreatedReason(*this, binding.m_strTable), statement);
      }
    }
  run.End();
}
