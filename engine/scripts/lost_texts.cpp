/*
 * Builds the key a definition's loss is filed under and scans the ledger for it by exact,
 * case-sensitive match.
 */
#include "engine/scripts/lost_texts.h"

#include "engine/app_state.h"
#include "platform/text.h"

namespace scripts {

std::u16string DefinitionSubject(std::u16string_view schema, std::u16string_view name) {
  return schema.empty() ? std::u16string(name) : std::u16string(schema) + u"." + std::u16string(name);
}

std::u16string LostTextReason(const AppState& app, std::u16string_view subject) {
  std::u16string reason;
  for (const Loss& loss : app.m_losses.All()) {
    if (loss.subject != subject) continue;
    // A lost text returns at once, so it outranks a cut one, which is only remembered while the
    // scan goes on.
    if (loss.kind == LossKind::kDefinition) {
      std::u16string where =
          loss.page >= 0 ? text::Format(" (page %lld of file ", static_cast<long long>(loss.page)) + loss.file + u")" : u"";
      return u"its text is lost" + where;
    }
    if (loss.kind == LossKind::kDefinitionCut)
      reason = u"its text ends at a NUL character, and what follows it is lost";
  }
  return reason;
}

}  // namespace scripts
