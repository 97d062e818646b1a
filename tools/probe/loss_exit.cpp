/*
 * Reduces the ledger to the losses that reach the given output, says them on standard error and
 * turns them into an exit code; with none left it is silent.
 */
#include "tools/probe/loss_exit.h"

#include <algorithm>
#include <cstdio>

#include "engine/app_state.h"
#include "engine/loss_texts.h"
#include "platform/text.h"

namespace {

// True when at least one loss is of one of the kinds; an empty list gives false.
bool AnyOf(const std::vector<Loss>& losses, std::initializer_list<LossKind> kinds) {
  return std::any_of(losses.begin(), losses.end(), [&](const Loss& loss) {
    return std::find(kinds.begin(), kinds.end(), loss.kind) != kinds.end();
  });
}

}  // namespace

int LossExitCode(const AppState& app, LossScope scope, const std::vector<std::u16string>& tables) {
  const std::vector<Loss> losses = LossesReachingOutput(app.m_losses, scope, tables);
  if (losses.empty()) return 0;
  // A file that changed under the reading explains a cut it shows; one of the two is said.
  if (AnyOf(losses, {LossKind::kFileChanged}))
    std::fprintf(stderr, "\nthe database file changed while it was read\n");
  else if (AnyOf(losses, {LossKind::kFileCut, LossKind::kTablePagesCut}))
    std::fprintf(stderr, "\nthe database file is cut short\n");
  else
    std::fputc('\n', stderr);
  // Every branch above ends in a newline, so the first loss starts its own line.
  for (const Loss& loss : losses) std::fprintf(stderr, "%s\n", text::Utf16ToUtf8(LossSaid(loss)).c_str());
  return 1;
}
