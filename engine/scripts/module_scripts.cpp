// Views, procedures and functions: their statements are the module texts the catalogue
// read, joined from their pieces, CREATE OR ALTER made a plain CREATE, the head naming its
// object in the catalogue's schema. A statement that is not
// one CREATE of its object's kind naming that object is not sent; the check runs on the
// statement as it would be sent.
#include "engine/scripts/definition_check.h"
#include "engine/scripts/lost_texts.h"
#include "engine/scripts/object_statements.h"
#include "engine/scripts/script_run.h"

using scripts::Keep;
using scripts::ModuleKind;
using scripts::ScriptRun;

namespace {

// Views form no groups.
bool Numbered(const StructNamedObject& object) { return object.m_bNumbered; }
bool Numbered(const StructViewInfo&) { return false; }

// One writer over a list of objects with module texts. `rewrite` gives the statement to
// send for the plain CREATE of the stored text (the preview shows the stored text).
template <class List, class Rewrite>
void WriteModuleScripts(CSqlRecoveryTool& tool, ScriptMode mode, const List& objects, std::u16string_view fileName,
                        int64_t total, ModuleKind kind, const char16_t* label, Rewrite rewrite) {
  ScriptRun run(tool, mode, fileName);
  run.Start(total);
  for (const auto& object : objects) {
    std::u16string text = scripts::JoinModuleText(tool.m_pModuleTexts, object.m_nObjectId);
    std::u16string sent = rewrite(scripts::PlainCreate(text), object.m_strSchema);
    // A text the catalogue's reading lost is said so, whatever is left of it.
    std::u16string problem =
        scripts::LostTextReason(tool.App(), scripts::DefinitionSubject(object.m_strSchema, object.m_strName));
    if (problem.empty()) problem = scripts::ModuleTextProblem(sent, kind, object.m_strName, Numbered(object));
    // The head names the object in its own schema (the rewrite made it so).
    if (problem.empty()) problem = scripts::HeadSchemaProblem(sent, object.m_strSchema);
    if (run.Preview()) {
      if (scripts::SelectedByQualifiedName(run.Selected(), object.m_strName,
                                           object.m_strSchema + u"." + object.m_strName)) {
        run.Show(problem.empty() ? text : scripts::NotSentScript(problem, text));
        return;
      }
    } else if (!problem.empty()) {
      run.NotSent(label + (object.m_strSchema.empty() ? u"" : object.m_strSchema + u".") + object.m_strName, problem,
                  text);
    } else {
      run.Send(sent, Keep::kUnlessExisting);
    }
    if (run.Next(true)) return;
  }
  run.End();
}

}  // namespace

void CSqlRecoveryTool::WriteViewScripts(ScriptMode mode) {
  WriteModuleScripts(*this, mode, m_pViews, u"Views.txt", static_cast<int64_t>(m_arrObjectValuePages.size()),
                     ModuleKind::kView, u"View ", scripts::QualifyViewHead);
}

void CSqlRecoveryTool::WriteProcedureScripts(ScriptMode mode) {
  WriteModuleScripts(*this, mode, m_pProcedures, u"StoredProcedure.txt", m_app.m_nProcedureCount,
                     ModuleKind::kProcedure, u"Stored procedure ", scripts::QualifyProcedureHead);
}

void CSqlRecoveryTool::WriteFunctionScripts(ScriptMode mode) {
  WriteModuleScripts(*this, mode, m_pFunctions, u"User_Defined_Function.txt",
                     static_cast<int64_t>(m_arrObjectValuePages.size()), ModuleKind::kFunction,
                     u"User defined function ", scripts::QualifyFunctionHead);
}
