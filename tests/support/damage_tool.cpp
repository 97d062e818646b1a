/*
 * Runs Python scripts from the tools folder beside the fixtures folder through the shell, taking
 * exit status zero as success. The Have checks first try the interpreter with an empty program,
 * then look for the script.
 */
#include "support/damage_tool.h"

#include <cstdlib>

#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace testing_support {

fs::path DamageTool() { return FixturesFolder().parent_path() / "tools" / "simulate_damage.py"; }

bool HaveDamageTool() { return std::system("python3 -c pass >/dev/null 2>&1") == 0 && fs::exists(DamageTool()); }

bool RunDamageTool(const std::string& command, const std::vector<std::string>& arguments) {
  std::string line = "python3 '" + DamageTool().string() + "' " + command;
  // Single quotes keep an argument with spaces whole in the shell, so it must hold no single quote
  // itself.
  for (const std::string& argument : arguments) line += " '" + argument + "'";
  return std::system((line + " >/dev/null").c_str()) == 0;
}

namespace {
fs::path GrowTool() { return FixturesFolder().parent_path() / "tools" / "grow_table.py"; }
}  // namespace

bool HaveGrowTool() { return std::system("python3 -c pass >/dev/null 2>&1") == 0 && fs::exists(GrowTool()); }

bool RunGrowTool(const fs::path& in, const fs::path& out, size_t iamPage, int megabytes) {
  std::string line = "python3 '" + GrowTool().string() + "' '" + in.string() + "' '" + out.string() + "' " +
                     std::to_string(iamPage) + " " + std::to_string(megabytes);
  // Only standard output is dropped; the script's error messages still show.
  return std::system((line + " >/dev/null").c_str()) == 0;
}

}  // namespace testing_support
