// Row throughput: a large synthetic table is written to a temporary file, then
//   - preview: every record decoded and turned into grid texts (rows per second);
//   - count: every record of the file counted, timed against reading the same file with
//     `cat file > /dev/null` in the same run (the page cache is warm for both).
// Usage: rows_bench [PAGES] (default 12800 pages, 100 MB)
//        rows_bench FILE.mdf: counts every table of a real database file against reading it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "bench/synthetic_table.h"
#include "tests/support/page_builder.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> Record(uint32_t n) {
  PlainRecordSpec spec;
  spec.fixed = LE(n, 4);
  std::vector<uint8_t> money = LE(static_cast<uint64_t>(n) * 12345, 8);
  spec.fixed.insert(spec.fixed.end(), money.begin(), money.end());
  std::vector<uint8_t> stock = LE(static_cast<uint64_t>(n) * 1000003ULL, 8);
  spec.fixed.insert(spec.fixed.end(), stock.begin(), stock.end());
  spec.fixed.push_back(static_cast<uint8_t>(n & 1));
  std::vector<uint8_t> code = Ascii("C" + std::to_string(n % 100000));
  code.resize(10, ' ');
  spec.fixed.insert(spec.fixed.end(), code.begin(), code.end());
  spec.columnCount = 7;
  spec.variable = {Ascii("Customer name number " + std::to_string(n)), Utf16Le(u"A note of some length")};
  return BuildPlainRecord(spec);
}

// A table of `pages` data pages (in whole extents) of Id int, Price money, Stock bigint,
// Flag bit, Code char(10), Name varchar(40), Note nvarchar(30); returns the rows.
uint64_t WriteTable(const std::filesystem::path& path, size_t pages, StructTableInfo& table) {
  uint64_t rows = bench::WriteSyntheticTable(path, (pages + 7) / 8, u"dbo.Bench", Record, table);
  bench::AddColumns(table,
                    {{u"Id", sqltype::kInt, 4, 4},
                     {u"Price", sqltype::kMoney, 8, 8},
                     {u"Stock", sqltype::kBigInt, 8, 16},
                     {u"Flag", sqltype::kBit, 1, 24},
                     {u"Code", sqltype::kChar, 10, 25},
                     {u"Name", sqltype::kVarChar, 40, 0xFFFF},
                     {u"Note", sqltype::kNVarChar, 60, 0xFFFE}},
                    872468488);  // SQL_Latin1_General_CP1_CI_AS
  return rows;
}

class GridSink : public EngineEvents {
 public:
  void GridRow(const std::vector<std::u16string>& values, bool) override { cells += values.size(); }
  uint64_t cells = 0;
};

// Every table of a database file counted, after its catalogue was read.
int CountRealFile(const std::string& file) {
  AppState app;
  EngineEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  std::u16string path = text::Utf8ToUtf16(file);
  SelectDatabaseFile(app, path);
  if (!tool.ReadServerVersion(path) || !tool.OpenDatabaseFile() || !tool.ReadDatabaseStructures()) return 1;
  tool.ComputeColumnLayout();
  std::string cat = "cat '" + file + "' > /dev/null";
  if (std::system(cat.c_str()) != 0) return 1;
  auto start = Clock::now();
  if (std::system(cat.c_str()) != 0) return 1;
  double readSeconds = Seconds(start);
  start = Clock::now();
  int64_t rows = 0;
  for (StructTableInfo& table : tool.m_pTables) {
    if (app.m_nCatalogFormat == 1)
      tool.RecoverTableRowsByIam2000(table, ROW_MODE_COUNT, 0);
    else
      tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
    rows += app.m_nRecordCount.load();
  }
  double countSeconds = Seconds(start);
  std::printf("%s: %zu tables, %lld rows counted in %.4f s; reading the file: %.4f s; ratio %.2f\n", file.c_str(),
              tool.m_pTables.size(), static_cast<long long>(rows), countSeconds, readSeconds,
              countSeconds / readSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).find(".mdf") != std::string::npos) return CountRealFile(argv[1]);
  size_t pages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 12800;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "mendaro-rows-bench";
  std::filesystem::create_directories(folder);
  std::filesystem::path path = folder / "bench.mdf";

  StructTableInfo table;
  uint64_t rows = WriteTable(path, pages, table);
  double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

  AppState app;
  GridSink events;
  CSqlRecoveryTool tool(app, &events);
  SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
  app.m_arrNdfFiles.push_back({1, app.m_strDatabaseFileName, app.m_strDatabasePath, 1, 0});
  app.m_bVersion2005 = app.m_bVersion2008 = 1;

  std::string cat = "cat '" + path.string() + "' > /dev/null";
  if (std::system(cat.c_str()) != 0) return 1;  // warms the page cache

  auto start = Clock::now();
  if (std::system(cat.c_str()) != 0) return 1;
  double readSeconds = Seconds(start);

  start = Clock::now();
  tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
  double countSeconds = Seconds(start);
  int64_t counted = app.m_nRecordCount.load();

  start = Clock::now();
  tool.RecoverTableRowsByIam2005(table, ROW_MODE_PREVIEW, 0);
  double previewSeconds = Seconds(start);

  std::printf("table: %zu pages, %.1f MB, %llu rows of 7 columns\n", pages, megabytes,
              static_cast<unsigned long long>(rows));
  std::printf("count:   %lld rows, %.3f s; reading the file: %.3f s; ratio %.2f\n", static_cast<long long>(counted),
              countSeconds, readSeconds, countSeconds / readSeconds);
  std::printf("preview: %lld rows, %.3f s, %.0f rows/s (%llu grid cells)\n",
              static_cast<long long>(app.m_nRecordCount.load()), previewSeconds,
              static_cast<double>(app.m_nRecordCount.load()) / previewSeconds,
              static_cast<unsigned long long>(events.cells));
  std::filesystem::remove_all(folder);
  return counted == static_cast<int64_t>(rows) ? 0 : 1;
}
