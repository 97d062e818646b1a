// Helpers of the scan tests: synthetic pages and files, recorded engine events, scripted
// answers to the engine's questions.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/prompts.h"

namespace scan_tests {

// One 8 KB page, all zero until set.
class TestPage {
 public:
  static TestPage Data(uint32_t objectId, uint16_t typeWord = 0x0101);
  // The boot page: versions at offsets 100 and 102, collation id at 488.
  static TestPage Boot(uint16_t currentVersion, uint16_t createdVersion, uint32_t collationId = 0);

  TestPage& SetU16(size_t at, uint16_t value);
  TestPage& SetU32(size_t at, uint32_t value);
  // Appends a record after the last one and lists it in the slot array.
  TestPage& AddRow(const std::vector<uint8_t>& row);
  // Sets the record offset of slot 0 without a record (the slot count becomes at least 1).
  TestPage& SetSlotZero(uint16_t offset);

  const std::array<uint8_t, 8192>& Bytes() const { return bytes_; }

 private:
  std::array<uint8_t, 8192> bytes_{};
  uint16_t freeOffset_ = 96;
};

// An allocation-unit row (object id 7) of the given unit id and owner.
std::vector<uint8_t> AllocUnitRow(uint32_t unitId, uint32_t ownerObjectId, uint16_t ownerIndexId, bool ghost = false);

// Writes the pages in order; a page left out of `pages` (index beyond its end) is zero.
void WritePages(const std::filesystem::path& path, const std::vector<TestPage>& pages);
// Pages 0 to 8 zero, page 9 the boot page, then data pages whose slot 0 points at
// `slotZero` (96 for the later layout, 352 for the 2000 layout's torn sector end).
void WriteVersionFile(const std::filesystem::path& path, uint16_t currentVersion, uint16_t createdVersion,
                      uint16_t slotZero, int dataPages = 3);

class RecordingEvents : public EngineEvents {
 public:
  void ProgressStart(int64_t total) override { starts.push_back(total); }
  void ProgressStep() override {
    ++steps;
    if (onStep) onStep(steps);
  }
  void ProgressEnd() override { ++ends; }
  void LogLine(const std::u16string& text, bool continueLine) override { log.push_back(text); }
  void TaskFinished() override { ++finished; }

  std::vector<int64_t> starts;
  int64_t steps = 0;
  int ends = 0;
  int finished = 0;
  std::vector<std::u16string> log;
  std::function<void(int64_t steps)> onStep;
};

class ScriptedPrompts : public Prompts {
 public:
  explicit ScriptedPrompts(std::vector<VersionChoice> answers) : answers_(std::move(answers)) {}
  VersionChoice ChooseDatabaseVersion() override {
    if (onAsk) onAsk(asked);
    VersionChoice answer = asked < answers_.size() ? answers_[asked] : VersionChoice::kCancelled;
    ++asked;
    return answer;
  }
  void ShowMessage(const std::u16string& text, int32_t kind) override {
    messages.push_back(text);
    kinds.push_back(kind);
    if (onMessage) onMessage();
  }

  size_t asked = 0;
  std::vector<std::u16string> messages;
  std::vector<int32_t> kinds;
  std::function<void(size_t asked)> onAsk;
  std::function<void()> onMessage;

 private:
  std::vector<VersionChoice> answers_;
};

}  // namespace scan_tests
