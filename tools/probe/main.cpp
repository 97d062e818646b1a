// probe: runs the engine on a database file and prints what it found as plain text, one
// item per line, so that tests can compare it with expected text.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/scan/data_file_check.h"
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
               "                 followed by GO (Fast Saving; without the rows)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  for (const ProbeCommand& c : ProbeCommands()) {
    if (command != c.name) continue;
    // Every command reads the file as a database: what is none is said as such, once.
    DataFileCheck check = CheckDataFile(text::Utf8ToUtf16(argv[2]));
    if (!check.IsDataFile() && check.kind != DataFileKind::kMissing) {
      std::fprintf(stderr, "%s\n", text::Utf16ToUtf8(check.message).c_str());
      return 1;
    }
    return c.run(argc - 2, argv + 2);
  }
  return Usage();
}
