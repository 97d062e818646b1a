/*
 * Records what a reading lost, each distinct loss once, with one mutex guarding three containers
 * that must agree. seen_ refuses repeats, counts_ holds the totals per kind and subject, and
 * losses_ keeps a limited number of entries for each such pair. The ledger's methods lock a plain
 * std::mutex, so none may call another while holding it.
 */
#include "engine/loss_ledger.h"

#include <algorithm>
#include <iterator>

// Depends on the enum's order: a kind placed before kFileAbsent is kept, one from there on is not.
bool KeptAcrossResume(LossKind kind) { return static_cast<uint8_t>(kind) < static_cast<uint8_t>(LossKind::kFileAbsent); }

bool CostsRows(LossKind kind) { return kind != LossKind::kDefinition && kind != LossKind::kDefinitionCut; }

bool OfAFile(LossKind kind) {
  switch (kind) {
    case LossKind::kFileAbsent:
    case LossKind::kFileEmpty:
    case LossKind::kFileShort:
    case LossKind::kFileCut:
    case LossKind::kFileChanged:
      return true;
    default:
      return false;
  }
}

void LossLedger::Record(Loss loss) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!seen_.emplace(loss.kind, loss.subject, loss.file, loss.page).second) return;
  int64_t& count = counts_[{loss.kind, loss.subject}];
  // The total goes on past the limit: were it 3, a fifth distinct loss would make the count 5 and
  // leave three entries. The move comes last because the key and the count still need the subject.
  if (++count <= static_cast<int64_t>(kKeptPerSubject)) losses_.push_back(std::move(loss));
}

std::vector<Loss> LossLedger::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return losses_;
}

int64_t LossLedger::Count(LossKind kind, const std::u16string& subject) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = counts_.find({kind, subject});
  return found == counts_.end() ? 0 : found->second;
}

bool LossLedger::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return losses_.empty();
}

void LossLedger::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  losses_.clear();
  seen_.clear();
  counts_.clear();
}

void LossLedger::ClearFoundAgain() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(losses_, [](const Loss& loss) { return !KeptAcrossResume(loss.kind); });
  // Were a key left behind, Record would take the same loss for a repeat when it is found again.
  std::erase_if(seen_, [](const Key& key) { return !KeptAcrossResume(std::get<0>(key)); });
  std::erase_if(counts_, [](const auto& entry) { return !KeptAcrossResume(entry.first.first); });
}

std::vector<Loss> LossLedger::Kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Loss> kept;
  std::copy_if(losses_.begin(), losses_.end(), std::back_inserter(kept),
               [](const Loss& loss) { return KeptAcrossResume(loss.kind); });
  return kept;
}
