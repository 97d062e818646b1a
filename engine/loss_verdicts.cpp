/*
 * Filters the ledger for one output: LossReachesOutput judges a single loss, LossesReachingOutput
 * applies it to every loss held, and OutputLostSomething asks whether that list is empty.
 */
#include "engine/loss_verdicts.h"

#include "platform/text.h"

bool LossReachesOutput(const Loss& loss, LossScope scope, const std::vector<std::u16string>& tables) {
  if (scope == LossScope::kTableRows && !CostsRows(loss.kind)) return false;
  // With no tables named, or a loss that cannot be matched to a table by name, the answer is yes.
  if (tables.empty() || loss.subject.empty() || OfAFile(loss.kind) || loss.kind == LossKind::kCatalogueRows ||
      loss.kind == LossKind::kCatalogueLost)
    return true;
  for (const std::u16string& table : tables)
    if (text::EqualsNoCase(table, loss.subject)) return true;
  return false;
}

bool OutputLostSomething(const LossLedger& ledger, LossScope scope, const std::vector<std::u16string>& tables) {
  return !LossesReachingOutput(ledger, scope, tables).empty();
}

std::vector<Loss> LossesReachingOutput(const LossLedger& ledger, LossScope scope,
                                       const std::vector<std::u16string>& tables) {
  std::vector<Loss> reaching;
  // All() returns a copy, so moving losses out of it leaves the ledger whole.
  for (Loss& loss : ledger.All())
    if (LossReachesOutput(loss, scope, tables)) reaching.push_back(std::move(loss));
  return reaching;
}
