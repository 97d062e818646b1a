// The shared tool that makes damaged and "deleted-from" copies of a fixture
// (tools/simulate_damage.py beside the fixtures folder), for the tests that read them.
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

}  // namespace testing_support
