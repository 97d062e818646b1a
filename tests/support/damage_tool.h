// The shared tools that make damaged, "deleted-from" and grown copies of a fixture
// (tools/simulate_damage.py and tools/grow_table.py beside the fixtures folder), for the
// tests that read them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::filesystem::path DamageTool();
// Whether python3 and the tool are both here.
bool HaveDamageTool();
// Runs `python3 <tool> <command> <arguments...>`, its output dropped; true when it succeeded.
bool RunDamageTool(const std::string& command, const std::vector<std::string>& arguments);

// Whether python3 and the grow tool are both here.
bool HaveGrowTool();
// Grows the table whose first IAM page is `iamPage` of `in` into `out`, `megabytes` in all.
bool RunGrowTool(const std::filesystem::path& in, const std::filesystem::path& out, size_t iamPage, int megabytes);

}  // namespace testing_support
