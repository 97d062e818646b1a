// probe: runs the engine on a database file and prints what it found as plain text, one
// item per line, so that tests can compare it with expected text.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/scan/data_file_check.h"
#include "engine/scan/version_routing.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: probe COMMAND FILE [ARGS]\n"
               "  files FILE     versions, collation, data files and file-list rows\n"
               "  scan FILE [--threads N] [--deleted] [--advanced]\n"
               "                 versions, layout, routing outcome and page list sizes\n"
               "  catalog FILE   schemas, roles, tables with columns and layout, other objects\n"
               "  rows FILE [TABLE] [--deleted] [--advanced]\n"
               "                 each table's row count, column names and rows\n"
               "  save FILE --server CONNECTION_STRING [--workers N] [--fast] [--tables a,b] [--live DATABASE]\n"
               "                 the parallel save into a server; one line per table\n"
               "  export FILE FOLDER --format csv|html|xls [TABLE ...] [--deleted] [--advanced] [--threads N]\n"
               "                 the desktop's save into part files in FOLDER; one line per table\n"
               "  tsql FILE [--fast] [--schema]\n"
               "                 every statement a save into a new database sends, each\n"
               "                 followed by GO (Fast Saving; without the rows)\n"
               "  script FILE [NAME]\n"
               "                 the script pane's text of every tree node that shows a script (or of\n"
               "                 those named NAME), each under a line \"-- KIND: NAME\", or\n"
               "                 \"-- KIND of TABLE: NAME\" for an object of a table\n"
               "  repair FILE [--resume] [--advanced]\n"
               "                 the window's repair task: its log on standard error, its closing\n"
               "                 notices on standard output; exits 1 on a failure or a loss\n"
               "every command also takes --version KEY: the version the manual version chooser is\n"
               "  answered with when the boot page does not settle the layout (KEY: %s)\n",
               VersionChoiceKeys().c_str());
  return 2;
}

// Takes "--version KEY" out of the arguments after the command, for every command alike;
// false for a key the chooser does not have, or none.
bool TakeVersionOption(int& argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") != 0) continue;
    VersionChoice choice = i + 1 < argc ? VersionChoiceOfKey(argv[i + 1]) : VersionChoice::kCancelled;
    if (choice == VersionChoice::kCancelled) {
      std::fprintf(stderr, "--version needs one of %s\n", VersionChoiceKeys().c_str());
      return false;
    }
    SetProbeVersionChoice(choice);
    for (int j = i + 2; j <= argc; ++j) argv[j - 2] = argv[j];
    argc -= 2;
    --i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeVersionOption(argc, argv)) return Usage();
  if (argc < 3) return Usage();
  std::string command = argv[1];
  for (const ProbeCommand& c : ProbeCommands()) {
    if (command != c.name) continue;
    // Every command reads the file as a database: what is none is said as such, once. The
    // repair says it as the window does, in its own notice.
    DataFileCheck check = CheckDataFile(text::Utf8ToUtf16(argv[2]));
    if (command != "repair" && !check.IsDataFile() && check.kind != DataFileKind::kMissing) {
      std::fprintf(stderr, "%s\n", text::Utf16ToUtf8(check.message).c_str());
      return 1;
    }
    return c.run(argc - 2, argv + 2);
  }
  return Usage();
}
