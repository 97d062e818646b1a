#include "tools/probe/commands.h"

#include <cstdio>

#include "platform/text.h"

int RunFilesCommand(int argc, char** argv);
int RunScanCommand(int argc, char** argv);
int RunCatalogCommand(int argc, char** argv);
int RunRowsCommand(int argc, char** argv);
int RunSaveCommand(int argc, char** argv);
int RunExportCommand(int argc, char** argv);
int RunTsqlCommand(int argc, char** argv);

const std::vector<ProbeCommand>& ProbeCommands() {
  static const std::vector<ProbeCommand> commands = {
      {"files", RunFilesCommand},
      {"scan", RunScanCommand},
      {"catalog", RunCatalogCommand},
      {"rows", RunRowsCommand},
      {"save", RunSaveCommand},
      {"export", RunExportCommand},
      {"tsql", RunTsqlCommand},
  };
  return commands;
}

void PrintLine(const std::u16string& line) {
  std::string utf8 = text::Utf16ToUtf8(line);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
}

void ProbeEvents::LogLine(const std::u16string& text, bool continueLine) {
  std::string utf8 = text::Utf16ToUtf8(text);
  std::fprintf(stderr, continueLine ? "%s" : "\n%s", utf8.c_str());
}
