// probe rows FILE [TABLE] [--deleted] [--advanced]: for each table (or the one named, by
// schema.table or by table name) a line "== TABLE <display name> (<n> rows)" with the
// counted rows, a line of the column names, then one line per previewed row of grid
// texts. Fields are separated by TAB; backslash, TAB, CR and LF inside a field are written
// \\, \t, \r and \n. This format is what the tests compare against: keep it stable.
// --deleted reads as "Include Deleted Records" does: a table with deleted records is
// followed by its deleted-rows twin, and dropped tables are printed too, each under its
// display name like any table. --advanced reads the tables' pages from the Advanced
// Scan's list of all data pages instead of their IAM chains. Exits 1 when the reading lost
// rows of the tables printed (every table, or the one named): a damaged page, a column
// list lost, a data file cut short or changed while it was read, ...; each loss is said on
// standard error ("lost: ..."). Bytes past the recorded size, or a header that records more
// pages than the file holds while none of them is used, are said and pass.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "tools/probe/commands.h"
#include "tools/probe/file_cut.h"
#include "tools/probe/loss_exit.h"

namespace {

std::u16string Escaped(const std::u16string& field) {
  std::u16string out;
  out.reserve(field.size());
  for (char16_t c : field) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\t': out += u"\\t"; break;
      case u'\r': out += u"\\r"; break;
      case u'\n': out += u"\\n"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string Joined(const std::vector<std::u16string>& fields) {
  std::u16string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line.push_back(u'\t');
    line += Escaped(fields[i]);
  }
  return line;
}

class RowPrinter : public ProbeEvents {
 public:
  void GridRow(const std::vector<std::u16string>& values, bool restartNumbering) override {
    if (!values.empty()) PrintLine(Joined(values));
  }
  // A table is read twice, counted then shown: what the second walk meets again (a cut
  // file, pages marked free, a damaged page) is said once.
  void LogLine(const std::u16string& text, bool continueLine) override {
    if (inTables_ && !continueLine && !said_.insert(text).second) return;
    ProbeEvents::LogLine(text, continueLine);
  }
  void NextTable() {
    inTables_ = true;
    said_.clear();
  }

 private:
  bool inTables_ = false;
  std::set<std::u16string> said_;
};

bool Wanted(const StructTableInfo& table, const char* name) {
  return !name || NamesTable(table, text::Utf8ToUtf16(name));
}

void PrintTable(CSqlRecoveryTool& tool, StructTableInfo& table, int64_t count) {
  PrintLine(u"== TABLE " + table.m_strDisplayName + text::Format(" (%lld rows)", static_cast<long long>(count)));
  std::vector<std::u16string> names;
  for (const StructColumnInfo& column : table.m_pColumns) names.push_back(column.m_strName);
  PrintLine(Joined(names));
  tool.RunRowDriver(table, ROW_MODE_PREVIEW);
}

}  // namespace

int RunRowsCommand(int argc, char** argv) {
  AppState app;
  RowPrinter events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  const char* wanted = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--deleted") == 0)
      app.m_bIncludeDeleted = 1;
    else if (std::strcmp(argv[i], "--advanced") == 0)
      app.m_nScanMode = 2;
    else if (!wanted)
      wanted = argv[i];
  }
  if (!ReadProbeCatalogue(tool, argv[0])) return 1;
  ArmFileCut(argv[0]);
  // The tables the catalogue gave; twins made on the way are printed after their table.
  std::vector<StructTableInfo*> tables;
  for (StructTableInfo& table : tool.m_pTables) tables.push_back(&table);
  std::vector<std::u16string> printed;
  for (StructTableInfo* table : tables) {
    if (table->m_byKind == 2 || !Wanted(*table, wanted)) continue;
    printed.push_back(table->m_strDisplayName);
    events.NextTable();
    app.m_nDeletedRecordCount = 0;
    tool.RunRowDriver(*table, ROW_MODE_COUNT);
    int64_t deleted = app.m_nDeletedRecordCount.load();
    // A dropped table shows every record its pages hold, listed or deleted.
    int64_t count = app.m_nRecordCount.load() + (table->m_byKind == 1 ? deleted : 0);
    PrintTable(tool, *table, count);
    if (table->m_byKind != 0 || deleted == 0) continue;
    table->m_nDeletedRecords = deleted;
    if (StructTableInfo* twin = tool.CreateDeletedTwinTable(*table)) PrintTable(tool, *twin, deleted);
  }
  if (wanted && printed.empty()) {
    std::fprintf(stderr, "no table %s\n", wanted);
    return 1;
  }
  return LossExitCode(app, LossScope::kTableRows, wanted ? printed : std::vector<std::u16string>{});
}
